// The application binary on the private desktop, the user clicking into the other field of the same window
// at a moment stepped across the sentence command's run (0 to 1.5 s after the double space), the model
// answering fast or slow; then clicking back. Each run is checked once the command ended (the user away) and
// again after the return:
//   - no key of ours in the other field;
//   - one end for the command: exactly one of the lines the application ends commands with;
//   - the field holds the sentence as typed, the exact English, or the user was told what it holds;
//   - once the answer came, a field holding anything else has the English on the clipboard;
//   - marks left in the field are told while away, and on the return erased or told again;
//   - a field that needs a word is told of within 1.5 s of the click;
//   - where the user goes on in the other field (a new sentence double-spaced there 0.4 to 0.8 s after
//     the click), that command converts, and its success leaves the notice about the first field up;
//   - where the user clicks during the erase and types into the other field at once, on a loaded machine,
//     every key of theirs lands there in order and none in the field left.
// Two rows click right after the double space (0 to 20 ms), before or as the command starts: the pointer
// waits over the other field and only the button goes out then, from this process.
// One case per field and answer, each in its own desktop session (run side by side by scripts/test).
#include "../atspi/ChromiumField.h"
#include "../atspi/DesktopTarget.h"
#include "../atspi/FirefoxField.h"
#include "AppLog.h"
#include "ServerTimedTaps.h"
#include "flows/SentenceCommandEnds.h"
#include "stub-service/DialectReplies.h"
#include "stub-service/StubService.h"
#include "support/ChildProcess.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
/// The spaces of the gesture after it.
constexpr int kGestureSpaces = 2;
const QString kEnglish = QStringLiteral("I want to eat an apple.");
/// The user's own text in the other field, which nothing of ours may change (a sentence of its own, so
/// that a new one typed after it is one sentence).
const QString kKept = QStringLiteral("keepB.");
/// What the user types there when they go on: a new sentence, double-spaced 0.4 to 0.8 s after the click.
const QString kNext = QStringLiteral(" ni hao");
/// At most this long from the click to the word that tells what the field holds.
constexpr qint64 kToldWithinMs = 1500;
const QString kCommand = QStringLiteral("[sentence-command] ");
/// Click moments after the double space: 0 to 1.5 s in steps of 125 ms.
constexpr int kMoments = 13;
constexpr int kMomentStepMs = 125;
/// Where the user goes on in the other field: right after the double space (during the spaces'
/// settling), then during the marks' erase and the English.
constexpr std::array kNextMoments{0, 40, 80, 375, 500, 625, 750};
/// What the user types into the other field at once after a click during the erase (20 ms after it: a fast
/// hand), and the moments of that click after the erase is seen under way.
const QString kAtOnce = QStringLiteral(" ni hao shijie");
constexpr std::array kAtOnceMoments{0, 20, 40, 80};
/// Right after the double space, before or while its command starts.
constexpr std::array kEarlyMoments{0, 5, 10, 20};

enum class Page { none, chromium, firefox };

struct SweepRow {
    const char* name;
    const char* program; // the Qt or GTK window; empty for a page
    Page page;
    ChromiumField::Kind kind;
    bool afterAFirstLine;
    std::chrono::milliseconds answer;
    /// The user goes on in the other field: a new sentence there, double-spaced.
    bool next = false;
    /// The user clicks during the erase and types into the other field at once, the machine loaded.
    bool atOnce = false;
    /// The clicks come right after the double space (`kEarlyMoments`).
    bool early = false;
};

void PrintTo(const SweepRow& row, std::ostream* out) {
    *out << row.name;
}

/// Another application holding the clipboard, which reports what the clipboard holds after every change.
class ClipboardWatch {
public:
    ClipboardWatch() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(QUILL_CLIPBOARD_OWNER),
                        {QStringLiteral("own"), m_dir.filePath(QStringLiteral("seen"))});
        (void)m_process.waitForStarted(5000);
    }
    ~ClipboardWatch() { test::stopChild(m_process, 2000, 2000); }
    ClipboardWatch(const ClipboardWatch&) = delete;
    ClipboardWatch& operator=(const ClipboardWatch&) = delete;

    /// The clipboard is the owner's own (as the user left it).
    [[nodiscard]] bool owned() const { return seen().contains(QStringLiteral("text/html")); }
    [[nodiscard]] bool holds(const QString& text) const {
        const auto sha = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
        return seen().contains(QStringLiteral("text/plain ") + QString::fromLatin1(sha));
    }

private:
    [[nodiscard]] QString seen() const {
        QFile file(m_dir.filePath(QStringLiteral("seen")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};

/// A bounded load on two cores for as long as it lives (and at most its time-out), stopped by its pid.
class CpuLoad {
public:
    explicit CpuLoad(std::chrono::seconds timeout) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("stress-ng"),
                        {QStringLiteral("--cpu"), QStringLiteral("2"), QStringLiteral("--timeout"),
                         QStringLiteral("%1s").arg(timeout.count()), QStringLiteral("--quiet")});
        (void)m_process.waitForStarted(5000);
    }
    ~CpuLoad() {
        // Its workers stop with it.
        test::stopChild(m_process, 5000, 2000);
    }
    CpuLoad(const CpuLoad&) = delete;
    CpuLoad& operator=(const CpuLoad&) = delete;

    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("stress-ng")).isEmpty();
    }

private:
    QProcess m_process;
};

[[nodiscard]] QString message(const QJsonObject& line) {
    return line.value(QStringLiteral("msg")).toString();
}
[[nodiscard]] QJsonObject context(const QJsonObject& line) {
    return line.value(QStringLiteral("ctx")).toObject();
}
[[nodiscard]] bool isTerminal(const QJsonObject& line) {
    // Every line the application ends a command with, so that an end written anywhere is counted.
    const auto& ends = SentenceCommandEnds::all();
    return std::any_of(ends.begin(), ends.end(),
                       [text = message(line)](const auto& end) { return end.text() == text; });
}

[[nodiscard]] QDateTime loggedAt(const QJsonObject& line) {
    return QDateTime::fromString(line.value(QStringLiteral("ts")).toString(), Qt::ISODateWithMs);
}

/// When the application took the user's input that stopped the command: an abort that names how long after
/// the gesture it came (one the run ends with is written later, when the run returns). Nothing when no such
/// abort is logged.
[[nodiscard]] std::optional<QDateTime> stoppedAt(const QList<QJsonObject>& lines) {
    std::optional<QDateTime> recognized;
    for (const QJsonObject& line : lines) {
        const QString text = message(line);
        if (text == QLatin1String("[sentence-command] recognized") && !recognized) {
            recognized = loggedAt(line);
        } else if (text == QLatin1String("[sentence-command] aborted") && recognized &&
                   context(line).contains(QStringLiteral("elapsed_ms"))) {
            return recognized->addMSecs(context(line).value(QStringLiteral("elapsed_ms")).toInteger());
        }
    }
    return std::nullopt;
}

/// Whether the model's reply reached the application before it knew of the click: before the first word
/// of a stopped run after the question went out (a check that found the focus gone, the command's end), and
/// taken by the run before the user's input that stopped the command. A reply taken after that belongs to a
/// question already taken back (a custom endpoint's call stopped meanwhile ends cancelled, however its reply
/// came).
[[nodiscard]] bool answered(const QList<QJsonObject>& lines) {
    bool asked = false;
    bool replied = false;
    for (const QJsonObject& line : lines) {
        const QString text = message(line);
        if (text == QLatin1String("llm request")) {
            asked = true;
        } else if (text == QLatin1String("llm response")) {
            replied = true;
            break;
        } else if (asked && (text == QLatin1String("[inline-validation] rejected") || isTerminal(line))) {
            return false;
        }
    }
    const auto stopped = stoppedAt(lines);
    if (!replied || !stopped) {
        return replied;
    }
    const auto taken = std::find_if(lines.begin(), lines.end(), [](const QJsonObject& line) {
        return message(line) == QLatin1String("[latency] response_completed");
    });
    return taken == lines.end() || loggedAt(*taken) <= *stopped;
}

/// What a field holds after the sentence command, and what telling of it names that.
struct Holding {
    enum class Kind { sentence, english, marks, sentencePart, nothing, englishPart, other };
    Kind kind = Kind::other;
    qsizetype marks = 0;
    /// The sentence without some of the gesture's spaces after it: a backspace of ours took them.
    bool spacesTaken = false;

    static Holding of(const QString& text) {
        Holding holding;
        const auto onlyOf = [](const QString& rest, QChar c) {
            return std::all_of(rest.begin(), rest.end(), [c](QChar x) { return x == c; });
        };
        if (text.startsWith(kTyped)) {
            const QString rest = text.mid(kTyped.size());
            const QString dots = rest.trimmed();
            const bool spacesThenDots =
                onlyOf(rest.left(rest.size() - dots.size()), u' ') && onlyOf(dots, u'.');
            if (dots.isEmpty() && onlyOf(rest, u' ')) {
                holding.kind = Kind::sentence;
                holding.spacesTaken = rest.size() < kGestureSpaces;
            } else if (spacesThenDots && rest.endsWith(u'.')) {
                holding.kind = Kind::marks;
                holding.marks = dots.size();
            }
            return holding;
        }
        if (text == kEnglish || text == kEnglish + u' ') {
            holding.kind = Kind::english;
        } else if (text.trimmed().isEmpty()) {
            holding.kind = Kind::nothing;
        } else if (kTyped.startsWith(text.trimmed())) {
            holding.kind = Kind::sentencePart;
        } else if ((kEnglish + u' ').startsWith(text)) {
            holding.kind = Kind::englishPart;
        }
        return holding;
    }
    [[nodiscard]] bool needsNoWord() const { return kind == Kind::sentence || kind == Kind::english; }
    /// `line` tells the user exactly this.
    [[nodiscard]] bool toldBy(const QJsonObject& line) const {
        const QString text = message(line);
        const auto ctx = context(line);
        if (text == kCommand + QStringLiteral("loading leftover reported")) {
            return kind == Kind::marks && ctx.value(QStringLiteral("loading_chars")).toInteger() == marks;
        }
        const QString state = ctx.value(QStringLiteral("field_state")).toString();
        if (state == QLatin1String("field_unread")) {
            return true; // said plainly that the field could not be read
        }
        switch (kind) {
        case Kind::marks:
            return state == QLatin1String("loading_marks_left") &&
                   (!ctx.contains(QStringLiteral("loading_chars")) ||
                    ctx.value(QStringLiteral("loading_chars")).toInteger() == marks);
        case Kind::sentencePart:
            return state == QLatin1String("sentence_partly_deleted");
        case Kind::sentence:
            // What the user wrote is all there, and a word that the gesture's spaces went is true as well.
            return spacesTaken && state == QLatin1String("sentence_partly_deleted");
        case Kind::nothing:
            return state == QLatin1String("sentence_deleted");
        case Kind::englishPart:
            return state == QLatin1String("english_partly_typed");
        case Kind::english:
            return state == QLatin1String("english_typed_unverified");
        default:
            return false;
        }
    }
};

/// A line that tells the user what the field holds: the notice of marks left, or an end that names the
/// field's state.
[[nodiscard]] bool isTelling(const QJsonObject& line) {
    return message(line) == kCommand + QStringLiteral("loading leftover reported") ||
           (message(line).startsWith(kCommand) && context(line).contains(QStringLiteral("field_state")));
}

/// Whether a toast of the application `pid` shows. Titles are compared here: xdotool's own name search
/// also looks at the Latin-1 WM_NAME.
[[nodiscard]] bool toastShows(qint64 pid) {
    const auto windows =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")});
    for (const auto& window : windows.value_or(QString()).split(u'\n', Qt::SkipEmptyParts)) {
        if (xdotool({QStringLiteral("getwindowname"), window}).value_or(QString()) ==
            QLatin1String("Quillorane")) {
            return true;
        }
    }
    return false;
}

class ClickAwaySweep : public ::testing::Test, public ::testing::WithParamInterface<SweepRow> {
protected:
    void SetUp() override {
        for (const char* name : {"QUILL_DESKTOP_X11", "QUILL_DESKTOP_ATSPI", "QUILL_DESKTOP_KEYRING"}) {
            if (qEnvironmentVariable(name) != QLatin1String("1")) {
                GTEST_SKIP() << name << " is not set: run the test inside tests/desktop/session";
            }
        }
        const SweepRow& row = GetParam();
        if (row.page == Page::none && std::string(row.program).empty()) {
            GTEST_SKIP() << "target not built";
        }
        if (row.page == Page::chromium && !ChromiumField::installed()) {
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
        }
        if (row.page == Page::firefox && !FirefoxField::installed()) {
            GTEST_SKIP() << "firefox-esr is not installed (scripts/install-deps installs it)";
        }
        if (row.atOnce && !CpuLoad::installed()) {
            GTEST_SKIP() << "stress-ng is not installed (scripts/install-deps installs it)";
        }
        ASSERT_TRUE(model.start().ok());
        model.setModelText(stub::appleSentenceReply(kEnglish));
    }

    void TearDown() override {
        field.reset();
        test::stopChild(app, 10000, 5000);
        if (HasFailure()) {
            std::cerr << "application log:\n" << log.dump().toStdString();
        }
    }

    void launch() {
        QProcess seed;
        seed.setProcessChannelMode(QProcess::ForwardedChannels);
        seed.start(QStringLiteral(QUILL_SEED_SETTINGS),
                   {QStringLiteral("--base-url"), model.baseURL() + QStringLiteral("/v1"),
                    QStringLiteral("--model"), QStringLiteral("road-model")});
        seed.write("sk-road-loopback-key\n");
        seed.closeWriteChannel();
        ASSERT_TRUE(seed.waitForFinished(30000));
        ASSERT_EQ(seed.exitCode(), 0);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(QUILL_APPLICATION), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("event tap started")); }, 60s))
            << "the services did not start";
        // A field opened before the start window would lose the focus to it.
        ASSERT_TRUE(waitUntil([this] { return startWindowShows(); }, 60s));
    }
    [[nodiscard]] bool startWindowShows() const {
        const auto windows =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(app.processId()), QStringLiteral("--name"), QStringLiteral(".")});
        for (const auto& window : windows.value_or(QString()).split(u'\n', Qt::SkipEmptyParts)) {
            if (xdotool({QStringLiteral("getwindowname"), window}).value_or(QString()) ==
                QStringLiteral("Quillorane 设置")) {
                return true;
            }
        }
        return false;
    }

    void openField() {
        const SweepRow& row = GetParam();
        std::unique_ptr<FieldWindow> window;
        auto timeout = 30s;
        if (row.page == Page::chromium) {
            window = std::make_unique<ChromiumField>(QStringLiteral("Road field"), row.kind);
            timeout = 60s;
        } else if (row.page == Page::firefox) {
            window = std::make_unique<FirefoxField>(QStringLiteral("Road field"), row.kind);
            timeout = 90s;
        } else {
            window =
                std::make_unique<DesktopTarget>(QString::fromUtf8(row.program), QStringLiteral("Road field"));
        }
        ASSERT_TRUE(waitUntil([&] { return window->activate() && focus(*window) == QLatin1String("editor"); },
                              timeout));
        field = std::move(window);
        if (row.page != Page::none) {
            // The page learns where it sits on the screen from the mouse going over it.
            int x = 300;
            ASSERT_TRUE(waitUntil(
                [&] {
                    x = x == 300 ? 301 : 300;
                    (void)xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), field->windowID(),
                                   QString::number(x), QStringLiteral("200")});
                    return field->dump().contains(QStringLiteral("lineX"));
                },
                10s));
        }
    }

    [[nodiscard]] static QString focus(const FieldWindow& window) {
        return window.dump().value(QStringLiteral("focus")).toString();
    }
    /// What the window shows of its field `key`; a read that did not answer is no text at all.
    [[nodiscard]] QString shown(const QString& key) const {
        QJsonObject dump;
        (void)waitUntil([&] { return (dump = field->dump()).contains(key); }, 10s);
        return dump.contains(key) ? dump.value(key).toString()
                                  : QStringLiteral("(the window did not answer)");
    }
    [[nodiscard]] QString editor() const { return shown(QStringLiteral("editor")); }
    [[nodiscard]] QString line() const { return shown(QStringLiteral("line")); }

    /// A click into the other field (`intoTheLine`) or at the end of the editor's text, as the user's;
    /// `clickedAt`, when given, is when the click was sent (the window and the spot looked up before).
    /// `press` false: the pointer only goes there.
    [[nodiscard]] bool click(bool intoTheLine, QDateTime* clickedAt = nullptr, bool press = true) const {
        const auto sending = [clickedAt] {
            if (clickedAt != nullptr) {
                *clickedAt = QDateTime::currentDateTime();
            }
        };
        QStringList arguments;
        if (GetParam().page == Page::none) {
            // The single-line field sits below the editor, near the bottom of the 640 x 360 window. An
            // empty id would move the pointer to the screen's own coordinates.
            const QString window = field->windowID();
            if (window.isEmpty()) {
                return false;
            }
            arguments << QStringLiteral("mousemove") << QStringLiteral("--window") << window
                      << QString::number(intoTheLine ? 320 : 600) << QString::number(intoTheLine ? 300 : 150);
        } else {
            const char* x = intoTheLine ? "lineX" : "editorEndX";
            const char* y = intoTheLine ? "lineY" : "editorEndY";
            QJsonObject dump;
            (void)waitUntil([&] { return (dump = field->dump()).contains(QLatin1String(x)); }, 10s);
            if (!dump.contains(QLatin1String(x))) {
                return false;
            }
            arguments << QStringLiteral("mousemove") << QString::number(dump.value(QLatin1String(x)).toInt())
                      << QString::number(dump.value(QLatin1String(y)).toInt());
        }
        if (press) {
            arguments << QStringLiteral("click") << QStringLiteral("1");
        }
        sending();
        return xdotool(arguments).has_value();
    }
    [[nodiscard]] bool clickAndWait(bool intoTheLine, QDateTime* clickedAt = nullptr) const {
        return click(intoTheLine, clickedAt) && clickedInto(intoTheLine);
    }
    /// The click went into the other field (`intoTheLine`) or the editor.
    [[nodiscard]] bool clickedInto(bool intoTheLine) const {
        const QString wanted = intoTheLine ? QStringLiteral("line") : QStringLiteral("editor");
        return waitUntil([&] { return focus(*field) == wanted; }, 10s);
    }

    /// Types `text` after what the field shows (`shown`, read by `read`). Firefox's editor loses the second
    /// of two like keys that come while it is busy with the first: there the keys go one at a time.
    void typeAfter(const QString& shown, const QString& text, const std::function<QString()>& read) const {
        if (GetParam().page != Page::firefox) {
            ASSERT_TRUE(
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}));
        } else {
            for (qsizetype i = 0; i < text.size(); ++i) {
                ASSERT_TRUE(xdotool({QStringLiteral("type"), text.mid(i, 1)}));
                const QString expected = shown + text.left(i + 1);
                ASSERT_TRUE(waitUntil([&] { return read() == expected; }, 10s)) << read().toStdString();
            }
        }
        ASSERT_TRUE(waitUntil([&] { return read() == shown + text; }, 20s)) << read().toStdString();
    }
    static bool clearFocusedField() {
        return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
                        QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")})
            .has_value();
    }

    /// The other field holds the user's own text; the editor has the focus and holds `prefix()`.
    void prepareTheOtherField() {
        ASSERT_TRUE(clickAndWait(true)) << "the click did not reach the other field";
        ASSERT_TRUE(clearFocusedField());
        ASSERT_TRUE(waitUntil([&] { return line().isEmpty(); }, 10s)) << line().toStdString();
        ASSERT_NO_FATAL_FAILURE(typeAfter(QString(), kKept, [this] { return line(); }));
        ASSERT_TRUE(clickAndWait(false)) << "the click did not reach the editor";
    }
    [[nodiscard]] QString prefix() const {
        return GetParam().afterAFirstLine ? QStringLiteral("Keep this line.\n") : QString();
    }
    void emptyTheEditor() {
        ASSERT_TRUE(clearFocusedField());
        ASSERT_TRUE(waitUntil([&] { return editor().trimmed().isEmpty(); }, 10s)) << editor().toStdString();
        if (GetParam().afterAFirstLine) {
            ASSERT_NO_FATAL_FAILURE(
                typeAfter(QString(), QStringLiteral("Keep this line."), [this] { return editor(); }));
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            ASSERT_TRUE(waitUntil([&] { return editor() == prefix(); }, 20s)) << editor().toStdString();
        }
    }

    /// Until the application has written nothing for a second (at most 8 s): what it does on an answer or a
    /// return is done.
    void settle() const {
        QElapsedTimer quiet;
        quiet.start();
        qsizetype count = log.entries().size();
        (void)waitUntil(
            [&] {
                if (const auto now = log.entries().size(); now != count) {
                    count = now;
                    quiet.restart();
                }
                return quiet.elapsed() >= 1000;
            },
            8s);
    }

    /// The lines of run `from` up to `to` (the next run's start; -1: now).
    [[nodiscard]] QList<QJsonObject> runLines(qsizetype from, qsizetype to = -1) const {
        const auto all = log.entries();
        return all.mid(from, (to < 0 ? all.size() : to) - from);
    }
    [[nodiscard]] static QString brief(const QList<QJsonObject>& lines) {
        QStringList shown;
        for (const auto& line : lines) {
            const QString text = message(line);
            if (text.startsWith(kCommand) || text.startsWith(QLatin1String("[inline-validation]")) ||
                text == QLatin1String("[latency] response_completed")) {
                shown << text + u' ' +
                             QString::fromUtf8(QJsonDocument(context(line)).toJson(QJsonDocument::Compact));
            }
        }
        return shown.join(QStringLiteral("; "));
    }

    /// A click right after the double space overtook the gesture's own spaces on their way (the X server
    /// and the window deliver them, no program of ours): the spaces the editor lacks, and no more, went on
    /// to the other field with the focus. The user's keys, not ours.
    [[nodiscard]] bool ownSpacesOvertaken(const QString& editorText, const QString& other) const {
        const auto spaces = [](const QString& text) {
            return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
        };
        const QString sentence = prefix() + kTyped;
        const QString left = editorText.mid(sentence.size());
        const QString went = other.mid(kKept.size());
        return GetParam().early && editorText.startsWith(sentence) && spaces(left) &&
               other.startsWith(kKept) && spaces(went) && left.size() + went.size() == kGestureSpaces;
    }

    /// The invariants at one point of a run (`phase`), every breach added to `faults`.
    void check(const QString& phase, qsizetype start, qsizetype returnedAt, const ClipboardWatch& clipboard,
               const QDateTime& clickedAt, QStringList& faults) const {
        const QString text = editor();
        const QString other = line();
        const auto lines = runLines(start);
        const auto say = [&](const QString& what) {
            faults << QStringLiteral("%1: %2 (field \"%3\")").arg(phase, what, text);
        };
        if (GetParam().atOnce && other != kKept + kAtOnce) {
            say(QStringLiteral("the user's keys did not all land in the field clicked: \"%1\"").arg(other));
        } else if (!GetParam().next && !GetParam().atOnce && other != kKept &&
                   !ownSpacesOvertaken(text, other)) {
            say(QStringLiteral("a key of ours in the other field: \"%1\"").arg(other));
        }
        // The user's own text, then the English: nothing else between them (a mark of ours included).
        const auto converted = [shown = other.trimmed()] {
            const qsizetype between = shown.size() - kKept.size() - kEnglish.size();
            return shown.startsWith(kKept) && shown.endsWith(kEnglish) && between >= 0 &&
                   shown.mid(kKept.size(), between).trimmed().isEmpty();
        };
        if (GetParam().next && !converted()) {
            say(QStringLiteral("the sentence in the other field did not convert: \"%1\"").arg(other));
        }
        const auto ends = std::count_if(lines.begin(), lines.end(), isTerminal);
        if (ends != (GetParam().next ? 2 : 1)) {
            say(QStringLiteral("%1 terminal lines").arg(ends));
        }
        if (!text.startsWith(prefix())) {
            say(QStringLiteral("the text before the sentence changed"));
            return;
        }
        const Holding holding = Holding::of(text.mid(prefix().size()));
        if (GetParam().atOnce && holding.kind == Holding::Kind::other) {
            say(QStringLiteral("keys of the user's in the field left"));
        }
        // The latest word to the user names what the field holds: since the return, or else since the run's
        // start (nothing changes a field the user is away from). Marks still there after the return were
        // told again since.
        const auto latestTelling = [&lines](qsizetype from) {
            std::optional<QJsonObject> told;
            for (auto i = std::max<qsizetype>(from, 0); i < lines.size(); ++i) {
                if (isTelling(lines[i])) {
                    told = lines[i];
                }
            }
            return told;
        };
        const bool back = returnedAt >= 0;
        if (!back && !holding.needsNoWord()) {
            const auto first = std::find_if(lines.begin(), lines.end(), isTelling);
            const qint64 after = first == lines.end() ? -1 : clickedAt.msecsTo(loggedAt(*first));
            if (after > kToldWithinMs) {
                say(QStringLiteral("told %1 ms after the click").arg(after));
            }
        }
        auto told = latestTelling(back ? returnedAt - start : 0);
        if (!told && back && holding.kind == Holding::Kind::marks) {
            say(QStringLiteral("marks not told again on the return"));
        } else {
            // A word from before the return still names a field the return did not change; a field back to
            // the sentence or the English needs none.
            if (!told && back && !holding.needsNoWord()) {
                told = latestTelling(0);
            }
            if (told && !holding.toldBy(*told)) {
                say(QStringLiteral("told something else: %1 %2")
                        .arg(
                            message(*told),
                            QString::fromUtf8(QJsonDocument(context(*told)).toJson(QJsonDocument::Compact))));
            } else if (!told && !holding.needsNoWord()) {
                say(QStringLiteral("the user was told nothing"));
            }
        }
        if (holding.needsNoWord()) {
            return;
        }
        if (answered(lines) && !clipboard.holds(kEnglish)) {
            say(QStringLiteral("the English is not on the clipboard"));
        }
    }

    /// The user goes on in the other field: types a new sentence after their own and double-spaces it 0.4
    /// to 0.8 s after the click. That command converts, and while it ends the notice about the first field,
    /// when there is one, stays up.
    void goOnInTheOtherField(const QDateTime& clickedAt, QStringList& seen) {
        const qsizetype before = log.entries().size();
        model.enqueue(stub::StubService::kOpenAIChat,
                      stub::StubReply::json(stub::openAIChatBody(model.modelText())).withDelay(200ms));
        ASSERT_TRUE(
            xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), kNext}));
        (void)waitUntil([&] { return clickedAt.msecsTo(QDateTime::currentDateTime()) >= 400; }, 1s);
        const qint64 spacedAfter = clickedAt.msecsTo(QDateTime::currentDateTime());
        ASSERT_TRUE(tapInServerTime(QStringLiteral("space"), kGestureSpaces, 2ms));
        std::cout << "[figures] double-spaced in the other field " << spacedAfter << " ms after the click\n";
        // The other command's end: a completion in place.
        std::optional<QJsonObject> done;
        (void)waitUntil(
            [&] {
                for (const auto& entry : runLines(before)) {
                    if (message(entry) == kCommand + QStringLiteral("completed") &&
                        context(entry).value(QStringLiteral("delivery")).toString() ==
                            QLatin1String("inline")) {
                        done = entry;
                        return true;
                    }
                }
                return false;
            },
            15s);
        if (!done) {
            seen << QStringLiteral("the command in the other field did not complete in place");
            return;
        }
        // A notice about the first field told shortly before stays up past the other command's success.
        const auto lines = runLines(before);
        std::optional<QDateTime> toldAt;
        for (const auto& entry : lines) {
            if (isTelling(entry) && loggedAt(entry) <= loggedAt(*done)) {
                toldAt = loggedAt(entry);
            }
        }
        QElapsedTimer fade;
        fade.start();
        (void)waitUntil([&] { return fade.elapsed() >= 400; }, 1s);
        if (toldAt && toldAt->msecsTo(QDateTime::currentDateTime()) < 3000 && !toastShows(app.processId())) {
            seen << QStringLiteral("the notice about the first field was taken down by the other command");
        }
    }

    stub::StubService model;
    QProcess app;
    AppLog log;
    std::unique_ptr<FieldWindow> field;
};

TEST_P(ClickAwaySweep, EveryMomentEndsOnceAndLeavesTheFieldAsTold) {
    const SweepRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField());
    ASSERT_NO_FATAL_FAILURE(prepareTheOtherField());
    ASSERT_NO_FATAL_FAILURE(emptyTheEditor());
    QStringList faults;
    std::vector<qsizetype> starts;
    std::vector<QString> names;
    QElapsedTimer sweep;
    sweep.start();
    const int moments = row.next     ? static_cast<int>(kNextMoments.size())
                        : row.atOnce ? static_cast<int>(kAtOnceMoments.size())
                        : row.early  ? static_cast<int>(kEarlyMoments.size())
                                     : kMoments;
    std::unique_ptr<CpuLoad> load;
    if (row.atOnce) {
        load = std::make_unique<CpuLoad>(std::chrono::seconds(240));
        ASSERT_TRUE(load->running()) << "stress-ng did not start";
    }
    for (int moment = 0; moment < moments; ++moment) {
        const auto at = static_cast<std::size_t>(moment);
        const int momentMs = row.next     ? kNextMoments[at]
                             : row.atOnce ? kAtOnceMoments[at]
                             : row.early  ? kEarlyMoments[at]
                                          : moment * kMomentStepMs;
        const ClipboardWatch clipboard;
        ASSERT_TRUE(waitUntil([&] { return clipboard.owned(); }, 10s)) << "the clipboard was not taken";
        const qsizetype start = log.entries().size();
        starts.push_back(start);
        model.enqueue(stub::StubService::kOpenAIChat,
                      stub::StubReply::json(stub::openAIChatBody(model.modelText())).withDelay(row.answer));
        const auto requestsBefore = model.requests(stub::StubService::kOpenAIChat).size();
        ASSERT_NO_FATAL_FAILURE(typeAfter(prefix(), kTyped, [this] { return editor(); }));
        const QString window = row.atOnce ? field->windowID() : QString();
        if (row.early) {
            // The pointer waits over the other field: the click at once after the double space is only
            // the button, not a window looked up and a helper program started first.
            ASSERT_TRUE(click(true, nullptr, false)) << "the pointer did not go over the other field";
        }
        ASSERT_TRUE(tapInServerTime(QStringLiteral("space"), kGestureSpaces, 2ms));
        QElapsedTimer run;
        run.start();
        if (row.atOnce) {
            // The erase under way: the field shorter than it grew with the gesture (and the loading marks).
            qsizetype longest = 0;
            const qsizetype spaced = prefix().size() + kTyped.size() + kGestureSpaces;
            const bool erasing = waitUntil(
                [&] {
                    const qsizetype size = editor().size();
                    longest = std::max(longest, size);
                    return longest >= spaced && size < longest;
                },
                5s);
            std::cout << "[figures] erase " << (erasing ? "seen" : "not seen") << " " << run.elapsed()
                      << " ms after the double space\n";
            QElapsedTimer erase;
            erase.start();
            (void)waitUntil([&] { return erase.elapsed() >= momentMs; },
                            std::chrono::milliseconds(momentMs + 1000));
        } else {
            (void)waitUntil([&] { return run.elapsed() >= momentMs; },
                            std::chrono::milliseconds(momentMs + 1000));
        }
        const qint64 clickedAt = run.elapsed();
        const QString name =
            row.atOnce ? QStringLiteral("click %1 ms into the erase (%2 ms)").arg(momentMs).arg(clickedAt)
                       : QStringLiteral("click at %1 s (%2 ms)").arg(momentMs / 1000.0).arg(clickedAt);
        names.push_back(name);
        QStringList seen;
        QDateTime clickedWall;
        if (row.atOnce) {
            // One hand: the click into the other field, and the keys 20 ms after it.
            clickedWall = QDateTime::currentDateTime();
            ASSERT_TRUE(
                xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                         QStringLiteral("320"), QStringLiteral("300"), QStringLiteral("click"),
                         QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.02"),
                         QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), kAtOnce}));
            (void)waitUntil([&] { return line() == kKept + kAtOnce; }, 10s);
        } else {
            bool clicked = false;
            if (row.early) {
                clickedWall = QDateTime::currentDateTime();
                clicked = clickInServerTime() && clickedInto(true);
            } else {
                clicked = clickAndWait(true, &clickedWall);
            }
            ASSERT_TRUE(clicked)
                << name.toStdString() << ": the click did not reach the other field: "
                << QJsonDocument(field->dump()).toJson(QJsonDocument::Compact).toStdString() << " X focus: "
                << xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowname")})
                       .value_or(QString())
                       .toStdString()
                << " active: "
                << xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                       .value_or(QString())
                       .toStdString();
        }
        if (row.next) {
            ASSERT_NO_FATAL_FAILURE(goOnInTheOtherField(clickedWall, seen));
        }
        const auto ended = [&] {
            const auto lines = runLines(start);
            return std::count_if(lines.begin(), lines.end(), isTerminal) >= (row.next ? 2 : 1);
        };
        if (!waitUntil(ended, 30s)) {
            seen << QStringLiteral("away: no end within 30 s");
        }
        // The question, when it was asked, is over (answered or taken back) before the return.
        if (model.requests(stub::StubService::kOpenAIChat).size() > requestsBefore) {
            (void)waitUntil(
                [&] {
                    const auto lines = runLines(start);
                    return std::any_of(lines.begin(), lines.end(), [](const QJsonObject& line) {
                        return message(line) == QLatin1String("[latency] response_completed");
                    });
                },
                row.answer + 3s);
        }
        // Marks in the field are told while the user is away.
        (void)waitUntil(
            [&] {
                const auto holding = Holding::of(editor().mid(prefix().size()));
                if (holding.kind != Holding::Kind::marks) {
                    return true;
                }
                const auto lines = runLines(start);
                return std::any_of(lines.begin(), lines.end(), isTelling);
            },
            5s);
        settle();
        check(QStringLiteral("away"), start, -1, clipboard, clickedWall, seen);
        const qsizetype returnedAt = log.entries().size();
        ASSERT_TRUE(clickAndWait(false)) << name.toStdString() << ": the click back did not reach the editor";
        // Marks are erased or told again on the return.
        (void)waitUntil(
            [&] {
                const auto holding = Holding::of(editor().mid(prefix().size()));
                if (holding.kind != Holding::Kind::marks) {
                    return true;
                }
                const auto lines = runLines(returnedAt);
                return std::any_of(lines.begin(), lines.end(), isTelling);
            },
            5s);
        settle();
        check(QStringLiteral("back"), start, returnedAt, clipboard, clickedWall, seen);
        if (line() != kKept) {
            ASSERT_NO_FATAL_FAILURE(prepareTheOtherField());
        }
        if (!seen.isEmpty()) {
            faults << QStringLiteral("%1 %2: %3 | log: %4")
                          .arg(QString::fromLatin1(row.name), name, seen.join(QStringLiteral("; ")),
                               brief(runLines(start)));
        }
        ASSERT_NO_FATAL_FAILURE(emptyTheEditor());
    }
    // A command ends once, late ends counted too: each run up to the next one's start.
    starts.push_back(log.entries().size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        const auto lines = runLines(starts[i], starts[i + 1]);
        const auto ends = std::count_if(lines.begin(), lines.end(), isTerminal);
        if (ends != (row.next ? 2 : 1)) {
            faults << QStringLiteral("%1 %2: %3 terminal lines by the next run | log: %4")
                          .arg(QString::fromLatin1(row.name), names[i])
                          .arg(ends)
                          .arg(brief(lines));
        }
    }
    load.reset();
    std::cout << "[figures] " << row.name << ": " << moments << " runs in " << sweep.elapsed() / 1000.0
              << " s, " << faults.size() << " faults\n";
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ClickAwaySweep,
    ::testing::Values(
        SweepRow{"QtFast", QUILL_QT_FIELD, Page::none, ChromiumField::Kind::textarea, false, 200ms},
        SweepRow{"QtSlow", QUILL_QT_FIELD, Page::none, ChromiumField::Kind::textarea, false, 1000ms},
        SweepRow{"GtkFast", QUILL_GTK_FIELD, Page::none, ChromiumField::Kind::textarea, false, 200ms},
        SweepRow{"GtkSlow", QUILL_GTK_FIELD, Page::none, ChromiumField::Kind::textarea, false, 1000ms},
        SweepRow{"ChromiumTextareaFast", "", Page::chromium, ChromiumField::Kind::textarea, false, 200ms},
        SweepRow{"ChromiumTextareaSlow", "", Page::chromium, ChromiumField::Kind::textarea, false, 1000ms},
        SweepRow{"ChromiumContenteditableFast", "", Page::chromium, ChromiumField::Kind::contenteditable,
                 false, 200ms},
        SweepRow{"ChromiumContenteditableSlow", "", Page::chromium, ChromiumField::Kind::contenteditable,
                 false, 1000ms},
        SweepRow{"FirefoxTextareaFast", "", Page::firefox, ChromiumField::Kind::textarea, true, 200ms},
        SweepRow{"FirefoxTextareaSlow", "", Page::firefox, ChromiumField::Kind::textarea, true, 1000ms},
        SweepRow{"QtNext", QUILL_QT_FIELD, Page::none, ChromiumField::Kind::textarea, false, 200ms, true},
        SweepRow{"GtkNext", QUILL_GTK_FIELD, Page::none, ChromiumField::Kind::textarea, false, 200ms, true},
        SweepRow{"ChromiumContenteditableNext", "", Page::chromium, ChromiumField::Kind::contenteditable,
                 false, 200ms, true},
        SweepRow{"FirefoxTextareaNext", "", Page::firefox, ChromiumField::Kind::textarea, true, 200ms, true},
        SweepRow{"QtTypedAtOnceUnderLoad", QUILL_QT_FIELD, Page::none, ChromiumField::Kind::textarea, false,
                 200ms, false, true},
        SweepRow{"ChromiumTextareaEarly", "", Page::chromium, ChromiumField::Kind::textarea, false, 200ms,
                 false, false, true},
        SweepRow{"QtEarly", QUILL_QT_FIELD, Page::none, ChromiumField::Kind::textarea, false, 200ms, false,
                 false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::testing
