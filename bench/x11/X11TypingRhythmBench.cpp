// How closely our keys keep the replacement's cadence in the target, as a ratio: the time from the
// first key posted until the last one went out, against the time the caller took to post them with the
// cadence's pauses (1.00: the keys go out as posted). A sentence command's replacement as the engine
// posts it: the typed sentence's 22 backspaces in one burst, the pause before typing, then an English
// answer of 23 ASCII characters (one character per post, a key down and a key up 1 ms apart, then the
// pause), with the application's key listener running, into xterm (which writes nothing back to other
// clients while it takes keys) and into the tests' Qt field. Each run checks that every key arrived.
// Run inside tests/desktop/session:
//   tests/desktop/session build/dev/bench/x11/bench_x11_typing_rhythm
#include "ListeningSession.h"
#include "PollUntil.h"
#include "QtFieldProcess.h"
#include "ReplacementPosting.h"
#include "platform/EventTap.h"
#include "platform/OwnEventTag.h"
#include "platform/x11/X11KeyPoster.h"
#include "platform/x11/X11Session.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString kEnglish = QStringLiteral("I want to eat an apple.");
constexpr int kBackspaces = 22; // "wo xiang chi pingguo" and the gesture's two spaces

bool waitFor(const std::function<bool()>& condition, Clock::duration timeout) {
    return pollUntil(condition, timeout, 2ms);
}

/// The application's X11 backends with its key listener running: the poster looks at what the
/// listener recorded before and after its keys.
using Backends = ListeningSession;
Backends& backends() {
    static Backends instance;
    [[maybe_unused]] static const bool opened = [] {
        instance.open();
        return true;
    }();
    return instance;
}

/// A target window that reports what it received.
class Target {
public:
    virtual ~Target() = default;
    [[nodiscard]] virtual bool ready() = 0;
    [[nodiscard]] virtual QString received() = 0;
};

/// xterm running a reader that keeps every byte typed (raw, no echo) in a file.
class Xterm final : public Target {
public:
    Xterm() {
        const QString script = QStringLiteral("stty raw -echo; : > '%1'; head -c %2 > '%3'")
                                   .arg(m_dir.filePath(QStringLiteral("ready")),
                                        QString::number(kBackspaces + kEnglish.size()), output());
        m_process.start(QStringLiteral("xterm"),
                        {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    }
    ~Xterm() override {
        m_process.terminate();
        m_process.waitForFinished(2000);
    }
    Xterm(const Xterm&) = delete;
    Xterm& operator=(const Xterm&) = delete;

    bool ready() override {
        return waitFor([this] { return QFile::exists(m_dir.filePath(QStringLiteral("ready"))); }, 10s) &&
               waitFor([this] { return activePid() == m_process.processId(); }, 10s);
    }
    /// What the terminal's program got, its erase characters left out (it has no line to erase in).
    QString received() override {
        QFile file(output());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const auto erasing = static_cast<int>(
            std::count_if(bytes.begin(), bytes.end(), [](char c) { return c == '\x7f' || c == '\b'; }));
        return erasing == kBackspaces ? QString::fromUtf8(bytes.right(bytes.size() - kBackspaces))
                                      : QString();
    }

private:
    [[nodiscard]] QString output() const { return m_dir.filePath(QStringLiteral("typed")); }
    [[nodiscard]] static qint64 activePid() {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")});
        xdotool.waitForFinished(2000);
        return xdotool.readAllStandardOutput().trimmed().toLongLong();
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};

/// The tests' Qt field.
class QtField final : public Target {
public:
    bool ready() override {
        return waitFor([this] { return m_field.editorFocused(); }, 10s);
    }
    QString received() override { return m_field.editor(); }

private:
    QtFieldProcess m_field;
};

template <typename Make> void measure(benchmark::State& state, Make make) {
    auto& made = backends();
    if (!made.session || !made.listener) {
        state.SkipWithError("no X11 session");
        return;
    }
    auto& poster = made.session->x11KeyPoster();
    double ratios = 0;
    int wrong = 0;
    for (auto _ : state) {
        auto target = make(); // a fresh, empty target each time (not timed)
        if (!target->ready()) {
            state.SkipWithError("the target did not come up with the focus");
            return;
        }
        made.pressAKeyAsTheUser();
        const auto start = Clock::now();
        const auto posting = typeAsTheReplacement(poster, kBackspaces, kEnglish);
        (void)poster.waitUntilIdle(30s);
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        ratios += std::chrono::duration<double>(elapsed) / std::chrono::duration<double>(posting);
        const bool whole = waitFor([&] { return target->received() == kEnglish; }, 5s);
        wrong += whole ? 0 : 1;
        if (!whole && qEnvironmentVariableIsSet("QUILL_BENCH_SHOW_WRONG")) {
            qWarning("received \"%s\"", qPrintable(target->received()));
        }
    }
    state.counters["ratio_to_cadence"] = ratios / static_cast<double>(state.iterations());
    state.counters["wrong_runs"] = wrong;
}

void BM_XtermReplacementRhythm(benchmark::State& state) {
    measure(state, [] { return std::make_unique<Xterm>(); });
}
void BM_QtFieldReplacementRhythm(benchmark::State& state) {
    measure(state, [] { return std::make_unique<QtField>(); });
}

BENCHMARK(BM_XtermReplacementRhythm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtFieldReplacementRhythm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return 0; // nothing to measure without an X server
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
