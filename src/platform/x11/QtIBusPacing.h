#pragma once

#include "platform/x11/FocusedFieldEcho.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace quill {
class Accessibility;
} // namespace quill

namespace quill::x11 {

/// Qt's IBus plug-in hands a key to the application at once when IBus's answer to it is already in
/// when it looks, and otherwise later, from a queued notice: a key whose answer came quickly (the
/// application held up between asking and looking, under load) overtakes the one before it ("eata n"),
/// whatever engine is on. No timing of ours rules that out, so while IBus runs and the focused
/// application has that plug-in loaded, each character of a run waits until the field shows the one
/// before it (its caret or selection moved), as accessibility reads it. Posting thread.
class QtIBusPacing {
public:
    /// When the field does not show a character within the echo wait, the run goes on unpaced.
    using Timing = FocusedFieldEcho::Timing;

    /// `ibusRuns` answers whether IBus can be reached.
    QtIBusPacing(std::function<bool()> ibusRuns, Timing timing);
    explicit QtIBusPacing(std::function<bool()> ibusRuns)
        : QtIBusPacing(std::move(ibusRuns), Timing{}) {}

    /// The accessibility the fields are read through; null: nothing is paced. Waits for a read under way.
    void setAccessibility(Accessibility* accessibility);

    /// Before each character of a run (true; the first call decides on the run), after the run (false).
    void typingChanged(bool typing);

    /// Whether process `pid` has Qt's IBus input-context plug-in loaded.
    [[nodiscard]] static bool hasQtIBusPlugin(std::int64_t pid);

private:
    std::function<bool()> m_ibusRuns;
    FocusedFieldEcho m_echo;
    bool m_decided = false; ///< posting thread, as the rest
    std::optional<FocusedFieldEcho::Field> m_field;
};

} // namespace quill::x11
