#pragma once

#include "platform/TapEvent.h"

#include <QList>
#include <deque>

namespace quill::sim {

class SimEventTap;
class SimHotKeys;
class SimFocusedField;

/// The simulated desktop's input pipeline: every event, physical or posted, goes first to the event tap
/// (which may swallow a key press), then a key press to the global hot keys, and what is left to the
/// focused field. Events posted while an event is being handled (from a tap callback) are queued and
/// handled, in order, right after it, as a real desktop delivers them later.
class SimEventStream {
public:
    enum class Outcome {
        delivered, ///< reached the focused field (or, for pointer and modifier events, passed the tap)
        swallowed, ///< the tap swallowed it
        hotKey,    ///< a global hot key took it
        queued,    ///< posted during another event; handled right after it (see `history()`)
    };
    struct Record {
        TapEvent event;
        Outcome outcome = Outcome::delivered;
    };

    SimEventStream(SimEventTap& tap, SimHotKeys& hotKeys, SimFocusedField& field);

    Outcome deliver(const TapEvent& event);

    /// Every handled event with its final outcome, oldest first.
    [[nodiscard]] const QList<Record>& history() const { return m_history; }
    void clearHistory() { m_history.clear(); }
    /// Key codes of the swallowed key presses, oldest first.
    [[nodiscard]] QList<int> swallowedKeyCodes() const;

    /// While set, key presses that do not come from the hardware pass the tap but never reach the field
    /// (an application that ignores synthetic input).
    void setFieldIgnoresPostedKeys(bool ignores) { m_fieldIgnoresPostedKeys = ignores; }

private:
    Outcome handle(const TapEvent& event);

    SimEventTap& m_tap;
    SimHotKeys& m_hotKeys;
    SimFocusedField& m_field;
    bool m_dispatching = false;
    bool m_fieldIgnoresPostedKeys = false;
    std::deque<TapEvent> m_queue;
    QList<Record> m_history;
};

} // namespace quill::sim
