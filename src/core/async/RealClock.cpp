/*
 * Timers here are single-shot QTimers, each owned by the handle that schedule returns, so a
 * callback can fire only while its handle lives and the Qt event loop runs.
 */
#include "core/async/RealClock.h"

#include <QPointer>
#include <QTimer>
#include <time.h>

namespace quill {

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(Nanoseconds delay, std::function<void()> callback)
        : m_timer(std::make_unique<QTimer>()) {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), std::move(callback));
        reschedule(delay);
    }
    void cancel() override { m_timer->stop(); }
    [[nodiscard]] bool isActive() const override { return m_timer->isActive(); }
    void reschedule(Nanoseconds delay) override {
        using namespace std::chrono;
        // Rounded up, so that a timer is not set shorter than asked: 1.2 ms becomes 2 ms. A
        // negative delay becomes 0. Starting a running QTimer restarts it, so the earlier deadline
        // is dropped.
        m_timer->start(milliseconds(std::max<qint64>(0, ceil<milliseconds>(delay).count())));
    }

private:
    std::unique_ptr<QTimer> m_timer;
};

} // namespace

Nanoseconds RealClock::uptime() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + Nanoseconds(ts.tv_nsec);
}

QDateTime RealClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<TimerHandle> RealClock::schedule(Nanoseconds delay, std::function<void()> callback) {
    return std::make_unique<QtTimerHandle>(delay, std::move(callback));
}

RealClock& RealClock::shared() {
    static RealClock clock;
    return clock;
}

} // namespace quill
