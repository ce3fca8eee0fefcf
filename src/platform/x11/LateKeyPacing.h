#pragma once

#include "platform/x11/FocusedFieldEcho.h"
#include "platform/x11/KeyEdit.h"
#include "platform/x11/PacedFieldDecision.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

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
/// of it). So while such an application has the focus, each key that edits the field waits, right after
/// it went out, until the field shows its edit (the caret or selection moved), as accessibility reads
/// it: one key at a time is on its way, and the poster holds the user's clicks back while it is. Keys
/// a caller sends while earlier backspaces are still on their way (their `awaitShown` left for later)
/// are awaited together where it can tell where the caret lands: a run of backspaces after its second
/// goes out without waiting, and is awaited until the caret is where the field shows them all (read
/// from the field's text before them). Where toolkits may differ in what one backspace takes (a
/// character of several code points, a selection), each waits for its own. Posting thread.
class LateKeyPacing {
public:
    /// When the field does not show a character within the echo wait, the run goes on unpaced.
    using Timing = FocusedFieldEcho::Timing;
    using PacedProcess = FocusedFieldEcho::PacedProcess;

    /// Paces the processes `paced` accepts.
    LateKeyPacing(Timing timing, PacedProcess paced);
    /// Paces the processes that hand keys on late (see `handsKeysOnLate`), `inputMethodRuns` answering
    /// whether an input method can be reached.
    LateKeyPacing(std::function<bool()> inputMethodRuns, Timing timing);
    explicit LateKeyPacing(std::function<bool()> inputMethodRuns)
        : LateKeyPacing(std::move(inputMethodRuns), Timing{}) {}

    /// The accessibility the fields are read through; null: nothing is paced. Waits for a read under way.
    void setAccessibility(Accessibility* accessibility);

    /// Before each character of a run and before other keys now and then (true; the first call looks for
    /// the run's field), after the run (false).
    void typingChanged(bool typing);
    /// Right before a key press goes out, with what it does to the field. Looks for the run's field when
    /// the run has yet to decide and `typingChanged` did not look for this press. Waits until the field
    /// shows the keys still on their way, unless this one is a backspace that goes out with them.
    void beforePress(KeyEdit edit);
    /// Right after: whether the press went out.
    void afterPress(bool sent);
    /// Then, or after the last of a run of backspaces: waits until the field shows every edit sent, when
    /// the run is paced.
    void awaitShown();

    /// Whether a process with the memory map `maps` has an input method's module of Qt or GTK loaded.
    [[nodiscard]] static bool hasInputMethodModule(const QByteArray& maps);
    /// Whether it is a Qt application (Qt 5 or 6): its accessibility holds its keys back.
    [[nodiscard]] static bool isQtApplication(const QByteArray& maps);
    /// Whether the keys of a process with the memory map `maps` are paced, `inputMethodRuns` answering
    /// whether an input method can be reached.
    [[nodiscard]] static bool handsKeysOnLate(const QByteArray& maps,
                                              const std::function<bool()>& inputMethodRuns);

    /// Where the caret is once a field holding `text` with the caret at `caret` shows one more backspace;
    /// none where toolkits may differ in what it takes (a selection, a character of several code points
    /// or one joined to the one before it) and at the field's start.
    [[nodiscard]] static std::optional<std::int64_t> erasedTo(const QString& text, AXRange caret);

private:
    /// Backspaces on their way together: the field's text before them, where they leave the caret.
    struct Erasing {
        QString text;
        std::int64_t caretAfter = 0;
    };
    /// Waits until the field shows the keys on their way; when it does not, the run goes on unpaced.
    void awaitUnshown();
    /// Right before a backspace that starts a run of them, nothing on its way: the field's text and caret.
    [[nodiscard]] std::optional<Erasing> startErasing(FocusedFieldEcho::Field& field);

    FocusedFieldEcho m_echo;
    PacedProcess m_paced;
    /// The paced field; its caret as before the latest editing key. Posting thread, as the rest.
    PacedFieldDecision m_decision;
    bool m_lookedForPress = false;    ///< the run looked at the focus for the press coming
    KeyEdit m_edit = KeyEdit::none;   ///< what the press going out does to the paced field
    int m_unshown = 0;                ///< editing keys sent that the field has yet to show
    bool m_unshownErase = false;      ///< they are backspaces
    std::optional<Erasing> m_erasing; ///< they are awaited together
    std::optional<Erasing> m_joining; ///< the press going out joins them (or starts such a run)
};

} // namespace quill::x11
