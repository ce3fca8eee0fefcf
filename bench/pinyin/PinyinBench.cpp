// Pinyin costs users feel, each next to the former implementation in the same run: the first table load
// and the first read of the English word list (CPU time and added memory, in a fresh process started for
// each measurement), the sentence search, and
// the phrase hints of a command text. Ends with the speed of each current case against its former one.

#include "core/text/Regex.h"
#include "legacy/LegacyFullPinyinDecoder.h"
#include "legacy/LegacyWordList.h"
#include "pinyin/CommandTranslationRequest.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinDetector.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using quill::FullPinyinDecoder;
using quill::legacy::LegacyFullPinyinDecoder;

const QString kTablesDir = QStringLiteral(QUILL_SOURCE_DIR "/resources/pinyin");
/// The compiled tables the build made.
const QString kBuildTablesDir = QStringLiteral(QUILL_BUILD_RESOURCE_DIR "/pinyin");

const FullPinyinDecoder& current() {
    static const FullPinyinDecoder instance(FullPinyinDecoder::directoryLocator(kTablesDir));
    return instance;
}

const LegacyFullPinyinDecoder& former() {
    static const LegacyFullPinyinDecoder instance(LegacyFullPinyinDecoder::directoryLocator(kTablesDir));
    return instance;
}

/// A typed sentence of `syllables` syllables (a multiple of 10, or 4).
QString sentence(int syllables) {
    if (syllables == 4)
        return QStringLiteral("ni'hao shi'jie");
    const QString ten = QStringLiteral("jin'tian xia'wu wo'men gong'si kai hui");
    const QString more = QStringLiteral("ming'tian zao'shang qu ji'chang jie peng'you");
    QStringList parts;
    for (int s = 0; s < syllables / 10; ++s)
        parts.append(s % 2 == 0 ? ten : more);
    return parts.join(u' ');
}

/// A typed sentence of `syllables` syllables (even) that does not repeat: common two-syllable words,
/// spread over the whole word table, in table order.
QString variedSentence(int syllables) {
    static const QStringList words = [] {
        QFile file(kTablesDir + QStringLiteral("/word_pinyin.tsv"));
        QStringList common;
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return common;
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().trimmed().split('\t');
            if (fields.size() < 2 || fields.at(0).count('\'') != 1)
                continue;
            const QList<QByteArray> tail = fields.at(1).split(' ');
            if (tail.size() == 2 && tail.at(1).toLong() >= 20000)
                common.append(QString::fromLatin1(fields.at(0)));
        }
        QStringList spread;
        const qsizetype step = std::max<qsizetype>(common.size() / 80, 1);
        for (qsizetype i = 0; i < common.size() && spread.size() < 80; i += step)
            spread.append(common.at(i));
        return spread;
    }();
    return words.mid(0, syllables / 2).join(u' ');
}

enum class Impl { former, current };

// --- First load in a fresh process -------------------------------------------------------------------

/// How the tables are loaded: the former decoder parsing the source tables, the current one parsing
/// them, and the current one mapping the compiled tables the build made.
enum class Load { former, parsed, compiled };

const char* nameOf(Load load) {
    switch (load) {
    case Load::former:
        return "former";
    case Load::parsed:
        return "parsed";
    case Load::compiled:
        break;
    }
    return "compiled";
}

long residentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const auto fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// The system's English word list, which the detector reads at start-up.
const QString kWordListPath = QString::fromLatin1(quill::PinyinDetector::kSystemWordListPath);
constexpr const char* kWordListFormer = "wordlist-former";
constexpr const char* kWordListCurrent = "wordlist-current";

struct FreshLoad {
    double cpuMs = 0;
    double wallMs = 0;
    double addedMb = 0;
};

/// The source tables, and with `compiled` the compiled tables the build made from them.
FullPinyinDecoder::ResourceLocator locatorFor(bool compiled) {
    return [compiled](const QString& name, const QString& ext) -> std::optional<QString> {
        if (name != QLatin1String(FullPinyinDecoder::kCompiledResource))
            return FullPinyinDecoder::directoryLocator(kTablesDir)(name, ext);
        if (compiled)
            return FullPinyinDecoder::directoryLocator(kBuildTablesDir)(name, ext);
        return std::nullopt;
    };
}

/// In a process started for it: loads the tables once and prints the CPU and wall time and the added
/// memory.
int loadOnceAndReport(const char* which) {
    const long before = residentKb();
    const double cpuBefore = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    qsizetype size = 0;
    if (std::strcmp(which, kWordListFormer) == 0) {
        static const QSet<QString> loaded = quill::legacy::legacyWordList(kWordListPath);
        size = loaded.size();
    } else if (std::strcmp(which, kWordListCurrent) == 0) {
        static const quill::PinyinDetector loaded({}, kWordListPath);
        size = loaded.dictionary().size();
    } else if (std::strcmp(which, nameOf(Load::former)) == 0) {
        static const LegacyFullPinyinDecoder loaded(LegacyFullPinyinDecoder::directoryLocator(kTablesDir));
        size = loaded.wordTable().size();
    } else {
        static const FullPinyinDecoder loaded(locatorFor(std::strcmp(which, nameOf(Load::compiled)) == 0));
        size = loaded.wordTable().size();
    }
    const auto stop = std::chrono::steady_clock::now();
    const double cpu = cpuMs() - cpuBefore;
    std::printf("%f %f %f %lld\n", cpu, std::chrono::duration<double, std::milli>(stop - start).count(),
                double(residentKb() - before) / 1024.0, static_cast<long long>(size));
    return 0;
}

/// Runs this program again to load the tables (or the word list) once in a fresh process.
std::optional<FreshLoad> loadInFreshProcess(const char* which) {
    const QByteArray command =
        QStringLiteral("'%1' --load-once=%2")
            .arg(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), QString::fromLatin1(which))
            .toLocal8Bit();
    FILE* child = popen(command.constData(), "r");
    if (!child)
        return std::nullopt;
    FreshLoad result;
    long long size = 0;
    const bool parsed =
        std::fscanf(child, "%lf %lf %lf %lld", &result.cpuMs, &result.wallMs, &result.addedMb, &size) == 4;
    const int status = pclose(child);
    return parsed && status == 0 && size > 0 ? std::optional<FreshLoad>(result) : std::nullopt;
}

/// Every key of the former tables reads the same in `decoder`.
bool sameTables(const FullPinyinDecoder& decoder) {
    const auto& words = former().wordTable();
    const auto& chars = former().charTable();
    if (words.size() != decoder.wordTable().size() || chars.size() != decoder.charTable().size())
        return false;
    for (auto it = words.cbegin(); it != words.cend(); ++it) {
        QList<FullPinyinDecoder::WordCandidate> expected;
        for (const auto& word : it.value())
            expected.append({word.text, word.frequency});
        if (decoder.wordCandidates(it.key()) != expected)
            return false;
    }
    for (auto it = chars.cbegin(); it != chars.cend(); ++it) {
        if (decoder.characterCandidates(it.key()) != it.value())
            return false;
    }
    return decoder.validSyllables() == former().validSyllables();
}

/// Times `which` loaded in a fresh process per iteration by the child's CPU time.
void timeFreshLoads(benchmark::State& state, const char* which) {
    double added = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto fresh = loadInFreshProcess(which);
        if (!fresh) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(fresh->cpuMs / 1000.0);
        added = fresh->addedMb;
        wall += fresh->wallMs;
    }
    state.counters["added_rss_MB"] = added;
    state.counters["wall_ms"] = wall / double(state.iterations());
}

void firstLoad(benchmark::State& state, Load load) {
    if (load != Load::former) {
        const FullPinyinDecoder decoder(locatorFor(load == Load::compiled));
        if (!sameTables(decoder)) {
            state.SkipWithError("the loads disagree");
            return;
        }
    }
    timeFreshLoads(state, nameOf(load));
}
// Timed by the child's CPU time.
BENCHMARK_CAPTURE(firstLoad, former, Load::former)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstLoad, parsed, Load::parsed)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstLoad, compiled, Load::compiled)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

/// The word list the detector reads beside the start-up, before and now; both keep the same words.
void firstWordListRead(benchmark::State& state, Impl impl) {
    if (impl == Impl::current) {
        const QSet<QString> listed = quill::legacy::legacyWordList(kWordListPath);
        if (listed.isEmpty()) {
            state.SkipWithError("no system word list");
            return;
        }
        // The current set holds the listed words and the built-in ones, and nothing else.
        const quill::PinyinDetector builtIn({}, QStringLiteral("/nonexistent/words"));
        const quill::PinyinDetector current({}, kWordListPath);
        qsizetype shared = 0;
        bool all = true;
        for (const QString& word : listed) {
            shared += builtIn.dictionary().contains(word) ? 1 : 0;
            all = all && current.dictionary().contains(word);
        }
        if (!all || current.dictionary().size() != listed.size() + builtIn.dictionary().size() - shared) {
            state.SkipWithError("the reads disagree");
            return;
        }
    }
    timeFreshLoads(state, impl == Impl::former ? kWordListFormer : kWordListCurrent);
}
BENCHMARK_CAPTURE(firstWordListRead, former, Impl::former)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstWordListRead, current, Impl::current)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

// --- Sentence search ----------------------------------------------------------------------------------

enum class Sentence { repeating, varied };
enum class Caches { warm, cold };

/// Writes to more memory than the caches hold, so the next search starts as the application's does:
/// once per command, with nothing of the last one left in the caches.
void evictCaches() {
    static std::vector<char> memory(size_t(64) << 20, 1);
    for (size_t i = 0; i < memory.size(); i += 64)
        memory[i] = char(memory[i] + 1);
    benchmark::ClobberMemory();
}

void search(benchmark::State& state, Impl impl, Sentence kind, Caches caches) {
    const int k = static_cast<int>(state.range(0));
    const int syllables = static_cast<int>(state.range(1));
    const QString text = kind == Sentence::repeating ? sentence(syllables) : variedSentence(syllables);
    if (kind == Sentence::varied && text.count(u' ') + 1 != syllables / 2) {
        state.SkipWithError("the word table has too few common words");
        return;
    }
    const bool same = current().analyze(text, k).candidates == former().analyze(text, k).candidates;
    if (!same) {
        state.SkipWithError("the two searches disagree");
        return;
    }
    for (auto _ : state) {
        if (caches == Caches::cold) {
            state.PauseTiming();
            evictCaches();
            state.ResumeTiming();
        }
        if (impl == Impl::former) {
            auto analysis = former().analyze(text, k);
            benchmark::DoNotOptimize(analysis);
        } else {
            auto analysis = current().analyze(text, k);
            benchmark::DoNotOptimize(analysis);
        }
    }
    state.counters["us_per_syllable"] = benchmark::Counter(
        double(state.iterations()) * syllables, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(search, former, Impl::former, Sentence::repeating, Caches::warm)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {4, 10, 20, 40, 80, 160}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(search, current, Impl::current, Sentence::repeating, Caches::warm)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {4, 10, 20, 40, 80, 160}})
    ->Unit(benchmark::kMicrosecond);
// The repeating sentence offers the same choices again and again, so groups of exactly equal scores
// grow with its length; this one does not.
BENCHMARK_CAPTURE(search, former_varied, Impl::former, Sentence::varied, Caches::warm)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {20, 40, 80, 160}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(search, current_varied, Impl::current, Sentence::varied, Caches::warm)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {20, 40, 80, 160}})
    ->Unit(benchmark::kMicrosecond);
// Run back to back, a short search keeps all it touches in the caches and looks cheaper per syllable
// than a long one; the application runs one search per command, so these start with cold caches. A
// fixed count of runs: each needs the caches evicted first.
BENCHMARK_CAPTURE(search, former_cold, Impl::former, Sentence::repeating, Caches::cold)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {20, 40, 80, 160}})
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(search, current_cold, Impl::current, Sentence::repeating, Caches::cold)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {20, 40, 80, 160}})
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(search, former_varied_cold, Impl::former, Sentence::varied, Caches::cold)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {20, 40, 80, 160}})
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(search, current_varied_cold, Impl::current, Sentence::varied, Caches::cold)
    ->ArgNames({"k", "syllables"})
    ->ArgsProduct({{8, 32}, {20, 40, 80, 160}})
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMicrosecond);

// --- Phrase hints -------------------------------------------------------------------------------------

/// The former phrase hints: a full analysis of every window, of which only exact phrases were used.
QList<quill::FullPinyinPhraseHint> formerPhraseHints(const QString& text) {
    static const quill::text::Regex words(QStringLiteral("(?<![A-Za-z])[a-z]+(?![A-Za-z])"));
    const QList<quill::text::RegexMatch> matches = words.allMatches(text);
    QList<quill::FullPinyinPhraseHint> hints;
    if (matches.size() < 2)
        return hints;
    const auto usable = [&](qsizetype first, qsizetype count) {
        for (qsizetype w = first; w + 1 < first + count; ++w) {
            const QStringView gap =
                QStringView(text).sliced(matches.at(w).end, matches.at(w + 1).start - matches.at(w).end);
            if (gap.isEmpty() || !std::all_of(gap.begin(), gap.end(), [](QChar c) { return c == u' '; }))
                return false;
        }
        return true;
    };
    qsizetype i = 0;
    while (i < matches.size() - 1) {
        bool found = false;
        for (qsizetype n = std::min<qsizetype>(4, matches.size() - i); n >= 2; --n) {
            if (!usable(i, n))
                continue;
            QStringList joined;
            for (qsizetype w = i; w < i + n; ++w)
                joined.append(matches.at(w).captured());
            const QString source = joined.join(u' ');
            const auto analysis = former().analyze(source, 3);
            if (analysis.source == LegacyFullPinyinDecoder::CandidateSource::exactPhrase &&
                !analysis.candidates.isEmpty()) {
                hints.append(quill::FullPinyinPhraseHint{source, analysis.candidates});
                i += n;
                found = true;
                break;
            }
        }
        if (!found)
            ++i;
    }
    return hints;
}

/// 20 words separated by single spaces: English words, typed pinyin and phrases the tables know.
const QString kCommandText = QStringLiteral(
    "please check the wo men file and send ni hao to zhong guo team before ming tian so we can kai hui");

void phraseHints(benchmark::State& state, Impl impl) {
    if (formerPhraseHints(kCommandText) !=
        quill::CommandTranslationCore::fullPinyinPhraseHints(kCommandText)) {
        state.SkipWithError("the two hint lists disagree");
        return;
    }
    for (auto _ : state) {
        if (impl == Impl::former) {
            auto hints = formerPhraseHints(kCommandText);
            benchmark::DoNotOptimize(hints);
        } else {
            auto hints = quill::CommandTranslationCore::fullPinyinPhraseHints(kCommandText);
            benchmark::DoNotOptimize(hints);
        }
    }
}
BENCHMARK_CAPTURE(phraseHints, former, Impl::former)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(phraseHints, current, Impl::current)->Unit(benchmark::kMicrosecond);

/// The console report, then each current case's speed against its former one (former CPU time / current
/// CPU time: above 1 is faster), from the medians where a case repeats.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median"))
                continue;
            benchmark::BenchmarkName name = run.run_name;
            name.iterations.clear();
            name.repetitions.clear();
            name.time_type.clear();
            // Under load the wall clock counts other processes' turns too; the first loads are timed
            // by hand (the child's CPU time).
            m_times[name.str()] = run.run_name.time_type == "manual_time" ? run.GetAdjustedRealTime()
                                                                          : run.GetAdjustedCPUTime();
            m_order.push_back(name.str());
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSpeed against the former implementation (former / current CPU time):\n");
        for (const std::string& name : m_order) {
            for (const std::string_view current : {"current", "parsed", "compiled"}) {
                const auto at = name.find(current);
                if (at == std::string::npos || name.find('/') > at)
                    continue;
                std::string formerName = name;
                formerName.replace(at, current.size(), "former");
                const auto former = m_times.find(formerName);
                if (former != m_times.end() && m_times[name] > 0)
                    std::printf("  %-48s %10.1f -> %10.1f  %6.2fx\n", name.c_str(), former->second,
                                m_times[name], former->second / m_times[name]);
                break;
            }
        }
        double load[3] = {0, 0, 0};
        std::FILE* file = std::fopen("/proc/loadavg", "r");
        if (file) {
            if (std::fscanf(file, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
                load[0] = load[1] = load[2] = 0;
            std::fclose(file);
        }
        std::printf("Load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }

private:
    std::map<std::string, double> m_times;
    std::vector<std::string> m_order;
};

} // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kLoadOnce = "--load-once=";
    if (argc == 2 && std::string_view(argv[1]).starts_with(kLoadOnce))
        return loadOnceAndReport(argv[1] + kLoadOnce.size());
    // The phrase hints read the shared decoder: make it the one loaded from the source tables.
    FullPinyinDecoder::installShared(
        std::make_shared<const FullPinyinDecoder>(FullPinyinDecoder::directoryLocator(kTablesDir)));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
