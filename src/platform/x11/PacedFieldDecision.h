#pragma once

#include "platform/x11/FocusedFieldEcho.h"

#include <optional>

namespace quill::x11 {

/// The field a run of keys is paced by, decided by a look at the focus when the run starts. A look whose
/// read was too slow to answer (a busy machine) decides nothing and changes nothing: the run looks again
/// at its next press, at most `kLooks` times, and is not paced until a look decides. Posting thread.
class PacedFieldDecision {
public:
    static constexpr int kLooks = 3;

    /// Unless the run has decided: looks for the focused field of a process `paced` accepts.
    void look(FocusedFieldEcho& echo, const FocusedFieldEcho::PacedProcess& paced);
    /// The field the run is paced by; none while it is not (or not yet).
    [[nodiscard]] std::optional<FocusedFieldEcho::Field>& field() { return m_field; }
    /// The run ended: its field is forgotten, and the next run decides afresh.
    void runEnded();

private:
    bool m_decided = false;
    int m_looks = 0;
    std::optional<FocusedFieldEcho::Field> m_field;
};

} // namespace quill::x11
