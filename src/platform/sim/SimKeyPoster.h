#pragma once

#include "core/async/Clock.h"
#include "platform/KeyPoster.h"

namespace quill::sim {

class SimEventStream;

/// Posts synthetic key presses into the simulated event stream: they carry the given user data and a
/// private source state, the tap sees them like any other event and what passes edits the focused field.
/// Releases are accepted and not delivered (the tap does not observe key releases).
class SimKeyPoster final : public KeyPoster {
public:
    SimKeyPoster(Clock& clock, SimEventStream& stream);

    [[nodiscard]] bool post(const KeyEvent& event) override;

    /// While set, the desktop refuses every posted event.
    void setRefusing(bool refusing) { m_refusing = refusing; }
    [[nodiscard]] int postedKeyPresses() const { return m_posted; }

private:
    Clock& m_clock;
    SimEventStream& m_stream;
    bool m_refusing = false;
    int m_posted = 0;
};

} // namespace quill::sim
