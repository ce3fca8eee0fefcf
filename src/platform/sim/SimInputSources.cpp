/*
 * Keeps change callbacks in a shared map, and a Subscription erases its own entry when destroyed,
 * or does nothing if the map is already gone. A new source is stored before the announcement, so
 * callbacks read the new value.
 */
#include "platform/sim/SimInputSources.h"

namespace quill::sim {

class SimInputSources::Subscription final : public Observation {
public:
    Subscription(std::weak_ptr<Observers> observers, quint64 id)
        : m_observers(std::move(observers))
        , m_id(id) {}
    ~Subscription() override {
        if (auto observers = m_observers.lock()) {
            observers->erase(m_id);
        }
    }

private:
    std::weak_ptr<Observers> m_observers;
    quint64 m_id;
};

std::unique_ptr<Observation> SimInputSources::observeSelectionChanges(std::function<void()> callback) {
    const auto id = m_nextObserverID++;
    m_observers->emplace(id, std::move(callback));
    return std::make_unique<Subscription>(m_observers, id);
}

void SimInputSources::setCurrent(std::optional<Source> source) {
    m_current = std::move(source);
    announceChange();
}

void SimInputSources::announceChange() {
    const auto observers = *m_observers; // an observer may end its subscription
    for (const auto& [id, callback] : observers) {
        // Skips a callback whose subscription ended earlier in this round; one added during the
        // round waits for the next.
        if (m_observers->contains(id)) {
            callback();
        }
    }
}

} // namespace quill::sim
