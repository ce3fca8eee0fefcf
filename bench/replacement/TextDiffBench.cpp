// The text diff of a corrected text, next to the former implementation in the same run: paragraph sizes
// below the former table cap, around it and well above it, each with one word in twenty changed.

#include "legacy/LegacyTextDiff.h"
#include "replacement/TextDiff.h"

#include <benchmark/benchmark.h>

namespace {

using quill::TextDiff;
using quill::TextDiffRun;
using quill::TextDiffStyle;
using quill::legacy::LegacyTextDiff;

struct Pair {
    QString before;
    QString after;
};

/// About `characters` characters of mixed English and Chinese words; the corrected text changes every
/// twentieth word.
Pair texts(int characters) {
    const QStringList words{QStringLiteral("the"),    QStringLiteral("meeting"), QStringLiteral("会议"),
                            QStringLiteral("moved"),  QStringLiteral("to"),      QStringLiteral("Friday"),
                            QStringLiteral("下午"),   QStringLiteral("because"), QStringLiteral("of"),
                            QStringLiteral("travel"), QStringLiteral("plans"),   QStringLiteral("，")};
    Pair pair;
    for (int w = 0; pair.before.size() < characters; ++w) {
        const QString& word = words[w % words.size()];
        const QString separator = w % 9 == 8 ? QStringLiteral(". ") : QStringLiteral(" ");
        pair.before += word + separator;
        pair.after += (w % 20 == 7 ? word.toUpper() + QStringLiteral("x") : word) + separator;
    }
    return pair;
}

qsizetype changes(const QList<TextDiffRun>& runs) {
    return std::count_if(runs.begin(), runs.end(),
                         [](const TextDiffRun& run) { return run.style != TextDiffStyle::unchanged; });
}

enum class Impl { former, current };

void diff(benchmark::State& state, Impl impl) {
    const Pair pair = texts(static_cast<int>(state.range(0)));
    QList<TextDiffRun> runs;
    for (auto _ : state) {
        runs = impl == Impl::former ? LegacyTextDiff::runs(pair.before, pair.after)
                                    : TextDiff::runs(pair.before, pair.after);
        benchmark::DoNotOptimize(runs);
    }
    state.counters["runs"] = double(runs.size());
    state.counters["changed_runs"] = double(changes(runs));
}
BENCHMARK_CAPTURE(diff, former, Impl::former)
    ->ArgName("characters")
    ->Arg(500)
    ->Arg(2000)
    ->Arg(2750)
    ->Arg(6000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(diff, current, Impl::current)
    ->ArgName("characters")
    ->Arg(500)
    ->Arg(2000)
    ->Arg(2750)
    ->Arg(6000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
