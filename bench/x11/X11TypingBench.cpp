// Time from posting 100 characters until all of them are in the Qt test field, our key poster
// (without the typing cadence's pauses) against `xdotool type`, and for characters the layout lacks
// against two baselines measured in the same run: the poster as it was before this figure was kept
// (spare keys holding two characters each, text not announced), and the poster that goes by time alone
// (its spare keys changed after fixed pauses instead of once the field confirmed it handled what came
// before). Text is posted whole, or one character per post as the replacement types it (each post once
// the one before went out, the cadence's pauses left out). The ratios are printed at the end with the
// load average. The time per character is the iteration time divided by 100. The field writes its text
// to a memory file system where there is one (a disk's flush per keystroke would be the field's own
// floor, not the poster's). Run inside tests/desktop/session:
//   tests/desktop/session build/bench/bench/x11/bench_x11_typing
#include "LoadAverage.h"
#include "PollUntil.h"
#include "QtFieldProcess.h"
#include "platform/OwnEventTag.h"
#include "platform/x11/X11KeyPoster.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString kAscii = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789! "
                                      "Pack my box with five dozen liquor jugs....");
// 100 characters, each a different one the layout lacks.
const QString kOther = QStringLiteral("我能吞下玻璃而不伤身体这是一个测试句子用来比较输入速度的中文字符和"
                                      "éèêëàâäôöûüçñ✓✗→←😀👍αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ");
// An English answer of 100 characters, 39 of them (32 distinct) the layout lacks.
const QString kEnglish = QStringLiteral("“Café Noël” — naïve Zoë’s ‘résumé’ costs €5½; Müller–Ødegård said "
                                        "“Ωμέγα, λόγος” means 終わり… 九十百 ✓ Ça");

class Field {
public:
    Field() {
        waitFor([this] { return m_field.editorFocused(); }, 10s);
    }

    [[nodiscard]] QString editor() const { return m_field.editor(); }

    static bool waitFor(const std::function<bool()>& condition, Clock::duration timeout) {
        return pollUntil(condition, timeout, 200us);
    }

private:
    QtFieldProcess m_field;
};

// One poster per way of pacing keyboard-map changes: `timedSettleMs` 0 is the default (changes paced by
// the field's confirmations); above 0, the poster going by time alone with that settle time. `before`:
// spare keys hold two characters each, as before the level-three shift was used.
std::map<std::pair<int, bool>, std::unique_ptr<quill::x11::X11KeyPoster>>& posters() {
    static std::map<std::pair<int, bool>, std::unique_ptr<quill::x11::X11KeyPoster>> instances;
    return instances;
}
quill::x11::X11KeyPoster& poster(int timedSettleMs = 0, bool before = false) {
    auto& instance = posters()[{timedSettleMs, before}];
    if (!instance) {
        quill::x11::X11KeyPoster::Options options;
        if (timedSettleMs > 0) {
            options.remapSettle = std::chrono::milliseconds(timedSettleMs);
            options.answerWait = std::chrono::milliseconds(0);
        }
        options.levelThreeSpares = !before;
        instance = quill::x11::X11KeyPoster::open(options);
    }
    return *instance;
}

// As the replacement types: the text announced (unless `before`), then one character per post, each
// posted once the one before went out.
void typePerCharacter(const QString& text, bool before) {
    auto& instance = poster(0, before);
    if (!before) {
        instance.expectText(text);
    }
    for (const uint code : text.toUcs4()) {
        quill::KeyPoster::KeyEvent event;
        event.unicodeText = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        event.userData = quill::kOwnEventTag;
        (void)instance.post(event);
        event.keyDown = false;
        event.unicodeText.clear();
        (void)instance.post(event);
        (void)instance.waitUntilIdle(10s);
    }
}

void typeWithXdotool(const QString& text, const QString& delay) {
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("type"), QStringLiteral("--delay"), delay, text});
}

// Timed until the field holds as many characters as were typed; a field whose text then differs
// counts as wrong. A sender that loses characters never completes: its runs count as incomplete and
// only its own sending time (until it finished) is reported.
template <typename Type>
void measure(benchmark::State& state, const QString& text, Type type, int timedSettleMs = 0,
             bool before = false) {
    const auto length = text.toUcs4().size();
    int wrong = 0;
    int incomplete = 0;
    double sendingSeconds = 0;
    for (auto _ : state) {
        Field field; // a fresh, empty field each time (not timed)
        // Mappings of an earlier run are gone before the clock starts, those of the other posters
        // too: each takes the keys without symbols for its own, and one emptying its keys would
        // take the characters of another.
        for (auto& [key, instance] : posters()) {
            (void)instance->waitUntilRestored(5s);
        }
        (void)poster(timedSettleMs, before).waitUntilRestored(5s);
        const int changesBefore = poster(timedSettleMs, before).keymapChangeCount();
        const auto start = Clock::now();
        type(text);
        sendingSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        const bool complete = Field::waitFor([&] { return field.editor().toUcs4().size() >= length; }, 5s);
        const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        incomplete += complete ? 0 : 1;
        if (complete && field.editor() != text) {
            wrong += 1;
            if (qEnvironmentVariableIsSet("QUILL_BENCH_SHOW_WRONG")) {
                qWarning("typed %s", qPrintable(field.editor()));
            }
        }
        state.SetIterationTime(elapsed);
        state.counters["keymap_changes"] = poster(timedSettleMs, before).keymapChangeCount() - changesBefore;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["sending_ms_per_char"] = sendingSeconds * 1000.0 / runs / static_cast<double>(length);
    state.counters["wrong_runs"] = wrong;
    state.counters["incomplete_runs"] = incomplete;
}

void typeAndWaitWithPoster(const QString& text, int timedSettleMs = 0, bool before = false) {
    quill::KeyPoster::KeyEvent event;
    event.unicodeText = text;
    event.userData = quill::kOwnEventTag;
    (void)poster(timedSettleMs, before).post(event);
    (void)poster(timedSettleMs, before).waitUntilIdle(60s);
}

void BM_PosterAscii(benchmark::State& state) {
    measure(state, kAscii, [](const QString& text) { typeAndWaitWithPoster(text); });
}
void BM_XdotoolAscii(benchmark::State& state) {
    measure(state, kAscii, [](const QString& text) { typeWithXdotool(text, QStringLiteral("12")); });
}
void BM_XdotoolAsciiNoDelay(benchmark::State& state) {
    measure(state, kAscii, [](const QString& text) { typeWithXdotool(text, QStringLiteral("0")); });
}
void BM_PosterNonAscii(benchmark::State& state) {
    measure(state, kOther, [](const QString& text) { typeAndWaitWithPoster(text); });
}
void BM_PosterEnglish(benchmark::State& state) {
    measure(state, kEnglish, [](const QString& text) { typeAndWaitWithPoster(text); });
}
void BM_BeforePosterNonAscii(benchmark::State& state) {
    measure(
        state, kOther, [](const QString& text) { typeAndWaitWithPoster(text, 0, true); }, 0, true);
}
void BM_BeforePosterEnglish(benchmark::State& state) {
    measure(
        state, kEnglish, [](const QString& text) { typeAndWaitWithPoster(text, 0, true); }, 0, true);
}
void BM_PosterNonAsciiPerCharacter(benchmark::State& state) {
    measure(state, kOther, [](const QString& text) { typePerCharacter(text, false); });
}
void BM_BeforePosterNonAsciiPerCharacter(benchmark::State& state) {
    measure(
        state, kOther, [](const QString& text) { typePerCharacter(text, true); }, 0, true);
}
void BM_PosterEnglishPerCharacter(benchmark::State& state) {
    measure(state, kEnglish, [](const QString& text) { typePerCharacter(text, false); });
}
void BM_BeforePosterEnglishPerCharacter(benchmark::State& state) {
    measure(
        state, kEnglish, [](const QString& text) { typePerCharacter(text, true); }, 0, true);
}
// The baselines: changes paced by time alone, with the settle time of the argument (1000 ms: the
// poster before confirmations; 60 ms: before keys were kept while in use, which types wrong under load).
void BM_TimedPosterNonAscii(benchmark::State& state) {
    const auto settle = static_cast<int>(state.range(0));
    measure(
        state, kOther, [settle](const QString& text) { typeAndWaitWithPoster(text, settle); }, settle);
}
void BM_TimedPosterEnglish(benchmark::State& state) {
    const auto settle = static_cast<int>(state.range(0));
    measure(
        state, kEnglish, [settle](const QString& text) { typeAndWaitWithPoster(text, settle); }, settle);
}
void BM_XdotoolNonAscii(benchmark::State& state) {
    measure(state, kOther, [](const QString& text) { typeWithXdotool(text, QStringLiteral("12")); });
}

BENCHMARK(BM_PosterAscii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XdotoolAscii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XdotoolAsciiNoDelay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterNonAscii)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimedPosterNonAscii)
    ->Arg(1000)
    ->Arg(60)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterEnglish)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimedPosterEnglish)
    ->Arg(1000)
    ->Arg(60)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XdotoolNonAscii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeforePosterNonAscii)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeforePosterEnglish)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterNonAsciiPerCharacter)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeforePosterNonAsciiPerCharacter)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterEnglishPerCharacter)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeforePosterEnglishPerCharacter)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration and sending time per character for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const auto sending = run.counters.find("sending_ms_per_char");
            m_runs[run.benchmark_name()] = Figures{
                run.GetAdjustedRealTime(), sending != run.counters.end() ? sending->second.value : 0.0};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        // Each against its baseline: the poster going by time alone, and typing ASCII only (the field's
        // own floor).
        const std::vector<std::pair<std::string, std::string>> pairs{
            {"BM_PosterNonAsciiPerCharacter", "BM_BeforePosterNonAsciiPerCharacter"},
            {"BM_PosterEnglishPerCharacter", "BM_BeforePosterEnglishPerCharacter"},
            {"BM_PosterNonAscii", "BM_BeforePosterNonAscii"},
            {"BM_PosterEnglish", "BM_BeforePosterEnglish"},
            {"BM_PosterNonAsciiPerCharacter", "BM_PosterAscii"},
            {"BM_PosterNonAscii", "BM_TimedPosterNonAscii/1000"},
            {"BM_PosterNonAscii", "BM_TimedPosterNonAscii/60"},
            {"BM_PosterEnglish", "BM_TimedPosterEnglish/1000"},
            {"BM_PosterEnglish", "BM_TimedPosterEnglish/60"},
            {"BM_PosterNonAscii", "BM_PosterAscii"},
            {"BM_PosterEnglish", "BM_PosterAscii"},
        };
        for (const auto& [measured, baseline] : pairs) {
            const auto ours = find(measured + "/");
            const auto theirs = find(baseline + "/");
            if (ours.millisecondsPer100 > 0 && theirs.millisecondsPer100 > 0) {
                std::printf(
                    "%s against %s: until the field shows it %.2f vs %.2f ms/char (%.2fx), sending "
                    "%.2f vs %.2f ms/char (%.2fx)\n",
                    measured.c_str(), baseline.c_str(), ours.millisecondsPer100 / 100.0,
                    theirs.millisecondsPer100 / 100.0, theirs.millisecondsPer100 / ours.millisecondsPer100,
                    ours.sendingPerCharacter, theirs.sendingPerCharacter,
                    ours.sendingPerCharacter > 0 ? theirs.sendingPerCharacter / ours.sendingPerCharacter
                                                 : 0.0);
            }
        }
    }

private:
    struct Figures {
        double millisecondsPer100 = 0; // every text is 100 characters
        double sendingPerCharacter = 0;
    };
    [[nodiscard]] Figures find(const std::string& prefix) const {
        for (const auto& [name, figures] : m_runs) {
            if (name.rfind(prefix, 0) == 0) {
                return figures;
            }
        }
        return {};
    }
    std::map<std::string, Figures> m_runs;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return 0; // nothing to measure without an X server
    }
    benchmark::Initialize(&argc, argv);
    const std::string loadBefore = loadAverage();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    std::printf("load average before: %s, after: %s\n", loadBefore.c_str(), loadAverage().c_str());
    benchmark::Shutdown();
    return 0;
}
