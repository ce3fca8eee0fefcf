// The event tap's handling of one ordinary key press (a letter, realtime on, US layout) on the simulated
// desktop, next to an empty tap callback as the baseline. Budget: under 20 µs per event in release.
#include "core/async/VirtualClock.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "input/EventTapService.h"
#include "input/RealtimeKeyHandling.h"
#include "input/TypingActivitySink.h"
#include "platform/sim/SimDesktop.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace quill;

/// A realtime controller that keeps the current word, as the real one does.
class WordKeeper final : public RealtimeKeyHandling {
public:
    [[nodiscard]] bool isRealtimeEnabled() const override { return true; }
    [[nodiscard]] QString currentToken() const override { return m_token; }
    void handleInvalidation() override { m_token.clear(); }
    void segmentToken() override { m_token.clear(); }
    void handleUndo() override {}
    // Keeps the word bounded however long the run: 64 letters stay, and the 65th empties it, so
    // the cost of appending cannot grow with the iteration count.
    void handleLetter(const QString& character) override {
        m_token += character;
        if (m_token.size() > 64) {
            m_token.clear();
        }
    }
    // On an empty word chop does nothing, so no check is needed.
    void handleBackspace() override { m_token.chop(1); }
    void handlePostReplaceBackspace() override {}
    bool triggerCurrentWord(int, const QDateTime&) override { return false; }

private:
    QString m_token;
};

// Drops the counts, so the measured time holds the call to the sink but no bookkeeping behind it.
class NullActivity final : public TypingActivitySink {
public:
    void add(int, const QDateTime&) override {}
};

// A key-down whose two character strings are both "a". The caller picks the timestamp, so a series
// of presses can carry rising ones.
TapEvent letterPress(std::uint64_t timestamp) {
    TapEvent event;
    event.type = TapEvent::Type::keyDown;
    event.timestamp = timestamp;
    event.keyCode = keys::kA;
    event.keyEvent = TapEvent::KeyCharacters{QStringLiteral("a"), QStringLiteral("a")};
    return event;
}

void BM_EmptyTapCallback(benchmark::State& state) {
    const EventTap::Callback callback = [](const TapEvent&) { return EventTap::Disposition::pass; };
    // Built once outside the loop, so only the call through the callback is timed. The service
    // case below builds a new event in each iteration, and its figure includes that.
    const auto event = letterPress(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(callback(event));
    }
}

void BM_EventTapServiceLetter(benchmark::State& state) {
    VirtualClock clock;
    sim::SimDesktop desktop(clock);
    desktop.activate(desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor")).pid);
    DesktopDiagnosticTrace trace(clock);
    QTemporaryDir logDir;
    Logger::Options options;
    options.logDirectory = logDir.path();
    options.clock = &clock;
    options.trace = &trace;
    options.console = [](const QByteArray&) {};
    Logger logger(options);
    // Declared after the clock, desktop, trace and logger it works with, so it is destroyed before
    // them.
    EventTapService service(
        {desktop.eventTap(), desktop, desktop.inputSources(), desktop.secureInput(), clock, trace}, logger,
        [] { return true; });
    service.setRealtimeController(std::make_shared<WordKeeper>());
    service.setTypingActivity(std::make_shared<NullActivity>());
    service.onKeyDown = [](const KeyEventPayload&) { return false; };
    // Without a started tap the figures would mean nothing, so the case ends here as skipped.
    if (!service.start()) {
        state.SkipWithError("no tap");
        return;
    }
    // Shared by the warm-up and the timed loop, so no timestamp repeats or goes back: the warm-up
    // uses 1 to 2100 and the first timed press carries 2101.
    std::uint64_t timestamp = 1;
    // Steady state: the tracked text is full, so every letter also trims it.
    for (int i = 0; i < 2100; ++i) {
        (void)service.handle(letterPress(timestamp++));
    }
    // Events go straight to handle(), not through the simulated tap, so its delivery is not timed.
    // Nothing in this function advances the virtual clock during the loop.
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.handle(letterPress(timestamp++)));
    }
}

} // namespace

BENCHMARK(BM_EmptyTapCallback);
BENCHMARK(BM_EventTapServiceLetter);

int main(int argc, char** argv) {
    // Created before any case runs and alive until main returns. main does not call exec(), so it
    // starts no event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
