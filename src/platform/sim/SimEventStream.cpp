/*
 * Runs one event at a time through the tap, the hot keys and the field, and records each result.
 * `deliver` guards against reentry with a flag and a queue, while `handle` does the routing.
 */
#include "platform/sim/SimEventStream.h"

#include "platform/sim/SimEventTap.h"
#include "platform/sim/SimFocusedField.h"
#include "platform/sim/SimHotKeys.h"

namespace quill::sim {

SimEventStream::SimEventStream(SimEventTap& tap, SimHotKeys& hotKeys, SimFocusedField& field)
    : m_tap(tap)
    , m_hotKeys(hotKeys)
    , m_field(field) {}

SimEventStream::Outcome SimEventStream::deliver(const TapEvent& event) {
    if (m_dispatching) {
        m_queue.push_back(event);
        return Outcome::queued;
    }
    m_dispatching = true;
    // The caller gets the outcome of its own event, though the queue is drained before the return.
    // Events posted during the drain join the same loop.
    const auto outcome = handle(event);
    while (!m_queue.empty()) {
        const auto next = m_queue.front();
        m_queue.pop_front();
        handle(next);
    }
    m_dispatching = false;
    return outcome;
}

SimEventStream::Outcome SimEventStream::handle(const TapEvent& event) {
    auto outcome = Outcome::delivered;
    // `dispatch` returns nothing when no tap saw the event; that compares unequal to swallow, so
    // the event goes on.
    if (m_tap.dispatch(event) == EventTap::Disposition::swallow) {
        outcome = Outcome::swallowed;
    } else if (event.type == TapEvent::Type::keyDown) {
        if (m_hotKeys.handlePress(event.keyCode, event.flags)) {
            outcome = Outcome::hotKey;
        } else if (!m_fieldIgnoresPostedKeys || event.isFromHardware()) {
            m_field.receive(event);
        }
    }
    m_history.append(Record{event, outcome});
    return outcome;
}

QList<int> SimEventStream::swallowedKeyCodes() const {
    QList<int> codes;
    for (const auto& record : m_history) {
        if (record.outcome == Outcome::swallowed) {
            codes.append(record.event.keyCode);
        }
    }
    return codes;
}

} // namespace quill::sim
