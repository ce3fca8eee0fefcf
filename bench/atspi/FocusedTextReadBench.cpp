// Focused-text read latency against the real Qt and GTK test fields, as the sentence command's
// capture reads it: focused element, process, role and subrole, value and selected range. Compared
// with the 20 ms capture budget. Run inside tests/desktop/session:
//   tests/desktop/session build/<release>/bench/atspi/bench_atspi_focused_text [qt|gtk]
#include "platform/AXAttribute.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quill::AccessibilityElement;
using quill::AXError;
namespace ax = quill::ax;

constexpr double kBudgetMs = 20.0;
constexpr auto kTimeout = 20ms; // the capture's own time-out

std::optional<AccessibilityElement> focusedOf(quill::atspi::AtspiAccessibility& accessibility, qint64 pid) {
    const auto focus =
        accessibility.copyAttribute(accessibility.systemWideElement(), ax::kFocusedUIElement, 300ms);
    if (!focus.succeeded() || !focus.value->element()) {
        return std::nullopt;
    }
    const auto owner = accessibility.processID(*focus.value->element(), 300ms);
    return owner.succeeded() && *owner.value == pid ? focus.value->element() : std::nullopt;
}

/// One full read; false when any step failed.
bool readFocusedText(quill::atspi::AtspiAccessibility& accessibility) {
    const auto focus =
        accessibility.copyAttribute(accessibility.systemWideElement(), ax::kFocusedUIElement, kTimeout);
    if (!focus.succeeded() || !focus.value->element()) {
        return false;
    }
    const auto element = *focus.value->element();
    return accessibility.processID(element, kTimeout).succeeded() &&
           accessibility.copyAttribute(element, ax::kRole, kTimeout).succeeded() &&
           accessibility.copyAttribute(element, ax::kSubrole, kTimeout).error != AXError::cannotComplete &&
           accessibility.copyAttribute(element, ax::kValue, kTimeout).succeeded() &&
           accessibility.copyAttribute(element, ax::kSelectedTextRange, kTimeout).succeeded();
}

void reportPercentiles(benchmark::State& state, std::vector<double>& samples, int failures) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples.empty()
                   ? 0.0
                   : samples[std::min(samples.size() - 1, static_cast<size_t>(q * samples.size()))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["p99_per_budget"] = at(0.99) / kBudgetMs;
    state.counters["failures"] = failures;
}

void benchFocusedText(benchmark::State& state, quill::atspi::AtspiAccessibility* accessibility) {
    std::vector<double> samples;
    int failures = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = readFocusedText(*accessibility);
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        failures += ok ? 0 : 1;
    }
    reportPercentiles(state, samples, failures);
}

void benchFocusOnly(benchmark::State& state, quill::atspi::AtspiAccessibility* accessibility) {
    std::vector<double> samples;
    int failures = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool ok =
            accessibility->copyAttribute(accessibility->systemWideElement(), ax::kFocusedUIElement, kTimeout)
                .succeeded();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        failures += ok ? 0 : 1;
    }
    reportPercentiles(state, samples, failures);
}

struct Target {
    QString name;
    QString program;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1")) {
        qWarning("needs the accessibility bus: run inside tests/desktop/session");
        return 0;
    }
    std::vector<Target> targets{{QStringLiteral("qt"), QStringLiteral(QUILL_QT_FIELD)}};
#ifdef QUILL_GTK_FIELD
    targets.push_back({QStringLiteral("gtk"), QStringLiteral(QUILL_GTK_FIELD)});
#endif
    // One toolkit per process: the benchmark library runs only once per process.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[argc - 1]) : QString();
    if (only.isEmpty() || only.startsWith(u'-')) {
        int status = 0;
        for (const auto& target : targets) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)
                                                                     << target.name);
            child.waitForFinished(-1);
            status |= child.exitCode();
        }
        return status;
    }
    std::erase_if(targets, [&](const Target& target) { return target.name != only; });
    QTemporaryDir dir;
    quill::atspi::AccessibilityStatus status(dir.filePath(QStringLiteral("marker")));
    quill::atspi::AtspiAccessibility accessibility(status);
    // A paragraph of mixed text, as a sentence command would find it.
    const QString text =
        QStringLiteral("今天我们去公园散步 and then we had coffee ☕ at the corner café. ").repeated(4);

    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<std::string> names;
    for (const auto& target : targets) {
        auto process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        process->setProcessEnvironment(environment);
        process->start(target.program, {QStringLiteral("--title"), QStringLiteral("bench-") + target.name});
        if (!process->waitForStarted(5000)) {
            qWarning("cannot start %s", qPrintable(target.program));
            return 1;
        }
        QElapsedTimer waited;
        waited.start();
        std::optional<AccessibilityElement> field;
        while (!(field = focusedOf(accessibility, process->processId())) && waited.elapsed() < 10000) {
            QThread::msleep(20);
        }
        if (!field || accessibility.setAttribute(*field, ax::kValue, text, 300ms) != AXError::success) {
            qWarning("the %s field did not come up", qPrintable(target.name));
            return 1;
        }
        const std::string suffix = target.name.toStdString();
        benchmark::RegisterBenchmark(("FocusedTextRead/" + suffix).c_str(), benchFocusedText, &accessibility)
            ->Iterations(2000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FocusedElementOnly/" + suffix).c_str(), benchFocusOnly, &accessibility)
            ->Iterations(2000)
            ->Unit(benchmark::kMillisecond);
        processes.push_back(std::move(process));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
