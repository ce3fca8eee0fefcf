// The application's own time on the sentence command's road, on the simulated desktop with an instant
// loopback model: from the completing space to the model request leaving, and from the model's reply
// arriving to the first typed character of the result. Each road runs twice: on the real clock (wall
// time) and on a virtual clock, where only the designed pauses take time (trigger-space settlement,
// loading hand-over, typing cadence); the difference is the processing overhead. The wall road also reports
// how much of that difference is timers firing after their due time (whole-millisecond rounding of
// fractional pauses and wake-up delay) rather than work.

#include "ServiceRig.h"
#include "core/async/RealClock.h"
#include "core/async/VirtualClock.h"
#include "platform/sim/SimInputSources.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <vector>

using namespace quill;
using namespace quill::e2e;
using namespace std::chrono_literals;

namespace {

/// The real clock, noting how late its timers fire while a window is open.
class LatenessClock final : public Clock {
public:
    [[nodiscard]] Nanoseconds uptime() const override { return RealClock::shared().uptime(); }
    [[nodiscard]] QDateTime now() const override { return RealClock::shared().now(); }
    [[nodiscard]] std::unique_ptr<TimerHandle> schedule(Nanoseconds delay,
                                                        std::function<void()> callback) override {
        if (!m_open) {
            return RealClock::shared().schedule(delay, std::move(callback));
        }
        const Nanoseconds due = uptime() + std::max(delay, Nanoseconds::zero());
        return RealClock::shared().schedule(delay, [this, due, callback = std::move(callback)] {
            if (m_open) {
                m_lateness += uptime() - due;
                ++m_timers;
            }
            callback();
        });
    }

    void open() {
        m_open = true;
        m_lateness = Nanoseconds::zero();
        m_timers = 0;
    }
    void close() { m_open = false; }
    [[nodiscard]] Nanoseconds lateness() const { return m_lateness; }
    [[nodiscard]] int timers() const { return m_timers; }

private:
    bool m_open = false;
    Nanoseconds m_lateness{};
    int m_timers = 0;
};

enum class Input { typedPinyin, inputMethodFullStop };

struct Segments {
    double spaceToRequestMs = 0;
    double replyToFirstCharacterMs = 0;
    double replyToFirstTimerLatenessMs = 0; ///< on a LatenessClock only
    int replyToFirstTimers = 0;
};

/// One command from the completing space to its first typed character; times read from `now`.
std::optional<Segments> runRoad(Clock& clock, Input input, const std::function<Nanoseconds()>& now) {
    auto* lateness = dynamic_cast<LatenessClock*>(&clock);
    ServiceRig rig(clock);
    if (!rig.isReady()) {
        return std::nullopt;
    }
    std::optional<Nanoseconds> request;
    std::optional<Nanoseconds> reply;
    std::optional<Nanoseconds> first;
    rig.logs.onMessage = [&](const QString& message) {
        if (message == QStringLiteral("llm request") && !request) {
            request = now();
        } else if (message == QStringLiteral("llm response") && !reply) {
            reply = now();
            if (lateness) {
                lateness->open();
            }
        } else if (message == QStringLiteral("[latency] first_output_dispatched") && !first) {
            first = now();
            if (lateness) {
                lateness->close();
            }
        }
    };
    if (input == Input::typedPinyin) {
        rig.answer(QStringLiteral("ok"), QStringLiteral("pinyin"), QStringLiteral("I want to eat an apple."),
                   QStringLiteral("我想吃苹果"));
        rig.type(QStringLiteral("wo xiang chi pingguo"));
    } else {
        rig.desktop.inputSources().setCurrent(sim::SimInputSources::pinyinInputMethod());
        rig.tap.setDoubleSpaceAnyInputSource(true);
        rig.answer(QStringLiteral("ok"), QStringLiteral("chinese"), QStringLiteral("I want to eat an apple."),
                   QStringLiteral("我想吃苹果"));
        rig.commit(QStringLiteral("我想吃苹果。"));
    }
    rig.desktop.keyboard().press(keys::kSpace);
    rig.wait(80ms);
    const Nanoseconds space = now();
    rig.desktop.keyboard().press(keys::kSpace);
    // Virtual time moves in small steps, and the network runs between them at standing time.
    for (int step = 0; step < 2000 && !first; ++step) {
        if (rig.isVirtual()) {
            rig.wait(1ms);
        }
        [[maybe_unused]] const bool done = rig.runUntil([&] { return first.has_value(); }, 2ms);
    }
    rig.logs.onMessage = {};
    if (!request || !reply || !first) {
        return std::nullopt;
    }
    const auto ms = [](Nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); };
    return Segments{ms(*request - space), ms(*first - *reply), lateness ? ms(lateness->lateness()) : 0.0,
                    lateness ? lateness->timers() : 0};
}

void measure(benchmark::State& state, Input input, bool replyToFirst) {
    Segments designed{};
    std::vector<double> lateness;
    int timers = 0;
    for (auto _ : state) {
        LatenessClock clock;
        const auto wall = runRoad(clock, input, [] {
            return std::chrono::duration_cast<Nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        });
        VirtualClock virtualClock;
        const auto pauses = runRoad(virtualClock, input, [&virtualClock] { return virtualClock.uptime(); });
        if (!wall || !pauses) {
            state.SkipWithError("the road did not complete");
            return;
        }
        const double wallMs = replyToFirst ? wall->replyToFirstCharacterMs : wall->spaceToRequestMs;
        state.SetIterationTime(wallMs / 1000.0);
        designed = *pauses;
        lateness.push_back(wall->replyToFirstTimerLatenessMs);
        timers = wall->replyToFirstTimers;
    }
    const double designedMs = replyToFirst ? designed.replyToFirstCharacterMs : designed.spaceToRequestMs;
    state.counters["designed_pauses_ms"] = designedMs;
    if (replyToFirst && !lateness.empty()) {
        std::sort(lateness.begin(), lateness.end());
        state.counters["timer_lateness_ms"] = lateness[lateness.size() / 2];
        state.counters["timers"] = timers;
    }
}

void BM_SpaceToRequestLeaving_TypedPinyin(benchmark::State& state) {
    measure(state, Input::typedPinyin, false);
}
void BM_SpaceToRequestLeaving_InputMethodFullStop(benchmark::State& state) {
    measure(state, Input::inputMethodFullStop, false);
}
void BM_ReplyToFirstTypedCharacter_TypedPinyin(benchmark::State& state) {
    measure(state, Input::typedPinyin, true);
}
void BM_ReplyToFirstTypedCharacter_InputMethodFullStop(benchmark::State& state) {
    measure(state, Input::inputMethodFullStop, true);
}

} // namespace

BENCHMARK(BM_SpaceToRequestLeaving_TypedPinyin)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpaceToRequestLeaving_InputMethodFullStop)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyToFirstTypedCharacter_TypedPinyin)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyToFirstTypedCharacter_InputMethodFullStop)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
