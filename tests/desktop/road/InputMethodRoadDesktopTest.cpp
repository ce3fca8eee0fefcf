// The application binary on the private desktop with an input method running in the session (IBus with
// libpinyin, Fcitx 5 with pinyin), in a Qt and a GTK field: the whole sentence command while the user
// switches pinyin on, and a double space after text pinyin committed.
#include "../UnansweredSocket.h"
#include "../atspi/DesktopTarget.h"
#include "AppLog.h"
#include "IBusSession.h"
#include "ServerTimedTaps.h"
#include "platform/x11/IBusInputMethod.h"
#include "platform/x11/InputMethodSwitch.h"
#include "stub-service/DialectReplies.h"
#include "stub-service/StubService.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <array>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

namespace quill::testing {
namespace {

using namespace std::chrono_literals;

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");

/// The user's input method: pinyin and a US layout, pinyin off at the start.
class InputMethod {
public:
    virtual ~InputMethod() = default;
    /// Starts it; false when it is not installed or did not come up.
    [[nodiscard]] virtual bool start() = 0;
    /// The environment the user's applications get to use it.
    [[nodiscard]] virtual QString moduleName() const = 0;
    /// As the user switches pinyin on in the focused field: until the input method reads it back.
    [[nodiscard]] virtual bool switchPinyinOn() = 0;
    /// As the user switches back to the US layout.
    [[nodiscard]] virtual bool switchPinyinOff() = 0;
    /// Pinyin on for the focused field.
    [[nodiscard]] virtual bool composing() const = 0;
};

class IBus final : public InputMethod {
public:
    bool start() override {
        m_session = IBusSession::start({QStringLiteral("xkb:us::eng"), QStringLiteral("libpinyin")}, false);
        if (!m_session) {
            return false;
        }
        m_ibus = &m_session->inputMethod();
        return true;
    }
    [[nodiscard]] QString moduleName() const override { return QStringLiteral("ibus"); }
    bool switchPinyinOn() override {
        // The daemon starts the engine on the first switch, which under load outlasts a call's time-out.
        return x11::confirmSwitch([&] { return m_ibus->requestEngine(QStringLiteral("libpinyin"), 10s); },
                                  [&] { return composing(); }, 30s);
    }
    bool switchPinyinOff() override {
        return x11::confirmSwitch([&] { return m_ibus->requestEngine(QStringLiteral("xkb:us::eng"), 10s); },
                                  [&] { return m_ibus->globalEngine() == QStringLiteral("xkb:us::eng"); },
                                  30s);
    }
    [[nodiscard]] bool composing() const override {
        const auto engine = m_ibus->globalEngine();
        return engine == QStringLiteral("libpinyin");
    }

private:
    std::unique_ptr<IBusSession> m_session;
    x11::IBusInputMethod* m_ibus = nullptr;
};

class Fcitx final : public InputMethod {
public:
    bool start() override {
        if (QStandardPaths::findExecutable(QStringLiteral("fcitx5")).isEmpty() ||
            !QFile::exists(QStringLiteral("/usr/share/fcitx5/inputmethod/pinyin.conf"))) {
            return false;
        }
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/fcitx5");
        QDir().mkpath(config);
        QFile profile(config + QStringLiteral("/profile"));
        if (!profile.open(QIODevice::WriteOnly)) {
            return false;
        }
        profile.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                      "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                      "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n");
        profile.close();
        m_daemon = std::make_unique<Daemon>(
            QStringLiteral("fcitx5"),
            QStringList{QStringLiteral("--disable=classicui,notificationitem,kimpanel,wayland,waylandim,"
                                       "clipboard,emoji,quickphrase,spell,cloudpinyin"),
                        QStringLiteral("--replace")});
        return waitUntil(
            [&] {
                const auto bus = QDBusConnection::sessionBus();
                return m_daemon->running() && bus.interface() != nullptr &&
                       bus.interface()->isServiceRegistered(QStringLiteral("org.fcitx.Fcitx5"));
            },
            15s);
    }
    [[nodiscard]] QString moduleName() const override { return QStringLiteral("fcitx"); }
    bool switchPinyinOn() override {
        return waitUntil(
            [&] {
                (void)call(QStringLiteral("Activate"));
                return composing();
            },
            30s);
    }
    bool switchPinyinOff() override {
        return waitUntil(
            [&] {
                (void)call(QStringLiteral("Deactivate"));
                return call(QStringLiteral("State")).toInt() == 1;
            },
            30s);
    }
    [[nodiscard]] bool composing() const override {
        return call(QStringLiteral("State")).toInt() == 2 &&
               call(QStringLiteral("CurrentInputMethod")).toString() == QLatin1String("pinyin");
    }

private:
    /// Only the daemon started here answers: the bus never starts one of its own for the call, which
    /// would outlive the case (in the middle of another input method's session).
    [[nodiscard]] static QVariant call(const QString& method) {
        auto message =
            QDBusMessage::createMethodCall(QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
                                           QStringLiteral("org.fcitx.Fcitx.Controller1"), method);
        message.setAutoStartService(false);
        const auto reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 2000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().front()
                   : QVariant();
    }

    std::unique_ptr<Daemon> m_daemon;
};

/// No input method at all: keys reach the toolkit as they are.
class NoInputMethod final : public InputMethod {
public:
    bool start() override { return true; }
    [[nodiscard]] QString moduleName() const override { return {}; }
    bool switchPinyinOn() override { return true; }
    bool switchPinyinOff() override { return true; }
    [[nodiscard]] bool composing() const override { return false; }
};

struct Case {
    const char* name;
    std::function<std::unique_ptr<InputMethod>()> inputMethod;
    const char* program;
};

/// The built application on the private desktop, its endpoint the loopback stub.
class ApplicationOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"QUILL_DESKTOP_X11", "QUILL_DESKTOP_ATSPI", "QUILL_DESKTOP_KEYRING"}) {
            if (qEnvironmentVariable(name) != QLatin1String("1")) {
                GTEST_SKIP() << name << " is not set: run the test inside tests/desktop/session";
            }
        }
    }
    void TearDown() override {
        test::stopChild(app, 10000, 5000);
        if (HasFailure()) {
            std::cerr << "application log:\n" << log.dump().toStdString();
        }
    }

    /// Seeds the loopback endpoint (with the seeding tool's `flags`), starts the application and waits
    /// until its key listener runs and its start window shows (a field opened before it would lose the
    /// focus to it), each within `within`.
    void launch(const QStringList& flags = {}, std::chrono::milliseconds within = 60s) {
        QProcess seed;
        seed.setProcessChannelMode(QProcess::ForwardedChannels);
        seed.start(QStringLiteral(QUILL_SEED_SETTINGS),
                   QStringList{QStringLiteral("--base-url"), model.baseURL() + QStringLiteral("/v1"),
                               QStringLiteral("--model"), QStringLiteral("road-model")} +
                       flags);
        seed.write("sk-road-loopback-key\n");
        seed.closeWriteChannel();
        ASSERT_TRUE(seed.waitForFinished(30000));
        ASSERT_EQ(seed.exitCode(), 0);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The input method's module variables as the user's session sets them, for the application
        // as for the fields.
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(QUILL_APPLICATION), {});
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("event tap started")); }, within))
            << "the services did not start";
        ASSERT_TRUE(waitUntil([this] { return startWindowShows(); }, within));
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

    stub::StubService model;
    QProcess app;
    AppLog log;
};

class InputMethodRoad : public ApplicationOnTheDesktop, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        ApplicationOnTheDesktop::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (std::string(GetParam().program).empty()) {
            GTEST_SKIP() << "target not built";
        }
        m_inputMethod = GetParam().inputMethod();
        if (!m_inputMethod->start()) {
            GTEST_SKIP() << GetParam().name << " with pinyin is not installed or did not start "
                         << "(scripts/install-deps installs it)";
        }
        if (const QString module = m_inputMethod->moduleName(); !module.isEmpty()) {
            qputenv("QT_IM_MODULE", module.toUtf8());
            qputenv("GTK_IM_MODULE", module.toUtf8());
            qputenv("XMODIFIERS", "@im=" + module.toUtf8());
        }
        ASSERT_TRUE(model.start().ok());
        model.setModelText(stub::appleSentenceReply(kEnglish));
    }

    void TearDown() override {
        m_target.reset();
        ApplicationOnTheDesktop::TearDown();
        m_inputMethod.reset();
        qunsetenv("QT_IM_MODULE");
        qunsetenv("GTK_IM_MODULE");
        qunsetenv("XMODIFIERS");
    }

    /// Opens the field of this case and waits until its editor has the keyboard focus. Pinyin is
    /// switched on and off there once, as by a user who has used it before: its first start loads its
    /// dictionaries, and Fcitx answers no one meanwhile.
    void openField() {
        m_target = std::make_unique<DesktopTarget>(QString::fromUtf8(GetParam().program),
                                                   QStringLiteral("Road field"));
        ASSERT_TRUE(waitUntil(
            [this] {
                return m_target->activate() &&
                       m_target->dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
            },
            30s));
        ASSERT_TRUE(m_inputMethod->switchPinyinOn());
        ASSERT_TRUE(m_inputMethod->switchPinyinOff());
    }
    [[nodiscard]] QString editor() const {
        return m_target->dump().value(QStringLiteral("editor")).toString();
    }

    /// Types `keys` as a user does, each key once the field shows what came before it (a person sees
    /// their keys; the input method's client is not what is tested here).
    void typeAsAUser(const QStringList& keys, const QString& shown) {
        for (const auto& key : keys) {
            const QString before = editor();
            ASSERT_TRUE(xdotool({QStringLiteral("key"), key}));
            // A key pinyin takes into its composition shows nothing in the field yet.
            (void)waitUntil([&] { return editor() != before; }, 2s);
        }
        ASSERT_TRUE(waitUntil([&] { return editor() == shown; }, 10s)) << editor().toStdString();
    }
    static bool clearFocusedField() {
        return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80"),
                        QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")})
            .has_value();
    }
    void typeTheSentence() {
        QStringList keys;
        for (const QChar c : kTyped) {
            keys << (c == u' ' ? QStringLiteral("space") : QString(c));
        }
        typeAsAUser(keys, kTyped);
    }
    /// The double space, its presses a few milliseconds apart in the server's time.
    static void doubleSpace() { ASSERT_TRUE(tapInServerTime(QStringLiteral("space"), 2, 2ms)); }
    /// Twenty times over, a click into the window's other field at points spread over the typing of the
    /// English: nothing of ours reaches that field.
    void clickIntoTheOtherFieldWhileTheEnglishIsTyped();

    std::unique_ptr<InputMethod> m_inputMethod;
    std::unique_ptr<DesktopTarget> m_target;
};

// The user switches pinyin on while the model works: the loading mark and the English reach the field as
// they are (no "。", nothing left composing), the sentence is gone, and pinyin is on again afterwards.
TEST_P(InputMethodRoad, PinyinSwitchedOnDuringTheRequestLeavesExactlyTheEnglishAndIsOnAgain) {
    model.enqueue(stub::StubService::kOpenAIChat,
                  stub::StubReply::json(stub::openAIChatBody(model.modelText())).withDelay(5s));
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField());
    ASSERT_NO_FATAL_FAILURE(typeTheSentence());
    ASSERT_NO_FATAL_FAILURE(doubleSpace());
    ASSERT_TRUE(waitUntil([this] { return !model.requests(stub::StubService::kOpenAIChat).isEmpty(); }, 30s))
        << editor().toStdString();
    // Switched on in the loading's pause, with no key (the panel, a tray menu): a switch landing between
    // our look at the input method and our key reaching it cannot be told from one made before.
    ASSERT_TRUE(waitUntil([this] { return editor().endsWith(QStringLiteral("..")); }, 20s))
        << editor().toStdString();
    ASSERT_TRUE(waitUntil([this] { return editor() == kTyped + QStringLiteral("  "); }, 20s))
        << editor().toStdString();
    ASSERT_TRUE(m_inputMethod->switchPinyinOn());
    ASSERT_TRUE(waitUntil([this] { return log.has(QStringLiteral("[sentence-command] completed")); }, 60s))
        << editor().toStdString();
    EXPECT_EQ(editor().toStdString(), (kEnglish + u' ').toStdString());
    const auto completed = log.lines(QStringLiteral("[sentence-command] completed")).front();
    EXPECT_EQ(completed.value(QStringLiteral("ctx")).toObject().value(QStringLiteral("delivery")).toString(),
              QStringLiteral("inline"));
    EXPECT_TRUE(waitUntil([this] { return m_inputMethod->composing(); }, 10s)) << "pinyin is not on again";
    EXPECT_EQ(model.requests(stub::StubService::kOpenAIChat).size(), 1);
}

// With pinyin on, a double space after the text it committed is no gesture: the source is not an
// English layout, so nothing is asked and nothing typed (the home page tells the user to switch to an
// English layout first).
TEST_P(InputMethodRoad, ADoubleSpaceAfterTextPinyinCommittedConvertsNothing) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField());
    ASSERT_TRUE(m_inputMethod->switchPinyinOn());
    // "nihao" composes; Space commits its first candidate.
    ASSERT_NO_FATAL_FAILURE(typeAsAUser({QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("h"),
                                         QStringLiteral("a"), QStringLiteral("o"), QStringLiteral("space")},
                                        QStringLiteral("你好")));
    const QString committed = editor();
    ASSERT_NO_FATAL_FAILURE(doubleSpace());
    EXPECT_FALSE(waitUntil([this] { return !model.requests(stub::StubService::kOpenAIChat).isEmpty(); }, 3s));
    EXPECT_TRUE(editor().startsWith(committed)) << editor().toStdString();
    EXPECT_FALSE(editor().contains(u'.') || editor().contains(QStringLiteral("。")))
        << editor().toStdString();
    EXPECT_TRUE(m_inputMethod->composing());
}

// The user clicks into the window's other field, which holds text of theirs, while the sentence is
// deleted or the English typed, at points spread over the replacement, twenty times: the input method and
// the toolkit move to that field before accessibility tells of it, and no key of ours may follow them
// there. What the user is then told of the field is what it holds. (Before, one character of the English
// landed in the clicked field in about half the runs, in each of the four.)
TEST_P(InputMethodRoad, AClickIntoTheOtherFieldWhileTheEnglishIsTypedPutsNothingThere) {
    clickIntoTheOtherFieldWhileTheEnglishIsTyped();
}

/// The same fields with no input method in the session: the toolkit alone moves to the clicked field.
class RoadWithoutAnInputMethod : public InputMethodRoad {};

TEST_P(RoadWithoutAnInputMethod, AClickIntoTheOtherFieldWhileTheEnglishIsTypedPutsNothingThere) {
    clickIntoTheOtherFieldWhileTheEnglishIsTyped();
}

INSTANTIATE_TEST_SUITE_P(
    Toolkits, RoadWithoutAnInputMethod,
    ::testing::Values(Case{"Qt", [] { return std::make_unique<NoInputMethod>(); }, QUILL_QT_FIELD},
                      Case{"Gtk", [] { return std::make_unique<NoInputMethod>(); }, QUILL_GTK_FIELD}),
    [](const auto& info) { return std::string(info.param.name); });

void InputMethodRoad::clickIntoTheOtherFieldWhileTheEnglishIsTyped() {
    constexpr int kRuns = 20;
    // Clicks while the sentence is deleted (how many of its characters are gone), then while the English
    // is typed (how many of its characters are in).
    struct ClickPoint {
        bool deleting;
        int count;
    };
    constexpr std::array kClickPoints{ClickPoint{true, 4},  ClickPoint{true, 14},  ClickPoint{false, 1},
                                      ClickPoint{false, 6}, ClickPoint{false, 11}, ClickPoint{false, 16},
                                      ClickPoint{false, 21}};
    const QString kept = QStringLiteral("keepB");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField());
    const auto field = [this](const char* name) {
        return m_target->dump().value(QLatin1String(name)).toString();
    };
    // The single-line field sits below the editor, near the bottom of the 640 x 360 window.
    const auto clickAt = [this](int y) { return clickInWindow(m_target->windowID(), 320, y); };
    // The user's own text in the other field, which nothing of ours may change.
    ASSERT_TRUE(clickAt(300));
    ASSERT_TRUE(waitUntil([&] { return field("focus") == QLatin1String("line"); }, 5s));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), kept}));
    ASSERT_TRUE(waitUntil([&] { return field("line") == kept; }, 10s)) << field("line").toStdString();
    ASSERT_TRUE(clickAt(40));
    ASSERT_TRUE(waitUntil([&] { return field("focus") == QLatin1String("editor"); }, 5s));
    const auto ended = [this] {
        return log.lines(QStringLiteral("[sentence-command] completed")).size() +
               log.lines(QStringLiteral("[sentence-command] aborted")).size() +
               log.lines(QStringLiteral("[sentence-command] inline delivery withheld")).size();
    };
    const QString typed = kTyped + QStringLiteral("  ");
    QStringList strays;
    QStringList misstated;
    for (int run = 0; run < kRuns; ++run) {
        const ClickPoint point = kClickPoints[static_cast<std::size_t>(run) % kClickPoints.size()];
        const QString where = QStringLiteral("run %1 (%2 %3)")
                                  .arg(run)
                                  .arg(point.deleting ? QStringLiteral("deleted") : QStringLiteral("typed"))
                                  .arg(point.count);
        const auto endedBefore = ended();
        const auto completedBefore = log.lines(QStringLiteral("[sentence-command] completed")).size();
        ASSERT_NO_FATAL_FAILURE(typeTheSentence());
        ASSERT_NO_FATAL_FAILURE(doubleSpace());
        const auto reached = [&] {
            const QString now = editor();
            return point.deleting ? typed.startsWith(now) && now.size() <= typed.size() - point.count
                                  : now.startsWith(kEnglish.left(point.count));
        };
        ASSERT_TRUE(waitUntil([&] { return reached() || ended() > endedBefore; }, 30s))
            << where.toStdString() << ": " << editor().toStdString();
        ASSERT_TRUE(clickAt(300));
        ASSERT_TRUE(waitUntil([&] { return field("focus") == QLatin1String("line"); }, 5s))
            << "the click did not reach the other field";
        ASSERT_TRUE(waitUntil([&] { return ended() > endedBefore; }, 30s)) << editor().toStdString();
        // A key that went the input method's way comes late.
        (void)waitUntil([&] { return field("line") != kept; }, 1s);
        if (const QString line = field("line"); line != kept) {
            strays << QStringLiteral("%1: \"%2\"").arg(where, line);
            ASSERT_TRUE(clearFocusedField());
            ASSERT_TRUE(xdotool({QStringLiteral("type"), kept}));
            ASSERT_TRUE(waitUntil([&] { return field("line") == kept; }, 5s));
        }
        // What the user is told of the field is what it holds: no English in it, none said to be there.
        const QString left = editor();
        const auto completed = log.lines(QStringLiteral("[sentence-command] completed"));
        for (auto i = completedBefore; i < completed.size(); ++i) {
            const QString state = completed.at(i)
                                      .value(QStringLiteral("ctx"))
                                      .toObject()
                                      .value(QStringLiteral("field_state"))
                                      .toString();
            if (state.startsWith(QLatin1String("english")) && !left.startsWith(kEnglish.left(1))) {
                misstated << QStringLiteral("%1: %2 for \"%3\"").arg(where, state, left);
            }
        }
        // Back to an empty editor for the next run.
        ASSERT_TRUE(clickAt(40));
        ASSERT_TRUE(waitUntil([&] { return field("focus") == QLatin1String("editor"); }, 5s));
        ASSERT_TRUE(clearFocusedField());
        ASSERT_TRUE(waitUntil([&] { return editor().isEmpty(); }, 5s)) << editor().toStdString();
    }
    EXPECT_TRUE(strays.isEmpty()) << strays.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(misstated.isEmpty()) << misstated.join(QStringLiteral("; ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    InputMethods, InputMethodRoad,
    ::testing::Values(Case{"IBusQt", [] { return std::make_unique<IBus>(); }, QUILL_QT_FIELD},
                      Case{"IBusGtk", [] { return std::make_unique<IBus>(); }, QUILL_GTK_FIELD},
                      Case{"FcitxQt", [] { return std::make_unique<Fcitx>(); }, QUILL_QT_FIELD},
                      Case{"FcitxGtk", [] { return std::make_unique<Fcitx>(); }, QUILL_GTK_FIELD}),
    [](const auto& info) { return std::string(info.param.name); });

// With the input method running but not composing (its English or keyboard layout on), the selection
// gesture's copy and paste shortcuts pass through it: the English replaces the selection.
TEST_P(InputMethodRoad, TheSelectionGestureWithTheInputMethodNotComposingPastesTheEnglish) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(openField());
    ASSERT_NO_FATAL_FAILURE(typeTheSentence());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(tapInServerTime(QStringLiteral("Control_L"), 2, 2ms));
    ASSERT_TRUE(
        waitUntil([this] { return log.has(QStringLiteral("[latency] first_output_dispatched")); }, 30s))
        << editor().toStdString();
    EXPECT_EQ(log.firstContext(QStringLiteral("[latency] first_output_dispatched"))
                  .value(QStringLiteral("delivery"))
                  .toString(),
              QStringLiteral("paste"));
    EXPECT_TRUE(waitUntil([this] { return editor() == kEnglish; }, 10s)) << editor().toStdString();
    EXPECT_FALSE(m_inputMethod->composing());
}

// The same for the word gesture: the word typed with the input method running but not composing
// becomes the model's word, and the input method is left as it was.
TEST_P(InputMethodRoad, ARealtimeWordWithTheInputMethodNotComposingBecomesTheModelsWord) {
    const QJsonObject reply{{QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("input_type"), QStringLiteral("pinyin")},
                            {QStringLiteral("text"), QStringLiteral("Hello")},
                            {QStringLiteral("interpreted_chinese"), QStringLiteral("你好")}};
    model.setModelText(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    ASSERT_NO_FATAL_FAILURE(launch({QStringLiteral("--words")}));
    ASSERT_NO_FATAL_FAILURE(openField());
    ASSERT_NO_FATAL_FAILURE(typeAsAUser({QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("h"),
                                         QStringLiteral("a"), QStringLiteral("o")},
                                        QStringLiteral("nihao")));
    ASSERT_NO_FATAL_FAILURE(doubleSpace());
    EXPECT_TRUE(waitUntil([this] { return editor() == QLatin1String("Hello "); }, 30s))
        << editor().toStdString();
    EXPECT_FALSE(waitUntil([this] { return editor() != QLatin1String("Hello "); }, 2s))
        << editor().toStdString();
    EXPECT_FALSE(m_inputMethod->composing());
}

// ibus-daemon taking connections and answering none (stopped, stuck while it starts) with the user's
// module for it: the application starts as it does without one. Before, Qt's IBus plug-in held
// QApplication's constructor 25 s, and the first reading of the input source the main thread 25 s more.
class AnInputMethodNotAnswering : public ApplicationOnTheDesktop {};

TEST_F(AnInputMethodNotAnswering, HoldsUpNoStart) {
    UnansweredSocket ibusDaemon;
    ASSERT_TRUE(ibusDaemon.listening());
    // Where ibus-daemon tells the applications of the display its address, as a running one does.
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString file = QStringLiteral("%1/ibus/bus/%2-unix-%3")
                             .arg(qEnvironmentVariable("XDG_CONFIG_HOME"),
                                  QString::fromLatin1(QDBusConnection::localMachineId()),
                                  display.mid(display.lastIndexOf(u':') + 1).section(u'.', 0, 0));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    QFile addressFile(file);
    ASSERT_TRUE(addressFile.open(QIODevice::WriteOnly));
    addressFile.write("IBUS_ADDRESS=" + ibusDaemon.address() +
                      "\nIBUS_DAEMON_PID=" + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    addressFile.close();
    qputenv("QT_IM_MODULE", "ibus");
    const auto restore = qScopeGuard([&] {
        qunsetenv("QT_IM_MODULE");
        QFile::remove(file);
    });
    ASSERT_TRUE(model.start().ok());
    ASSERT_NO_FATAL_FAILURE(launch({}, 40s));
    EXPECT_TRUE(log.has(QStringLiteral("ibus-daemon did not answer at start: the windows go without it")));
}

} // namespace
} // namespace quill::testing
