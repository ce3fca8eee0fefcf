/*
 * Exercises the timer and coroutine helpers, nearly all on a VirtualClock, so an hour-long sleep
 * costs no real time and due times can be compared exactly. Spawning a task only queues its body;
 * the body runs once the test calls advance, settle or drainMainThreadPosts, so each test spawns,
 * drives and then asserts. LateTimersClock wraps the virtual clock to imitate imprecise timers,
 * and timeOfRun measures PauseCadence against plain sleeps on it. The SerialQueue test uses no
 * clock and relies on drain and sync instead.
 */
#include "core/async/MainThread.h"
#include "core/async/PauseCadence.h"
#include "core/async/SerialQueue.h"
#include "core/async/SingleFlight.h"
#include "core/async/Sleep.h"
#include "core/async/TaskHandle.h"
#include "core/async/VirtualClock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

using namespace std::chrono_literals;

namespace quill {
namespace {

TEST(VirtualClock, FiresDueTimersInOrderWithTheirDueTime) {
    VirtualClock clock;
    const auto start = clock.uptime();
    std::vector<std::pair<int, Nanoseconds>> fired;
    // The handles must stay in variables even where they are not read again, because destroying a
    // handle cancels its timer. The two 10 ms timers also pin the tie rule: equal due times fire
    // in the order they were scheduled.
    auto a = clock.schedule(30ms, [&] { fired.emplace_back(3, clock.uptime() - start); });
    auto b = clock.schedule(10ms, [&] { fired.emplace_back(1, clock.uptime() - start); });
    auto c = clock.schedule(10ms, [&] { fired.emplace_back(2, clock.uptime() - start); });
    auto cancelled = clock.schedule(20ms, [&] { fired.emplace_back(99, 0ns); });
    cancelled.reset();

    // During a callback the clock reads that timer's due time, 10 ms here, and only afterwards
    // moves on to the full 25 ms.
    clock.advance(25ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, Nanoseconds(10ms)));
    EXPECT_EQ(fired[1], std::make_pair(2, Nanoseconds(10ms)));
    EXPECT_EQ(clock.uptime() - start, 25ms);
    EXPECT_TRUE(a->isActive());

    // 25 + 5 = 30 ms, so a timer due exactly where the advance ends still fires.
    clock.advance(5ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2], std::make_pair(3, Nanoseconds(30ms)));
    EXPECT_FALSE(a->isActive());
}

TEST(VirtualClock, TimersScheduledByCallbacksFireInTheSameAdvance) {
    VirtualClock clock;
    int ticks = 0;
    RepeatingTimer timer(clock, 100ms, [&] { ++ticks; });
    // Ticks fall at 100, 200, up to 1000 ms, and the last one, on the boundary, counts.
    clock.advance(1s);
    EXPECT_EQ(ticks, 10);
    timer.stop();
    clock.advance(1s);
    EXPECT_EQ(ticks, 10);
}

// One handle serves a timer that runs again and again: rescheduled from inside its own run, after it
// ran out, in place of a pending run, and after a cancel.
TEST(VirtualClock, ARescheduledHandleRunsItsCallbackAgain) {
    VirtualClock clock;
    const auto start = clock.uptime();
    std::vector<Nanoseconds> runs;
    // Declared before it is assigned so that the callback can capture it by reference and
    // reschedule its own timer.
    std::unique_ptr<TimerHandle> handle;
    handle = clock.schedule(10ms, [&] {
        runs.push_back(clock.uptime() - start);
        if (runs.size() < 3) {
            handle->reschedule(5ms);
        }
    });
    clock.advance(30ms);
    EXPECT_EQ(runs, (std::vector<Nanoseconds>{10ms, 15ms, 20ms}));
    EXPECT_FALSE(handle->isActive());

    handle->reschedule(10ms);
    EXPECT_TRUE(handle->isActive());
    // The clock stands at 30 ms, so this moves the run from 40 to 50 ms. The advance to 45 ms
    // would expose a leftover run at 40.
    handle->reschedule(20ms);
    clock.advance(15ms);
    EXPECT_EQ(runs.size(), 3U) << "the earlier run was replaced";
    clock.advance(5ms);
    EXPECT_EQ(runs.back(), 50ms);

    handle->reschedule(1ms);
    handle->cancel();
    clock.advance(5ms);
    EXPECT_EQ(runs.size(), 4U);
    // A negative delay counts as due now: it runs at 55 ms, even on an advance of zero.
    handle->reschedule(-1ms);
    clock.advance(0ms);
    EXPECT_EQ(runs.back(), 55ms);
    EXPECT_EQ(clock.pendingTimers(), 0U);

    handle->reschedule(1ms);
    handle.reset();
    EXPECT_EQ(clock.pendingTimers(), 0U) << "dropping the handle cancels the run";
}

TEST(TaskHandle, StartsOnTheNextTurnAndSeesAnEarlyCancel) {
    VirtualClock clock;
    bool sawCancel = false;
    bool ran = false;
    auto task = TaskHandle<void>::spawn([&](std::stop_token stop) -> QCoro::Task<void> {
        ran = true;
        sawCancel = stop.stop_requested();
        co_return;
    });
    EXPECT_FALSE(task.isStarted());
    // Cancelling before the start does not skip the body; it still runs, with its stop token
    // already set.
    task.cancel();
    EXPECT_FALSE(ran);
    clock.settle();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(task.isFinished());
}

// What the application does after its event loop ended: a task cancelled on the way out still ends.
TEST(MainThread, DrainingLetsCancelledWorkEnd) {
    VirtualClock clock; // never advanced: only the cancel can end the sleep
    bool ended = false;
    auto task = TaskHandle<>::spawn([&](std::stop_token stop) -> QCoro::Task<void> {
        (void)co_await sleepFor(clock, 1h, stop);
        ended = true;
    });
    // This drain brings the task as far as its sleep. It succeeds although the task is still
    // suspended, as a pending timer is not a queued post.
    ASSERT_TRUE(drainMainThreadPosts(5s));
    ASSERT_TRUE(task.isStarted());
    EXPECT_FALSE(ended);
    task.cancel();
    EXPECT_TRUE(drainMainThreadPosts(5s));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(task.isFinished());
}

TEST(TaskHandle, CancellableSleepEndsEarlyAndAwaitersGetTheResult) {
    VirtualClock clock;
    // The result of sleepFor tells the two endings apart: true after the full time, false when the
    // stop token cut it short.
    auto sleeper = TaskHandle<bool>::spawn(
        [&](std::stop_token stop) -> QCoro::Task<bool> { co_return co_await sleepFor(clock, 10s, stop); });
    std::optional<bool> observed;
    auto watcher =
        TaskHandle<void>::spawn([&](std::stop_token) -> QCoro::Task<void> { observed = co_await sleeper; });
    clock.advance(1s);
    EXPECT_FALSE(sleeper.isFinished());
    sleeper.cancel();
    clock.settle();
    ASSERT_TRUE(observed.has_value());
    EXPECT_FALSE(*observed);

    auto full = TaskHandle<bool>::spawn(
        [&](std::stop_token stop) -> QCoro::Task<bool> { co_return co_await sleepFor(clock, 2s, stop); });
    // One millisecond short of the sleep. Finishing at exactly 2 s shows that advance starts
    // queued tasks before it moves the time.
    clock.advance(1999ms);
    EXPECT_FALSE(full.isFinished());
    clock.advance(1ms);
    ASSERT_TRUE(full.isFinished());
    EXPECT_TRUE(*full.result());
}

/// A virtual clock whose timers fire late, as real ones do: each delay goes through `actual`.
class LateTimersClock final : public Clock {
public:
    // Keeps only a reference to the inner clock, which must outlive this one.
    LateTimersClock(VirtualClock& inner, std::function<Nanoseconds(Nanoseconds)> actual)
        : m_inner(inner)
        , m_actual(std::move(actual)) {}
    [[nodiscard]] Nanoseconds uptime() const override { return m_inner.uptime(); }
    [[nodiscard]] QDateTime now() const override { return m_inner.now(); }
    [[nodiscard]] std::unique_ptr<TimerHandle> schedule(Nanoseconds delay,
                                                        std::function<void()> callback) override {
        // Only the delay is altered; uptime stays true, so code on this clock can measure how late
        // its timer fired.
        return m_inner.schedule(m_actual(delay), std::move(callback));
    }

private:
    VirtualClock& m_inner;
    std::function<Nanoseconds(Nanoseconds)> m_actual;
};

// Rounds up, never down: 2.35 ms becomes 3 ms, while a whole millisecond stays as it is.
Nanoseconds wholeMilliseconds(Nanoseconds delay) {
    return std::chrono::ceil<std::chrono::milliseconds>(delay);
}

/// How long a run of key gaps (1 ms each) and the given pauses takes on `clock`.
Nanoseconds timeOfRun(VirtualClock& driver, Clock& clock, const std::vector<Nanoseconds>& pauses,
                      bool cadenced) {
    const Nanoseconds start = driver.uptime();
    std::optional<Nanoseconds> end;
    auto run = TaskHandle<void>::spawn([&](std::stop_token stop) -> QCoro::Task<void> {
        PauseCadence cadence(clock);
        for (const Nanoseconds pause : pauses) {
            if (cadenced) {
                co_await cadence.hold(1ms);
                [[maybe_unused]] const bool slept = co_await cadence.pause(pause, stop);
            } else {
                co_await sleepFor(clock, 1ms);
                [[maybe_unused]] const bool slept = co_await sleepFor(clock, pause, stop);
            }
        }
        end = clock.uptime();
    });
    // Must exceed the longest run, or the end is never recorded; the check then fails and the
    // result is zero. The driver is advanced because the clock under test may be a wrapper without
    // an advance of its own.
    driver.advance(10s);
    EXPECT_TRUE(end.has_value());
    return end.value_or(start) - start;
}

TEST(PauseCadence, FractionalPausesDoNotDriftOnWholeMillisecondTimers) {
    std::vector<Nanoseconds> pauses; // 19 backspace pauses, none a whole millisecond
    for (int i = 0; i < 19; ++i)
        pauses.push_back(Nanoseconds(2'350'000 + i * 173'000));
    // The initial 19 ms stands for the 1 ms key gap before each of the 19 pauses, giving 93.233 ms
    // in all. Rounding every pause up separately would make it 103 ms, 9.767 ms too long.
    const Nanoseconds designed = std::accumulate(pauses.begin(), pauses.end(), Nanoseconds(19ms));

    VirtualClock exact;
    EXPECT_EQ(timeOfRun(exact, exact, pauses, true), designed);

    VirtualClock driver;
    LateTimersClock rounding(driver, wholeMilliseconds);
    const Nanoseconds cadenced = timeOfRun(driver, rounding, pauses, true);
    // The cadence may never finish early, and its total error stays within one timer step however
    // many pauses there are.
    EXPECT_GE(cadenced, designed);
    EXPECT_LE(cadenced, designed + 1ms);
    // Plain sleeps on the same timers lose most of a millisecond at every pause.
    EXPECT_GE(timeOfRun(driver, rounding, pauses, false), designed + 8ms);
}

TEST(PauseCadence, AStallIsMadeUpForOnlyUpToTheCarryBound) {
    VirtualClock driver;
    int timers = 0;
    LateTimersClock stalling(driver,
                             [&timers](Nanoseconds delay) { return ++timers == 1 ? delay + 50ms : delay; });
    // The first pause fires 50 ms late; the second gives up no more than the bound.
    const Nanoseconds elapsed = timeOfRun(driver, stalling, {10ms}, true);
    // Catching up on the whole stall could swallow the 10 ms pause entirely; the bound limits how
    // much of it is lost.
    EXPECT_EQ(elapsed, 1ms + 50ms + 10ms - PauseCadence::kMaximumCarry);
}

TEST(SingleFlight, SharesOneRunAmongConcurrentCallers) {
    VirtualClock clock;
    SingleFlight<int> flight;
    int runs = 0;
    auto body = [&](std::stop_token) -> QCoro::Task<int> {
        ++runs;
        co_await sleepFor(clock, 1s);
        // Reads the counter after the sleep, so three separate runs would give 30s instead of 10s.
        co_return runs * 10;
    };
    std::vector<int> results;
    for (int i = 0; i < 3; ++i) {
        // Each handle is destroyed at the end of its iteration, yet the results still arrive:
        // unlike a TimerHandle, dropping a TaskHandle does not end the work.
        auto caller = TaskHandle<void>::spawn(
            [&](std::stop_token) -> QCoro::Task<void> { results.push_back(co_await flight.run(body)); });
    }
    clock.advance(2s);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(results, (std::vector<int>{10, 10, 10}));

    // Once a run has finished its result is not reused, so this call starts a second run and gets
    // 20.
    auto later = TaskHandle<void>::spawn(
        [&](std::stop_token) -> QCoro::Task<void> { results.push_back(co_await flight.run(body)); });
    clock.advance(2s);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(results.back(), 20);
}

TEST(SerialQueue, RunsWorkInOrderAndDrains) {
    SerialQueue queue(QStringLiteral("test.queue"));
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) {
        queue.async([&seen, i] { seen.push_back(i); });
    }
    // The vector has no lock. Reading it is sound only after drain has waited for the queued work.
    queue.drain();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    int value = 0;
    // If the inner call queued its work and waited, it would wait for the outer call, which cannot
    // end before it.
    queue.sync([&] { queue.sync([&] { value = 7; }); }); // nested sync runs inline
    EXPECT_EQ(value, 7);
}

} // namespace
} // namespace quill
