#pragma once

#include "platform/x11/FocusedFieldEcho.h"
#include "platform/x11/PacedFieldDecision.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace quill {
class Accessibility;
} // namespace quill

namespace quill::x11 {

/// LibreOffice takes the keys it gets while it is still busy with one out of order: backspaces sent
/// right behind characters land after them ("Wo xiang I wa" for twenty backspaces and "I want to eat"
/// 1 ms apart), and how fast is too fast depends on the machine's load. So while such an application
/// has the focus, each key that edits the field waits until the field shows the edit of the key before
/// it (its caret moved), as accessibility reads it. Other applications are not slowed. Posting thread.
class KeyEchoPacing {
public:
    /// When the field does not show a key within the echo wait, the next goes out all the same.
    using Timing = FocusedFieldEcho::Timing;
    using PacedProcess = FocusedFieldEcho::PacedProcess;

    explicit KeyEchoPacing(
        Timing timing, PacedProcess paced = [](std::int64_t pid) { return pacesByEcho(pid); });
    KeyEchoPacing()
        : KeyEchoPacing(Timing{}) {}

    /// The accessibility the fields are read through; null: nothing is paced. Waits for a read under way.
    void setAccessibility(Accessibility* accessibility);
    /// The process of the window with the keyboard focus, as the window system tells: when it is not
    /// paced, no field is looked for (see FocusedFieldEcho). Before the first press.
    void setFocusedProcess(FocusedProcess focusedProcess);

    /// Right before a key press goes out; `editsText`: it types or erases a character. Waits until the
    /// field shows the edit of the latest press sent.
    void beforePress(bool editsText);
    /// Right after: whether the press went out.
    void afterPress(bool sent);
    /// A run of posts ended: the next press decides on the field again.
    void runEnded();

    /// Whether process `pid` is one whose keys are paced by their echo (LibreOffice).
    [[nodiscard]] static bool pacesByEcho(std::int64_t pid);
    /// Whether a process named `command` (its /proc comm) is one of those.
    [[nodiscard]] static bool pacesByEcho(const QString& command);

private:
    FocusedFieldEcho m_echo;
    PacedProcess m_paced;
    /// The paced field; its caret as before the latest editing key. Posting thread, as the rest.
    PacedFieldDecision m_decision;
    bool m_editing = false;     ///< the press going out edits the field
    bool m_echoAwaited = false; ///< the latest press sent edits the field and has not shown yet
};

} // namespace quill::x11
