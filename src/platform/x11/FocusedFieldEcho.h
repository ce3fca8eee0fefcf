#pragma once

#include "platform/AXRange.h"
#include "platform/AccessibilityElement.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace quill {
class Accessibility;
} // namespace quill

namespace quill::x11 {

/// The focused field of an application whose keys are paced, and the wait for its caret to show a key
/// sent to it, read over accessibility. Posting thread, but for setAccessibility.
class FocusedFieldEcho {
public:
    struct Field {
        AccessibilityElement element;
        AXRange caret; ///< the selection, empty at the caret
    };
    struct Timing {
        std::chrono::milliseconds echoWait{2000};   ///< at most, for the field to show one key
        std::chrono::milliseconds readTimeout{250}; ///< each accessibility read
    };
    /// Whether the process with the given pid has its keys paced.
    using PacedProcess = std::function<bool(std::int64_t pid)>;
    struct Lookup {
        std::optional<Field> field;
        bool known = true; ///< false: a read was too slow to answer, which decides nothing
    };

    /// `pollInterval` spaces the reads of a wait.
    FocusedFieldEcho(Timing timing, std::chrono::milliseconds pollInterval);

    /// The accessibility the fields are read through; null: no field is found. Waits for a read under way.
    void setAccessibility(Accessibility* accessibility);

    /// The focused field and its caret, when the process that has it passes `paced` (given its pid).
    [[nodiscard]] Lookup focusedField(const PacedProcess& paced);
    [[nodiscard]] std::optional<AXRange> caretOf(const AccessibilityElement& element);
    [[nodiscard]] std::optional<QString> textOf(const AccessibilityElement& element);
    /// Waits at most the echo wait until `field`'s caret moves from `field.caret` (which then follows it);
    /// whether it did.
    [[nodiscard]] bool awaitEcho(Field& field);
    /// Waits at most the echo wait until `field`'s caret is `caret` (which `field.caret` then follows);
    /// whether it was.
    [[nodiscard]] bool awaitCaret(Field& field, AXRange caret);
    [[nodiscard]] std::chrono::milliseconds echoWait() const { return m_timing.echoWait; }

private:
    /// Reads the caret until `shows` accepts it, at most the echo wait. Between reads it waits for the
    /// field to report a change of its text or caret, where the accessibility hears such reports, rather
    /// than ask the application again and again.
    [[nodiscard]] bool awaitCaretWhere(Field& field, const std::function<bool(const AXRange&)>& shows);
    [[nodiscard]] std::optional<std::uint64_t> changeCount(const AccessibilityElement& element);
    /// Returns once `element` reported a change since `changes`, after a while without one (a report may
    /// go missing), or at `deadline`; without reports to go by, after the poll interval.
    void awaitChange(const AccessibilityElement& element, std::optional<std::uint64_t> changes,
                     std::chrono::steady_clock::time_point deadline);

    Timing m_timing;
    std::chrono::milliseconds m_pollInterval;
    std::mutex m_mutex; ///< guards `m_accessibility` while a read uses it
    Accessibility* m_accessibility = nullptr;
};

} // namespace quill::x11
