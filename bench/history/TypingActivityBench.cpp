// Typed-word writes at a second's pace (one addition, one write), with no counts file, a file of three
// years of counts and a 64 MiB file at start. The counter `bytes_read` (the process's read calls, rchar of
// /proc/self/io) shows whether a write reads the file again: it should stay near zero for every file.
#include "core/async/VirtualClock.h"
#include "diagnostics/Logger.h"
#include "history/DesktopTypingActivity.h"
#include "support/ProcessIo.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace quill;

constexpr qint64 kHugeFileBytes = 64 * 1024 * 1024;

using test::bytesReadByProcess;

enum class FileAtStart : std::int64_t { none, threeYears, huge };

bool prepare(const QString& path, FileAtStart kind) {
    QFile file(path);
    switch (kind) {
    case FileAtStart::none:
        return true;
    case FileAtStart::threeYears: {
        QByteArray counts = "{";
        for (QDate day(2022, 1, 1); day < QDate(2025, 1, 1); day = day.addDays(1)) {
            counts += '"' + day.toString(Qt::ISODate).toLatin1() + "\":1234,";
        }
        counts.back() = '}';
        return file.open(QIODevice::WriteOnly) && file.write(counts) == counts.size();
    }
    case FileAtStart::huge:
        return file.open(QIODevice::WriteOnly) && file.resize(kHugeFileBytes);
    }
    return false;
}

void BM_TypedWordWrites(benchmark::State& state) {
    const auto kind = static_cast<FileAtStart>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/typing-activity.json");
    if (!prepare(path, kind)) {
        state.SkipWithError("could not prepare the file");
        return;
    }
    VirtualClock clock;
    Logger::Options logOptions;
    logOptions.logDirectory = dir.path() + QStringLiteral("/logs");
    logOptions.console = [](const QByteArray&) {};
    Logger logger(logOptions);
    DesktopTypingActivity::Options options;
    options.filePath = path;
    options.clock = &clock;
    options.logger = &logger;
    DesktopTypingActivity activity(options);

    const qint64 before = bytesReadByProcess();
    qint64 written = 0;
    for (auto _ : state) {
        activity.add(1, clock.now());
        written += activity.flush() ? 1 : 0;
    }
    const qint64 read = bytesReadByProcess() - before;
    state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(read));
    state.counters["bytes_read_per_write"] =
        benchmark::Counter(static_cast<double>(read), benchmark::Counter::kAvgIterations);
    state.counters["file_bytes"] = benchmark::Counter(static_cast<double>(QFile(path).size()));
    state.counters["writes_ok"] = benchmark::Counter(static_cast<double>(written));
    if (read >= kHugeFileBytes) {
        state.SkipWithError("the file was read whole");
    }
}
BENCHMARK(BM_TypedWordWrites)
    ->ArgName("file")
    ->Arg(static_cast<std::int64_t>(FileAtStart::none))
    ->Arg(static_cast<std::int64_t>(FileAtStart::threeYears))
    ->Arg(static_cast<std::int64_t>(FileAtStart::huge))
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

// No event loop: the change notifications posted after each write are simply not delivered.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
