// The price of pacing a Qt application's keys by their echo: one sentence command's replacement as the
// engine posts it (the typed sentence's 22 backspaces in one burst, the pause, then the English answer
// with the typing cadence), through the application's X11 backends with accessibility on and the key
// listener running, into the tests' Qt field and their GTK field, without and with IBus running (whose
// modules make the GTK field paced as well). Timed from the first backspace posted until the field
// shows exactly the English, and until it first shows the sentence erased; the typed sentence is put in
// first (untimed). The ratios of the Qt field to the GTK field are printed at the end with the load
// average. Kate with an empty document and with one of 20 000 lines (1.1 MiB, the sentence typed at its
// end) take the same replacement; their typing speed (characters a second from the sentence erased to the
// English shown) is printed as well. Run inside tests/desktop/session:
//   tests/desktop/session build/bench/bench/x11/bench_x11_pacing_price
#include "FieldProcess.h"
#include "KateField.h"
#include "ListeningSession.h"
#include "PollUntil.h"
#include "ReplacementPosting.h"
#include "platform/EventTap.h"
#include "platform/OwnEventTag.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/IBusInputMethod.h"
#include "platform/x11/X11KeyPoster.h"
#include "platform/x11/X11Session.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString kTyped = QStringLiteral("wo xiang chi pingguo  ");
const QString kEnglish = QStringLiteral("I want to eat an apple.");

bool waitFor(const std::function<bool()>& condition, Clock::duration timeout) {
    return pollUntil(condition, timeout, 1ms);
}

/// The application's X11 backends and accessibility, with its key listener running.
struct Backends : ListeningSession {
    QTemporaryDir dir;
    std::unique_ptr<quill::atspi::AccessibilityStatus> status;
    std::unique_ptr<quill::atspi::AtspiAccessibility> accessibility;
};
Backends& backends() {
    static Backends instance;
    [[maybe_unused]] static const bool opened = [] {
        instance.status = std::make_unique<quill::atspi::AccessibilityStatus>(
            instance.dir.filePath(QStringLiteral("marker")));
        instance.accessibility = std::make_unique<quill::atspi::AtspiAccessibility>(*instance.status);
        instance.open(instance.accessibility.get());
        return true;
    }();
    return instance;
}

/// ibus-daemon for the rounds with an input method, English on (as with pinyin switched off), and the
/// fields started with its modules; stopped and the modules unset on destruction.
class IBusRunning {
public:
    IBusRunning() {
        if (QStandardPaths::findExecutable(QStringLiteral("ibus-daemon")).isEmpty()) {
            return;
        }
        (void)QProcess::execute(QStringLiteral("gsettings"),
                                {QStringLiteral("set"), QStringLiteral("org.freedesktop.ibus.general"),
                                 QStringLiteral("preload-engines"), QStringLiteral("['xkb:us::eng']")});
        m_daemon.setStandardOutputFile(QProcess::nullDevice());
        m_daemon.setStandardErrorFile(QProcess::nullDevice());
        m_daemon.start(QStringLiteral("ibus-daemon"),
                       {QStringLiteral("--replace"), QStringLiteral("--panel=disable"),
                        QStringLiteral("--emoji-extension=disable")});
        const auto environment = QProcessEnvironment::systemEnvironment();
        m_up = m_daemon.waitForStarted(5000) &&
               waitFor([&] { return !quill::x11::IBusInputMethod::busAddress(environment).isEmpty(); }, 15s);
        if (m_up) {
            const quill::x11::IBusInputMethod ibus(environment, 2000);
            m_up = waitFor([&] { return !ibus.preloadedEngines().isEmpty(); }, 15s);
        }
        if (m_up) {
            qputenv("QT_IM_MODULE", "ibus");
            qputenv("GTK_IM_MODULE", "ibus");
            qputenv("XMODIFIERS", "@im=ibus");
        }
    }
    ~IBusRunning() {
        qunsetenv("QT_IM_MODULE");
        qunsetenv("GTK_IM_MODULE");
        qunsetenv("XMODIFIERS");
        quill::test::stopChild(m_daemon, 3000, 2000);
    }
    IBusRunning(const IBusRunning&) = delete;
    IBusRunning& operator=(const IBusRunning&) = delete;
    [[nodiscard]] bool up() const { return m_up; }

private:
    QProcess m_daemon;
    bool m_up = false;
};

void measure(benchmark::State& state, const QString& program, bool withIBus) {
    auto& made = backends();
    if (!made.session || !made.listener) {
        state.SkipWithError("no X11 session");
        return;
    }
    if (program.isEmpty()) {
        state.SkipWithError("the field is not built");
        return;
    }
    std::unique_ptr<IBusRunning> ibus;
    if (withIBus) {
        ibus = std::make_unique<IBusRunning>();
        if (!ibus->up()) {
            state.SkipWithError("ibus-daemon did not come up");
            return;
        }
    }
    auto& poster = made.session->x11KeyPoster();
    int wrong = 0;
    for (auto _ : state) {
        FieldProcess field(program); // a fresh field each time, the sentence typed into it (not timed)
        if (!waitFor([&] { return field.editorFocused(); }, 10s)) {
            state.SkipWithError("the field did not come up with the focus");
            return;
        }
        (void)QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                            QStringLiteral("20"), kTyped});
        if (!waitFor([&] { return field.editor() == kTyped; }, 10s)) {
            state.SkipWithError("the sentence did not reach the field");
            return;
        }
        // Accessibility names this field as focused, not the one of the round before, which closed.
        if (!waitFor([&] { return focusedProcess(*made.accessibility) == field.pid(); }, 10s)) {
            state.SkipWithError("accessibility did not name the field as focused");
            return;
        }
        made.pressAKeyAsTheUser();
        const auto start = Clock::now();
        std::thread typing([&poster] { (void)typeAsTheReplacement(poster, kTyped.size(), kEnglish); });
        std::optional<Clock::time_point> erasedAt; // when the field first showed the sentence gone
        const bool whole = waitFor(
            [&] {
                const QString text = field.editor();
                if (!erasedAt && text.isEmpty()) {
                    erasedAt = Clock::now();
                }
                return text == kEnglish;
            },
            20s);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        typing.join();
        state.counters["erase_ms"] =
            erasedAt ? std::chrono::duration<double, std::milli>(*erasedAt - start).count() : 0.0;
        wrong += whole ? 0 : 1;
        if (!whole && qEnvironmentVariableIsSet("QUILL_BENCH_SHOW_WRONG")) {
            qWarning("the field holds \"%s\"", qPrintable(field.editor()));
        }
        (void)poster.waitUntilIdle(10s);
    }
    state.counters["wrong_runs"] = wrong;
}

/// `lines` lines of about 57 characters, each ended: 20 000 make 1.1 MiB.
QByteArray documentOf(int lines) {
    QByteArray document;
    for (int line = 0; line < lines; ++line) {
        document += QByteArray::number(line).rightJustified(5, '0') +
                    " The quick brown fox jumps over the lazy dog, once more.\n";
    }
    return document;
}

/// Kate with a document of `lines` lines, the sentence typed at its end; read near the caret only (a
/// whole text read would cost a long document as much as our pacing does), every 5 ms.
void measureKate(benchmark::State& state, int lines) {
    auto& made = backends();
    if (!made.session || !made.listener) {
        state.SkipWithError("no X11 session");
        return;
    }
    if (!quill::testing::KateField::installed()) {
        state.SkipWithError("kate is not installed");
        return;
    }
    auto& poster = made.session->x11KeyPoster();
    const QByteArray document = documentOf(lines);
    int wrong = 0;
    for (auto _ : state) {
        quill::testing::KateField kate(document);
        if (!waitFor(
                [&] {
                    return kate.characterCount() == document.size() &&
                           kate.dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
                },
                60s)) {
            state.SkipWithError("Kate did not come up with the document focused");
            return;
        }
        (void)QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QStringLiteral("ctrl+End")});
        (void)QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                            QStringLiteral("20"), kTyped});
        const auto base = static_cast<int>(document.size());
        const auto end = base + static_cast<int>(kTyped.size());
        if (!waitFor([&] { return kate.characterCount() == end && kate.textBetween(base, end) == kTyped; },
                     20s)) {
            state.SkipWithError("the sentence did not reach Kate");
            return;
        }
        if (!waitFor([&] { return focusedProcess(*made.accessibility) == kate.pid(); }, 10s)) {
            state.SkipWithError("accessibility did not name Kate as focused");
            return;
        }
        made.pressAKeyAsTheUser();
        const auto start = Clock::now();
        std::thread typing([&poster] { (void)typeAsTheReplacement(poster, kTyped.size(), kEnglish); });
        std::optional<Clock::time_point> erasedAt;
        const auto shown = base + static_cast<int>(kEnglish.size());
        const bool whole = pollUntil(
            [&] {
                const QString text = kate.textBetween(base, shown);
                if (!erasedAt && text.isEmpty()) {
                    erasedAt = Clock::now();
                }
                return text == kEnglish;
            },
            60s, 5ms);
        const auto done = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
        typing.join();
        state.counters["erase_ms"] =
            erasedAt ? std::chrono::duration<double, std::milli>(*erasedAt - start).count() : 0.0;
        state.counters["chars_per_s"] = erasedAt && whole
                                            ? static_cast<double>(kEnglish.size()) /
                                                  std::chrono::duration<double>(done - *erasedAt).count()
                                            : 0.0;
        wrong += whole && waitFor([&] { return kate.characterCount() == shown; }, 5s) ? 0 : 1;
        (void)poster.waitUntilIdle(10s);
    }
    state.counters["wrong_runs"] = wrong;
}

const QString kQtField = QStringLiteral(QUILL_QT_FIELD);
const QString kGtkField = QStringLiteral(QUILL_GTK_FIELD);

void BM_QtField(benchmark::State& state) {
    measure(state, kQtField, false);
}
void BM_GtkField(benchmark::State& state) {
    measure(state, kGtkField, false);
}
void BM_QtFieldWithIBus(benchmark::State& state) {
    measure(state, kQtField, true);
}
void BM_GtkFieldWithIBus(benchmark::State& state) {
    measure(state, kGtkField, true);
}
void BM_KateSmall(benchmark::State& state) {
    measureKate(state, 0);
}
void BM_KateLarge(benchmark::State& state) {
    measureKate(state, 20000);
}

// Alternating, so that a change of the machine's load falls on both fields alike.
constexpr int kRounds = 5;
void registerRounds() {
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& [name, function] : std::vector<std::pair<std::string, void (*)(benchmark::State&)>>{
                 {"BM_QtField", BM_QtField},
                 {"BM_GtkField", BM_GtkField},
                 {"BM_QtFieldWithIBus", BM_QtFieldWithIBus},
                 {"BM_GtkFieldWithIBus", BM_GtkFieldWithIBus},
                 {"BM_KateSmall", BM_KateSmall},
                 {"BM_KateLarge", BM_KateLarge}}) {
            benchmark::RegisterBenchmark((name + "/round:" + std::to_string(round)).c_str(), function)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

/// Adds up each field's rounds for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (!run.error_occurred) {
                const std::string name = run.benchmark_name();
                auto& total = m_totals[name.substr(0, name.find('/'))];
                total.milliseconds += run.GetAdjustedRealTime();
                if (const auto erase = run.counters.find("erase_ms"); erase != run.counters.end()) {
                    total.eraseMilliseconds += erase->second.value;
                }
                if (const auto speed = run.counters.find("chars_per_s"); speed != run.counters.end()) {
                    total.charactersPerSecond += speed->second.value;
                }
                total.rounds += 1;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        for (const auto& [qt, gtk] :
             std::vector<std::pair<std::string, std::string>>{{"BM_QtField", "BM_GtkField"},
                                                              {"BM_QtFieldWithIBus", "BM_GtkFieldWithIBus"},
                                                              {"BM_KateSmall", "BM_GtkField"},
                                                              {"BM_KateLarge", "BM_GtkField"}}) {
            const double ours = mean(qt, &Total::milliseconds);
            const double theirs = mean(gtk, &Total::milliseconds);
            if (ours > 0 && theirs > 0) {
                std::printf("%s against %s: %.0f vs %.0f ms a conversion (%.2fx), the sentence erased after "
                            "%.0f vs %.0f ms\n",
                            qt.c_str(), gtk.c_str(), ours, theirs, ours / theirs,
                            mean(qt, &Total::eraseMilliseconds), mean(gtk, &Total::eraseMilliseconds));
            }
        }
        for (const std::string kate : {"BM_KateSmall", "BM_KateLarge"}) {
            if (const double speed = mean(kate, &Total::charactersPerSecond); speed > 0) {
                std::printf("%s types %.1f characters a second\n", kate.c_str(), speed);
            }
        }
    }

private:
    struct Total {
        double milliseconds = 0;
        double eraseMilliseconds = 0;
        double charactersPerSecond = 0;
        int rounds = 0;
    };
    [[nodiscard]] double mean(const std::string& name, double Total::*of) const {
        const auto found = m_totals.find(name);
        return found == m_totals.end() || found->second.rounds == 0
                   ? 0.0
                   : found->second.*of / found->second.rounds;
    }
    std::map<std::string, Total> m_totals;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return 0; // nothing to measure without an X server
    }
    benchmark::Initialize(&argc, argv);
    registerRounds();
    const std::string loadBefore = loadAverage();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), loadAverage().c_str());
    benchmark::Shutdown();
    return 0;
}
