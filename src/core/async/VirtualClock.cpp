/*
 * Pending timers sit in a multimap keyed by due time, and advance takes them from the front, moves
 * uptime to each and runs its callback. Handles find their timer by id and reach the clock through
 * a weak pointer, so they do nothing once it is gone. Posted main-thread work is settled around
 * each callback, so coroutines it wakes can schedule further timers before the next one is chosen.
 */
#include "core/async/VirtualClock.h"

#include "core/async/MainThread.h"

#include <QCoreApplication>

namespace quill {

class VirtualClock::Handle final : public TimerHandle {
public:
    Handle(std::weak_ptr<VirtualClock*> clock, std::uint64_t id, Nanoseconds due,
           std::shared_ptr<std::function<void()>> callback)
        : m_clock(std::move(clock))
        , m_id(id)
        , m_due(due)
        , m_callback(std::move(callback)) {}
    ~Handle() override { cancel(); }

    void cancel() override {
        if (auto clock = m_clock.lock()) {
            (*clock)->cancel(m_id);
        }
    }
    [[nodiscard]] bool isActive() const override {
        auto clock = m_clock.lock();
        if (!clock) {
            return false;
        }
        // Searches just the timers due at m_due, which is why reschedule must store the new due
        // time. A fired timer has left the map and counts as inactive.
        auto [first, last] = (*clock)->m_timers.equal_range(m_due);
        for (auto it = first; it != last; ++it) {
            if (it->second.id == m_id) {
                return true;
            }
        }
        return false;
    }
    void reschedule(Nanoseconds delay) override {
        // The old entry goes first; otherwise a pending timer would fire at both times. After
        // firing there is none, and the same id and callback are simply added again.
        if (auto clock = m_clock.lock()) {
            (*clock)->cancel(m_id);
            m_due = (*clock)->add(m_id, delay, m_callback);
        }
    }

private:
    std::weak_ptr<VirtualClock*> m_clock;
    std::uint64_t m_id;
    Nanoseconds m_due;
    std::shared_ptr<std::function<void()>> m_callback;
};

// With the default arguments the offset is 1'780'000'000'000 - 1'000'000 = 1'779'999'000'000 ms;
// adding uptime gives the wall time.
VirtualClock::VirtualClock(QDateTime wallStart, Nanoseconds uptimeStart)
    : m_uptime(uptimeStart)
    , m_wallOffsetMs(wallStart.toMSecsSinceEpoch() -
                     std::chrono::duration_cast<std::chrono::milliseconds>(uptimeStart).count())
    , m_self(std::make_shared<VirtualClock*>(this)) {}

VirtualClock::~VirtualClock() = default;

QDateTime VirtualClock::now() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_uptime).count();
    return QDateTime::fromMSecsSinceEpoch(m_wallOffsetMs + ms, Qt::UTC);
}

void VirtualClock::setWallTime(const QDateTime& wall) {
    m_wallOffsetMs =
        wall.toMSecsSinceEpoch() - std::chrono::duration_cast<std::chrono::milliseconds>(m_uptime).count();
}

std::unique_ptr<TimerHandle> VirtualClock::schedule(Nanoseconds delay, std::function<void()> callback) {
    const auto id = m_nextId++;
    auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    const auto due = add(id, delay, shared);
    return std::make_unique<Handle>(m_self, id, due, std::move(shared));
}

Nanoseconds VirtualClock::add(std::uint64_t id, Nanoseconds delay,
                              std::shared_ptr<std::function<void()>> callback) {
    const auto due = m_uptime + std::max(delay, Nanoseconds::zero());
    m_timers.emplace(due, Entry{id, std::move(callback)});
    return due;
}

void VirtualClock::cancel(std::uint64_t id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.id == id) {
            m_timers.erase(it);
            return;
        }
    }
}

void VirtualClock::settle() {
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    // Posted work may post more; deliver until none of ours is left.
    QCoreApplication::sendPostedEvents();
    // The bound ends the loop when work keeps posting more work without end.
    for (int round = 0; round < 100'000 && pendingMainThreadPosts() > 0; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}

void VirtualClock::advance(Nanoseconds delta) {
    const auto target = m_uptime + std::max(delta, Nanoseconds::zero());
    settle();
    while (!m_timers.empty() && m_timers.begin()->first <= target) {
        // Taken out before the call, so the callback may reschedule or drop its own handle; the
        // node keeps the function alive meanwhile.
        auto node = m_timers.extract(m_timers.begin());
        m_uptime = std::max(m_uptime, node.key()); // late where a callback was blocked past it
        (*node.mapped().callback)();
        settle();
    }
    // A callback may have moved uptime past the target with pass; time must not go back.
    m_uptime = std::max(m_uptime, target);
    settle();
}

} // namespace quill
