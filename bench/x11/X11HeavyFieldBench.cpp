// The application in heavy fields against the tests' GTK field: Kate with 20 000 and 100 000 lines, a
// Chromium textarea holding 5000 lines (its accessibility forced on, as the road tests start it) and Writer
// with 5000 paragraphs, all open at once beside the GTK field. A Chromium textarea of 3 lines beside them
// tells the browser's own pace apart from what its long text costs. Each round converts one sentence in each,
// switching to it first (so each conversion is the first after a switch), with the model answering at once
// from the loopback stub. From the application's log: the double space to the request reaching the model, and
// to the command's end (the English typed and read back); characters a second are the English over that whole
// conversion. The accessibility calls the application makes during each conversion are counted on the
// accessibility bus, per application they went to. Ratios to the GTK field, over the rounds, are printed at
// the end. The application run is `QUILL_BENCH_APPLICATION` when set (another build of it, to compare), the
// one built beside this otherwise; with `QUILL_BENCH_TIMELINE` set, each conversion's accessibility calls and
// log lines go to standard error, timed from the double space. Run inside tests/desktop/session:
//   tests/desktop/session build/bench/bench/x11/bench_x11_heavy_fields
#include "ChromiumField.h"
#include "DesktopTarget.h"
#include "KateField.h"
#include "LoadAverage.h"
#include "WriterDocument.h"
#include "road/AppLog.h"
#include "road/ServerTimedTaps.h"
#include "stub-service/DialectReplies.h"
#include "stub-service/StubService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quill::testing::waitUntil;
using quill::testing::xdotool;

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");
constexpr int kRounds = 5;

qint64 stampOf(const QJsonObject& line) {
    return QDateTime::fromString(line.value(QStringLiteral("ts")).toString(), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

/// The accessibility bus's address, asked of the session bus.
QString accessibilityBus() {
    const auto reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    return reply.arguments().isEmpty() ? QString() : reply.arguments().constFirst().toString();
}

/// Counts the method calls on the accessibility bus while it runs (dbus-monitor), and names their senders'
/// and destinations' processes afterwards.
class CallCount {
public:
    explicit CallCount(const QString& address)
        : m_address(address) {
        m_monitor.setProgram(QStringLiteral("dbus-monitor"));
        m_monitor.setArguments({QStringLiteral("--address"), address, QStringLiteral("--profile"),
                                QStringLiteral("type='method_call'"), QStringLiteral("type='method_return'"),
                                QStringLiteral("type='error'")});
        m_monitor.start();
        (void)m_monitor.waitForStarted(5000);
        // dbus-monitor writes its first line once it is a monitor.
        (void)waitUntil([this] { return m_monitor.canReadLine() || m_monitor.bytesAvailable() > 0; }, 5s);
    }
    /// Calls from process `from` per process they went to (its name), once the monitor is stopped. With
    /// `QUILL_BENCH_CALLS` set, each destination's calls per member and the time their answers took go to
    /// standard error.
    std::map<std::string, int> stop(qint64 from) {
        m_monitor.terminate();
        (void)m_monitor.waitForFinished(5000);
        const QByteArray output = m_monitor.readAllStandardOutput();
        auto bus = QDBusConnection::connectToBus(m_address, QStringLiteral("bench-call-count"));
        std::map<QString, qint64> pids;
        const auto pidOf = [&](const QString& name) {
            if (const auto found = pids.find(name); found != pids.end()) {
                return found->second;
            }
            const auto reply = bus.call(
                QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/"),
                                               QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("GetConnectionUnixProcessID"))
                << name);
            const qint64 pid = reply.arguments().isEmpty() ? 0 : reply.arguments().constFirst().toLongLong();
            pids.emplace(name, pid);
            return pid;
        };
        std::map<std::string, int> counts;
        // A call's sender and serial to its destination, member and time, until its answer.
        std::map<std::pair<QString, QString>, std::tuple<std::string, QString, double>> open;
        std::map<std::pair<std::string, QString>, std::pair<int, double>> members;
        for (const auto& line : output.split('\n')) {
            const auto fields = QString::fromUtf8(line).split(u'\t');
            if (fields.size() >= 6 &&
                (fields.at(0) == QLatin1String("mr") || fields.at(0) == QLatin1String("err"))) {
                const auto call = open.find({fields.at(4), fields.at(5)});
                if (call != open.end()) {
                    auto& [calls, seconds] = members[{std::get<0>(call->second), std::get<1>(call->second)}];
                    calls += 1;
                    seconds += fields.at(1).toDouble() - std::get<2>(call->second);
                    m_timeline.push_back({std::get<2>(call->second) * 1000.0, std::get<1>(call->second),
                                          (fields.at(1).toDouble() - std::get<2>(call->second)) * 1000.0});
                    open.erase(call);
                }
                continue;
            }
            if (fields.size() < 5 || fields.at(0) != QLatin1String("mc") || pidOf(fields.at(3)) != from) {
                continue;
            }
            const qint64 to = pidOf(fields.at(4));
            QFile comm(QStringLiteral("/proc/%1/comm").arg(to));
            const QString name = to > 0 && comm.open(QIODevice::ReadOnly)
                                     ? QString::fromUtf8(comm.readAll().trimmed())
                                     : fields.at(4);
            counts[name.toStdString()] += 1;
            open[{fields.at(3), fields.at(2)}] = {name.toStdString(), fields.value(7),
                                                  fields.at(1).toDouble()};
        }
        if (qEnvironmentVariableIsSet("QUILL_BENCH_CALLS")) {
            for (const auto& [member, total] : members) {
                std::fprintf(stderr, "  %-14s %-24s %5d calls %8.1f ms\n", member.first.c_str(),
                             member.second.toUtf8().constData(), total.first, total.second * 1000.0);
            }
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-call-count"));
        return counts;
    }

    /// One call from the application: when it was made (ms since the epoch), its member and how long its
    /// answer took.
    struct Call {
        double at;
        QString member;
        double tookMs;
    };
    /// The application's answered calls, once the monitor is stopped.
    [[nodiscard]] const std::vector<Call>& timeline() const { return m_timeline; }

private:
    QString m_address;
    QProcess m_monitor;
    std::vector<Call> m_timeline;
};

/// The application with a custom endpoint at the loopback stub, answering at once and noting when each
/// request arrived.
struct Application {
    quill::stub::StubService model;
    quill::testing::AppLog log;
    QProcess process;
    std::atomic<qint64> requestArrivedMs{0};

    [[nodiscard]] bool start() {
        if (!model.start().ok()) {
            return false;
        }
        model.setModelText(quill::stub::appleSentenceReply(kEnglish));
        model.addRoute(
            {quill::stub::StubService::kOpenAIChat, "POST", QStringLiteral(".*/chat/completions"),
             [this, body = quill::stub::openAIChatBody(model.modelText())](const quill::stub::StubRequest&) {
                 requestArrivedMs = QDateTime::currentMSecsSinceEpoch();
                 return quill::stub::StubReply::json(body);
             }});
        QProcess seed;
        seed.setProcessChannelMode(QProcess::ForwardedChannels);
        seed.start(QStringLiteral(QUILL_SEED_SETTINGS),
                   {QStringLiteral("--base-url"), model.baseURL() + QStringLiteral("/v1"),
                    QStringLiteral("--model"), QStringLiteral("bench-model")});
        seed.write("sk-bench-loopback-key\n");
        seed.closeWriteChannel();
        if (!seed.waitForFinished(30000) || seed.exitCode() != 0) {
            return false;
        }
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const QString chosen = qEnvironmentVariable("QUILL_BENCH_APPLICATION");
        process.start(chosen.isEmpty() ? QStringLiteral(QUILL_APPLICATION) : chosen, {});
        if (!process.waitForStarted(10000) ||
            !waitUntil([this] { return log.has(QStringLiteral("event tap started")); }, 60s)) {
            return false;
        }
        // The start window takes the focus once: fields are activated after it showed.
        return waitUntil(
            [this] {
                return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                QStringLiteral("--pid"), QString::number(process.processId()),
                                QStringLiteral("--name"), QStringLiteral("Quillorane")})
                    .has_value();
            },
            30s);
    }
    ~Application() {
        if (process.state() == QProcess::Running) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                (void)process.waitForFinished(5000);
            }
        }
    }
};

/// One field the sentence is typed into: activated, readied (the caret on a new line where there is a
/// document), and told when it shows the typed sentence.
struct Field {
    std::string name;
    std::function<bool()> activate;
    std::function<bool()> showsTyped;
};

/// A Chromium page with a textarea of `lines` lines, the caret after them; the title tells the focus and the
/// last line only.
QByteArray longTextareaPage(const QString& title, int lines) {
    QString text;
    for (int i = 1; i <= lines; ++i) {
        text += QStringLiteral("Line %1 of a long text, written long before.\n").arg(i);
    }
    return QStringLiteral(R"(<!doctype html><meta charset=utf-8><title>%1</title>
<textarea id=field rows=20 cols=80>%2</textarea>
<script>
const field = document.getElementById('field');
const mirror = () => {
  const focus = document.hasFocus() && document.activeElement === field ? 'editor' : 'none';
  const last = field.value.slice(field.value.lastIndexOf('\n') + 1);
  document.title = '%1|' + focus + '|' + encodeURIComponent(last) + '|';
};
for (const name of ['input', 'focus', 'blur']) field.addEventListener(name, mirror);
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
field.focus();
field.setSelectionRange(field.value.length, field.value.length);
mirror();
</script>)")
        .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
        .toUtf8();
}

QByteArray kateDocument(int lines) {
    QByteArray document;
    for (int i = 1; i <= lines; ++i) {
        document += "Line " + QByteArray::number(i) + " of a long document, written long before it.\n";
    }
    return document;
}

void keys(const QStringList& names) {
    QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
    arguments << names;
    (void)xdotool(arguments);
}

/// The desktop the rounds run on: the application and every field, started once.
struct Desktop {
    std::unique_ptr<Application> application;
    std::unique_ptr<quill::testing::DesktopTarget> gtk;
    std::unique_ptr<quill::testing::KateField> kate20k;
    std::unique_ptr<quill::testing::KateField> kate100k;
    std::unique_ptr<quill::testing::ChromiumField> chromium;
    std::unique_ptr<quill::testing::ChromiumField> chromiumShort;
    std::unique_ptr<quill::testing::WriterDocument> writer;
    QTemporaryDir dir;
    QString bus;
    std::vector<Field> fields;
    QString error;
};

bool focusedEditor(const quill::testing::FieldWindow& window) {
    return window.activate() &&
           window.dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
}

/// A Chromium textarea on a new line after its text.
Field chromiumField(const std::string& name, quill::testing::ChromiumField& chromium) {
    return {name,
            [&chromium] {
                if (!waitUntil([&] { return focusedEditor(chromium); }, 60s)) {
                    return false;
                }
                keys({QStringLiteral("ctrl+End"), QStringLiteral("Return")});
                return waitUntil(
                    [&] { return chromium.dump().value(QStringLiteral("editor")).toString().isEmpty(); },
                    10s);
            },
            [&chromium] { return chromium.dump().value(QStringLiteral("editor")).toString() == kTyped; }};
}

/// A Kate window on the document's last line, an empty one added after it.
Field kateField(const std::string& name, quill::testing::KateField& kate) {
    auto base = std::make_shared<int>(0);
    return {
        name,
        [&kate, base] {
            if (!waitUntil([&] { return focusedEditor(kate); }, 30s)) {
                return false;
            }
            const auto before = kate.characterCount();
            keys({QStringLiteral("ctrl+End"), QStringLiteral("Return")});
            *base = before.value_or(0) + 1;
            return before && waitUntil([&] { return kate.characterCount() == *base; }, 10s);
        },
        [&kate, base] { return kate.textBetween(*base, *base + static_cast<int>(kTyped.size())) == kTyped; }};
}

Desktop& desktop() {
    static Desktop instance;
    [[maybe_unused]] static const bool opened = [] {
        auto& d = instance;
        d.bus = accessibilityBus();
        if (QStringLiteral(QUILL_GTK_FIELD).isEmpty() || !quill::testing::KateField::installed() ||
            !quill::testing::ChromiumField::installed() || !quill::testing::WriterDocument::installed()) {
            d.error = QStringLiteral("the GTK field, Kate, Chromium or Writer is missing");
            return false;
        }
        d.application = std::make_unique<Application>();
        if (!d.application->start()) {
            d.error = QStringLiteral("the application did not start");
            return false;
        }
        const QString path = d.dir.filePath(QStringLiteral("long.fodt"));
        if (!quill::testing::WriterDocument::writeLongDocument(path, 5000)) {
            d.error = QStringLiteral("the Writer document could not be written");
            return false;
        }
        d.writer = std::make_unique<quill::testing::WriterDocument>(path);
        d.gtk = std::make_unique<quill::testing::DesktopTarget>(QStringLiteral(QUILL_GTK_FIELD),
                                                                QStringLiteral("Bench field"));
        d.kate20k = std::make_unique<quill::testing::KateField>(kateDocument(20000));
        d.kate100k = std::make_unique<quill::testing::KateField>(kateDocument(100000));
        const QString title = QStringLiteral("Bench textarea");
        d.chromium = std::make_unique<quill::testing::ChromiumField>(title, longTextareaPage(title, 5000));
        const QString shortTitle = QStringLiteral("Bench short textarea");
        d.chromiumShort =
            std::make_unique<quill::testing::ChromiumField>(shortTitle, longTextareaPage(shortTitle, 3));
        if (!waitUntil([&] { return !d.writer->windowID().isEmpty(); }, 300s)) {
            d.error = QStringLiteral("Writer did not open the document");
            return false;
        }
        // Writer activates its window a moment after the document shows: the rounds start once the
        // windows have stopped taking the focus.
        QString active;
        QDateTime since = QDateTime::currentDateTimeUtc();
        (void)waitUntil(
            [&] {
                const QString now =
                    xdotool({QStringLiteral("getactivewindow")}).value_or(QString()).trimmed();
                if (now != active) {
                    active = now;
                    since = QDateTime::currentDateTimeUtc();
                }
                return since.msecsTo(QDateTime::currentDateTimeUtc()) >= 2000;
            },
            60s);
        auto& gtk = *d.gtk;
        d.fields.push_back(
            {"gtk",
             [&gtk] {
                 if (!waitUntil([&] { return focusedEditor(gtk); }, 30s)) {
                     return false;
                 }
                 keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
                 return waitUntil(
                     [&] { return gtk.dump().value(QStringLiteral("editor")).toString().isEmpty(); }, 10s);
             },
             [&gtk] { return gtk.dump().value(QStringLiteral("editor")).toString() == kTyped; }});
        d.fields.push_back(kateField("kate_20000_lines", *d.kate20k));
        d.fields.push_back(kateField("kate_100000_lines", *d.kate100k));
        d.fields.push_back(chromiumField("chromium_textarea_5000_lines", *d.chromium));
        d.fields.push_back(chromiumField("chromium_textarea_3_lines", *d.chromiumShort));
        auto& writer = *d.writer;
        d.fields.push_back({"writer_5000_paragraphs",
                            [&writer] {
                                const QString window = writer.windowID();
                                if (!waitUntil(
                                        [&] {
                                            return xdotool({QStringLiteral("windowactivate"),
                                                            QStringLiteral("--sync"), window}) &&
                                                   xdotool({QStringLiteral("getactivewindow")})
                                                           .value_or(QString())
                                                           .trimmed() == window &&
                                                   writer.dump().value(QStringLiteral("focus")).toString() ==
                                                       QLatin1String("editor");
                                        },
                                        60s)) {
                                    return false;
                                }
                                keys({QStringLiteral("ctrl+End"), QStringLiteral("Return")});
                                return waitUntil([&] { return writer.activeLine().isEmpty(); }, 30s);
                            },
                            [&writer] {
                                const QString line = writer.activeLine();
                                return line == kTyped || line == kTyped.left(1).toUpper() + kTyped.mid(1);
                            }});
        return true;
    }();
    return instance;
}

/// The conversion's calls and log lines, in ms from the double space, to standard error (unsorted: calls
/// first, then log lines; `sort -k2 -n` puts them in order).
void printTimeline(const std::string& field, const std::vector<CallCount::Call>& calls,
                   const QList<QJsonObject>& log, double triggered, double whole) {
    for (const auto& call : calls) {
        std::fprintf(stderr, "%s %6.0f   call %s %.0f ms\n", field.c_str(), call.at - triggered,
                     call.member.toUtf8().constData(), call.tookMs);
    }
    for (const auto& line : log) {
        const auto at = static_cast<double>(stampOf(line)) - triggered;
        if (at >= -50 && at <= whole + 5) {
            std::fprintf(stderr, "%s %6.0f %s %s\n", field.c_str(), at,
                         line.value(QStringLiteral("msg")).toString().toUtf8().constData(),
                         QJsonDocument(line.value(QStringLiteral("ctx")).toObject())
                             .toJson(QJsonDocument::Compact)
                             .left(300)
                             .constData());
        }
    }
}

void convert(benchmark::State& state, const std::string& name) {
    auto& d = desktop();
    if (!d.error.isEmpty()) {
        state.SkipWithError(d.error.toStdString().c_str());
        return;
    }
    // Rounds are registered before the desktop starts, so they find their field by name.
    const auto found = std::find_if(d.fields.begin(), d.fields.end(),
                                    [&](const Field& field) { return field.name == name; });
    if (found == d.fields.end()) {
        state.SkipWithError(("no field named " + name).c_str());
        return;
    }
    const auto& field = *found;
    auto& application = *d.application;
    const QString completed = QStringLiteral("[sentence-command] completed");
    for (auto _ : state) {
        if (!field.activate()) {
            state.SkipWithError("the field did not take the focus");
            return;
        }
        (void)xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), kTyped});
        if (!waitUntil(field.showsTyped, 30s)) {
            state.SkipWithError("the typed sentence did not show");
            return;
        }
        const auto ended = application.log.lines(completed).size();
        const auto responses = application.log.lines(QStringLiteral("[latency] response_completed")).size();
        application.requestArrivedMs = 0;
        CallCount calls(d.bus);
        if (!quill::testing::tapInServerTime(QStringLiteral("space"), 2, 2ms) ||
            !waitUntil([&] { return application.log.lines(completed).size() > ended; }, 60s)) {
            (void)calls.stop(application.process.processId());
            // How it ended instead, for the report.
            QString end;
            for (const auto& line : application.log.entries()) {
                const QString message = line.value(QStringLiteral("msg")).toString();
                if (message.startsWith(QStringLiteral("[sentence-command]")) ||
                    message.startsWith(QStringLiteral("[text-probe]"))) {
                    end = message + QLatin1Char(' ') +
                          QString::fromUtf8(QJsonDocument(line.value(QStringLiteral("ctx")).toObject())
                                                .toJson(QJsonDocument::Compact));
                }
            }
            if (qEnvironmentVariableIsSet("QUILL_BENCH_LOG")) {
                const auto entries = application.log.entries();
                for (qsizetype i = std::max<qsizetype>(0, entries.size() - 40); i < entries.size(); ++i) {
                    std::fprintf(
                        stderr, "%s\n",
                        QJsonDocument(entries.at(i)).toJson(QJsonDocument::Compact).left(400).constData());
                }
            }
            state.SkipWithError(("the command did not complete: " + end.toStdString()).c_str());
            return;
        }
        const auto perApplication = calls.stop(application.process.processId());
        const auto response = application.log.lines(QStringLiteral("[latency] response_completed"));
        if (response.size() <= responses || application.requestArrivedMs == 0) {
            state.SkipWithError("no request was timed");
            return;
        }
        const auto& answered = response.at(responses);
        const double triggered =
            static_cast<double>(stampOf(answered)) -
            answered.value(QStringLiteral("ctx")).toObject().value(QStringLiteral("elapsed_ms")).toDouble();
        const double whole =
            static_cast<double>(stampOf(application.log.lines(completed).last())) - triggered;
        if (qEnvironmentVariableIsSet("QUILL_BENCH_TIMELINE")) {
            printTimeline(field.name, calls.timeline(), application.log.entries(), triggered, whole);
        }
        state.SetIterationTime(whole / 1000.0);
        state.counters["request_ms"] = static_cast<double>(application.requestArrivedMs) - triggered;
        state.counters["chars_per_s"] = static_cast<double>(kEnglish.size()) / (whole / 1000.0);
        int total = 0;
        for (const auto& [to, count] : perApplication) {
            state.counters["calls_to_" + to] = count;
            total += count;
        }
        state.counters["calls"] = total;
    }
}

void registerRounds() {
    const std::vector<std::string> names{"gtk",
                                         "kate_20000_lines",
                                         "kate_100000_lines",
                                         "chromium_textarea_5000_lines",
                                         "chromium_textarea_3_lines",
                                         "writer_5000_paragraphs"};
    for (int round = 0; round < kRounds; ++round) {
        for (const auto& name : names) {
            benchmark::RegisterBenchmark(("BM_" + name + "/round:" + std::to_string(round)).c_str(),
                                         [name](benchmark::State& state) { convert(state, name); })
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
                auto& total = m_totals[name.substr(3, name.find('/') - 3)];
                total.whole.push_back(run.GetAdjustedRealTime());
                total.request.push_back(run.counters.at("request_ms").value);
                total.speed.push_back(run.counters.at("chars_per_s").value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const {
        const auto gtk = m_totals.find("gtk");
        if (gtk == m_totals.end()) {
            return;
        }
        for (const auto& [name, total] : m_totals) {
            std::printf(
                "%-30s request %5.0f ms (%.2fx the GTK field's), whole %5.0f ms (%.2fx), %.1f characters "
                "a second, %zu rounds\n",
                name.c_str(), mean(total.request), mean(total.request) / mean(gtk->second.request),
                mean(total.whole), mean(total.whole) / mean(gtk->second.whole), mean(total.speed),
                total.whole.size());
        }
    }

private:
    struct Total {
        std::vector<double> whole;
        std::vector<double> request;
        std::vector<double> speed;
    };
    static double mean(const std::vector<double>& values) {
        double sum = 0;
        for (const double value : values) {
            sum += value;
        }
        return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
    }
    std::map<std::string, Total> m_totals;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1")) {
        return 0; // nothing to measure outside the private desktop session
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
