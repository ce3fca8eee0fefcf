#pragma once

#include "core/async/Clock.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>

namespace quill {

/// A clock for tests: time stands still until `advance()` moves it. Due timers fire in order of their due
/// time (ties in scheduling order) with `uptime()` set to their due time; work posted to the Qt event
/// loop (task starts, queued resumptions) is delivered before and after each timer.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime wallStart = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC),
                          Nanoseconds uptimeStart = std::chrono::seconds(1000));
    ~VirtualClock() override;

    [[nodiscard]] Nanoseconds uptime() const override { return m_uptime; }
    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] std::unique_ptr<TimerHandle> schedule(Nanoseconds delay,
                                                        std::function<void()> callback) override;

    /// Moves time forward by `delta`, firing every timer that falls due on the way.
    void advance(Nanoseconds delta);
    /// Moves time forward by `delta` and fires nothing: the caller was blocked all along. Timers that fell
    /// due meanwhile fire, late, at the next `advance()`.
    void pass(Nanoseconds delta) { m_uptime += std::max(delta, Nanoseconds::zero()); }
    /// Delivers posted events until none is left, without moving time.
    void settle();
    /// Sets the wall time without moving uptime (a user changing the system clock).
    void setWallTime(const QDateTime& wall);
    [[nodiscard]] std::size_t pendingTimers() const { return m_timers.size(); }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<std::function<void()>> callback; // shared with the handle, which may run it again
    };
    class Handle;

    void cancel(std::uint64_t id);
    [[nodiscard]] Nanoseconds add(std::uint64_t id, Nanoseconds delay,
                                  std::shared_ptr<std::function<void()>> callback);

    Nanoseconds m_uptime;
    qint64 m_wallOffsetMs; // wall time in ms minus uptime in ms
    std::uint64_t m_nextId = 1;
    std::multimap<Nanoseconds, Entry> m_timers;
    std::shared_ptr<VirtualClock*> m_self; // lets handles outlive the clock safely
};

} // namespace quill
