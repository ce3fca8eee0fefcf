#pragma once

#include "platform/x11/FocusedFieldEcho.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace quill::x11 {

/// The field a run of keys is paced by, decided by a look at the focus when the run starts. A look whose
/// read was too slow to answer (a busy machine) decides nothing and changes nothing: the run looks again
/// at its next press, at most `kLooks` times, and is not paced until a look decides. A run that sent no
/// key for the echo's `lookAgainAfter` decides afresh at its next look, and one whose field no longer
/// answers looks again; a field that did not show a key leaves the rest of the run unpaced. Posting
/// thread.
class PacedFieldDecision {
public:
    static constexpr int kLooks = 3;

    /// Unless the run has decided: looks for the focused field of a process `paced` accepts; whether it
    /// looked.
    [[nodiscard]] bool look(FocusedFieldEcho& echo, const FocusedFieldEcho::PacedProcess& paced);
    /// Before an editing key: reads the caret of the run's field as it is now (a paste, a click or keys
    /// of other kinds moved it). A field that no longer answers (its window closed since) is looked for
    /// again, within the run's `kLooks`.
    void readCaret(FocusedFieldEcho& echo, const FocusedFieldEcho::PacedProcess& paced);
    /// The field did not show a key within the echo wait: the run goes on unpaced, however often it
    /// looks again.
    void gaveUp();
    /// A key of the run went out.
    void keySent() { m_lastKey = std::chrono::steady_clock::now(); }
    /// The field the run is paced by; none while it is not (or not yet).
    [[nodiscard]] std::optional<FocusedFieldEcho::Field>& field() { return m_field; }
    /// The run ended: its field is forgotten, and the next run decides afresh.
    void runEnded();

private:
    void forgetField();

    bool m_decided = false;
    int m_looks = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastKey;
    std::optional<FocusedFieldEcho::Field> m_field;
    std::optional<std::int64_t> m_gaveUpOn; ///< the process whose field did not show a key
};

} // namespace quill::x11
