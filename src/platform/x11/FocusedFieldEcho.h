#pragma once

#include "platform/AXRange.h"
#include "platform/AccessibilityElement.h"
#include "platform/FocusedProcess.h"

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
        AXRange caret;        ///< the selection, empty at the caret, in the application's own offsets
        std::int64_t pid = 0; ///< the process that shows it
    };
    struct Timing {
        std::chrono::milliseconds echoWait{2000};   ///< at most, for the field to show one key
        std::chrono::milliseconds readTimeout{250}; ///< each accessibility read
        /// A run that sent no key for this long looks at the focus again at its next press: the keys of
        /// a conversion that follows soon after one in another window still belong to the poster's run.
        std::chrono::milliseconds lookAgainAfter{500};
    };
    /// While the field reports no change, a wait reads its caret at most this often.
    static constexpr std::chrono::milliseconds kQuietRead{20};

    /// Whether the process with the given pid has its keys paced.
    using PacedProcess = std::function<bool(std::int64_t pid)>;
    struct Lookup {
        std::optional<Field> field;
        bool known = true; ///< false: a read (of the focus, its process or its caret) was too slow to answer,
                           ///< which decides nothing
    };

    /// `pollInterval` spaces the reads of a wait.
    FocusedFieldEcho(Timing timing, std::chrono::milliseconds pollInterval);

    /// The accessibility the fields are read through; null: no field is found. Waits for a read under way.
    void setAccessibility(Accessibility* accessibility);
    /// With `focusedProcess` naming a process that is not paced, no field is looked for at all. Before
    /// the first look (or waits for a read under way).
    void setFocusedProcess(FocusedProcess focusedProcess);

    /// The focused field and its caret, when the process that has it passes `paced` (given its pid).
    [[nodiscard]] Lookup focusedField(const PacedProcess& paced);
    [[nodiscard]] std::optional<AXRange> caretOf(const AccessibilityElement& element);
    /// Waits at most the echo wait until `field`'s caret moves from `field.caret` (which then follows it);
    /// whether it did.
    [[nodiscard]] bool awaitEcho(Field& field);
    /// Waits at most the echo wait until `field`'s caret is one `shows` accepts (`field.caret` then
    /// follows it); whether it was.
    [[nodiscard]] bool awaitCaret(Field& field, const std::function<bool(const AXRange&)>& shows);
    [[nodiscard]] std::chrono::milliseconds echoWait() const { return m_timing.echoWait; }
    [[nodiscard]] std::chrono::milliseconds lookAgainAfter() const { return m_timing.lookAgainAfter; }

private:
    struct CaretRead {
        std::optional<AXRange> caret;
        bool late = false; ///< the read was too slow to answer
    };
    [[nodiscard]] CaretRead readCaret(const AccessibilityElement& element);
    /// The text and caret changes `element` has reported; none when the accessibility hears no reports.
    [[nodiscard]] std::optional<std::uint64_t> changeCount(const AccessibilityElement& element);

    Timing m_timing;
    std::chrono::milliseconds m_pollInterval;
    std::mutex m_mutex; ///< guards `m_accessibility` while a read uses it
    Accessibility* m_accessibility = nullptr;
    FocusedProcess m_focusedProcess; ///< guarded by `m_mutex` as well
};

} // namespace quill::x11
