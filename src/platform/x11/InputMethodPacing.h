#pragma once

#include "platform/x11/FocusedFieldEcho.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>

namespace quill {
class Accessibility;
} // namespace quill

namespace quill::x11 {

/// An application that hands its keys to an input method (IBus, Fcitx) puts them into whichever field
/// has its focus when the input method's answer comes back, not when the key arrived: keys still on
/// their way when the user clicks another field land there (a backspace takes a character of it). Qt's
/// IBus plug-in also hands a key on at once when IBus's answer is already in when it looks, and
/// otherwise later: a key whose answer came quickly overtakes the one before it ("eata n"), whatever
/// engine is on. So while an input method runs and the focused application has its module loaded,
/// each key that edits the field waits, right after it went out, until the field shows its edit (the
/// caret or selection moved), as accessibility reads it: one key at a time is on its way, and the
/// poster holds the user's clicks back while it is. Posting thread.
class InputMethodPacing {
public:
    /// When the field does not show a character within the echo wait, the run goes on unpaced.
    using Timing = FocusedFieldEcho::Timing;

    /// `inputMethodRuns` answers whether an input method can be reached.
    InputMethodPacing(std::function<bool()> inputMethodRuns, Timing timing);
    explicit InputMethodPacing(std::function<bool()> inputMethodRuns)
        : InputMethodPacing(std::move(inputMethodRuns), Timing{}) {}

    /// The accessibility the fields are read through; null: nothing is paced. Waits for a read under way.
    void setAccessibility(Accessibility* accessibility);

    /// Before each character of a run (true; the first call decides on the run), after the run (false).
    void typingChanged(bool typing);
    /// Right before a key press goes out; `editsText`: it types or erases a character.
    void beforePress(bool editsText);
    /// Right after: whether the press went out.
    void afterPress(bool sent);
    /// Then: waits until the field shows the edit of the press, when the run is paced.
    void awaitShown();

    /// Whether process `pid` has an input method's module of Qt or GTK loaded.
    [[nodiscard]] static bool hasInputMethodModule(std::int64_t pid);
    /// The same for the memory map of a process.
    [[nodiscard]] static bool hasInputMethodModule(const QByteArray& maps);

private:
    std::function<bool()> m_inputMethodRuns;
    FocusedFieldEcho m_echo;
    bool m_decided = false; ///< posting thread, as the rest
    bool m_editing = false; ///< the press going out edits the field
    bool m_awaited = false; ///< the press sent edits the field and has not shown yet
    /// The paced field; its caret as before the latest editing key.
    std::optional<FocusedFieldEcho::Field> m_field;
};

} // namespace quill::x11
