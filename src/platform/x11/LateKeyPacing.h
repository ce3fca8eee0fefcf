#pragma once

#include "platform/x11/FocusedFieldEcho.h"
#include "platform/x11/KeyLanding.h"
#include "platform/x11/PacedFieldDecision.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace quill {
class Accessibility;
} // namespace quill

namespace quill::x11 {

/// Some applications put a key into whichever field has their focus when they get round to it, which
/// may be after a click that came later:
/// - one that hands its keys to an input method (IBus, Fcitx) puts them where the focus is when the
///   input method's answer comes back. Qt's IBus plug-in also hands a key on at once when IBus's answer
///   is already in when it looks, and otherwise later: a key whose answer came quickly overtakes the
///   one before it ("eata n"), whatever engine is on;
/// - a Qt application with accessibility on asks the accessibility registry about each key and handles
///   the key when the answer comes, while its clicks go straight through.
/// Keys still on their way when the user clicks another field land there (a backspace takes a character
/// of it). So while such an application has the focus, the keys that edit the field are awaited, right
/// after they went out, until the field shows their edit, as accessibility reads it, and the poster holds
/// the user's clicks back until then. A character is awaited on its own (the caret or selection moved);
/// a run of backspaces the poster sends under one hold is awaited once, until the caret is where the
/// last of them puts it: the application asks about each key in turn and handles them in order, so the
/// keys of a run share the wait for its answers. Posting thread.
class LateKeyPacing {
public:
    /// When the field does not show a character within the echo wait, the run goes on unpaced.
    using Timing = FocusedFieldEcho::Timing;
    using PacedProcess = FocusedFieldEcho::PacedProcess;

    /// Paces the processes `paced` accepts; a run of backspaces into one `together` accepts goes out
    /// together and is awaited once.
    LateKeyPacing(Timing timing, PacedProcess paced, PacedProcess together);
    /// Paces the processes that hand keys on late (see `handsKeysOnLate`), `inputMethodRuns` answering
    /// whether an input method can be reached.
    LateKeyPacing(std::function<bool()> inputMethodRuns, Timing timing);
    explicit LateKeyPacing(std::function<bool()> inputMethodRuns)
        : LateKeyPacing(std::move(inputMethodRuns), Timing{}) {}

    /// The accessibility the fields are read through; null: nothing is paced. Waits for a read under way.
    void setAccessibility(Accessibility* accessibility);
    /// The process of the window with the keyboard focus, as the window system tells: when it is not
    /// paced, no field is looked for (see FocusedFieldEcho). Before the first press.
    void setFocusedProcess(FocusedProcess focusedProcess);

    /// Before each character of a run and before other keys now and then (true; the first call looks for
    /// the run's field), after the run (false).
    void typingChanged(bool typing);
    /// Right before a key press goes out, with what it does to the field. Looks for the run's field when
    /// the run has yet to decide and `typingChanged` did not look for this press.
    void beforePress(KeyLanding landing);
    /// Right after: whether the press went out (and stays: a character taken back again does not).
    void afterPress(bool sent);
    /// Whether the backspaces queued together may go out under one hold and be awaited once: the paced
    /// field's application takes a run of keys whole and in order (a Qt application). One that loses
    /// keys sent close together through its input method (Firefox drops the second of two alike) has
    /// each awaited on its own. Unpaced keys go out at once either way.
    [[nodiscard]] bool takesBackspacesTogether();
    /// Then, or after the last of a run of backspaces: waits until the field shows the edits of the
    /// presses that went out since the last wait, when the run is paced. `userPressed`: the user pressed
    /// something meanwhile, whose edit may follow ours; then any change of the caret shows them.
    void awaitShown(bool userPressed = false);

    /// Whether a process with the memory map `maps` has an input method's module of Qt or GTK loaded.
    [[nodiscard]] static bool hasInputMethodModule(const QByteArray& maps);
    /// Whether it is a Qt application (Qt 5 or 6): its accessibility holds its keys back.
    [[nodiscard]] static bool isQtApplication(const QByteArray& maps);
    /// Whether the keys of a process with the memory map `maps` are paced, `inputMethodRuns` answering
    /// whether an input method can be reached.
    [[nodiscard]] static bool handsKeysOnLate(const QByteArray& maps,
                                              const std::function<bool()>& inputMethodRuns);

private:
    FocusedFieldEcho m_echo;
    PacedProcess m_paced;
    PacedProcess m_together;
    /// Whether the process of the paced field takes backspaces together, as last asked.
    std::optional<std::pair<std::int64_t, bool>> m_togetherAsked;
    /// The paced field; its caret as before the latest editing key. Posting thread, as the rest.
    PacedFieldDecision m_decision;
    bool m_lookedForPress = false;               ///< the run looked at the focus for the press coming
    KeyLanding m_landing = KeyLanding::harmless; ///< what the press going out does to the paced field
    int m_awaited = 0;                           ///< presses sent that edit the field and have not shown yet
    bool m_awaitingOnlyErases = true;            ///< all of those erase
};

} // namespace quill::x11
