// Time from posting 100 characters until all of them are in the Qt test field, our key poster
// (without the typing cadence's pauses) against `xdotool type`. The time per character is the
// iteration time divided by 100. Run inside tests/desktop/session:
//   tests/desktop/session build/opt/bench/x11/bench_x11_typing
#include "platform/OwnEventTag.h"
#include "platform/x11/X11KeyPoster.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString kAscii = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789! "
                                      "Pack my box with five dozen liquor jugs....");
const QString kOther = QStringLiteral("我能吞下玻璃而不伤身体这是一个测试句子用来比较输入速度的中文字符和"
                                      "éèêëàâäôöûüçñ✓✗→←😀👍αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ");

class Field {
public:
    Field() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(QUILL_QT_FIELD), {QStringLiteral("--dump"), path()});
        waitFor(
            [this] { return fields().value(QStringLiteral("focus")).toString() == QLatin1String("editor"); },
            10s);
    }
    ~Field() {
        m_process.terminate();
        m_process.waitForFinished(2000);
    }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    [[nodiscard]] QString editor() const { return fields().value(QStringLiteral("editor")).toString(); }

    template <typename Condition> static bool waitFor(Condition condition, Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        while (!condition()) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(200us);
        }
        return true;
    }

private:
    [[nodiscard]] QString path() const { return m_dir.filePath(QStringLiteral("fields.json")); }
    [[nodiscard]] QJsonObject fields() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }
    QTemporaryDir m_dir;
    QProcess m_process;
};

// One poster per spacing of keyboard-map changes (milliseconds); 0 is the default.
quill::x11::X11KeyPoster& poster(int remapSettleMs = 0) {
    static std::map<int, std::unique_ptr<quill::x11::X11KeyPoster>> posters;
    auto& instance = posters[remapSettleMs];
    if (!instance) {
        quill::x11::X11KeyPoster::Options options;
        if (remapSettleMs > 0) {
            options.remapSettle = std::chrono::milliseconds(remapSettleMs);
        }
        instance = quill::x11::X11KeyPoster::open(options);
    }
    return *instance;
}

void typeWithPoster(const QString& text, int remapSettleMs = 0) {
    quill::KeyPoster::KeyEvent event;
    event.unicodeText = text;
    event.userData = quill::kOwnEventTag;
    (void)poster(remapSettleMs).post(event);
}

void typeWithXdotool(const QString& text, const QString& delay) {
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("type"), QStringLiteral("--delay"), delay, text});
}

// Timed until the field holds as many characters as were typed; a field whose text then differs
// counts as wrong. A sender that loses characters never completes: its runs count as incomplete and
// only its own sending time (until it finished) is reported.
template <typename Type>
void measure(benchmark::State& state, const QString& text, Type type, int remapSettleMs = 0) {
    const auto length = text.toUcs4().size();
    int wrong = 0;
    int incomplete = 0;
    double sendingSeconds = 0;
    for (auto _ : state) {
        Field field; // a fresh, empty field each time (not timed)
        // Mappings of an earlier run are gone before the clock starts.
        (void)poster(remapSettleMs).waitUntilRestored(5s);
        const int changesBefore = poster(remapSettleMs).keymapChangeCount();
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
        state.counters["keymap_changes"] = poster(remapSettleMs).keymapChangeCount() - changesBefore;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["sending_ms_per_char"] = sendingSeconds * 1000.0 / runs / static_cast<double>(length);
    state.counters["wrong_runs"] = wrong;
    state.counters["incomplete_runs"] = incomplete;
}

void typeAndWaitWithPoster(const QString& text) {
    typeWithPoster(text);
    (void)poster().waitUntilIdle(60s);
}

void BM_PosterAscii(benchmark::State& state) {
    measure(state, kAscii, typeAndWaitWithPoster);
}
void BM_XdotoolAscii(benchmark::State& state) {
    measure(state, kAscii, [](const QString& text) { typeWithXdotool(text, QStringLiteral("12")); });
}
void BM_XdotoolAsciiNoDelay(benchmark::State& state) {
    measure(state, kAscii, [](const QString& text) { typeWithXdotool(text, QStringLiteral("0")); });
}
void BM_PosterNonAscii(benchmark::State& state) {
    measure(state, kOther, typeAndWaitWithPoster);
}
void BM_XdotoolNonAscii(benchmark::State& state) {
    measure(state, kOther, [](const QString& text) { typeWithXdotool(text, QStringLiteral("12")); });
}
void BM_XdotoolNonAsciiNoDelay(benchmark::State& state) {
    measure(state, kOther, [](const QString& text) { typeWithXdotool(text, QStringLiteral("0")); });
}
// The spacing of keyboard-map changes: how short it may be before the field reads wrong characters.
void BM_PosterNonAsciiRemapSettle(benchmark::State& state) {
    const auto settle = static_cast<int>(state.range(0));
    measure(
        state, kOther,
        [settle](const QString& text) {
            typeWithPoster(text, settle);
            (void)poster(settle).waitUntilIdle(60s);
        },
        settle);
}

BENCHMARK(BM_PosterAscii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XdotoolAscii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XdotoolAsciiNoDelay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterNonAscii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XdotoolNonAscii)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XdotoolNonAsciiNoDelay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PosterNonAsciiRemapSettle)
    ->Arg(100)
    ->Arg(60)
    ->Arg(40)
    ->Arg(30)
    ->Arg(20)
    ->Arg(10)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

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
