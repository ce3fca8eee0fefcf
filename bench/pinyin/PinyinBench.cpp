#include "pinyin/FullPinyinDecoder.h"

#include <benchmark/benchmark.h>

namespace {

using quill::FullPinyinDecoder;

const QString kTablesDir = QStringLiteral(QUILL_SOURCE_DIR "/resources/pinyin");

const FullPinyinDecoder& decoder() {
    static const FullPinyinDecoder instance(FullPinyinDecoder::directoryLocator(kTablesDir));
    return instance;
}

QString input(int syllables) {
    switch (syllables) {
    case 4:
        return QStringLiteral("ni'hao shi'jie");
    case 10:
        return QStringLiteral("jin'tian xia'wu wo'men gong'si kai hui");
    default:
        return QStringLiteral(
            "jin'tian xia'wu wo'men gong'si kai hui ming'tian zao'shang qu ji'chang jie peng'you");
    }
}

void loadTables(benchmark::State& state) {
    for (auto _ : state) {
        const FullPinyinDecoder loaded(FullPinyinDecoder::directoryLocator(kTablesDir));
        benchmark::DoNotOptimize(loaded.wordTable().size());
    }
}
BENCHMARK(loadTables)->Unit(benchmark::kMillisecond);

void analyze(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const QString text = input(static_cast<int>(state.range(1)));
    const auto& tables = decoder();
    for (auto _ : state) {
        auto analysis = tables.analyze(text, k);
        benchmark::DoNotOptimize(analysis);
    }
}
BENCHMARK(analyze)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {4, 10, 20}})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
