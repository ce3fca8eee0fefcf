// The price of a window that answers nothing over accessibility: one sentence command's replacement as
// the engine posts it (the typed sentence's 22 backspaces in one burst, the pause, then the English with
// the typing cadence), through the application's X11 backends with accessibility on, its pacers and its
// key listener running, into xterm (no accessibility at all) and into the tests' GTK field, round by
// round. With --beside (or QUILL_BENCH_BESIDE=1), Chromium and Firefox showing a page of 1000 paragraphs
// and a Writer document stay open beside them, as on a user's desktop: their accessible trees are what a
// look for the focus across the desktop has to walk. Timed from the first backspace posted until the
// target shows exactly the English, and until it first shows a backspace; also counted: the accessibility
// reads the pacers made in each conversion, and how long the sentence command's first look for the focus
// took before it. The ratio of xterm to the GTK field is printed at the end
// with the load average. Run inside tests/desktop/session:
//   tests/desktop/session build/ci-opt/bench/x11/bench_x11_silent_window --beside
#include "ChromiumField.h"
#include "FieldProcess.h"
#include "FirefoxField.h"
#include "ListeningSession.h"
#include "PollUntil.h"
#include "ReplacementPosting.h"
#include "WriterDocument.h"
#include "platform/Accessibility.h"
#include "platform/EventTap.h"
#include "platform/OwnEventTag.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11KeyPoster.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/X11Workspace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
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

/// Counts the reads made through it.
class CountingAccessibility final : public quill::Accessibility {
public:
    explicit CountingAccessibility(quill::Accessibility& inner)
        : m_inner(inner) {}
    [[nodiscard]] int reads() const { return m_reads; }

    [[nodiscard]] quill::AccessibilityElement systemWideElement() const override {
        return m_inner.systemWideElement();
    }
    [[nodiscard]] quill::AccessibilityElement applicationElement(qint64 pid) const override {
        return m_inner.applicationElement(pid);
    }
    [[nodiscard]] Read<quill::AccessibilityValue> copyAttribute(const quill::AccessibilityElement& element,
                                                                const QString& attribute,
                                                                quill::Nanoseconds timeout) override {
        m_reads += 1;
        return m_inner.copyAttribute(element, attribute, timeout);
    }
    [[nodiscard]] Read<bool> isAttributeSettable(const quill::AccessibilityElement& element,
                                                 const QString& attribute,
                                                 quill::Nanoseconds timeout) override {
        m_reads += 1;
        return m_inner.isAttributeSettable(element, attribute, timeout);
    }
    [[nodiscard]] quill::AXError setAttribute(const quill::AccessibilityElement& element,
                                              const QString& attribute,
                                              const quill::AccessibilityValue& value,
                                              quill::Nanoseconds timeout) override {
        return m_inner.setAttribute(element, attribute, value, timeout);
    }
    [[nodiscard]] Read<QStringList> copyTextPieces(const quill::AccessibilityElement& element,
                                                   const QList<qint64>& offsets,
                                                   quill::Nanoseconds timeout) override {
        m_reads += 1;
        return m_inner.copyTextPieces(element, offsets, timeout);
    }
    [[nodiscard]] Read<qint64> processID(const quill::AccessibilityElement& element,
                                         quill::Nanoseconds timeout) override {
        m_reads += 1;
        return m_inner.processID(element, timeout);
    }

private:
    quill::Accessibility& m_inner;
    std::atomic<int> m_reads = 0;
};

/// The application's X11 backends and accessibility, with its key listener running.
struct Backends : ListeningSession {
    QTemporaryDir dir;
    std::unique_ptr<quill::atspi::AccessibilityStatus> status;
    std::unique_ptr<quill::atspi::AtspiAccessibility> accessibility;
    std::unique_ptr<CountingAccessibility> counting;
};
Backends& backends() {
    static Backends instance;
    [[maybe_unused]] static const bool opened = [] {
        instance.status = std::make_unique<quill::atspi::AccessibilityStatus>(
            instance.dir.filePath(QStringLiteral("marker")));
        instance.accessibility = std::make_unique<quill::atspi::AtspiAccessibility>(*instance.status);
        instance.counting = std::make_unique<CountingAccessibility>(*instance.accessibility);
        instance.open(instance.counting.get());
        // As the application does: the process holding the keyboard focus tells a terminal's focus apart.
        if (instance.session) {
            instance.accessibility->setFocusedProcess(instance.session->focusedProcess());
        }
        return true;
    }();
    return instance;
}

/// Chromium, Firefox and Writer, open for the whole run; each left out when it is not installed.
struct Beside {
    std::unique_ptr<quill::testing::ChromiumField> chromium;
    std::unique_ptr<quill::testing::FirefoxField> firefox;
    std::unique_ptr<quill::testing::WriterDocument> writer;
    QStringList open;
};
std::unique_ptr<Beside> openBeside() {
    auto beside = std::make_unique<Beside>();
    const QString title = QStringLiteral("Beside");
    const QByteArray page = quill::testing::ChromiumField::buttonPage(title, 1000);
    if (quill::testing::ChromiumField::installed()) {
        beside->chromium = std::make_unique<quill::testing::ChromiumField>(title, page);
        if (quill::testing::waitUntil([&] { return !beside->chromium->dump().isEmpty(); }, 60s)) {
            beside->open << QStringLiteral("Chromium");
        }
    }
    if (quill::testing::FirefoxField::installed()) {
        beside->firefox = std::make_unique<quill::testing::FirefoxField>(title, page);
        if (quill::testing::waitUntil([&] { return !beside->firefox->dump().isEmpty(); }, 60s)) {
            beside->open << QStringLiteral("Firefox");
        }
    }
    if (quill::testing::WriterDocument::installed()) {
        beside->writer = std::make_unique<quill::testing::WriterDocument>();
        if (quill::testing::waitUntil([&] { return !beside->writer->dump().isEmpty(); }, 90s)) {
            beside->open << QStringLiteral("Writer");
        }
    }
    return beside;
}

/// A target window that reports what it received.
class Target {
public:
    virtual ~Target() = default;
    /// Up with the focus, the sentence typed where the target keeps text (not timed).
    [[nodiscard]] virtual bool ready() = 0;
    /// Whether it shows a backspace of ours.
    [[nodiscard]] virtual bool erasing() = 0;
    /// Whether it shows all of them.
    [[nodiscard]] virtual bool erased() = 0;
    [[nodiscard]] virtual QString received() = 0;
};

[[nodiscard]] qint64 activePid() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")});
    xdotool.waitForFinished(2000);
    return xdotool.readAllStandardOutput().trimmed().toLongLong();
}

/// xterm running a reader that keeps every byte typed (raw, no echo) in a file, each as it comes.
class Xterm final : public Target {
public:
    Xterm() {
        const QString script =
            QStringLiteral("stty raw -echo; : > '%1'; dd bs=1 count=%2 of='%3' 2>/dev/null")
                .arg(m_dir.filePath(QStringLiteral("ready")),
                     QString::number(kTyped.size() + kEnglish.size()), output());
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
    bool erasing() override { return erasures(bytes()) > 0; }
    bool erased() override { return erasures(bytes()) == kTyped.size(); }
    /// What the terminal's program got, its erase characters left out (it has no line to erase in).
    QString received() override {
        const QByteArray got = bytes();
        return erasures(got) == kTyped.size() ? QString::fromUtf8(got.right(got.size() - kTyped.size()))
                                              : QString();
    }

private:
    [[nodiscard]] static qsizetype erasures(const QByteArray& got) {
        return std::count_if(got.begin(), got.end(), [](char c) { return c == '\x7f' || c == '\b'; });
    }
    [[nodiscard]] QString output() const { return m_dir.filePath(QStringLiteral("typed")); }
    [[nodiscard]] QByteArray bytes() const {
        QFile file(output());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};

/// The tests' GTK field, the sentence typed into it.
class GtkField final : public Target {
public:
    bool ready() override {
        if (!waitFor([&] { return m_field.editorFocused(); }, 10s)) {
            return false;
        }
        (void)QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                            QStringLiteral("20"), kTyped});
        // Accessibility names this field as focused, not the one of the round before, which closed.
        return waitFor([&] { return m_field.editor() == kTyped; }, 10s) &&
               waitFor(
                   [&] {
                       QCoreApplication::processEvents(); // the window system's word on the active window
                       return focusedProcess(*backends().accessibility) == m_field.pid();
                   },
                   10s);
    }
    bool erasing() override { return m_field.editor() != kTyped; }
    bool erased() override { return m_field.editor().isEmpty(); }
    QString received() override { return m_field.editor(); }

private:
    FieldProcess m_field{QStringLiteral(QUILL_GTK_FIELD)};
};

template <typename Make> void measure(benchmark::State& state, Make make) {
    auto& made = backends();
    if (!made.session || !made.listener) {
        state.SkipWithError("no X11 session");
        return;
    }
    auto& poster = made.session->x11KeyPoster();
    int wrong = 0;
    for (auto _ : state) {
        auto target = make(); // a fresh target each time (not timed)
        if (!target->ready()) {
            state.SkipWithError("the target did not come up with the focus");
            return;
        }
        made.pressAKeyAsTheUser();
        // The sentence command's first look for the focus, as its wait for the trigger spaces makes it,
        // the window system's word on the frontmost window heard first.
        QCoreApplication::processEvents();
        const auto lookStart = Clock::now();
        (void)made.accessibility->copyAttribute(made.accessibility->systemWideElement(),
                                                quill::ax::kFocusedUIElement, 300ms);
        state.counters["focus_look_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - lookStart).count();
        const int readsBefore = made.counting->reads();
        const auto start = Clock::now();
        std::thread typing([&poster] { (void)typeAsTheReplacement(poster, kTyped.size(), kEnglish); });
        std::optional<Clock::time_point> erasingAt; // when the target first showed a backspace
        std::optional<Clock::time_point> erasedAt;  // and all of them
        const bool whole = waitFor(
            [&] {
                if (!erasingAt && target->erasing()) {
                    erasingAt = Clock::now();
                }
                if (!erasedAt && target->erased()) {
                    erasedAt = Clock::now();
                }
                return target->received() == kEnglish;
            },
            20s);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        typing.join();
        (void)poster.waitUntilIdle(10s);
        const auto since = [start](const std::optional<Clock::time_point>& at) {
            return at ? std::chrono::duration<double, std::milli>(*at - start).count() : 0.0;
        };
        state.counters["first_erase_ms"] = since(erasingAt);
        state.counters["erased_ms"] = since(erasedAt);
        state.counters["ax_reads"] = made.counting->reads() - readsBefore;
        wrong += whole ? 0 : 1;
        if (!whole && qEnvironmentVariableIsSet("QUILL_BENCH_SHOW_WRONG")) {
            qWarning("the target holds \"%s\"", qPrintable(target->received()));
        }
    }
    state.counters["wrong_runs"] = wrong;
}

void BM_Xterm(benchmark::State& state) {
    measure(state, [] { return std::make_unique<Xterm>(); });
}
void BM_GtkField(benchmark::State& state) {
    measure(state, [] { return std::make_unique<GtkField>(); });
}

// Alternating, so that a change of the machine's load falls on both targets alike.
constexpr int kRounds = 5;
void registerRounds() {
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& [name, function] : std::vector<std::pair<std::string, void (*)(benchmark::State&)>>{
                 {"BM_Xterm", BM_Xterm}, {"BM_GtkField", BM_GtkField}}) {
            benchmark::RegisterBenchmark((name + "/round:" + std::to_string(round)).c_str(), function)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

/// Adds up each target's rounds for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (!run.error_occurred) {
                const std::string name = run.benchmark_name();
                auto& total = m_totals[name.substr(0, name.find('/'))];
                total.milliseconds += run.GetAdjustedRealTime();
                for (const auto& [counter, into] :
                     {std::pair{"first_erase_ms", &Total::firstErase}, std::pair{"erased_ms", &Total::erased},
                      std::pair{"ax_reads", &Total::reads}, std::pair{"focus_look_ms", &Total::focusLook}}) {
                    if (const auto found = run.counters.find(counter); found != run.counters.end()) {
                        total.*into += found->second.value;
                    }
                }
                total.rounds += 1;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatio() const {
        const double xterm = mean("BM_Xterm", &Total::milliseconds);
        const double gtk = mean("BM_GtkField", &Total::milliseconds);
        if (xterm > 0 && gtk > 0) {
            std::printf(
                "xterm against the GTK field: %.0f vs %.0f ms a conversion (%.2fx), the first backspace "
                "shown after %.0f vs %.0f ms, all of them after %.0f vs %.0f ms, %.1f vs %.1f "
                "accessibility reads a conversion\n",
                xterm, gtk, xterm / gtk, mean("BM_Xterm", &Total::firstErase),
                mean("BM_GtkField", &Total::firstErase), mean("BM_Xterm", &Total::erased),
                mean("BM_GtkField", &Total::erased), mean("BM_Xterm", &Total::reads),
                mean("BM_GtkField", &Total::reads));
            std::printf("the sentence command's look for the focus: %.1f vs %.1f ms\n",
                        mean("BM_Xterm", &Total::focusLook), mean("BM_GtkField", &Total::focusLook));
        }
    }

private:
    struct Total {
        double milliseconds = 0;
        double firstErase = 0; ///< ms
        double erased = 0;     ///< ms
        double reads = 0;
        double focusLook = 0; ///< ms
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
    bool beside = qEnvironmentVariableIntValue("QUILL_BENCH_BESIDE") != 0;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--beside") == 0) {
            beside = true;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    std::unique_ptr<Beside> open;
    if (beside) {
        open = openBeside();
        std::printf("open beside: %s\n", qPrintable(open->open.join(QStringLiteral(", "))));
    }
    registerRounds();
    const std::string loadBefore = loadAverage();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio();
    std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), loadAverage().c_str());
    benchmark::Shutdown();
    return 0;
}
