// The application binary on the private desktop: a custom endpoint pointed at the loopback stub, keys
// typed by xdotool and gestures tapped through XTEST (as the user's), and the field's text read back
// from the target itself.
#include "../atspi/ChromiumField.h"
#include "../atspi/DesktopTarget.h"
#include "../atspi/FirefoxField.h"
#include "../atspi/KateField.h"
#include "../atspi/WriterDocument.h"
#include "AppLog.h"
#include "CompositingManager.h"
#include "IBusSession.h"
#include "KeyboardGroup.h"
#include "MousepadField.h"
#include "ServerTimedTaps.h"
#include "stub-service/DialectReplies.h"
#include "stub-service/StubService.h"
#include "support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <csignal>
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
const QString kEnglish = QStringLiteral("I want to eat an apple.");
const QString kWord = QStringLiteral("apple");
// Between the presses and releases of a gesture's taps, in the X server's time.
constexpr auto kGestureStep = 2ms;

/// Switches the desktop's accessibility flag, as the desktop's settings do.
bool setAccessibilityEnabled(bool enabled) {
    // A plain call: an interface object would introspect the bus and cache what it learned with the
    // connection, which outlives the test (a leak to the sanitizer).
    auto call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(enabled));
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

class RoadDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"QUILL_DESKTOP_X11", "QUILL_DESKTOP_ATSPI", "QUILL_DESKTOP_KEYRING"}) {
            if (qEnvironmentVariable(name) != QLatin1String("1")) {
                GTEST_SKIP() << name << " is not set: run the test inside tests/desktop/session";
            }
        }
        // As users have it: an input method in the session, its module variables set for the application
        // and for every field, its keyboard engine on and the layout the desktop's.
        ibus = IBusSession::start({QStringLiteral("xkb:us::eng"), QStringLiteral("libpinyin")}, true);
        ASSERT_TRUE(ibus || !IBusSession::installed()) << "ibus-daemon did not start";
        if (ibus) {
            qputenv("QT_IM_MODULE", "ibus");
            qputenv("GTK_IM_MODULE", "ibus");
            qputenv("XMODIFIERS", "@im=ibus");
        }
        ASSERT_TRUE(model.start().ok());
        model.setModelText(stub::appleSentenceReply(kEnglish));
    }

    void TearDown() override {
        stopRelaunchedInstance();
        test::stopChild(app, 10000, 5000);
        if (HasFailure()) {
            std::cerr << "application log:\n" << log.dump().toStdString();
        }
        qunsetenv("QT_IM_MODULE");
        qunsetenv("GTK_IM_MODULE");
        qunsetenv("XMODIFIERS");
    }

    /// The process holding the application's one-instance lock, 0 when none.
    static qint64 instanceHolder() {
        QFile lock(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/quillorane.lock"));
        if (!lock.open(QIODevice::ReadOnly)) {
            return 0;
        }
        const qint64 pid = lock.readLine().trimmed().toLongLong();
        // A lock left by a killed copy may name a PID reused since: only the application's binary counts.
        const QFileInfo binary(QStringLiteral("/proc/%1/exe").arg(pid));
        return pid > 0 && binary.symLinkTarget() ==
                              QFileInfo(QStringLiteral(QUILL_APPLICATION)).canonicalFilePath()
                   ? pid
                   : 0;
    }

    /// A copy the application started of itself is not our child: it is stopped by the PID it locked.
    void stopRelaunchedInstance() const {
        const qint64 pid = instanceHolder();
        if (pid == 0 || pid == app.processId() || pid == relaunchedFrom) {
            return;
        }
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        if (!waitUntil([pid] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 10s)) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    }

    /// Starts the application with the word gesture on, the model answering "Hello" for "nihao".
    void launchWithTheWordHello() {
        const QJsonObject reply{{QStringLiteral("status"), QStringLiteral("ok")},
                                {QStringLiteral("input_type"), QStringLiteral("pinyin")},
                                {QStringLiteral("text"), QStringLiteral("Hello")},
                                {QStringLiteral("interpreted_chinese"), QStringLiteral("你好")}};
        model.setModelText(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        launch({QStringLiteral("--words")});
    }

    /// Seeds the endpoint (with the seeding tool's `flags`), starts the application and waits until its
    /// key listener runs.
    void launch(const QStringList& flags = {}) {
        seed(flags);
        if (!HasFatalFailure()) {
            startApplication();
        }
    }

    /// Seeds the endpoint and its key (with the seeding tool's `flags`).
    void seed(const QStringList& flags = {}) {
        QProcess seed;
        QStringList arguments{QStringLiteral("--base-url"), model.baseURL() + QStringLiteral("/v1"),
                              QStringLiteral("--model"), QStringLiteral("road-model")};
        arguments << flags;
        seed.setProcessChannelMode(QProcess::ForwardedChannels);
        seed.start(QStringLiteral(QUILL_SEED_SETTINGS), arguments);
        seed.write("sk-road-loopback-key\n");
        seed.closeWriteChannel();
        ASSERT_TRUE(seed.waitForFinished(30000));
        ASSERT_EQ(seed.exitCode(), 0);
    }

    /// Starts the seeded application and waits until its key listener runs and its start window shows.
    void startApplication() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString tapStarted = QStringLiteral("event tap started");
        const auto earlierStarts = log.lines(tapStarted).size(); // of a copy this test stopped
        app.start(QStringLiteral(QUILL_APPLICATION), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        // Keys typed before the listener runs are not seen.
        ASSERT_TRUE(waitUntil([&] { return log.lines(tapStarted).size() > earlierStarts; }, 60s))
            << "the services did not start";
        ASSERT_TRUE(waitForStartWindow(app.processId()));
    }

    /// The visible window of `pid` titled `title`, empty when there is none. Titles are compared here:
    /// xdotool's own name search also looks at the Latin-1 WM_NAME, where CJK titles are garbled.
    [[nodiscard]] static QString windowTitled(qint64 pid, const QString& title) {
        const auto windows =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")});
        for (const auto& window : windows.value_or(QString()).split(u'\n', Qt::SkipEmptyParts)) {
            if (xdotool({QStringLiteral("getwindowname"), window}).value_or(QString()) == title) {
                return window;
            }
        }
        return {};
    }

    /// The preferences window every start opens: a target opened before it would lose the focus to it.
    /// A late window shows where the application stands: every thread's stack goes to the output.
    [[nodiscard]] static bool waitForStartWindow(qint64 pid) {
        const bool shown =
            waitUntil([pid] { return !windowTitled(pid, QStringLiteral("Quillorane 设置")).isEmpty(); }, 30s);
        if (!shown) {
            std::cerr << "the start window is late; the application's threads:\n"
                      << threadStacks(pid).toStdString();
        }
        return shown;
    }

    /// What each thread of `pid` is doing: the kernel's view of the main thread, then every thread's
    /// stack from gdb when it is installed.
    [[nodiscard]] static QString threadStacks(qint64 pid) {
        QString text;
        const QString task = QStringLiteral("/proc/%1/task/%1/").arg(pid);
        for (const char* name : {"wchan", "syscall", "stat"}) {
            QFile file(task + QLatin1String(name));
            if (file.open(QIODevice::ReadOnly)) {
                text += QStringLiteral("main thread %1: %2\n")
                            .arg(QLatin1String(name), QString::fromUtf8(file.readAll().trimmed()));
            }
        }
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start(QStringLiteral("gdb"),
                  {QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-p"),
                   QString::number(pid), QStringLiteral("-ex"), QStringLiteral("thread apply all bt 40")});
        if (!gdb.waitForStarted(5000)) {
            return text + QStringLiteral("(gdb is not installed: no stacks)\n");
        }
        if (!gdb.waitForFinished(120000)) {
            gdb.kill();
            gdb.waitForFinished(5000);
        }
        return text + QString::fromUtf8(gdb.readAll());
    }

    /// Starts a target window and waits until its editor has the keyboard focus.
    static std::unique_ptr<DesktopTarget> openTarget(const char* program, const QStringList& arguments = {}) {
        return withEditorFocused(std::make_unique<DesktopTarget>(QString::fromUtf8(program),
                                                                 QStringLiteral("Road field"), arguments),
                                 30s);
    }

    /// `field` once its window is active and its editor has the keyboard focus; null when that does not
    /// happen within `timeout`.
    template <typename Field>
    static std::unique_ptr<Field> withEditorFocused(std::unique_ptr<Field> field,
                                                    std::chrono::seconds timeout) {
        const bool ready = waitUntil(
            [&field] {
                return field->activate() &&
                       field->dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
            },
            timeout);
        return ready ? std::move(field) : nullptr;
    }

    /// The field of a Chromium page that `kind` names: "chromium" (a textarea), "contenteditable" or
    /// "input".
    [[nodiscard]] static std::optional<ChromiumField::Kind> chromiumKind(const std::string& kind) {
        if (kind == "chromium") {
            return ChromiumField::Kind::textarea;
        }
        if (kind == "contenteditable") {
            return ChromiumField::Kind::contenteditable;
        }
        if (kind == "input") {
            return ChromiumField::Kind::input;
        }
        return std::nullopt;
    }

    /// The field of a Firefox page that `kind` names: "firefox" (a textarea), "firefox-contenteditable" or
    /// "firefox-input".
    [[nodiscard]] static std::optional<ChromiumField::Kind> firefoxKind(const std::string& kind) {
        if (kind == "firefox") {
            return ChromiumField::Kind::textarea;
        }
        if (kind == "firefox-contenteditable") {
            return ChromiumField::Kind::contenteditable;
        }
        if (kind == "firefox-input") {
            return ChromiumField::Kind::input;
        }
        return std::nullopt;
    }

    /// A new field of `kind` ("qt", "gtk", "mousepad", "writer", "kate", a Chromium page's "chromium",
    /// "contenteditable" or "input", or a Firefox page's "firefox", "firefox-contenteditable" or
    /// "firefox-input"), its editor focused; null when it never gets the focus. Writer starts once per test:
    /// each field is its document emptied again.
    std::unique_ptr<FieldWindow> openField(const std::string& kind) {
        if (kind == "writer") {
            if (!writer) {
                writer = std::make_shared<WriterDocument>();
            }
            auto page = std::make_unique<WriterPage>(writer);
            return page->empty() ? withEditorFocused(std::move(page), 30s) : nullptr;
        }
        if (kind == "mousepad") {
            return withEditorFocused(std::make_unique<MousepadField>(), 30s);
        }
        if (kind == "kate") {
            return withEditorFocused(std::make_unique<KateField>(), 60s);
        }
        if (const auto page = firefoxKind(kind)) {
            return withEditorFocused(std::make_unique<FirefoxField>(QStringLiteral("Road field"), *page),
                                     90s);
        }
        if (const auto page = chromiumKind(kind)) {
            // A browser starts slowly on a loaded machine.
            return withEditorFocused(std::make_unique<ChromiumField>(QStringLiteral("Road field"), *page),
                                     60s);
        }
        return openTarget(kind == "gtk" ? QUILL_GTK_FIELD : QUILL_QT_FIELD);
    }
    /// Why a field of `kind` cannot be opened here; empty when it can.
    [[nodiscard]] static QString missingField(const std::string& kind) {
        if (kind == "gtk" && std::string(QUILL_GTK_FIELD).empty()) {
            return QStringLiteral("the GTK field is not built");
        }
        if (chromiumKind(kind) && !ChromiumField::installed()) {
            return QStringLiteral("chromium is not installed (scripts/install-deps installs it)");
        }
        if (firefoxKind(kind) && !FirefoxField::installed()) {
            return QStringLiteral("firefox-esr is not installed (scripts/install-deps installs it)");
        }
        if (kind == "kate" && !KateField::installed()) {
            return QStringLiteral("kate is not installed (scripts/install-deps installs it)");
        }
        if (kind == "mousepad" && !MousepadField::installed()) {
            return QStringLiteral("mousepad is not installed (scripts/install-deps installs it)");
        }
        if (kind == "writer" && !WriterDocument::installed()) {
            return QStringLiteral("LibreOffice Writer with its GTK 3 front end is not installed "
                                  "(scripts/install-deps installs it)");
        }
        return {};
    }

    /// The sentence command has ended: completed, aborted, or its English left for the clipboard.
    [[nodiscard]] bool sentenceCommandEnded() const {
        return log.has(QStringLiteral("[sentence-command] completed")) ||
               log.has(QStringLiteral("[sentence-command] aborted")) ||
               log.has(QStringLiteral("[sentence-command] inline delivery withheld"));
    }
    static void type(const QString& text) {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}));
    }
    /// Types one key at a time, each once the page counted it (pageKeys() reached the count before it
    /// plus one): a busy page's keys are not lost on the way.
    template <typename PageKeys>
    static void typeEachOnceTaken(const QString& text, const PageKeys& pageKeys, std::chrono::seconds bound) {
        const int before = pageKeys();
        for (qsizetype i = 0; i < text.size(); ++i) {
            type(text.mid(i, 1));
            ASSERT_TRUE(waitUntil([&] { return pageKeys() == before + i + 1; }, bound)) << pageKeys();
        }
    }
    /// The double space that completes a sentence, its two presses a few milliseconds apart in the
    /// server's time (xdotool's could drift past the gesture's window under load).
    static void doubleSpace() { ASSERT_TRUE(tapInServerTime(QStringLiteral("space"), 2, kGestureStep)); }
    static void keys(const QStringList& names, int delayMs = 80) {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)};
        arguments << names;
        ASSERT_TRUE(xdotool(arguments));
    }

    /// The model's usual answer, sent after `delay`.
    [[nodiscard]] stub::StubReply delayedReply(std::chrono::milliseconds delay) const {
        return stub::StubReply::json(stub::openAIChatBody(model.modelText())).withDelay(delay);
    }

    /// Answers the model's usual text at once and notes when each request arrived.
    void timeRequests() {
        model.addRoute({stub::StubService::kOpenAIChat, "POST", QStringLiteral(".*/chat/completions"),
                        [this, body = stub::openAIChatBody(model.modelText())](const stub::StubRequest&) {
                            requestArrivedMs = QDateTime::currentMSecsSinceEpoch();
                            return stub::StubReply::json(body);
                        }});
    }

    /// The application's own share of the road: from the completing space to the request reaching the
    /// model, and from the reply to the first character typed.
    void reportLatency() const {
        const auto response = log.lines(QStringLiteral("[latency] response_completed"));
        const auto first = log.lines(QStringLiteral("[latency] first_output_dispatched"));
        if (response.isEmpty() || first.isEmpty() || requestArrivedMs == 0) {
            return;
        }
        const auto at = [](const QJsonObject& line) {
            return QDateTime::fromString(line.value(QStringLiteral("ts")).toString(), Qt::ISODateWithMs)
                .toMSecsSinceEpoch();
        };
        const double elapsed = response.front()
                                   .value(QStringLiteral("ctx"))
                                   .toObject()
                                   .value(QStringLiteral("elapsed_ms"))
                                   .toDouble();
        const double triggered = static_cast<double>(at(response.front())) - elapsed;
        std::cout << "[figures] space to request: " << static_cast<double>(requestArrivedMs) - triggered
                  << " ms; reply to first character: " << at(first.front()) - at(response.front()) << " ms\n";
        // Where the time between the reply and the first character went, phase by phase.
        for (const auto& line : log.lines(QStringLiteral("[inline-timing] phase"))) {
            if (at(line) >= at(response.front()) && at(line) <= at(first.front())) {
                std::cout << "[figures]   +" << at(line) - at(response.front()) << " ms "
                          << QJsonDocument(line.value(QStringLiteral("ctx")).toObject())
                                 .toJson(QJsonDocument::Compact)
                                 .toStdString()
                          << '\n';
            }
        }
    }

    /// Types the sentence, completes it with a double space once the field shows it, and expects the
    /// model's English in its place after one request.
    void typeSentenceAndExpectTheEnglish(const FieldWindow& target) {
        type(kTyped);
        ASSERT_TRUE(waitUntil([&] { return editor(target) == kTyped; }, 20s))
            << editor(target).toStdString() << "\n"
            << whereKeysGo().toStdString();
        doubleSpace();
        EXPECT_TRUE(waitUntil([&] { return editor(target) == kEnglish + u' '; }, 30s))
            << editor(target).toStdString();
        EXPECT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), 1);
    }

    void
    expectNothingTypedElsewhereWhenFocusMoves(const QStringList& targetArguments,
                                              const std::function<bool(const DesktopTarget&)>& moveFocus);

    /// The window the typed keys went to: when a field did not get them, which one took the focus.
    [[nodiscard]] static QString whereKeysGo() {
        const auto window = xdotool({QStringLiteral("getactivewindow")}).value_or(QString()).trimmed();
        const auto name = xdotool({QStringLiteral("getwindowname"), window}).value_or(QString()).trimmed();
        return QStringLiteral("active window %1 \"%2\"").arg(window, name);
    }

    static QString editor(const FieldWindow& target) {
        return target.dump().value(QStringLiteral("editor")).toString();
    }

    /// Types the sentence into a page's editor key by key, each once the editor shows it, and
    /// double-spaces: the editor comes to hold the English, asked of the model once.
    void convertInEditor(const FieldWindow& browser) {
        for (qsizetype i = 0; i < kTyped.size(); ++i) {
            type(kTyped.mid(i, 1));
            ASSERT_TRUE(waitUntil([&] { return editor(browser) == kTyped.left(i + 1); }, 10s))
                << editor(browser).toStdString();
        }
        doubleSpace();
        EXPECT_TRUE(waitUntil([&] { return editor(browser) == kEnglish + u' '; }, 40s))
            << editor(browser).toStdString();
        EXPECT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), 1);
    }

    /// The typed sentence as the field shows it: as typed, or with its first letter capitalised by a
    /// word processor's autocorrection.
    [[nodiscard]] static bool showsTheTypedSentence(const QString& text) {
        return text == kTyped || text == kTyped.left(1).toUpper() + kTyped.mid(1);
    }

    /// Types the sentence, waits until the field shows all of it, then gives the double space.
    static void typeTheSentenceAndDoubleSpace(const FieldWindow& target) {
        type(kTyped);
        ASSERT_TRUE(waitUntil([&] { return showsTheTypedSentence(editor(target)); }, 20s))
            << editor(target).toStdString() << "\n"
            << whereKeysGo().toStdString();
        doubleSpace();
    }

    /// What a list of the tests' field programs took as keys.
    [[nodiscard]] static QString listKeys(DesktopTarget& list) {
        return list.dump().value(QStringLiteral("listKeys")).toString();
    }

    /// Starts `program` with its list focused and types the sentence into the list; null (with the
    /// failure added) when the list never had the focus or the keys.
    [[nodiscard]] static std::unique_ptr<DesktopTarget> listWithTheSentenceTyped(const QString& program,
                                                                                 QStringList arguments) {
        auto list =
            std::make_unique<DesktopTarget>(program, QStringLiteral("Road field"), std::move(arguments));
        if (!waitUntil(
                [&list] {
                    return list->activate() &&
                           list->dump().value(QStringLiteral("focus")).toString() == QLatin1String("list");
                },
                30s)) {
            ADD_FAILURE() << "the list never had the focus";
            return nullptr;
        }
        type(kTyped);
        if (!waitUntil([&list] { return listKeys(*list) == kTyped; }, 20s)) {
            ADD_FAILURE() << "the list took " << listKeys(*list).toStdString();
            return nullptr;
        }
        return list;
    }

    /// Stopped last, after the application and the fields.
    std::unique_ptr<IBusSession> ibus;
    stub::StubService model;
    QProcess app;
    AppLog log;
    std::atomic<qint64> requestArrivedMs{0};
    qint64 relaunchedFrom = 0;
    /// Started by the first Writer field of a test, stopped after the application.
    std::shared_ptr<WriterDocument> writer;
};

struct Target {
    const char* name;
    const char* program;
};

class RoadInTarget : public RoadDesktopTest, public ::testing::WithParamInterface<Target> {};

TEST_P(RoadInTarget, TypedPinyinAndADoubleSpaceBecomeTheModelsEnglish) {
    if (std::string(GetParam().program).empty()) {
        GTEST_SKIP() << "target not built";
    }
    timeRequests();
    launch();
    const auto target = openTarget(GetParam().program);
    ASSERT_TRUE(target);
    typeSentenceAndExpectTheEnglish(*target);
    // The target stays open until the English is read back: closing it sooner moves the focus for real.
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[sentence-command] completed")); }, 10s));
    EXPECT_EQ(
        log.firstContext(QStringLiteral("[sentence-command] completed")).value(QStringLiteral("delivery")),
        QStringLiteral("inline"));
    reportLatency();
}

// A field that shows every key 300 ms late: the English is waited for, not given up, and the user's
// clipboard is left alone.
TEST_P(RoadInTarget, AFieldShowingKeysLateGetsTheEnglishAndTheClipboardIsLeftAlone) {
    if (std::string(GetParam().program).empty()) {
        GTEST_SKIP() << "target not built";
    }
    launch();
    const auto target =
        openTarget(GetParam().program, {QStringLiteral("--echo-delay"), QStringLiteral("300")});
    ASSERT_TRUE(target);
    typeSentenceAndExpectTheEnglish(*target);
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[sentence-command] completed")); }, 10s));
    const auto completed = log.lines(QStringLiteral("[sentence-command] completed")).front();
    const auto context = completed.value(QStringLiteral("ctx")).toObject();
    EXPECT_EQ(context.value(QStringLiteral("source")).toString(), QLatin1String("accessibility"));
    EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QLatin1String("inline"));
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] inline delivery withheld")));
}

/// A second window of another application, to click away into.
std::unique_ptr<DesktopTarget> otherWindow() {
    auto other =
        std::make_unique<DesktopTarget>(QStringLiteral(QUILL_QT_FIELD), QStringLiteral("Other field"));
    return waitUntil([&other] { return !other->windowID().isEmpty(); }, 30s) ? std::move(other) : nullptr;
}

// The user switches to another window while the loading mark shows: when they come back, the field
// holds their sentence again, without our dots.
TEST_P(RoadInTarget, LeavingDuringTheLoadingGivesTheSentenceBackOnReturn) {
    if (std::string(GetParam().program).empty()) {
        GTEST_SKIP() << "target not built";
    }
    model.enqueue(stub::StubService::kOpenAIChat, delayedReply(3s));
    launch();
    const auto other = otherWindow();
    ASSERT_TRUE(other);
    const auto target = openTarget(GetParam().program);
    ASSERT_TRUE(target);
    ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*target));
    ASSERT_TRUE(waitUntil([&] { return editor(*target).endsWith(QStringLiteral("..")); }, 20s))
        << editor(*target).toStdString();
    ASSERT_TRUE(other->activate());
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[sentence-command] aborted")); }, 20s));
    ASSERT_TRUE(target->activate());
    EXPECT_TRUE(waitUntil([&] { return !editor(*target).contains(u'.'); }, 10s))
        << editor(*target).toStdString();
    EXPECT_TRUE(editor(*target).startsWith(kTyped)) << editor(*target).toStdString();
    EXPECT_TRUE(editor(*other).isEmpty()) << editor(*other).toStdString();
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] completed")));
}

// The application moves the focus to its other field while the loading mark shows, and later back: no
// other window became active, yet the field ends without our dots. Back after the reply, it holds the
// sentence as typed; back before it, the sentence or the English, and the English is on the clipboard
// (said in the log) where it was not typed. Nothing reaches the other field.
struct AwayAndBack {
    const char* name;
    bool beforeTheReply;
};

void PrintTo(const AwayAndBack& awayAndBack, std::ostream* out) {
    *out << awayAndBack.name;
}

class FocusAwayAndBackInsideTheApplication : public RoadDesktopTest,
                                             public ::testing::WithParamInterface<AwayAndBack> {};

TEST_P(FocusAwayAndBackInsideTheApplication, LeavesNoLoadingMarkInTheField) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString control = dir.filePath(QStringLiteral("focus"));
    const auto focusOn = [&control](const QByteArray& name) {
        QFile file(control);
        return file.open(QIODevice::WriteOnly) && file.write(name) == name.size();
    };
    model.enqueue(stub::StubService::kOpenAIChat, delayedReply(GetParam().beforeTheReply ? 6s : 3s));
    launch();
    const auto target = openTarget(QUILL_QT_FIELD, {QStringLiteral("--control"), control});
    ASSERT_TRUE(target);
    ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*target));
    ASSERT_TRUE(waitUntil([&] { return editor(*target).endsWith(QStringLiteral("..")); }, 20s))
        << editor(*target).toStdString();
    ASSERT_TRUE(focusOn("line"));
    ASSERT_TRUE(waitUntil(
        [&] { return target->dump().value(QStringLiteral("focus")).toString() == QLatin1String("line"); },
        10s));
    if (GetParam().beforeTheReply) {
        // The loading notices the field it types into lost the focus, and stops.
        ASSERT_TRUE(
            waitUntil([this] { return log.has(QStringLiteral("[inline-validation] rejected")); }, 20s));
        ASSERT_FALSE(log.has(QStringLiteral("[latency] response_completed")));
    } else {
        // The command's one end: the answer found the focus gone.
        ASSERT_TRUE(waitUntil(
            [this] {
                return log.has(QStringLiteral("[sentence-command] aborted")) ||
                       log.has(QStringLiteral("[sentence-command] completed"));
            },
            20s));
    }
    ASSERT_TRUE(focusOn("editor"));
    const auto settled = [&] {
        const QString text = editor(*target);
        return text.startsWith(kTyped) ? !text.contains(u'.') : text.trimmed() == kEnglish;
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            return settled() && (log.has(QStringLiteral("[sentence-command] completed")) ||
                                 log.has(QStringLiteral("[sentence-command] aborted")));
        },
        30s))
        << editor(*target).toStdString();
    EXPECT_FALSE(waitUntil([&] { return !settled(); }, 2s)) << "nothing of ours arrives late";
    EXPECT_TRUE(target->dump().value(QStringLiteral("line")).toString().isEmpty());
    if (editor(*target).startsWith(kTyped)) {
        EXPECT_TRUE(waitUntil(
            [this] { return log.has(QStringLiteral("[sentence-command] loading leftover erased")); }, 5s));
        if (GetParam().beforeTheReply) {
            // The user was back in the field when the English came: it went to the clipboard, said so.
            const auto completed = log.firstContext(QStringLiteral("[sentence-command] completed"));
            EXPECT_EQ(completed.value(QStringLiteral("delivery")).toString(), QStringLiteral("clipboard"));
            EXPECT_TRUE(completed.value(QStringLiteral("copied")).toBool());
        } else if (log.has(QStringLiteral("[sentence-command] completed"))) {
            // The answer found the marks in the field: the English went to the clipboard, said so.
            const auto completed = log.firstContext(QStringLiteral("[sentence-command] completed"));
            EXPECT_EQ(completed.value(QStringLiteral("field_state")).toString(),
                      QStringLiteral("loading_marks_left"));
            EXPECT_TRUE(completed.value(QStringLiteral("copied")).toBool());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Returns, FocusAwayAndBackInsideTheApplication,
                         ::testing::Values(AwayAndBack{"BackAfterTheReply", false},
                                           AwayAndBack{"BackBeforeTheReply", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user double-spaces in the editor, clicks the single-line field of the same window while the loading
// mark shows and works there, with or without a sentence command of their own. The marks the editor
// keeps are not left silently: the user is told at once; and back in the editor, whatever ran meanwhile,
// they find it as typed.
struct ClickAway {
    const char* name;
    const char* field;
    bool commandThere;
};

void PrintTo(const ClickAway& clickAway, std::ostream* out) {
    *out << clickAway.name;
}

class MarksLeftByAClickAway : public RoadDesktopTest, public ::testing::WithParamInterface<ClickAway> {};

TEST_P(MarksLeftByAClickAway, AreToldAtOnceAndTakenBackOnReturn) {
    if (const QString missing = missingField(GetParam().field); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const auto clickAt = [](const FieldWindow& window, int x, int y) {
        return clickInWindow(window.windowID(), x, y);
    };
    const auto focus = [](const FieldWindow& window) {
        return window.dump().value(QStringLiteral("focus")).toString();
    };
    model.enqueue(stub::StubService::kOpenAIChat, delayedReply(4s));
    launch();
    const auto target = openField(GetParam().field);
    ASSERT_TRUE(target);
    ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*target));
    ASSERT_TRUE(waitUntil([&] { return editor(*target).endsWith(QStringLiteral("..")); }, 20s))
        << editor(*target).toStdString();
    // The single-line field sits below the editor, near the window's bottom (640 x 360).
    ASSERT_TRUE(clickAt(*target, 320, 300));
    ASSERT_TRUE(waitUntil([&] { return focus(*target) == QLatin1String("line"); }, 10s));
    EXPECT_TRUE(waitUntil(
        [this] { return log.has(QStringLiteral("[sentence-command] loading leftover reported")); }, 10s))
        << "the user was told nothing";
    EXPECT_TRUE(
        waitUntil([&] { return !windowTitled(app.processId(), QStringLiteral("Quillorane")).isEmpty(); }, 5s))
        << "no toast on screen";
    const QString left = editor(*target);
    EXPECT_TRUE(left.startsWith(kTyped) && left.endsWith(u'.')) << left.toStdString();
    if (GetParam().commandThere) {
        const auto line = [&] { return target->dump().value(QStringLiteral("line")).toString(); };
        type(kTyped);
        ASSERT_TRUE(waitUntil([&] { return line().endsWith(kTyped); }, 20s)) << line().toStdString();
        doubleSpace();
        EXPECT_TRUE(waitUntil([&] { return line().endsWith(kEnglish + u' '); }, 30s)) << line().toStdString();
        ASSERT_TRUE(
            waitUntil([this] { return log.has(QStringLiteral("[sentence-command] completed")); }, 10s));
    }
    EXPECT_EQ(editor(*target), left) << "kept while the user is away";
    // Back at the end of the editor's text, below its only line.
    ASSERT_TRUE(clickAt(*target, 600, 150));
    ASSERT_TRUE(waitUntil([&] { return focus(*target) == QLatin1String("editor"); }, 10s));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString text = editor(*target);
            return text.startsWith(kTyped) && !text.contains(u'.');
        },
        10s))
        << editor(*target).toStdString();
    EXPECT_TRUE(waitUntil(
        [this] { return log.has(QStringLiteral("[sentence-command] loading leftover erased")); }, 5s));
}

INSTANTIATE_TEST_SUITE_P(Fields, MarksLeftByAClickAway,
                         ::testing::Values(ClickAway{"Qt", "qt", false},
                                           ClickAway{"QtCommandThere", "qt", true},
                                           ClickAway{"Gtk", "gtk", false},
                                           ClickAway{"GtkCommandThere", "gtk", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The user clicks the single-line field of the same window as soon as the first loading mark shows, the
// model answering later: the click can come between a mark's key and its check, which then gives the mark
// up, yet the mark is in the field. Whatever the editor holds is told at once, counted as it holds it, and
// taken back on the return; the run ends once, the model's later answer with it.
class AClickAtTheFirstMark : public RoadDesktopTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AClickAtTheFirstMark, LeavesNoMarkUnsaidAndEndsOnce) {
    if (const QString missing = missingField(GetParam()); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const auto clickAt = [](const FieldWindow& window, int x, int y) {
        return clickInWindow(window.windowID(), x, y);
    };
    const auto focus = [](const FieldWindow& window) {
        return window.dump().value(QStringLiteral("focus")).toString();
    };
    // The marks after the sentence and its spaces.
    const auto marks = [](const QString& text) {
        qsizetype count = 0;
        while (count < text.size() && text[text.size() - 1 - count] == u'.') {
            count += 1;
        }
        return count;
    };
    const QString reported = QStringLiteral("[sentence-command] loading leftover reported");
    const QString completed = QStringLiteral("[sentence-command] completed");
    model.enqueue(stub::StubService::kOpenAIChat, delayedReply(6s));
    launch();
    const auto target = openField(GetParam());
    ASSERT_TRUE(target);
    ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*target));
    ASSERT_TRUE(waitUntil([&] { return editor(*target).endsWith(u'.'); }, 20s))
        << editor(*target).toStdString();
    // The single-line field sits below the editor, near the window's bottom (640 x 360).
    ASSERT_TRUE(clickAt(*target, 320, 300));
    ASSERT_TRUE(waitUntil([&] { return focus(*target) == QLatin1String("line"); }, 10s));
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[sentence-command] aborted")); }, 10s));
    // Told once the run's last keys went out or were withheld (at most a second), as the field holds them.
    EXPECT_TRUE(waitUntil([&] { return marks(editor(*target)) == 0 || log.has(reported); }, 5s))
        << "the user was told nothing of " << editor(*target).toStdString();
    const QString left = editor(*target);
    EXPECT_TRUE(left.startsWith(kTyped)) << left.toStdString();
    if (log.has(reported)) {
        EXPECT_EQ(log.firstContext(reported).value(QStringLiteral("loading_chars")).toInteger(), marks(left))
            << left.toStdString();
    }
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[latency] response_completed")); }, 20s));
    // Back at the end of the editor's text, below its only line.
    ASSERT_TRUE(clickAt(*target, 600, 150));
    ASSERT_TRUE(waitUntil([&] { return focus(*target) == QLatin1String("editor"); }, 10s));
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString text = editor(*target);
            return text.startsWith(kTyped) && marks(text) == 0;
        },
        10s))
        << editor(*target).toStdString();
    EXPECT_FALSE(waitUntil([&] { return marks(editor(*target)) > 0; }, 2s)) << "nothing of ours arrives late";
    EXPECT_LE(log.lines(reported).size() + log.lines(completed).size(), 1) << "the run ends once";
}

INSTANTIATE_TEST_SUITE_P(Fields, AClickAtTheFirstMark, ::testing::Values("qt", "gtk"),
                         [](const auto& info) { return std::string(info.param); });

// The user switches to another window while the English is typed: the field ends with the whole
// English, or the user is told what the field holds and finds the English on the clipboard. Nothing
// reaches the other window.
TEST_P(RoadInTarget, LeavingWhileTheEnglishIsTypedEndsWholeOrSaysWhatTheFieldHolds) {
    if (std::string(GetParam().program).empty()) {
        GTEST_SKIP() << "target not built";
    }
    launch();
    const auto other = otherWindow();
    ASSERT_TRUE(other);
    const auto target = openTarget(GetParam().program);
    ASSERT_TRUE(target);
    ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*target));
    ASSERT_TRUE(waitUntil([&] { return editor(*target).startsWith(QStringLiteral("I w")); }, 30s))
        << editor(*target).toStdString();
    ASSERT_TRUE(other->activate());
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[sentence-command] completed")); }, 20s))
        << "the user was told nothing";
    const auto context = log.firstContext(QStringLiteral("[sentence-command] completed"));
    if (context.value(QStringLiteral("delivery")).toString() == QLatin1String("inline")) {
        EXPECT_EQ(editor(*target), kEnglish + u' ');
    } else {
        EXPECT_TRUE(context.value(QStringLiteral("copied")).toBool());
        EXPECT_FALSE(context.value(QStringLiteral("field_state")).toString().isEmpty())
            << "the toast names what the field holds";
    }
    EXPECT_TRUE(editor(*other).isEmpty()) << editor(*other).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Targets, RoadInTarget,
                         ::testing::Values(Target{"Qt", QUILL_QT_FIELD}, Target{"Gtk", QUILL_GTK_FIELD}),
                         [](const auto& info) { return std::string(info.param.name); });

/// A keyboard map as the user has it: its layouts, the group they type the sentence in, and the group
/// they are in when the English arrives (switched while the loading mark shows).
struct LayoutStep {
    const char* layouts;
    int typingGroup;
    int answerGroup;
};

struct LayoutCase {
    const char* name;
    const char* field; // "qt", "gtk", "chromium" or "writer"
    std::vector<LayoutStep> steps;
    const char* answer = nullptr; // the model's English (UTF-8); null: curly quotes, dashes and accents
};

void PrintTo(const LayoutCase& layoutCase, std::ostream* out) {
    *out << layoutCase.name;
}

class RoadOnLayouts : public RoadDesktopTest, public ::testing::WithParamInterface<LayoutCase> {};

// The English with curly quotes, dashes and accents (on no key of these layouts) replaces the typed
// pinyin exactly and is delivered inline: on layouts switched while the application runs (letters
// moved on German and French, "." shifted on French), and with Russian beside US, whichever of the two
// is active when the English is typed.
TEST_P(RoadOnLayouts, TheEnglishWithCurlyQuotesDashesAndAccentsLandsExactly) {
    const std::string kind = GetParam().field;
    if (const QString missing = missingField(kind); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const QString english = GetParam().answer != nullptr
                                ? QString::fromUtf8(GetParam().answer)
                                : QStringLiteral("“Zoë’s yoghurt—quiz,” I wrote – naïve? Yes, café!");
    QJsonObject reply = QJsonDocument::fromJson(model.modelText().toUtf8()).object();
    reply.insert(QStringLiteral("text"), english);
    model.setModelText(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    const auto usAgain = qScopeGuard([] {
        (void)QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us")});
    });
    launch();
    const QString completed = QStringLiteral("[sentence-command] completed");
    qsizetype runs = 0;
    for (const auto& step : GetParam().steps) {
        SCOPED_TRACE(QStringLiteral("%1, typed in group %2, English in group %3")
                         .arg(QLatin1String(step.layouts))
                         .arg(step.typingGroup)
                         .arg(step.answerGroup)
                         .toStdString());
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                    {QStringLiteral("-layout"), QString::fromLatin1(step.layouts)}),
                  0);
        ASSERT_TRUE(lockKeyboardGroup(step.typingGroup));
        const bool switches = step.answerGroup != step.typingGroup;
        if (switches) {
            model.enqueue(stub::StubService::kOpenAIChat, delayedReply(2s));
        }
        const auto field = openField(kind);
        ASSERT_TRUE(field);
        ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*field));
        if (switches) {
            ASSERT_TRUE(waitUntil([&] { return editor(*field).endsWith(QStringLiteral("..")); }, 20s))
                << editor(*field).toStdString();
            ASSERT_TRUE(lockKeyboardGroup(step.answerGroup));
        }
        EXPECT_TRUE(waitUntil([&] { return editor(*field) == english + u' '; }, 30s))
            << editor(*field).toStdString();
        // The field stays open until the command has read its text back: closing it sooner moves the
        // focus for real, and the command rightly ends on the clipboard.
        runs += 1;
        ASSERT_TRUE(waitUntil([&] { return log.lines(completed).size() == runs; }, 10s));
    }
    for (const auto& line : log.lines(completed)) {
        const auto context = line.value(QStringLiteral("ctx")).toObject();
        EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
        if (kind == "writer") {
            // Its document is read, not typed into blind.
            EXPECT_TRUE(context.value(QStringLiteral("read_back")).toBool())
                << QJsonDocument(context).toJson(QJsonDocument::Compact).toStdString();
        }
    }
}

// Russian first and US second, as a Russian user has them: pinyin is typed in the US group.
const std::vector<LayoutStep> kRussianAndUs{{"ru,us", 1, 1}, {"ru,us", 1, 0}};
const std::vector<LayoutStep> kGermanAndFrench{{"de", 0, 0}, {"fr", 0, 0}};
// Letters moved (German, French, Dvorak) and quotes that are dead keys (US international).
const std::vector<LayoutStep> kUsGermanFrenchDvorakAndIntl{
    {"us", 0, 0}, {"de", 0, 0}, {"fr", 0, 0}, {"us(dvorak)", 0, 0}, {"us(intl)", 0, 0}};
/// English with curly quotes, dashes, accents, signs, Greek and a tick: most on no key of these layouts.
constexpr char kRichAnswer[] = "“Café Zoë” — naïve’s ‘résumé’ costs €5½ – Straße, Ωμέγα ✓";

INSTANTIATE_TEST_SUITE_P(
    Layouts, RoadOnLayouts,
    ::testing::Values(
        LayoutCase{"QtGermanAndFrench", "qt", kGermanAndFrench},
        LayoutCase{"GtkGermanAndFrench", "gtk", kGermanAndFrench},
        LayoutCase{"QtRussianAndUs", "qt", kRussianAndUs},
        LayoutCase{"GtkRussianAndUs", "gtk", kRussianAndUs},
        LayoutCase{"ChromiumUsGermanAndFrench", "chromium", {{"us", 0, 0}, {"de", 0, 0}, {"fr", 0, 0}}},
        // A word processor that corrects as the user types ("wo" shows as "Wo").
        LayoutCase{"WriterRichOnUsGermanFrenchDvorakAndIntl", "writer", kUsGermanFrenchDvorakAndIntl,
                   kRichAnswer}),
    [](const auto& info) { return std::string(info.param.name); });

// A busy application handles each key late: the text it reports lags behind the keys sent to it while
// the loading mark comes and goes, the sentence is erased and the English typed.
TEST_F(RoadDesktopTest, InASluggishFieldTheEnglishStillReplacesTheSentence) {
    model.enqueue(stub::StubService::kOpenAIChat, delayedReply(2s));
    launch();
    const auto target = openTarget(QUILL_QT_FIELD, {QStringLiteral("--key-delay"), QStringLiteral("40")});
    ASSERT_TRUE(target);
    typeSentenceAndExpectTheEnglish(*target);
}

// The user types while the English is being typed into a busy field: their keys land after what was
// already sent, nothing of ours follows them, and nothing of theirs is erased.
TEST_F(RoadDesktopTest, KeysTheUserTypesDuringTheReplacementAreKeptAndEndIt) {
    launch();
    const auto target = openTarget(QUILL_QT_FIELD, {QStringLiteral("--key-delay"), QStringLiteral("40")});
    ASSERT_TRUE(target);
    ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*target));
    // The first erasing keys have shown: the replacement is under way.
    ASSERT_TRUE(waitUntil([&] { return editor(*target).size() < kTyped.size(); }, 30s))
        << editor(*target).toStdString();
    type(QStringLiteral("xyz"));
    ASSERT_TRUE(waitUntil([&] { return editor(*target).endsWith(QStringLiteral("xyz")); }, 20s))
        << editor(*target).toStdString();
    // Ended, or the English left for the clipboard.
    ASSERT_TRUE(waitUntil([this] { return sentenceCommandEnded(); }, 20s));
    // Whatever of ours reached the field came before the user's keys: the erasing stopped somewhere in
    // the sentence, or the typing somewhere in the English.
    EXPECT_FALSE(waitUntil([&] { return !editor(*target).endsWith(QStringLiteral("xyz")); }, 2s))
        << editor(*target).toStdString();
    const QString ours = editor(*target).chopped(3);
    EXPECT_TRUE(kTyped.startsWith(ours) || (kEnglish + u' ').startsWith(ours)) << ours.toStdString();
}

// With Xiaohe shuangpin on, a typed Xiaohe sentence goes to the model as such and becomes its English.
TEST_F(RoadDesktopTest, TypedXiaoheAndADoubleSpaceBecomeTheModelsEnglish) {
    const QString xiaohe = QStringLiteral("wo xl ii pkgo"); // wo xiang chi pingguo
    launch({QStringLiteral("--xiaohe")});
    const auto target = openTarget(QUILL_QT_FIELD);
    ASSERT_TRUE(target);
    type(xiaohe);
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == xiaohe; }, 10s)) << editor(*target).toStdString();
    doubleSpace();
    EXPECT_TRUE(waitUntil([&] { return editor(*target) == kEnglish + u' '; }, 30s))
        << editor(*target).toStdString();
    const auto requests = model.requests(stub::StubService::kOpenAIChat);
    ASSERT_EQ(requests.size(), 1);
    const auto messages =
        QJsonDocument::fromJson(requests.front().body).object().value(QStringLiteral("messages")).toArray();
    bool announced = false;
    for (const auto& message : messages) {
        const QString content = message.toObject().value(QStringLiteral("content")).toString();
        announced =
            announced || (content.contains(QStringLiteral("小鹤双拼：可能出现")) && content.contains(xiaohe));
    }
    EXPECT_TRUE(announced) << requests.front().body.toStdString();
}

/// What a terminal in non-canonical mode received, with its erase keys applied as the line editor
/// would: each removes the character before it.
QString terminalLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QString line;
    for (const QChar c : QString::fromUtf8(file.readAll())) {
        if (c == QChar(0x7f) || c == QChar(0x08)) {
            if (!line.isEmpty()) {
                line.chop(line.size() > 1 && line.back().isLowSurrogate() ? 2 : 1);
            }
        } else {
            line += c;
        }
    }
    return line;
}

/// English with curly quotes, dashes and accents: on no key of the layouts below.
const QString kRichEnglish = QStringLiteral("“Zoë’s yoghurt—quiz,” I wrote – naïve? Yes, café!");

/// The stub's answer with `text` in place of the usual English.
QString answerWithText(const QString& modelText, const QString& text) {
    QJsonObject reply = QJsonDocument::fromJson(modelText.toUtf8()).object();
    reply.insert(QStringLiteral("text"), text);
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

/// A terminal started for a test, in a UTF-8 locale as a user has it: its shell script gets the file to
/// touch once ready as $1 and the file the line goes to as $2. Active once ready; stopped on destruction.
class TerminalWindow {
public:
    ~TerminalWindow() { test::stopChild(m_process, 5000, 5000); }
    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;

    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }

protected:
    TerminalWindow() = default;

    /// Starts `program` with `arguments` before the script's own and waits until its window, titled
    /// `title`, is active and the script is ready.
    void start(const QString& program, const QStringList& arguments, const QString& title,
               const QString& script) {
        if (!m_dir.isValid()) {
            return;
        }
        const QString ready = m_dir.filePath(QStringLiteral("ready"));
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStandardPaths::findExecutable(program),
                        arguments + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script,
                                                QStringLiteral("sh"), ready, linePath()});
        if (!m_process.waitForStarted(10000)) {
            return;
        }
        m_ready = waitUntil(
            [&] {
                const QString window =
                    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')})
                        .value_or(QString())
                        .section(u'\n', 0, 0);
                return !window.isEmpty() && QFile::exists(ready) &&
                       xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window})
                           .has_value();
            },
            30s);
    }
    [[nodiscard]] QString linePath() const { return m_dir.filePath(QStringLiteral("line")); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_ready = false;
};

/// An xterm whose shell copies every byte it gets to a file at once.
class Xterm : public TerminalWindow {
public:
    /// `script` runs in the terminal's shell with the file to touch once ready as $1 and the file the
    /// line goes to as $2.
    explicit Xterm(const QString& script = QStringLiteral(
                       "stty -icanon -echo min 1 time 0 && touch \"$1\" && exec cat > \"$2\"")) {
        start(QStringLiteral("xterm"),
              {QStringLiteral("-title"), QStringLiteral("Road xterm"), QStringLiteral("-e")},
              QStringLiteral("Road xterm"), script);
    }

    [[nodiscard]] static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty();
    }
    /// What the terminal received, with its erase keys applied.
    [[nodiscard]] QString line() const { return terminalLine(linePath()); }
};

/// An xfce4-terminal (a VTE terminal, as GNOME Terminal, Tilix and Terminator are) whose shell shows a
/// prompt and reads one line as a shell does (echoed, erase keys applied by the terminal's line
/// discipline) into a file, narrow enough that the prompt and the sentence wrap.
class XfceTerminal : public TerminalWindow {
public:
    XfceTerminal() {
        start(QStringLiteral("xfce4-terminal"),
              {QStringLiteral("--disable-server"), QStringLiteral("--title"), QStringLiteral("Road terminal"),
               QStringLiteral("--geometry"), QStringLiteral("40x12"), QStringLiteral("-x")},
              QStringLiteral("Road terminal"),
              QStringLiteral("printf 'zoe@road:~/projects/quillorane$ ' && touch \"$1\" && "
                             "IFS= read -r line && printf '%s' \"$line\" > \"$2\" && exec sleep 600"));
    }

    [[nodiscard]] static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("xfce4-terminal")).isEmpty();
    }
    /// The line the shell read, once it has read one.
    [[nodiscard]] std::optional<QString> line() const {
        QFile file(linePath());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return QString::fromUtf8(file.readAll());
    }
};

// A VTE terminal publishes its whole screen as accessible text: the prompt, the line wrapped. A correct
// run is not taken for a failed one: the command completes inline, the clipboard left alone, and the line
// the shell reads when Return is pressed is the English.
TEST_F(RoadDesktopTest, InAVteTerminalTheSentenceBecomesTheEnglishWithoutAFalseAlarm) {
    if (!XfceTerminal::installed()) {
        GTEST_SKIP() << "xfce4-terminal is not installed (scripts/install-deps installs it)";
    }
    const QString english = QStringLiteral("I don't want to eat an apple, it's Zoe's.");
    model.setModelText(answerWithText(model.modelText(), english));
    launch();
    const QString completed = QStringLiteral("[sentence-command] completed");
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const XfceTerminal terminal;
        ASSERT_TRUE(terminal.ready());
        type(kTyped);
        doubleSpace();
        ASSERT_TRUE(waitUntil([&] { return log.lines(completed).size() == run; }, 30s));
        const auto context = log.lines(completed).back().value(QStringLiteral("ctx")).toObject();
        EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        EXPECT_TRUE(waitUntil([&] { return terminal.line().has_value(); }, 10s));
        EXPECT_EQ(terminal.line().value_or(QString()).toStdString(), (english + u' ').toStdString());
    }
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] inline delivery withheld")));
}

// xterm publishes no accessibility: the sentence is the one the listener saw typed, and the English
// replaces it by keys. The terminal's shell copies every byte it gets to a file at once, read from
// there until it shows the English (a key pressed to end the line could overtake the last typed keys).
class RoadInXterm : public RoadDesktopTest {
protected:
    void SetUp() override {
        RoadDesktopTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure() && !Xterm::installed()) {
            GTEST_SKIP() << "xterm is not installed";
        }
    }
    /// In a new xterm the sentence typed and a double space; the command ends with the line holding
    /// `english`. Typed at once: the first keys may reach the listener before the notice of the switch.
    void expectTheTypedSentenceBecomes(const QString& english) {
        const Xterm terminal;
        ASSERT_TRUE(terminal.ready());
        type(kTyped);
        doubleSpace();
        ASSERT_TRUE(waitUntil([this] { return sentenceCommandEnded(); }, 30s));
        EXPECT_TRUE(log.has(QStringLiteral("[sentence-command] completed")));
        EXPECT_TRUE(waitUntil([&] { return terminal.line() == english + u' '; }, 10s))
            << terminal.line().toStdString();
    }
};

TEST_F(RoadInXterm, TheTypedSentenceIsReplacedByKeys) {
    launch();
    expectTheTypedSentenceBecomes(kEnglish);
}

/// English with punctuation on shifted and unshifted keys, ending in characters of its own.
const QString kPunctuationEnglish =
    QStringLiteral("Yes, I'd like Zoe's \"fuzzy\" yogurt... really? x@y.z [a]{b}<c> Quiz: YZ yz.");

struct TerminalCase {
    const char* name;
    const char* layout;
    QString english;
};

void PrintTo(const TerminalCase& terminalCase, std::ostream* out) {
    *out << terminalCase.name;
}

class RoadInXtermOnLayouts : public RoadInXterm, public ::testing::WithParamInterface<TerminalCase> {
protected:
    void TearDown() override {
        (void)QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us")});
        RoadInXterm::TearDown();
    }
};

// The command says it completed only once the terminal has every key of the English: Return pressed as
// soon as it says so ends the line after the whole English (a terminal cannot be read back, and a key of
// the user's coming first would have the rest of ours dropped or typed after it).
TEST_P(RoadInXtermOnLayouts, AReturnPressedAsTheCommandCompletesEndsTheWholeEnglish) {
    model.setModelText(answerWithText(model.modelText(), GetParam().english));
    launch();
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QString::fromLatin1(GetParam().layout)}),
              0);
    const Xterm terminal;
    ASSERT_TRUE(terminal.ready());
    type(kTyped);
    doubleSpace();
    ASSERT_TRUE(waitUntil([this] { return sentenceCommandEnded(); }, 30s));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(log.has(QStringLiteral("[sentence-command] completed")));
    const QString line = GetParam().english + QStringLiteral(" \n");
    EXPECT_TRUE(waitUntil([&] { return terminal.line().size() >= line.size(); }, 10s))
        << terminal.line().toStdString();
    EXPECT_EQ(terminal.line().toStdString(), line.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Answers, RoadInXtermOnLayouts,
                         ::testing::Values(TerminalCase{"PunctuationUs", "us", kPunctuationEnglish},
                                           TerminalCase{"PunctuationGerman", "de", kPunctuationEnglish},
                                           TerminalCase{"RichGerman", "de", kRichEnglish}),
                         [](const auto& info) { return std::string(info.param.name); });

// Escape while the loading mark shows: the request is dropped and the user's text stays as typed.
TEST_F(RoadDesktopTest, EscapeDuringTheLoadingMarkLeavesTheTextIntact) {
    model.enqueue(stub::StubService::kOpenAIChat, delayedReply(4s));
    launch();
    const auto target = openTarget(QUILL_QT_FIELD);
    ASSERT_TRUE(target);
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == kTyped; }, 10s));
    doubleSpace();
    ASSERT_TRUE(waitUntil([this] { return !model.requests(stub::StubService::kOpenAIChat).isEmpty(); }, 20s));
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[sentence-command] aborted")); }, 20s));
    // The delayed reply arrives after the abort and must change nothing.
    EXPECT_FALSE(waitUntil([&] { return editor(*target).contains(kEnglish); }, 6s));
    EXPECT_TRUE(editor(*target).startsWith(kTyped)) << editor(*target).toStdString();
}

// A double tap of Ctrl (Command on this desktop) translates the selection in place.
TEST_F(RoadDesktopTest, ADoubleTapOfCtrlTranslatesTheSelection) {
    launch();
    const auto target = openTarget(QUILL_QT_FIELD);
    ASSERT_TRUE(target);
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == kTyped; }, 10s));
    keys({QStringLiteral("ctrl+a")});
    ASSERT_TRUE(tapInServerTime(QStringLiteral("Control_L"), 2, kGestureStep));
    EXPECT_TRUE(waitUntil([&] { return editor(*target) == kEnglish; }, 30s)) << editor(*target).toStdString();
}

/// Focus moved to the single-line field while the model answers, by `moveFocus`: nothing is typed into
/// that field and the editor keeps the typed sentence.
void RoadDesktopTest::expectNothingTypedElsewhereWhenFocusMoves(
    const QStringList& targetArguments, const std::function<bool(const DesktopTarget&)>& moveFocus) {
    model.enqueue(stub::StubService::kOpenAIChat, delayedReply(3s));
    launch();
    const auto target = openTarget(QUILL_QT_FIELD, targetArguments);
    ASSERT_TRUE(target);
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == kTyped; }, 10s));
    doubleSpace();
    ASSERT_TRUE(waitUntil([this] { return !model.requests(stub::StubService::kOpenAIChat).isEmpty(); }, 20s));
    // Moved while the whole loading mark is held, between its typing and its erasing.
    ASSERT_TRUE(waitUntil([&] { return editor(*target).endsWith(QStringLiteral("..")); }, 10s))
        << editor(*target).toStdString();
    ASSERT_TRUE(moveFocus(*target));
    ASSERT_TRUE(waitUntil(
        [&] { return target->dump().value(QStringLiteral("focus")).toString() == QLatin1String("line"); },
        10s));
    ASSERT_TRUE(waitUntil([this] { return sentenceCommandEnded(); }, 20s));
    EXPECT_FALSE(
        waitUntil([&] { return !target->dump().value(QStringLiteral("line")).toString().isEmpty(); }, 3s))
        << target->dump().value(QStringLiteral("line")).toString().toStdString();
    EXPECT_TRUE(editor(*target).startsWith(kTyped)) << editor(*target).toStdString();
}

TEST_F(RoadDesktopTest, FocusMovedByAClickWhileTheRequestIsInFlightTypesNothingElsewhere) {
    expectNothingTypedElsewhereWhenFocusMoves({}, [](const DesktopTarget& target) {
        // The single-line field sits below the editor, near the window's bottom (640 x 360).
        return clickInWindow(target.windowID(), 320, 300);
    });
}

// No key and no click: the application itself moves the focus (a form that advances, a chat that
// focuses its reply box).
TEST_F(RoadDesktopTest, FocusMovedByTheApplicationWhileTheRequestIsInFlightTypesNothingElsewhere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString control = dir.filePath(QStringLiteral("focus"));
    expectNothingTypedElsewhereWhenFocusMoves(
        {QStringLiteral("--control"), control}, [&control](const DesktopTarget&) {
            QFile file(control);
            return file.open(QIODevice::WriteOnly) && file.write("line") == 4;
        });
}

// With the word gesture on, a pinyin word and a double space become the model's word in place.
TEST_F(RoadDesktopTest, ARealtimeWordBecomesTheModelsWord) {
    ASSERT_NO_FATAL_FAILURE(launchWithTheWordHello());
    const auto target = openTarget(QUILL_QT_FIELD);
    ASSERT_TRUE(target);
    type(QStringLiteral("nihao"));
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("nihao"); }, 10s));
    doubleSpace();
    EXPECT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("Hello "); }, 30s))
        << editor(*target).toStdString();
}

/// The contexts of the application's log lines with `message`, oldest first.
QList<QJsonObject> contexts(const AppLog& log, const QString& message) {
    QList<QJsonObject> out;
    for (const auto& line : log.lines(message)) {
        out << line.value(QStringLiteral("ctx")).toObject();
    }
    return out;
}

// Ctrl+A and BackSpace empty the GTK field before the word; later a word is typed after one deleted with
// Ctrl+BackSpace. Shortcuts are no letters: each replacement deletes its word and two spaces, nothing
// before them.
TEST_F(RoadDesktopTest, RealtimeWordsAfterShortcutsReplaceOnlyTheWord) {
    if (std::string(QUILL_GTK_FIELD).empty()) {
        GTEST_SKIP() << "the GTK field is not built";
    }
    ASSERT_NO_FATAL_FAILURE(launchWithTheWordHello());
    const auto target = openTarget(QUILL_GTK_FIELD);
    ASSERT_TRUE(target);
    type(QStringLiteral("zz"));
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("zz"); }, 10s));
    keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    ASSERT_TRUE(waitUntil([&] { return editor(*target).isEmpty(); }, 10s)) << editor(*target).toStdString();
    type(QStringLiteral("nihao"));
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("nihao"); }, 10s));
    doubleSpace();
    EXPECT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("Hello "); }, 30s))
        << editor(*target).toStdString();

    type(QStringLiteral("zz"));
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("Hello zz"); }, 10s));
    keys({QStringLiteral("ctrl+BackSpace")});
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("Hello "); }, 10s))
        << editor(*target).toStdString();
    type(QStringLiteral("nihao"));
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("Hello nihao"); }, 10s));
    doubleSpace();
    EXPECT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("Hello Hello "); }, 30s))
        << editor(*target).toStdString();

    const auto translated = contexts(log, QStringLiteral("[realtime] TRANSLATE"));
    ASSERT_EQ(translated.size(), 2);
    for (const auto& context : translated) {
        EXPECT_EQ(context.value(QStringLiteral("raw_chars")).toInt(), 5);
        EXPECT_EQ(context.value(QStringLiteral("delete_count")).toInt(), 7);
    }
    EXPECT_FALSE(log.has(QStringLiteral("[realtime] word bounded by the field")));
}

// The user typed with the focus on a list of a Qt window, where keys are commands: the application
// answers accessibility, its focus is no text, so nothing is typed there and the user is told.
TEST_F(RoadDesktopTest, KeysTypedWhereNoTextFieldIsGetNothingTypedBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString control = dir.filePath(QStringLiteral("focus"));
    QFile request(control);
    ASSERT_TRUE(request.open(QIODevice::WriteOnly) && request.write("list") == 4);
    request.close();
    launch();
    const auto list = listWithTheSentenceTyped(
        QStringLiteral(QUILL_QT_FIELD), {QStringLiteral("--list"), QStringLiteral("--control"), control});
    ASSERT_TRUE(list);
    doubleSpace();
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[text-probe] unavailable")); }, 30s));
    EXPECT_EQ(log.firstContext(QStringLiteral("[text-probe] unavailable")).value(QStringLiteral("reason")),
              QStringLiteral("focus_takes_no_text"));
    EXPECT_FALSE(waitUntil([&] { return listKeys(*list).size() > kTyped.size() + 2; }, 3s))
        << listKeys(*list).toStdString();
    EXPECT_EQ(listKeys(*list), kTyped + QStringLiteral("  "));
    EXPECT_TRUE(model.requests(stub::StubService::kOpenAIChat).isEmpty());
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] completed")));
}

// The user typed into a GTK file list whose application has no accessibility module: it answers
// nothing, and there keys may be commands (a list takes them as its own). The English typed there
// is not called done: the user is told it was not checked, and has it on the clipboard.
TEST_F(RoadDesktopTest, KeysTypedWhereTheFocusCannotBeReadAreNotCalledDone) {
    if (std::string(QUILL_GTK_FIELD).empty()) {
        GTEST_SKIP() << "the GTK field is not built";
    }
    launch();
    const auto list = listWithTheSentenceTyped(
        QStringLiteral(QUILL_GTK_FIELD), {QStringLiteral("--list"), QStringLiteral("--no-accessibility")});
    ASSERT_TRUE(list);
    doubleSpace();
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[sentence-command] completed")); }, 60s))
        << listKeys(*list).toStdString();
    EXPECT_TRUE(listKeys(*list).endsWith(kEnglish + u' ')) << listKeys(*list).toStdString();
    const auto completed = log.firstContext(QStringLiteral("[sentence-command] completed"));
    EXPECT_EQ(completed.value(QStringLiteral("delivery")).toString(), QStringLiteral("clipboard"));
    EXPECT_EQ(completed.value(QStringLiteral("field_state")).toString(),
              QStringLiteral("english_typed_unverified"));
    EXPECT_TRUE(completed.value(QStringLiteral("copied")).toBool());
}

// A keyring that takes the calls and never answers (its daemon stopped) holds back neither the key
// listener nor the start window, and its silence is not taken for a missing key: once it answers again,
// the key is read and a sentence converts.
TEST_F(RoadDesktopTest, AKeyringThatNeverAnswersHoldsBackNeitherTheListenerNorTheStartWindow) {
    seed();
    const auto keyring =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    ASSERT_TRUE(keyring.isValid() && keyring.value() > 0);
    const auto daemon = static_cast<pid_t>(keyring.value());
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    auto resume = qScopeGuard([daemon] { ::kill(daemon, SIGCONT); });
    startApplication();
    resume.dismiss();
    ASSERT_EQ(::kill(daemon, SIGCONT), 0);
    ASSERT_FALSE(HasFatalFailure());

    const auto target = openTarget(QUILL_QT_FIELD);
    ASSERT_TRUE(target);
    typeSentenceAndExpectTheEnglish(*target);
}

// The desktop switches accessibility off: the application pauses its services for good. Switched on
// again, the paused window's button opens a fresh copy, which converts again.
TEST_F(RoadDesktopTest, DisabledAccessibilityPausesAndTheRelaunchedCopyConvertsAgain) {
    launch();
    ASSERT_TRUE(setAccessibilityEnabled(false));
    const bool paused = waitUntil([this] { return log.has(QStringLiteral("runtime services paused")); }, 15s);
    ASSERT_TRUE(setAccessibilityEnabled(true));
    ASSERT_TRUE(paused);
    EXPECT_EQ(log.firstContext(QStringLiteral("runtime services paused")).value(QStringLiteral("reason")),
              QStringLiteral("permission_revoked"));

    // The paused window answers Return with its button; it offers the relaunch once its one-second
    // poll has seen accessibility back, so Return is pressed until the process hands over.
    const qint64 pid = app.processId();
    relaunchedFrom = pid;
    const bool handedOver = waitUntil(
        [&] {
            const QString window = windowTitled(pid, QStringLiteral("权限设置"));
            if (!window.isEmpty()) {
                (void)xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
                (void)xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            }
            return app.waitForFinished(1000);
        },
        30s);
    ASSERT_TRUE(handedOver) << "the paused application did not relaunch";
    ASSERT_TRUE(waitUntil(
        [this] {
            return log.lines(QStringLiteral("event tap started")).size() >= 2 && instanceHolder() != 0;
        },
        60s))
        << "the relaunched copy did not start its services";
    ASSERT_TRUE(waitForStartWindow(instanceHolder()));

    const auto target = openTarget(QUILL_QT_FIELD);
    ASSERT_TRUE(target);
    typeSentenceAndExpectTheEnglish(*target);
}

// Accessibility switched off while the user types in another application: the paused window appears
// without taking the keyboard from the field, and the typing goes on where it was.
TEST_F(RoadDesktopTest, ThePausedWindowLeavesTheKeyboardWithTheField) {
    launch();
    const auto target = openTarget(QUILL_QT_FIELD);
    ASSERT_TRUE(target);
    type(QStringLiteral("before"));
    ASSERT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("before"); }, 20s));
    ASSERT_TRUE(setAccessibilityEnabled(false));
    const auto restore = qScopeGuard([] { (void)setAccessibilityEnabled(true); });
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("runtime services paused")); }, 15s));
    const qint64 pid = app.processId();
    ASSERT_TRUE(waitUntil([pid] { return !windowTitled(pid, QStringLiteral("权限设置")).isEmpty(); }, 10s));
    type(QStringLiteral(" after"));
    EXPECT_TRUE(waitUntil([&] { return editor(*target) == QLatin1String("before after"); }, 20s))
        << editor(*target).toStdString();
}

/// A field and the keyboard the user has while using a gesture in it: the selection gesture is given in
/// the layout's answer group, the word gesture in its typing group.
struct GestureCase {
    const char* name;
    const char* field; // "qt", "gtk", "chromium" or "contenteditable"
    LayoutStep layout;
};

void PrintTo(const GestureCase& gestureCase, std::ostream* out) {
    *out << gestureCase.name;
}

class GestureOnLayouts : public RoadDesktopTest, public ::testing::WithParamInterface<GestureCase> {
protected:
    /// Puts the case's layouts on and locks its typing group; US again when the test ends.
    void useTheCasesKeyboard() {
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("setxkbmap"),
                              {QStringLiteral("-layout"), QString::fromLatin1(GetParam().layout.layouts)}),
            0);
        ASSERT_TRUE(lockKeyboardGroup(GetParam().layout.typingGroup));
    }
    void TearDown() override {
        (void)QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us")});
        RoadDesktopTest::TearDown();
    }
};

// The selection gesture where people use it: a browser and the toolkits, on a German board and with
// the Russian group active (the copy and paste shortcuts are on no Latin key there). The English, with
// characters on no key, replaces the selection by pasting.
TEST_P(GestureOnLayouts, ADoubleTapOfCtrlPastesTheEnglishOverTheSelection) {
    if (const QString missing = missingField(GetParam().field); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    model.setModelText(answerWithText(model.modelText(), kRichEnglish));
    launch();
    ASSERT_NO_FATAL_FAILURE(useTheCasesKeyboard());
    const auto field = openField(GetParam().field);
    ASSERT_TRUE(field);
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return editor(*field) == kTyped; }, 20s)) << editor(*field).toStdString();
    keys({QStringLiteral("ctrl+a")});
    ASSERT_TRUE(lockKeyboardGroup(GetParam().layout.answerGroup));
    ASSERT_TRUE(tapInServerTime(QStringLiteral("Control_L"), 2, kGestureStep));
    ASSERT_TRUE(
        waitUntil([this] { return log.has(QStringLiteral("[latency] first_output_dispatched")); }, 30s))
        << editor(*field).toStdString();
    EXPECT_EQ(log.firstContext(QStringLiteral("[latency] first_output_dispatched"))
                  .value(QStringLiteral("delivery"))
                  .toString(),
              QStringLiteral("paste"));
    EXPECT_TRUE(waitUntil([&] { return editor(*field) == kRichEnglish; }, 10s))
        << editor(*field).toStdString();
    ASSERT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), 1);
    EXPECT_TRUE(model.requests(stub::StubService::kOpenAIChat).front().body.contains(kTyped.toUtf8()));
}

// With the word gesture on, a pinyin word typed on a German board (its "z" on the key US has "y" on)
// becomes the model's word with characters on no key.
TEST_P(GestureOnLayouts, ARealtimeWordBecomesTheModelsWordWithCharactersOnNoKey) {
    if (const QString missing = missingField(GetParam().field); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const QString word = QStringLiteral("Zoë’s café—naïve");
    const QJsonObject reply{{QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("input_type"), QStringLiteral("pinyin")},
                            {QStringLiteral("text"), word},
                            {QStringLiteral("interpreted_chinese"), QStringLiteral("中国")}};
    model.setModelText(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    launch({QStringLiteral("--words")});
    ASSERT_NO_FATAL_FAILURE(useTheCasesKeyboard());
    const auto field = openField(GetParam().field);
    ASSERT_TRUE(field);
    type(QStringLiteral("zhongguo"));
    ASSERT_TRUE(waitUntil([&] { return editor(*field) == QLatin1String("zhongguo"); }, 20s))
        << editor(*field).toStdString();
    // The double space is a gesture in a Latin group only: the word is completed where it was typed.
    doubleSpace();
    EXPECT_TRUE(waitUntil([&] { return editor(*field) == word + u' '; }, 30s))
        << editor(*field).toStdString();
    // One word, asked again only as the model's answer contract requires.
    for (const auto& request : model.requests(stub::StubService::kOpenAIChat)) {
        EXPECT_TRUE(request.body.contains("zhongguo")) << request.body.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Gestures, GestureOnLayouts,
                         ::testing::Values(GestureCase{"QtGerman", "qt", {"de", 0, 0}},
                                           GestureCase{"GtkGerman", "gtk", {"de", 0, 0}},
                                           GestureCase{"ChromiumGerman", "chromium", {"de", 0, 0}},
                                           GestureCase{
                                               "ContenteditableGerman", "contenteditable", {"de", 0, 0}},
                                           GestureCase{"QtRussianAndUs", "qt", {"ru,us", 1, 0}},
                                           GestureCase{"GtkRussianAndUs", "gtk", {"ru,us", 1, 0}},
                                           GestureCase{"ChromiumRussianAndUs", "chromium", {"ru,us", 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// In a Writer document the selection gesture replaces the selected sentence in place with the English
// (characters on no key included), as in the toolkits' fields: it does not end on the clipboard.
TEST_F(RoadDesktopTest, InWriterADoubleTapOfCtrlReplacesTheSelectionInPlace) {
    if (const QString missing = missingField("writer"); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const QString english = QString::fromUtf8(kRichAnswer);
    model.setModelText(answerWithText(model.modelText(), english));
    launch();
    const auto field = openField("writer");
    ASSERT_TRUE(field);
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return showsTheTypedSentence(editor(*field)); }, 20s))
        << editor(*field).toStdString();
    keys({QStringLiteral("ctrl+a")});
    // The user sees the sentence selected before the gesture.
    ASSERT_TRUE(waitUntil(
        [&] { return showsTheTypedSentence(field->dump().value(QStringLiteral("selected")).toString()); },
        10s));
    ASSERT_TRUE(tapInServerTime(QStringLiteral("Control_L"), 2, kGestureStep));
    ASSERT_TRUE(
        waitUntil([this] { return log.has(QStringLiteral("[latency] first_output_dispatched")); }, 30s))
        << editor(*field).toStdString();
    EXPECT_EQ(log.firstContext(QStringLiteral("[latency] first_output_dispatched"))
                  .value(QStringLiteral("delivery"))
                  .toString(),
              QStringLiteral("paste"));
    EXPECT_TRUE(waitUntil([&] { return editor(*field) == english; }, 10s)) << editor(*field).toStdString();
    ASSERT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), 1);
    EXPECT_TRUE(model.requests(stub::StubService::kOpenAIChat).front().body.contains("xiang chi pingguo"));
}

// Writer was open before the application started: its paragraph, focused below a document that manages
// its own children, is found as when Writer opens later, and the English is typed at Writer's pace and
// read back.
TEST_F(RoadDesktopTest, InAWriterDocumentOpenBeforeTheStartTheEnglishLandsExactAndIsReadBack) {
    if (const QString missing = missingField("writer"); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    seed();
    ASSERT_FALSE(HasFatalFailure());
    const auto field = openField("writer");
    ASSERT_TRUE(field);
    startApplication();
    ASSERT_FALSE(HasFatalFailure());
    // The start window took the focus: the user goes back to the document.
    ASSERT_TRUE(waitUntil(
        [&] {
            return field->activate() &&
                   field->dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
        },
        30s));
    typeTheSentenceAndDoubleSpace(*field);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([this] { return sentenceCommandEnded(); }, 60s)) << editor(*field).toStdString();
    EXPECT_TRUE(waitUntil([&] { return editor(*field) == kEnglish + u' '; }, 10s))
        << editor(*field).toStdString();
    const auto completed = log.firstContext(QStringLiteral("[sentence-command] completed"));
    EXPECT_EQ(completed.value(QStringLiteral("source")).toString(), QStringLiteral("accessibility"));
    EXPECT_EQ(completed.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
    EXPECT_TRUE(completed.value(QStringLiteral("read_back")).toBool());
}

// A terminal on a German board: the English with characters on no key of it replaces the typed
// sentence by keys, exactly.
TEST_F(RoadInXterm, OnAGermanBoardTheEnglishWithCharactersOnNoKeyReplacesTheSentence) {
    model.setModelText(answerWithText(model.modelText(), kRichEnglish));
    const auto usAgain = qScopeGuard([] {
        (void)QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us")});
    });
    launch();
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("de")}), 0);
    expectTheTypedSentenceBecomes(kRichEnglish);
}

/// When in the sentence's road the field's application stops answering for a while (busy, swapped
/// out): its accessibility replies and its key handling both wait.
enum class Stall { atTheDoubleSpace, duringTheLoading, whileTheEnglishIsTyped };

struct StallCase {
    const char* name;
    const char* field; // "qt" or "gtk"
    Stall stall;
    std::chrono::milliseconds length = std::chrono::milliseconds(1500);
};

void PrintTo(const StallCase& stallCase, std::ostream* out) {
    *out << stallCase.name;
}

class RoadThroughAStalledField : public RoadDesktopTest, public ::testing::WithParamInterface<StallCase> {};

// The field's application stops for 1.5 s (or 3 s): the accessibility reads of the sentence, of the field
// around the loading mark or of the English typed wait or time out. The user's text is never lost or
// doubled: the field ends with the English in place of the sentence, or with the sentence as typed and
// nothing of ours (loading dots the field did not answer for are left rather than erased blind, and
// taken back once it answers again), or with the start of the English when the user is told so; the
// English is then on the clipboard, and the command ends and says so.
TEST_P(RoadThroughAStalledField, TheFieldEndsWithTheEnglishOrTheSentenceAsTyped) {
    if (const QString missing = missingField(GetParam().field); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const Stall stall = GetParam().stall;
    if (stall == Stall::duringTheLoading) {
        model.enqueue(stub::StubService::kOpenAIChat, delayedReply(2s));
    }
    launch();
    const auto field = openField(GetParam().field);
    ASSERT_TRUE(field);
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return editor(*field) == kTyped; }, 20s)) << editor(*field).toStdString();
    doubleSpace();
    if (stall == Stall::duringTheLoading) {
        ASSERT_TRUE(waitUntil([&] { return editor(*field).endsWith(QStringLiteral("..")); }, 20s))
            << editor(*field).toStdString();
    } else if (stall == Stall::whileTheEnglishIsTyped) {
        ASSERT_TRUE(waitUntil([&] { return editor(*field).startsWith(QStringLiteral("I w")); }, 30s))
            << editor(*field).toStdString();
    }
    const auto pid = static_cast<pid_t>(field->pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    // Nothing else runs meanwhile: the stall is the field's only.
    (void)waitUntil([] { return false; }, GetParam().length);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    resume.dismiss();

    ASSERT_TRUE(waitUntil(
        [this] {
            return log.has(QStringLiteral("[sentence-command] completed")) ||
                   log.has(QStringLiteral("[sentence-command] aborted"));
        },
        40s))
        << editor(*field).toStdString();
    const QString english = kEnglish + u' ';
    // Where the English stopped part way, the user was told so and has the whole English on the clipboard.
    const auto completed = log.firstContext(QStringLiteral("[sentence-command] completed"));
    const bool toldPartlyTyped =
        completed.value(QStringLiteral("field_state")).toString() == QLatin1String("english_partly_typed") &&
        completed.value(QStringLiteral("copied")).toBool();
    // Loading characters the field did not answer for before their erase are left alone (quarantined),
    // never erased blind.
    const auto rejections = log.lines(QStringLiteral("[inline-validation] rejected"));
    const bool loadingQuarantined =
        completed.value(QStringLiteral("copied")).toBool() &&
        std::any_of(rejections.cbegin(), rejections.cend(), [](const QJsonObject& line) {
            return line.value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString() ==
                   QLatin1String("target_validation_failed");
        });
    const auto settled = [&] {
        const QString text = editor(*field);
        const QString after = text.startsWith(kTyped) ? text.mid(kTyped.size()) : QString(u'x');
        return text == english || after.trimmed().isEmpty() ||
               // Left only while the field does not answer: once it does, they are taken back.
               (loadingQuarantined && stall != Stall::duringTheLoading &&
                after.trimmed().count(u'.') == after.trimmed().size()) ||
               (toldPartlyTyped && !text.isEmpty() && english.startsWith(text));
    };
    EXPECT_TRUE(waitUntil(settled, 10s)) << editor(*field).toStdString();
    // And it stays so: nothing of ours arrives late.
    EXPECT_FALSE(waitUntil([&] { return !settled(); }, 2s)) << editor(*field).toStdString();
    if (stall == Stall::duringTheLoading && editor(*field) != english) {
        // The user never left: the English the field did not get is on the clipboard, said so.
        EXPECT_TRUE(log.firstContext(QStringLiteral("[sentence-command] completed"))
                        .value(QStringLiteral("copied"))
                        .toBool())
            << editor(*field).toStdString();
    }
    if (editor(*field) != english && log.has(QStringLiteral("[sentence-command] completed"))) {
        EXPECT_NE(log.firstContext(QStringLiteral("[sentence-command] completed"))
                      .value(QStringLiteral("delivery"))
                      .toString(),
                  QStringLiteral("inline"))
            << "the English is said to be in the field";
    }
    // The focus never moved: a field that stopped answering is not logged as a focus change.
    for (const auto& aborted : log.lines(QStringLiteral("[sentence-command] aborted"))) {
        EXPECT_NE(aborted.value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString(),
                  QStringLiteral("focus_change"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, RoadThroughAStalledField,
    ::testing::Values(StallCase{"QtAtTheDoubleSpace", "qt", Stall::atTheDoubleSpace},
                      StallCase{"GtkAtTheDoubleSpace", "gtk", Stall::atTheDoubleSpace},
                      StallCase{"QtDuringTheLoading", "qt", Stall::duringTheLoading},
                      StallCase{"GtkDuringTheLoading", "gtk", Stall::duringTheLoading},
                      StallCase{"QtDuringTheLoadingFor3s", "qt", Stall::duringTheLoading, 3s},
                      StallCase{"GtkDuringTheLoadingFor3s", "gtk", Stall::duringTheLoading, 3s},
                      StallCase{"QtWhileTheEnglishIsTyped", "qt", Stall::whileTheEnglishIsTyped},
                      StallCase{"GtkWhileTheEnglishIsTyped", "gtk", Stall::whileTheEnglishIsTyped}),
    [](const auto& info) { return std::string(info.param.name); });

/// A rich answer as models give it: curly quotes, dashes, accents, €, ½, ß, Greek and ✓ (on no key of
/// the layouts below), and ASCII quotes (dead keys on US international).
const QString kRichAnswerWithAsciiQuotes =
    QStringLiteral("“Café” — naïve’s résumé costs 5 € in the Straße; ½ off, \"α–ω\" isn't it? ✓");

/// One keyboard layout (with its variant) the English is typed on.
struct BrowserLayout {
    const char* name;
    const char* layout;
    const char* variant;
};

void PrintTo(const BrowserLayout& layout, std::ostream* out) {
    *out << layout.name;
}

class RoadInChromium : public RoadDesktopTest, public ::testing::WithParamInterface<BrowserLayout> {};

// A browser reports its text well after its screen shows it. The rich answer replaces the typed pinyin
// exactly once in a Chromium page's textarea, is read back only once the page's reports have settled,
// and nothing is typed twice: no repair, delivered inline and "completed" read back.
TEST_P(RoadInChromium, TheRichAnswerLandsOnceAndIsReadBackSettled) {
    if (const QString missing = missingField("chromium"); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    model.setModelText(answerWithText(model.modelText(), kRichAnswerWithAsciiQuotes));
    const auto usAgain = qScopeGuard([] {
        (void)QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us")});
    });
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QString::fromLatin1(GetParam().layout),
                                 QStringLiteral("-variant"), QString::fromLatin1(GetParam().variant)}),
              0);
    launch();
    const auto field = openField("chromium");
    ASSERT_TRUE(field);
    ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*field));
    const QString completed = QStringLiteral("[sentence-command] completed");
    ASSERT_TRUE(waitUntil([&] { return log.has(completed); }, 40s)) << editor(*field).toStdString();
    // The page mirrors its value into the window's title, which reaches the X server some time later.
    EXPECT_TRUE(waitUntil([&] { return editor(*field) == kRichAnswerWithAsciiQuotes + u' '; }, 8s))
        << editor(*field).toStdString();
    // Nothing arrives late either.
    EXPECT_FALSE(waitUntil([&] { return editor(*field) != kRichAnswerWithAsciiQuotes + u' '; }, 1s))
        << editor(*field).toStdString();
    const auto context = log.firstContext(completed);
    EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
    EXPECT_TRUE(context.value(QStringLiteral("read_back")).toBool());
    EXPECT_FALSE(log.has(QStringLiteral("[inline-validation] repairing")));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RoadInChromium,
                         ::testing::Values(BrowserLayout{"Us", "us", ""}, BrowserLayout{"German", "de", ""},
                                           BrowserLayout{"French", "fr", ""},
                                           BrowserLayout{"Dvorak", "us", "dvorak"},
                                           BrowserLayout{"UsInternational", "us", "intl"}),
                         [](const auto& info) { return std::string(info.param.name); });

/// Every printable ASCII punctuation character, as a model answers with code or markup.
const QString kPunctuationAnswer =
    QStringLiteral("Wait -- is it (x+y)*2? [a]{b}<c>|d\\e/f ~g^h @i #j $k %l &m _n =o +p \"q\" 'r' `s`;:!");

class RoadWithPunctuation : public RoadDesktopTest, public ::testing::WithParamInterface<const char*> {};

// An answer made of punctuation replaces the sentence whole: no key of it lost, the run not ended
// before the field took the last one.
TEST_P(RoadWithPunctuation, TheAnswerLandsWholeAndIsReadBack) {
    if (const QString missing = missingField(GetParam()); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    model.setModelText(answerWithText(model.modelText(), kPunctuationAnswer));
    launch();
    const auto field = openField(GetParam());
    ASSERT_TRUE(field);
    ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*field));
    const QString completed = QStringLiteral("[sentence-command] completed");
    ASSERT_TRUE(waitUntil([&] { return log.has(completed); }, 40s)) << editor(*field).toStdString();
    EXPECT_TRUE(waitUntil([&] { return editor(*field) == kPunctuationAnswer + u' '; }, 5s))
        << editor(*field).toStdString();
    const auto context = log.firstContext(completed);
    EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
    EXPECT_TRUE(context.value(QStringLiteral("read_back")).toBool());
}

INSTANTIATE_TEST_SUITE_P(Fields, RoadWithPunctuation, ::testing::Values("gtk", "qt", "chromium", "mousepad"),
                         [](const auto& info) { return std::string(info.param); });

/// A field of a web page, what the user wrote in it before the sentence, and the keyboard and answer.
struct PageCase {
    const char* name;
    const char* field; // "chromium" (a textarea), "contenteditable", "input", "firefox" (a textarea),
                       // "firefox-contenteditable" or "firefox-input"
    bool afterAFirstLine;
    const char* layout;
    const QString* answer; // null: the model's usual English
};

void PrintTo(const PageCase& pageCase, std::ostream* out) {
    *out << pageCase.name;
}

class RoadInAPage : public RoadDesktopTest, public ::testing::WithParamInterface<PageCase> {};

// Every kind of field a web page has: the sentence becomes the English in place, on one line or in a
// block after a first line (Return starts a new block in a contenteditable), delivered inline and read
// back, and the user's clipboard untouched.
TEST_P(RoadInAPage, TheSentenceBecomesTheEnglishInPlace) {
    if (const QString missing = missingField(GetParam().field); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const QString english = GetParam().answer != nullptr ? *GetParam().answer : kEnglish;
    model.setModelText(answerWithText(model.modelText(), english));
    const auto usAgain = qScopeGuard([] {
        (void)QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us")});
    });
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QString::fromLatin1(GetParam().layout)}),
              0);
    launch();
    const auto field = openField(GetParam().field);
    ASSERT_TRUE(field);
    QString before;
    // Firefox's editor loses the second of two like keys that come while it is busy with the first
    // ("Kep this line."), whoever types them: the user's keys here go one at a time, each once shown.
    const bool oneAtATime = firefoxKind(GetParam().field).has_value();
    const auto typeAfter = [&](const QString& shown, const QString& text) {
        if (!oneAtATime) {
            type(text);
            return;
        }
        for (qsizetype i = 0; i < text.size(); ++i) {
            type(text.mid(i, 1));
            const QString expected = shown + text.left(i + 1);
            ASSERT_TRUE(waitUntil([&] { return editor(*field) == expected; }, 10s))
                << editor(*field).toStdString();
        }
    };
    if (GetParam().afterAFirstLine) {
        before = QStringLiteral("Keep this line.\n");
        typeAfter(QString(), QStringLiteral("Keep this line."));
        keys({QStringLiteral("Return")});
        ASSERT_TRUE(waitUntil([&] { return editor(*field).startsWith(before); }, 20s))
            << editor(*field).toStdString();
    }
    typeAfter(before, kTyped);
    ASSERT_TRUE(waitUntil([&] { return editor(*field) == before + kTyped; }, 20s))
        << editor(*field).toStdString();
    doubleSpace();
    const QString completed = QStringLiteral("[sentence-command] completed");
    ASSERT_TRUE(waitUntil([&] { return log.has(completed); }, 40s)) << editor(*field).toStdString();
    EXPECT_TRUE(waitUntil([&] { return editor(*field) == before + english + u' '; }, 8s))
        << editor(*field).toStdString();
    EXPECT_FALSE(waitUntil([&] { return editor(*field) != before + english + u' '; }, 1s))
        << "nothing arrives late: " << editor(*field).toStdString();
    const auto context = log.firstContext(completed);
    EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
    EXPECT_TRUE(context.value(QStringLiteral("read_back")).toBool());
    EXPECT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RoadInAPage,
    ::testing::Values(
        PageCase{"ContenteditableOnOneLine", "contenteditable", false, "us", nullptr},
        PageCase{"ContenteditableAfterAFirstLine", "contenteditable", true, "us", nullptr},
        PageCase{"ContenteditableRichOnGerman", "contenteditable", false, "de", &kRichAnswerWithAsciiQuotes},
        PageCase{"ContenteditableAfterAFirstLinePunctuation", "contenteditable", true, "us",
                 &kPunctuationAnswer},
        PageCase{"ContenteditablePunctuationOnGerman", "contenteditable", false, "de", &kPunctuationAnswer},
        PageCase{"TextareaAfterAFirstLine", "chromium", true, "us", nullptr},
        PageCase{"InputOnOneLine", "input", false, "us", nullptr},
        PageCase{"InputRichOnGerman", "input", false, "de", &kRichAnswerWithAsciiQuotes},
        // Debian's default browser, where many people's web mail is.
        PageCase{"FirefoxContenteditableOnOneLine", "firefox-contenteditable", false, "us", nullptr},
        PageCase{"FirefoxContenteditableAfterAFirstLine", "firefox-contenteditable", true, "us", nullptr},
        PageCase{"FirefoxTextareaAfterAFirstLine", "firefox", true, "us", nullptr},
        PageCase{"FirefoxInputOnOneLine", "firefox-input", false, "us", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

/// An answer typed into an input in the middle of a long table.
struct TableCase {
    const char* name;
    const QString* answer;
};

void PrintTo(const TableCase& tableCase, std::ostream* out) {
    *out << tableCase.name;
}

class RoadInALongTable : public RoadDesktopTest, public ::testing::WithParamInterface<TableCase> {};

// An input in row 2500 of a 5000-row table: Chromium tells the keys typed into it late, the last ones
// seconds after they showed. Each of five conversions is read back in place, with no false alarm and
// the user's clipboard untouched.
TEST_P(RoadInALongTable, EachConversionIsReadBackInPlaceWithoutAFalseAlarm) {
    if (const QString missing = missingField("chromium"); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const QString english = *GetParam().answer;
    model.setModelText(answerWithText(model.modelText(), english));
    launch();
    const QString title = QStringLiteral("Road field");
    ChromiumField browser(title, ChromiumField::tablePage(title, 5000, 2500));
    ASSERT_TRUE(waitUntil(
        [&] {
            return browser.activate() &&
                   browser.dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
        },
        90s))
        << whereKeysGo().toStdString();
    const QString completed = QStringLiteral("[sentence-command] completed");
    constexpr int kRuns = 5;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        const auto ended = log.lines(completed).size();
        type(kTyped);
        ASSERT_TRUE(waitUntil([&] { return editor(browser) == kTyped; }, 30s))
            << editor(browser).toStdString();
        doubleSpace();
        ASSERT_TRUE(waitUntil([&] { return log.lines(completed).size() > ended; }, 60s))
            << editor(browser).toStdString();
        const auto context = log.lines(completed).last().value(QStringLiteral("ctx")).toObject();
        EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"))
            << context.value(QStringLiteral("field_state")).toString().toStdString();
        EXPECT_TRUE(context.value(QStringLiteral("read_back")).toBool());
        EXPECT_TRUE(waitUntil([&] { return editor(browser) == english + u' '; }, 8s))
            << editor(browser).toStdString();
        keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        ASSERT_TRUE(waitUntil([&] { return editor(browser).isEmpty(); }, 20s))
            << editor(browser).toStdString();
    }
    // No read-back called unsettled or wrong (the hand-over's own retries are no alarm).
    for (const auto& line : log.lines(QStringLiteral("[inline-validation] rejected"))) {
        EXPECT_NE(line.value(QStringLiteral("ctx")).toObject().value(QStringLiteral("phase")).toString(),
                  QStringLiteral("replacement_postcondition"));
    }
    EXPECT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), kRuns);
}

INSTANTIATE_TEST_SUITE_P(Answers, RoadInALongTable,
                         ::testing::Values(TableCase{"Punctuation", &kPunctuationAnswer},
                                           TableCase{"Rich", &kRichAnswerWithAsciiQuotes}),
                         [](const auto& info) { return std::string(info.param.name); });

class RoadInABrowserWithAButton : public RoadDesktopTest,
                                  public ::testing::WithParamInterface<const char*> {};

// A page too large to walk within a read's time, its focus on a button above 3000 paragraphs: the focus
// is still a button, so the sentence is refused and the user told, and no key of ours reaches the page;
// nor on a small page in the same run of the browser, which nothing of the first refusal decides for.
// The page's textarea still converts.
TEST_P(RoadInABrowserWithAButton, NoKeyReachesTheButtonOfALargePageAndTheFieldStillConverts) {
    const bool firefox = std::string(GetParam()) == "firefox";
    if (const QString missing = missingField(GetParam()); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    launch();
    const QString title = QStringLiteral("Road field");
    const QByteArray page = ChromiumField::buttonPage(title, 3000);
    std::unique_ptr<FieldWindow> browser;
    if (firefox) {
        browser = std::make_unique<FirefoxField>(title, page);
    } else {
        browser = std::make_unique<ChromiumField>(title, page);
    }
    const auto focusIs = [&](const char* focus) {
        return browser->activate() &&
               browser->dump().value(QStringLiteral("focus")).toString() == QLatin1String(focus);
    };
    ASSERT_TRUE(waitUntil([&] { return focusIs("button"); }, 60s)) << whereKeysGo().toStdString();
    const auto pageKeys = [&] { return browser->dump().value(QStringLiteral("keys")).toInt(-1); };
    const QString refused = QStringLiteral("[text-probe] unavailable");
    for (const char* size : {"large", "small"}) {
        SCOPED_TRACE(size);
        const int before = pageKeys();
        const auto refusals = log.lines(refused).size();
        ASSERT_NO_FATAL_FAILURE(typeEachOnceTaken(kTyped, pageKeys, 10s));
        doubleSpace();
        const int typed = before + static_cast<int>(kTyped.size()) + 2;
        ASSERT_TRUE(waitUntil([&] { return log.lines(refused).size() > refusals; }, 30s))
            << pageKeys() << " keys";
        EXPECT_EQ(
            log.lines(refused).last().value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")),
            QStringLiteral("focus_takes_no_text"));
        EXPECT_FALSE(waitUntil([&] { return pageKeys() > typed; }, 3s))
            << pageKeys() - typed << " keys of ours";
        EXPECT_EQ(pageKeys(), typed);
        keys({QStringLiteral("F2")});
    }
    EXPECT_TRUE(model.requests(stub::StubService::kOpenAIChat).isEmpty());
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] completed")));

    keys({QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return focusIs("editor"); }, 20s));
    convertInEditor(*browser);
}

INSTANTIATE_TEST_SUITE_P(Browsers, RoadInABrowserWithAButton, ::testing::Values("chromium", "firefox"),
                         [](const auto& info) { return std::string(info.param); });

// A single-page application's form: 300 ms after the double space its script draws the input again, a
// copy holding the same text in the old one's place, focused. The title is
// "<title>|<focus>|<the input's text>|<copies made>||<keydowns>".
constexpr char kRedrawnInputPage[] = R"(<!doctype html><meta charset=utf-8><title>TITLE</title>
<input id=field size=60>
<script>
let field = document.getElementById('field');
let keys = 0;
let copies = 0;
let redrawing = false;
const mirror = () => {
  const focus = document.hasFocus() && document.activeElement === field ? 'editor' : 'none';
  document.title = 'TITLE|' + focus + '|' + encodeURIComponent(field.value) + '|' + copies + '||' + keys;
};
const redraw = () => {
  const copy = field.cloneNode();
  copy.value = field.value;
  watch(copy);
  field.replaceWith(copy);
  field = copy;
  copy.focus();
  copy.setSelectionRange(copy.value.length, copy.value.length);
  copies += 1;
  mirror();
};
const watch = element => {
  element.addEventListener('input', () => {
    if (!redrawing && copies === 0 && element.value.endsWith('  ')) {
      redrawing = true;
      setTimeout(redraw, 300);
    }
    mirror();
  });
  for (const name of ['focus', 'blur']) {
    element.addEventListener(name, mirror);
  }
};
document.addEventListener('keydown', () => { keys += 1; mirror(); }, true);
watch(field);
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
field.focus();
mirror();
</script>
)";

// The page draws its input again 300 ms after the double space, as the command reads its field: the
// command ends once, and the user finds the English in the copy, read back, or the sentence untouched
// there with no key of ours and a word that the field changed and the text did not (never that the
// sentence was deleted); where a loading mark landed first, the copy holds it and the user is told of it;
// where the copy came before the command took the sentence, it stops with the same word.
TEST_F(RoadDesktopTest, AnInputThePageDrawsAgainIsToldUnchanged) {
    if (const QString missing = missingField("input"); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    launch();
    const QString title = QStringLiteral("Road field");
    const QByteArray page =
        QString::fromLatin1(kRedrawnInputPage).replace(QStringLiteral("TITLE"), title).toUtf8();
    ChromiumField browser(title, page);
    ASSERT_TRUE(waitUntil(
        [&] {
            return browser.activate() &&
                   browser.dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
        },
        60s))
        << whereKeysGo().toStdString();
    const auto pageKeys = [&] { return browser.dump().value(QStringLiteral("keys")).toInt(-1); };
    model.enqueue(stub::StubService::kOpenAIChat, delayedReply(2s));
    ASSERT_NO_FATAL_FAILURE(typeEachOnceTaken(kTyped, pageKeys, 10s));
    doubleSpace();
    const QString typed = kTyped + QStringLiteral("  ");
    ASSERT_TRUE(
        waitUntil([&] { return browser.dump().value(QStringLiteral("line")).toString() == u'1'; }, 10s))
        << "the page did not draw its input again";
    const QStringList ends{
        QStringLiteral("[sentence-command] completed"), QStringLiteral("[sentence-command] aborted"),
        QStringLiteral("[sentence-command] skipped"), QStringLiteral("[sentence-command] failed")};
    const auto endLines = [&] {
        qsizetype count = 0;
        for (const auto& end : ends) {
            count += log.lines(end).size();
        }
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return endLines() > 0; }, 30s)) << log.dump().toStdString();
    EXPECT_FALSE(waitUntil([&] { return endLines() > 1; }, 3s));
    const auto completed = log.lines(QStringLiteral("[sentence-command] completed"));
    if (const auto aborted = log.lines(QStringLiteral("[sentence-command] aborted")); !aborted.isEmpty()) {
        // The page drew the input again while the command still waited for its spaces to settle (a
        // slower build): it stops there, with nothing read or typed, and says the field changed.
        EXPECT_EQ(
            aborted[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString(),
            QStringLiteral("focus_changed_during_trigger_settlement"));
        EXPECT_EQ(editor(browser), typed);
        EXPECT_EQ(pageKeys(), static_cast<int>(typed.size())) << "keys of ours reached the page";
        EXPECT_TRUE(model.requests(stub::StubService::kOpenAIChat).isEmpty());
        return;
    }
    ASSERT_EQ(completed.size(), 1) << log.dump().toStdString();
    const auto end = completed[0].value(QStringLiteral("ctx")).toObject();
    if (editor(browser) == kEnglish + u' ') {
        // The copy was read as the command's field.
        EXPECT_EQ(end.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
        EXPECT_TRUE(end.value(QStringLiteral("read_back")).toBool());
        return;
    }
    const QString held = editor(browser);
    const QString marks = held.startsWith(typed) ? held.mid(typed.size()) : QString();
    if (!marks.isEmpty() && std::all_of(marks.begin(), marks.end(), [](QChar c) { return c == u'.'; })) {
        // A loading mark of ours landed before the page drew the input again: the copy holds it after the
        // sentence, and the user is told of the marks, not of a sentence deleted or a field unread.
        EXPECT_EQ(pageKeys(), static_cast<int>(held.size()));
        EXPECT_EQ(end.value(QStringLiteral("field_state")).toString(), QStringLiteral("loading_marks_left"));
        EXPECT_EQ(end.value(QStringLiteral("loading_chars")).toInteger(), marks.size());
        return;
    }
    EXPECT_EQ(held, typed);
    EXPECT_EQ(pageKeys(), static_cast<int>(typed.size())) << "keys of ours reached the page";
    EXPECT_EQ(end.value(QStringLiteral("field_state")).toString(), QStringLiteral("field_replaced"));
}

class RoadInABrowserWithACanvas : public RoadDesktopTest,
                                  public ::testing::WithParamInterface<const char*> {};

// A small page whose focus is a canvas (tabindex=0), where a drawing page takes keys as its own: the
// canvas is no field, so neither the word gesture nor the sentence gesture types there. No key of ours
// reaches the page, nothing is asked of the model or called done, and the user is told.
TEST_P(RoadInABrowserWithACanvas, NeitherGestureTypesIntoTheCanvas) {
    const bool firefox = std::string(GetParam()) == "firefox";
    if (const QString missing = missingField(GetParam()); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(launch({QStringLiteral("--words")}));
    const QString title = QStringLiteral("Road field");
    std::unique_ptr<FieldWindow> browser;
    if (firefox) {
        browser = std::make_unique<FirefoxField>(title, ChromiumField::canvasPage(title));
    } else {
        browser = std::make_unique<ChromiumField>(title, ChromiumField::canvasPage(title));
    }
    const auto onTheCanvas = [&] {
        return browser->activate() &&
               browser->dump().value(QStringLiteral("focus")).toString() == QLatin1String("canvas");
    };
    ASSERT_TRUE(waitUntil(onTheCanvas, 60s)) << whereKeysGo().toStdString();
    const auto pageKeys = [&] { return browser->dump().value(QStringLiteral("keys")).toInt(-1); };
    // The word gesture in a first run of the application, the sentence gesture in a second.
    for (const bool words : {true, false}) {
        SCOPED_TRACE(words ? "word gesture" : "sentence gesture");
        if (!words) {
            app.terminate();
            ASSERT_TRUE(app.waitForFinished(10000));
            ASSERT_NO_FATAL_FAILURE(launch());
            ASSERT_TRUE(waitUntil(onTheCanvas, 20s)) << whereKeysGo().toStdString();
        }
        const QString refused =
            words ? QStringLiteral("[realtime] skipped") : QStringLiteral("[text-probe] unavailable");
        const QString typed = words ? QStringLiteral("pingguo") : kTyped;
        const int before = pageKeys();
        const auto refusals = log.lines(refused).size();
        ASSERT_NO_FATAL_FAILURE(typeEachOnceTaken(typed, pageKeys, 10s));
        doubleSpace();
        const int keysTyped = before + static_cast<int>(typed.size()) + 2;
        ASSERT_TRUE(waitUntil([&] { return log.lines(refused).size() > refusals; }, 30s))
            << pageKeys() - keysTyped << " keys";
        // The canvas as it answered, or a focus a loaded machine's browser did not tell in time: refused
        // either way.
        const QString reason = log.lines(refused)
                                   .last()
                                   .value(QStringLiteral("ctx"))
                                   .toObject()
                                   .value(QStringLiteral("reason"))
                                   .toString();
        EXPECT_TRUE(reason == QLatin1String("focus_takes_no_text") || reason == QLatin1String("focus_unread"))
            << reason.toStdString();
        EXPECT_FALSE(waitUntil([&] { return pageKeys() > keysTyped; }, 3s))
            << pageKeys() - keysTyped << " keys of ours";
        EXPECT_EQ(pageKeys(), keysTyped);
    }
    EXPECT_TRUE(model.requests(stub::StubService::kOpenAIChat).isEmpty());
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] completed")));
    EXPECT_FALSE(log.has(QStringLiteral("[latency] replacement_completed")));
}

INSTANTIATE_TEST_SUITE_P(Browsers, RoadInABrowserWithACanvas, ::testing::Values("chromium", "firefox"),
                         [](const auto& info) { return std::string(info.param); });

/// A page whose renderer is busy for seconds, and where its focus is put.
struct BusyPageCase {
    const char* name;
    const char* browser; // "chromium" or "firefox"
    int items;
    bool links;          // list items holding a link each; otherwise paragraphs
    QStringList focuses; // "button", "link", "body"
};

void PrintTo(const BusyPageCase& pageCase, std::ostream* out) {
    *out << pageCase.name;
}

class RoadInABusyPage : public RoadDesktopTest, public ::testing::WithParamInterface<BusyPageCase> {};

// A page too busy to tell its focus in time (10 000 list items with links, 3000 paragraphs): a focused
// button, link or the page itself may not be read at all. Neither the word gesture nor the sentence
// gesture types there: no key of ours reaches the page, nothing is called done, nothing is asked of the
// model, and the user is told. Once the page is small, its textarea still converts in the same run of
// the browser.
TEST_P(RoadInABusyPage, NeitherGestureTypesWhereTheFocusWasNotReadAndTheFieldStillConverts) {
    const BusyPageCase& page = GetParam();
    const bool firefox = std::string(page.browser) == "firefox";
    if (const QString missing = missingField(page.browser); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(launch({QStringLiteral("--words")}));
    const QString title = QStringLiteral("Road field");
    const QByteArray content = ChromiumField::busyPage(title, page.items, page.links);
    std::unique_ptr<FieldWindow> browser;
    if (firefox) {
        browser = std::make_unique<FirefoxField>(title, content);
    } else {
        browser = std::make_unique<ChromiumField>(title, content);
    }
    const auto focusIs = [&](const QString& focus) {
        return browser->activate() && browser->dump().value(QStringLiteral("focus")).toString() == focus;
    };
    ASSERT_TRUE(waitUntil([&] { return focusIs(QStringLiteral("button")); }, 60s))
        << whereKeysGo().toStdString();
    const auto pageKeys = [&] { return browser->dump().value(QStringLiteral("keys")).toInt(-1); };
    const QHash<QString, QString> focusKey{{QStringLiteral("button"), QStringLiteral("Insert")},
                                           {QStringLiteral("link"), QStringLiteral("Pause")},
                                           {QStringLiteral("body"), QStringLiteral("Scroll_Lock")}};
    const QStringList told{QStringLiteral("focus_unread"), QStringLiteral("focus_takes_no_text")};
    // The word gesture in a first run of the application, the sentence gesture in a second.
    for (const bool words : {true, false}) {
        SCOPED_TRACE(words ? "word gesture" : "sentence gesture");
        if (!words) {
            app.terminate();
            ASSERT_TRUE(app.waitForFinished(10000));
            ASSERT_NO_FATAL_FAILURE(launch());
        }
        const QString refused =
            words ? QStringLiteral("[realtime] skipped") : QStringLiteral("[text-probe] unavailable");
        const QString typed = words ? QStringLiteral("pingguo") : kTyped;
        for (const QString& focus : page.focuses) {
            SCOPED_TRACE(focus.toStdString());
            // The page's keys, not the start window's of a new run of the application.
            ASSERT_TRUE(waitUntil([&] { return browser->activate(); }, 20s)) << whereKeysGo().toStdString();
            keys({focusKey.value(focus)});
            ASSERT_TRUE(waitUntil([&] { return focusIs(focus); }, 20s)) << whereKeysGo().toStdString();
            const int before = pageKeys();
            const auto refusals = log.lines(refused).size();
            // The first keys may wait for a renderer still busy with the page (Chromium: some 20 s).
            ASSERT_NO_FATAL_FAILURE(typeEachOnceTaken(typed, pageKeys, 60s));
            doubleSpace();
            const int keysTyped = before + static_cast<int>(typed.size()) + 2;
            ASSERT_TRUE(waitUntil([&] { return log.lines(refused).size() > refusals; }, 30s))
                << pageKeys() << " keys";
            const QString reason = log.lines(refused)
                                       .last()
                                       .value(QStringLiteral("ctx"))
                                       .toObject()
                                       .value(QStringLiteral("reason"))
                                       .toString();
            EXPECT_TRUE(told.contains(reason)) << reason.toStdString();
            EXPECT_FALSE(waitUntil([&] { return pageKeys() > keysTyped; }, 3s))
                << pageKeys() - keysTyped << " keys of ours";
            EXPECT_EQ(pageKeys(), keysTyped);
        }
    }
    EXPECT_TRUE(model.requests(stub::StubService::kOpenAIChat).isEmpty());
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] completed")));
    EXPECT_FALSE(log.has(QStringLiteral("[latency] replacement_completed")));

    keys({QStringLiteral("F2"), QStringLiteral("Insert"), QStringLiteral("Tab")});
    ASSERT_TRUE(waitUntil([&] { return focusIs(QStringLiteral("editor")); }, 20s))
        << whereKeysGo().toStdString();
    convertInEditor(*browser);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RoadInABusyPage,
    ::testing::Values(BusyPageCase{"ChromiumListOfLinks",
                                   "chromium",
                                   10000,
                                   true,
                                   {QStringLiteral("button"), QStringLiteral("link"),
                                    QStringLiteral("body")}},
                      BusyPageCase{"FirefoxParagraphs", "firefox", 3000, false, {QStringLiteral("body")}}),
    [](const auto& info) { return std::string(info.param.name); });

/// Chromium as most users start it: without the flag that turns its page's accessibility on.
class RoadInChromiumAsUsersStartIt : public RoadDesktopTest,
                                     public ::testing::WithParamInterface<const char*> {};

// Such a Chromium publishes its window and nothing below it, and no switch of the session turns its page's
// tree on while it runs (nor before it starts): the sentence is refused and the user told the one step that
// does, no key of ours reaches the page and nothing is asked of the model.
TEST_P(RoadInChromiumAsUsersStartIt, TheUserIsToldTheStepThatTurnsItsAccessibilityOn) {
    if (const QString missing = missingField(GetParam()); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    launch();
    const auto field = withEditorFocused(
        std::make_unique<ChromiumField>(QStringLiteral("Road field"), *chromiumKind(GetParam()),
                                        ChromiumField::Accessibility::asUsersStartIt),
        60s);
    ASSERT_TRUE(field);
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return editor(*field) == kTyped; }, 20s)) << editor(*field).toStdString();
    doubleSpace();
    const QString refused = QStringLiteral("[text-probe] unavailable");
    ASSERT_TRUE(waitUntil([&] { return log.has(refused); }, 30s)) << editor(*field).toStdString();
    const auto context = log.firstContext(refused);
    EXPECT_EQ(context.value(QStringLiteral("reason")).toString(), QStringLiteral("accessibility_off"));
    const QString shown = editor(*field);
    EXPECT_TRUE(shown.startsWith(kTyped)) << shown.toStdString();
    EXPECT_FALSE(waitUntil([&] { return editor(*field) != shown; }, 2s)) << editor(*field).toStdString();
    EXPECT_TRUE(model.requests(stub::StubService::kOpenAIChat).isEmpty());
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] completed")));
}

INSTANTIATE_TEST_SUITE_P(Fields, RoadInChromiumAsUsersStartIt,
                         ::testing::Values("chromium", "contenteditable"), [](const auto& info) {
                             return std::string(info.param) == "chromium" ? std::string("Textarea")
                                                                          : std::string("Contenteditable");
                         });

/// Writer with a document of 5000 paragraphs, open before the application starts, as a user has it.
class RoadInALongWriterDocument : public RoadDesktopTest {
protected:
    static constexpr int kParagraphs = 5000;

    /// Seeds the endpoint, starts Writer on the long document, then the application.
    void openTheDocumentAndStart() {
        if (const QString missing = missingField("writer"); !missing.isEmpty()) {
            GTEST_SKIP() << missing.toStdString();
        }
        seed();
        ASSERT_FALSE(HasFatalFailure());
        const QString path = m_dir.filePath(QStringLiteral("long.fodt"));
        ASSERT_TRUE(WriterDocument::writeLongDocument(path, kParagraphs));
        writer = std::make_shared<WriterDocument>(path);
        ASSERT_TRUE(waitUntil([&] { return !windowNamed(QStringLiteral("long.fodt")).isEmpty(); }, 120s))
            << "Writer did not open the document";
        timeRequests();
        startApplication();
    }

    /// The visible Writer window whose name starts with `name`; empty when there is none.
    [[nodiscard]] static QString windowNamed(const QString& name) {
        const auto found =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^") + QRegularExpression::escape(name) +
                         QStringLiteral(".* - LibreOffice Writer$")});
        return found ? found->section(u'\n', 0, 0).trimmed() : QString();
    }

    /// Makes the window named `name` the active one, as a click on it does.
    [[nodiscard]] static bool activateWindow(const QString& name) {
        return waitUntil(
            [&] {
                const QString window = windowNamed(name);
                return !window.isEmpty() &&
                       xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) &&
                       xdotool({QStringLiteral("getactivewindow")}).value_or(QString()).trimmed() == window;
            },
            30s);
    }

    /// Types the sentence on the focused paragraph of the active window, double-spaces and expects the
    /// English there, after `requests` requests in all.
    void convertOnTheActiveLine(int requests) {
        type(kTyped);
        ASSERT_TRUE(waitUntil([&] { return showsTheTypedSentence(writer->activeLine()); }, 30s))
            << writer->activeLine().toStdString() << "\n"
            << whereKeysGo().toStdString();
        const auto completed = QStringLiteral("[sentence-command] completed");
        const auto before = log.lines(completed).size();
        doubleSpace();
        ASSERT_TRUE(waitUntil([&] { return log.lines(completed).size() > before; }, 60s))
            << writer->activeLine().toStdString();
        EXPECT_TRUE(waitUntil([&] { return writer->activeLine() == kEnglish + u' '; }, 10s))
            << writer->activeLine().toStdString();
        const auto context = log.lines(completed).last().value(QStringLiteral("ctx")).toObject();
        EXPECT_EQ(context.value(QStringLiteral("source")).toString(), QStringLiteral("accessibility"));
        EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
        EXPECT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), requests);
        reportLatency();
    }

    QTemporaryDir m_dir;
};

// The caret on a new line after line 2500 of the long document, which Writer keeps busy for seconds: its
// focus is found and the sentence becomes the English there, not refused as unread.
TEST_F(RoadInALongWriterDocument, TheSentenceAtLine2500BecomesTheEnglish) {
    ASSERT_NO_FATAL_FAILURE(openTheDocumentAndStart());
    ASSERT_TRUE(activateWindow(QStringLiteral("long.fodt")));
    // Found with the find bar, then a new paragraph after it.
    const QString line = QStringLiteral("Line 2500 ends here.");
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine() == QStringLiteral("Line 1 ends here."); }, 60s))
        << writer->activeLine().toStdString();
    // The find bar takes the focus from the document before it takes the keys.
    keys({QStringLiteral("ctrl+f")});
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine().isEmpty(); }, 30s))
        << writer->activeLine().toStdString();
    type(line);
    keys({QStringLiteral("Return"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine() == line; }, 30s))
        << writer->activeLine().toStdString() << "\n"
        << whereKeysGo().toStdString();
    keys({QStringLiteral("End"), QStringLiteral("Return")});
    ASSERT_NO_FATAL_FAILURE(convertOnTheActiveLine(1));
}

// A second Writer window beside the long document: after switching between the two, each window's
// sentence becomes the English on its own focused line, the second window's first of all.
TEST_F(RoadInALongWriterDocument, ASecondWindowConvertsAfterASwitch) {
    ASSERT_NO_FATAL_FAILURE(openTheDocumentAndStart());
    ASSERT_TRUE(activateWindow(QStringLiteral("long.fodt")));
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine() == QStringLiteral("Line 1 ends here."); }, 60s))
        << writer->activeLine().toStdString();
    keys({QStringLiteral("ctrl+n")});
    ASSERT_TRUE(waitUntil([&] { return !windowNamed(QStringLiteral("Untitled")).isEmpty(); }, 60s))
        << "Writer opened no second window";
    // The new window takes the focus; the long document is clicked into first, then the new window.
    ASSERT_TRUE(activateWindow(QStringLiteral("long.fodt")));
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine() == QStringLiteral("Line 1 ends here."); }, 30s))
        << writer->activeLine().toStdString();
    ASSERT_TRUE(activateWindow(QStringLiteral("Untitled")));
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine().isEmpty(); }, 30s))
        << writer->activeLine().toStdString();
    ASSERT_NO_FATAL_FAILURE(convertOnTheActiveLine(1));

    ASSERT_TRUE(activateWindow(QStringLiteral("long.fodt")));
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine() == QStringLiteral("Line 1 ends here."); }, 30s))
        << writer->activeLine().toStdString();
    keys({QStringLiteral("End"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine().isEmpty(); }, 30s))
        << writer->activeLine().toStdString();
    ASSERT_NO_FATAL_FAILURE(convertOnTheActiveLine(2));

    ASSERT_TRUE(activateWindow(QStringLiteral("Untitled")));
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine() == kEnglish + u' '; }, 30s))
        << writer->activeLine().toStdString();
    keys({QStringLiteral("End"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return writer->activeLine().isEmpty(); }, 30s))
        << writer->activeLine().toStdString();
    ASSERT_NO_FATAL_FAILURE(convertOnTheActiveLine(3));
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] aborted")));
    EXPECT_FALSE(log.has(QStringLiteral("[text-probe] unavailable")));
}

// Writer corrects as the keys arrive, as it does by default: straight quotes and apostrophes become
// curly ones, "--" a dash. The English it shows so is the English: nothing is typed again, the
// clipboard is left alone and the command completes inline, read back.
TEST_F(RoadDesktopTest, InWriterTheAnswerItsAutocorrectionRewroteIsDeliveredInline) {
    if (const QString missing = missingField("writer"); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const struct {
        QString answer;
        QString shown; // as Writer's autocorrection leaves it
    } cases[] = {
        {QStringLiteral("I don't want to eat an apple, it's Zoe's."),
         QStringLiteral("I don’t want to eat an apple, it’s Zoe’s.")},
        {kPunctuationAnswer,
         QStringLiteral("Wait – is it (x+y)*2? [a]{b}<c>|d\\e/f ~g^h @i #j $k %l &m _n =o +p "
                        "“q” ‘r’ `s`;:!")},
    };
    launch();
    const QString completed = QStringLiteral("[sentence-command] completed");
    qsizetype runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        model.setModelText(answerWithText(model.modelText(), c.answer));
        const auto field = openField("writer");
        ASSERT_TRUE(field);
        ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*field));
        runs += 1;
        ASSERT_TRUE(waitUntil([&] { return log.lines(completed).size() == runs; }, 60s))
            << editor(*field).toStdString();
        EXPECT_EQ(editor(*field).toStdString(), (c.shown + u' ').toStdString());
        const auto context = log.lines(completed).back().value(QStringLiteral("ctx")).toObject();
        EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
        EXPECT_TRUE(context.value(QStringLiteral("read_back")).toBool());
    }
    EXPECT_FALSE(log.has(QStringLiteral("[inline-validation] repairing")));
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] inline delivery withheld")));
}

class RoadUnderACompositor : public RoadDesktopTest, public ::testing::WithParamInterface<const char*> {};

// With a compositing manager drawing the screen, a field answers its keys on the compositor's time: the
// English that landed is read back as such, not reported as unchecked.
TEST_P(RoadUnderACompositor, TheEnglishIsReadBackAndDeliveredInline) {
    if (const QString missing = missingField(GetParam()); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    if (!CompositingManager::installed()) {
        GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps installs it)";
    }
    const CompositingManager compositor;
    ASSERT_TRUE(compositor.running());
    launch();
    const auto field = openField(GetParam());
    ASSERT_TRUE(field);
    typeSentenceAndExpectTheEnglish(*field);
    const QString completed = QStringLiteral("[sentence-command] completed");
    ASSERT_TRUE(waitUntil([&] { return log.has(completed); }, 20s));
    const auto context = log.firstContext(completed);
    EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
    EXPECT_TRUE(context.value(QStringLiteral("read_back")).toBool());
}

INSTANTIATE_TEST_SUITE_P(Fields, RoadUnderACompositor, ::testing::Values("gtk", "qt", "chromium", "mousepad"),
                         [](const auto& info) { return std::string(info.param); });

// A terminal's program runs (its line discipline as a shell leaves it: Ctrl+C interrupts) and the user
// double-taps Ctrl over the text they selected in it: the program is not interrupted and gets no key of
// ours, the selection is translated and the English left on the clipboard.
TEST_F(RoadDesktopTest, ADoubleTapOfCtrlInATerminalInterruptsNothing) {
    if (!Xterm::installed()) {
        GTEST_SKIP() << "xterm is not installed";
    }
    launch();
    const Xterm terminal(QStringLiteral("stty -icanon -echo min 1 time 0 && printf 'wo xiang chi pingguo' && "
                                        "touch \"$1\" && exec cat > \"$2\""));
    ASSERT_TRUE(terminal.ready());
    // The printed sentence selected by a triple click on its line.
    ASSERT_TRUE(
        xdotool({QStringLiteral("getactivewindow"), QStringLiteral("mousemove"), QStringLiteral("--window"),
                 QStringLiteral("%1"), QStringLiteral("20"), QStringLiteral("8"), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("1")}));
    ASSERT_TRUE(tapInServerTime(QStringLiteral("Control_L"), 2, kGestureStep));
    ASSERT_TRUE(waitUntil(
        [this] {
            return log.has(QStringLiteral("no selection detected")) ||
                   log.has(QStringLiteral("translated")) || log.has(QStringLiteral("translation skipped"));
        },
        30s));
    EXPECT_FALSE(waitUntil([&] { return !terminal.running(); }, 2s))
        << "the terminal's program was interrupted";
    EXPECT_TRUE(terminal.line().isEmpty()) << terminal.line().toStdString();
    const auto requests = model.requests(stub::StubService::kOpenAIChat);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.front().body.contains(kTyped.toUtf8())) << requests.front().body.toStdString();
    EXPECT_EQ(log.firstContext(QStringLiteral("[latency] first_output_dispatched"))
                  .value(QStringLiteral("delivery"))
                  .toString(),
              QStringLiteral("clipboard_toast"));
}

class RoadInKate : public RoadDesktopTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        (void)QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QStringLiteral("us")});
        RoadDesktopTest::TearDown();
    }
};

// Kate marks its lists' current cells and its status bar's buttons focused beside its editor, and tells
// of a list's cell as of a focus: the document it shows is still the field. ASCII, every punctuation
// character and the rich answer (characters on no key, ASCII quotes Kate could pair) each replace the
// sentence exactly, inline and read back.
TEST_P(RoadInKate, EachAnswerReplacesTheSentenceExactly) {
    if (const QString missing = missingField("kate"); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                {QStringLiteral("-layout"), QString::fromLatin1(GetParam())}),
              0);
    launch();
    const auto field = withEditorFocused(std::make_unique<KateField>(), 60s);
    ASSERT_TRUE(field);
    const QString completed = QStringLiteral("[sentence-command] completed");
    qsizetype runs = 0;
    for (const auto& english : {kEnglish, kPunctuationAnswer, kRichAnswerWithAsciiQuotes}) {
        SCOPED_TRACE(english.toStdString());
        model.setModelText(answerWithText(model.modelText(), english));
        if (runs > 0) {
            ASSERT_TRUE(field->clear());
        }
        ASSERT_NO_FATAL_FAILURE(typeTheSentenceAndDoubleSpace(*field));
        runs += 1;
        ASSERT_TRUE(waitUntil([&] { return log.lines(completed).size() == runs; }, 40s))
            << editor(*field).toStdString();
        EXPECT_TRUE(waitUntil([&] { return editor(*field) == english + u' '; }, 5s))
            << editor(*field).toStdString();
        const auto context = log.lines(completed).back().value(QStringLiteral("ctx")).toObject();
        EXPECT_EQ(context.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
        EXPECT_TRUE(context.value(QStringLiteral("read_back")).toBool());
    }
    EXPECT_FALSE(log.has(QStringLiteral("[sentence-command] inline delivery withheld")));
}

INSTANTIATE_TEST_SUITE_P(Layouts, RoadInKate, ::testing::Values("us", "de"), [](const auto& info) {
    return std::string(info.param) == "us" ? std::string("Us") : std::string("German");
});

// In Kate the selection gesture replaces the selected sentence in place with the English.
TEST_F(RoadDesktopTest, InKateADoubleTapOfCtrlReplacesTheSelectionInPlace) {
    if (const QString missing = missingField("kate"); !missing.isEmpty()) {
        GTEST_SKIP() << missing.toStdString();
    }
    const QString english = QString::fromUtf8(kRichAnswer);
    model.setModelText(answerWithText(model.modelText(), english));
    launch();
    const auto field = openField("kate");
    ASSERT_TRUE(field);
    type(kTyped);
    ASSERT_TRUE(waitUntil([&] { return editor(*field) == kTyped; }, 20s)) << editor(*field).toStdString();
    keys({QStringLiteral("ctrl+a")});
    ASSERT_TRUE(
        waitUntil([&] { return field->dump().value(QStringLiteral("selected")).toString() == kTyped; }, 10s));
    ASSERT_TRUE(tapInServerTime(QStringLiteral("Control_L"), 2, kGestureStep));
    ASSERT_TRUE(
        waitUntil([this] { return log.has(QStringLiteral("[latency] first_output_dispatched")); }, 30s))
        << editor(*field).toStdString();
    EXPECT_EQ(log.firstContext(QStringLiteral("[latency] first_output_dispatched"))
                  .value(QStringLiteral("delivery"))
                  .toString(),
              QStringLiteral("paste"));
    EXPECT_TRUE(waitUntil([&] { return editor(*field) == english; }, 10s)) << editor(*field).toStdString();
    ASSERT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), 1);
}

} // namespace
} // namespace quill::testing
