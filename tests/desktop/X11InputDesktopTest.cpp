#include "UnansweredSocket.h"
#include "input/DoubleSpaceGestureRecognizer.h"
#include "input/ModifierDoubleTapRecognizer.h"
#include "input/ModifierEventAdapter.h"
#include "platform/EventTap.h"
#include "platform/HotKeys.h"
#include "platform/InputSources.h"
#include "platform/OwnEventTag.h"
#include "platform/PermissionProbes.h"
#include "platform/SecureInput.h"
#include "platform/Workspace.h"
#include "platform/x11/FcitxDirectInput.h"
#include "platform/x11/FcitxInputMethod.h"
#include "platform/x11/IBusDirectInput.h"
#include "platform/x11/IBusInputMethod.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11InputSources.h"
#include "platform/x11/X11KeyPoster.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/X11TapPort.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

// X headers last: their macros (None, Status, Bool) clash with gtest and Qt.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status // Xlib's; the input method has its own

namespace quill::x11 {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `condition` holds; false after `timeout`.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Another X client that types and grabs, as the user or another tool would.
class OtherClient {
public:
    OtherClient()
        : m_display(X11Display::open()) {}
    [[nodiscard]] bool isOpen() const { return m_display != nullptr; }
    [[nodiscard]] Display* display() const { return m_display->get(); }

    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), symbol), down ? True : False, CurrentTime);
        XSync(display(), False);
    }
    void tap(KeySym symbol) {
        key(symbol, true);
        key(symbol, false);
    }
    /// A press and release of the key at `keyCode`, whatever the map puts there.
    void tapCode(unsigned int keyCode) {
        XTestFakeKeyEvent(display(), keyCode, True, CurrentTime);
        XTestFakeKeyEvent(display(), keyCode, False, CurrentTime);
        XSync(display(), False);
    }

private:
    std::unique_ptr<X11Display> m_display;
};

// An X server of the test's own, to be lost while our connections use it.
class PrivateServer {
public:
    PrivateServer() {
        m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const QDeadlineTimer deadline(10s);
        while (!m_process.canReadLine() &&
               m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        }
        if (m_process.canReadLine()) {
            m_name = QStringLiteral(":") + QString::fromLatin1(m_process.readLine().trimmed());
        }
    }
    ~PrivateServer() { kill(); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    [[nodiscard]] const QString& name() const { return m_name; }
    void kill() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QString m_name;
};

// One of the small test windows, with its texts read back from its dump file.
class Target {
public:
    Target(const QString& program, const QString& dumpPath)
        : m_dumpPath(dumpPath) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.start(program, {QStringLiteral("--dump"), dumpPath});
    }
    ~Target() { test::stopChild(m_process, 2000, 2000); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    [[nodiscard]] QJsonObject fields() const {
        QFile file(m_dumpPath);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    [[nodiscard]] QString editor() const { return fields().value(QStringLiteral("editor")).toString(); }

private:
    QString m_dumpPath;
    QProcess m_process;
};

class X11InputDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1")) {
            GTEST_SKIP() << "needs an X server: run the test inside tests/desktop/session";
        }
        auto session = X11Session::open();
        ASSERT_TRUE(session.ok()) << session.error().toStdString();
        m_session = std::move(session).value();
        ASSERT_TRUE(m_other.isOpen());
    }
    void TearDown() override {
        if (m_layoutChanged) {
            setLayout(QStringLiteral("us"));
        }
    }

    void setLayout(const QString& layout) {
        m_layoutChanged = layout != QLatin1String("us");
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {layout}), 0);
    }

    // Starts a target and waits until it is frontmost with its editor focused.
    std::unique_ptr<Target> startTarget(const QString& program) {
        auto target = std::make_unique<Target>(
            program, m_dir.filePath(QStringLiteral("fields-%1.json").arg(++m_targets)));
        const bool ready = waitUntil([&] {
            const auto front = m_session->workspace().frontmostApplication();
            return front && front->pid == target->pid() &&
                   target->fields().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
        });
        return ready ? std::move(target) : nullptr;
    }

    void type(const QString& text) {
        KeyPoster::KeyEvent event;
        event.unicodeText = text;
        event.userData = kOwnEventTag;
        ASSERT_TRUE(m_session->keyPoster().post(event));
        ASSERT_TRUE(m_session->x11KeyPoster().waitUntilIdle(10s));
    }

    [[nodiscard]] std::vector<KeySym> keyboardMapping() const {
        Display* display = m_other.display();
        int minimum = 0;
        int maximum = 0;
        XDisplayKeycodes(display, &minimum, &maximum);
        int perKey = 0;
        KeySym* symbols =
            XGetKeyboardMapping(display, static_cast<KeyCode>(minimum), maximum - minimum + 1, &perKey);
        std::vector<KeySym> result(symbols,
                                   symbols + static_cast<std::ptrdiff_t>(perKey) * (maximum - minimum + 1));
        XFree(symbols);
        return result;
    }

    [[nodiscard]] int keysDown() const {
        std::array<char, 32> keys{};
        XQueryKeymap(m_other.display(), keys.data());
        int count = 0;
        for (const char byte : keys) {
            count += __builtin_popcount(static_cast<unsigned char>(byte));
        }
        return count;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<X11Session> m_session;
    OtherClient m_other;
    bool m_layoutChanged = false;
    int m_targets = 0;
};

struct Recorded {
    std::vector<TapEvent> events;
    [[nodiscard]] std::vector<TapEvent> keyDowns() const {
        std::vector<TapEvent> result;
        for (const auto& event : events) {
            if (event.type == TapEvent::Type::keyDown) {
                result.push_back(event);
            }
        }
        return result;
    }
};

TEST_F(X11InputDesktopTest, TapTellsOurEventsFromAnotherClientsEvents) {
    Recorded recorded;
    const auto port = m_session->eventTap().createTap(
        EventTap::maskOf({TapEvent::Type::keyDown, TapEvent::Type::flagsChanged}),
        [&](const TapEvent& event) {
            recorded.events.push_back(event);
            return EventTap::Disposition::swallow;
        });
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->canSwallowKeys());
    for (std::size_t round = 0; round < 20; ++round) {
        type(QStringLiteral("a"));
        m_other.tap(XK_b);
        // Another client's press is the user's: what we post after it waits until the tap handed it over.
        ASSERT_TRUE(waitUntil([&] { return recorded.keyDowns().size() >= 2 * (round + 1); }));
    }
    for (const auto& event : recorded.keyDowns()) {
        const QString characters = event.keyEvent->characters.value_or(QString());
        if (characters == QLatin1String("a")) {
            EXPECT_EQ(event.userData, kOwnEventTag);
            EXPECT_EQ(event.sourceState, TapEvent::SourceState::privateState);
        } else {
            EXPECT_EQ(characters, QStringLiteral("b"));
            EXPECT_EQ(event.userData, 0);
            EXPECT_EQ(event.sourceState, TapEvent::SourceState::combinedSession);
        }
    }
}

TEST_F(X11InputDesktopTest, DoubleSpaceFromAnotherClientIsAGesture) {
    DoubleSpaceGestureRecognizer recognizer(SpaceGestureMode::sentenceOnDouble);
    std::vector<DoubleSpaceGestureDecision> decisions;
    const auto port = m_session->eventTap().createTap(
        EventTap::maskOf({TapEvent::Type::keyDown}), [&](const TapEvent& event) {
            decisions.push_back(recognizer.consume({.isSpace = event.keyCode == keys::kSpace,
                                                    .timestamp = event.timestamp,
                                                    .processID = 1,
                                                    .isAutorepeat = event.isAutorepeat,
                                                    .hasConflictingModifiers = event.flags != 0,
                                                    .isInputSourceAllowed = true,
                                                    .inputSourceID = QStringLiteral("xkb:us")},
                                                   QDateTime::currentDateTime()));
            return EventTap::Disposition::pass;
        });
    ASSERT_NE(port, nullptr);
    m_other.tap(XK_w);
    m_other.tap(XK_space);
    m_other.tap(XK_space);
    ASSERT_TRUE(waitUntil([&] { return decisions.size() == 3; }));
    EXPECT_TRUE(decisions[2].isRecognized(SpaceGestureScope::sentence))
        << recognizer.diagnosticReason().toStdString();
}

// The default hot key: Ctrl (Command here) tapped twice by another client is a double tap.
TEST_F(X11InputDesktopTest, ADoubleTapOfCtrlFromAnotherClientIsADoubleCommand) {
    const double interval = m_session->eventTap().doubleClickInterval();
    ModifierDoubleTapRecognizer recognizer(ModifierKey::command, interval, interval);
    std::vector<std::optional<ModifierKey>> results;
    const auto port = m_session->eventTap().createTap(
        EventTap::maskOf({TapEvent::Type::flagsChanged}), [&](const TapEvent& event) {
            const auto transition = ModifierEventAdapter::global(event);
            results.push_back(transition ? recognizer.consume(*transition) : std::nullopt);
            return EventTap::Disposition::pass;
        });
    ASSERT_NE(port, nullptr);
    m_other.tap(XK_Control_L);
    m_other.tap(XK_Control_L);
    ASSERT_TRUE(waitUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(results[3], ModifierKey::command);
}

// The tap reads each key with the keyboard map in force when it was pressed, right after the map
// changed too, and with the modifiers held then; it reports no key releases.
TEST_F(X11InputDesktopTest, TapReadsEachKeyWithTheMapAndModifiersOfItsMoment) {
    constexpr unsigned int kKeyY = 29; // evdev KEY_Y: "y" on a US board, "z" on a German one
    Recorded recorded;
    const auto port = m_session->eventTap().createTap(
        EventTap::maskOf({TapEvent::Type::keyDown, TapEvent::Type::flagsChanged}),
        [&](const TapEvent& event) {
            recorded.events.push_back(event);
            return EventTap::Disposition::pass;
        });
    ASSERT_NE(port, nullptr);
    const auto characters = [&] {
        QStringList typed;
        for (const auto& event : recorded.keyDowns()) {
            typed << event.keyEvent->characters.value_or(QString());
        }
        return typed.join(u' ');
    };
    // Each key is handed over before the map changes again: the map is read when a key is handed over.
    const auto press = [&](std::size_t count) {
        m_other.tapCode(kKeyY);
        return waitUntil([&] { return recorded.keyDowns().size() == count; });
    };
    ASSERT_TRUE(press(1));
    setLayout(QStringLiteral("de"));
    ASSERT_TRUE(press(2)); // at once: the server changed the map before this press
    m_other.key(XK_Shift_L, true);
    ASSERT_TRUE(press(3));
    m_other.key(XK_Shift_L, false);
    setLayout(QStringLiteral("us"));
    ASSERT_TRUE(press(4)) << characters().toStdString();
    EXPECT_EQ(characters(), QStringLiteral("y z Z y"));
    const auto downs = recorded.keyDowns();
    EXPECT_EQ(downs[2].flags & keys::kFlagShift, keys::kFlagShift);
    EXPECT_EQ(downs[3].flags & keys::kFlagShift, 0U);
    for (const auto& event : downs) {
        EXPECT_FALSE(event.isAutorepeat);
    }
    // Shift down and up, nothing for the releases of the other keys.
    EXPECT_EQ(recorded.events.size(), 6U);
}

TEST_F(X11InputDesktopTest, TapReadsTheDoubleClickIntervalOrItsDefault) {
    EXPECT_GT(m_session->eventTap().doubleClickInterval(), 0.0);
}

TEST_F(X11InputDesktopTest, HotKeyFiresAndAChordHeldByAnotherClientIsTaken) {
    std::vector<HotKeys::HotKeyID> pressed;
    auto handler = m_session->hotKeys().installHandler([&](HotKeys::HotKeyID id) { pressed.push_back(id); });
    ASSERT_TRUE(handler.ok());
    const HotKeys::HotKeyID id{0x51554C4C, 7};
    auto registration =
        m_session->hotKeys().registerHotKey(keys::kF9, HotKeys::kCommandKey | HotKeys::kShiftKey, id);
    ASSERT_TRUE(registration.ok()) << registration.error();

    m_other.key(XK_Control_L, true);
    m_other.key(XK_Shift_L, true);
    m_other.tap(XK_F9);
    m_other.key(XK_Shift_L, false);
    m_other.key(XK_Control_L, false);
    ASSERT_TRUE(waitUntil([&] { return !pressed.empty(); }));
    EXPECT_EQ(pressed.front(), id);

    // Another client holds Ctrl+Alt+F10 (with Num Lock too): ours is refused.
    Display* other = m_other.display();
    XGrabKey(other, XKeysymToKeycode(other, XK_F10), ControlMask | Mod1Mask, DefaultRootWindow(other), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    const auto taken =
        m_session->hotKeys().registerHotKey(keys::kF10, HotKeys::kCommandKey | HotKeys::kOptionKey, id);
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error(), X11HotKeys::kHotKeyTakenStatus);
    XUngrabKey(other, XKeysymToKeycode(other, XK_F10), ControlMask | Mod1Mask, DefaultRootWindow(other));
    XSync(other, False);
    const auto free =
        m_session->hotKeys().registerHotKey(keys::kF10, HotKeys::kCommandKey | HotKeys::kOptionKey, id);
    EXPECT_TRUE(free.ok());
}

struct TypingCase {
    const char* name;
    const char* program;
    const char* layout;
};

class X11TypingDesktopTest : public X11InputDesktopTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(X11TypingDesktopTest, TypedTextReadsBackExactly) {
    setLayout(QString::fromLatin1(GetParam().layout));
    const auto target = startTarget(QString::fromLatin1(GetParam().program));
    ASSERT_NE(target, nullptr);
    const QString ascii = QStringLiteral("Hello, World! 0123456789 @#$%^&*()_+-=[]{};':\"\\|,./<>?`~");
    const QString other = QStringLiteral("中文输入法 café naïve Straße ñ Ωμέγα 😀👍 e\u0301 a\u0308 ✓");
    const auto before = keyboardMapping();
    type(ascii);
    ASSERT_TRUE(waitUntil([&] { return target->editor() == ascii; })) << target->editor().toStdString();
    type(other);
    ASSERT_TRUE(waitUntil([&] { return target->editor() == ascii + other; }))
        << target->editor().toStdString();
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilRestored(5s));
    EXPECT_EQ(keyboardMapping(), before);
    EXPECT_EQ(keysDown(), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, X11TypingDesktopTest,
                         ::testing::Values(TypingCase{"QtUs", QUILL_QT_FIELD, "us"},
                                           TypingCase{"QtGerman", QUILL_QT_FIELD, "de"},
                                           TypingCase{"GtkUs", QUILL_GTK_FIELD, "us"},
                                           TypingCase{"GtkGerman", QUILL_GTK_FIELD, "de"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11InputDesktopTest, RemappedCharactersNeedFarFewerKeymapChangesThanCharacters) {
    const auto target = startTarget(QStringLiteral(QUILL_QT_FIELD));
    ASSERT_NE(target, nullptr);
    const QString text =
        QStringLiteral("一二三四五六七八九十百千万亿甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥");
    const int changesBefore = m_session->x11KeyPoster().keymapChangeCount();
    type(text);
    ASSERT_TRUE(waitUntil([&] { return target->editor() == text; })) << target->editor().toStdString();
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilRestored(5s));
    // Batches of the spare keys plus the final restore.
    EXPECT_LE(m_session->x11KeyPoster().keymapChangeCount() - changesBefore, text.size() / 8 + 1);

    // One character per post, as the replacement types: what waits in the queue joins the batch.
    const int changesBetween = m_session->x11KeyPoster().keymapChangeCount();
    const QString again = QStringLiteral("东南西北春夏秋冬金木水火土日月星风雨雷电山川河海");
    for (const QChar character : again) {
        KeyPoster::KeyEvent event;
        event.unicodeText = character;
        event.userData = kOwnEventTag;
        ASSERT_TRUE(m_session->keyPoster().post(event));
        event.keyDown = false;
        event.unicodeText.clear();
        ASSERT_TRUE(m_session->keyPoster().post(event));
    }
    ASSERT_TRUE(waitUntil([&] { return target->editor() == text + again; }))
        << target->editor().toStdString();
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilRestored(5s));
    EXPECT_LE(m_session->x11KeyPoster().keymapChangeCount() - changesBetween, again.size() / 8 + 2);
}

TEST_F(X11InputDesktopTest, PostingWaitsForTheUsersModifiersAndACancelLeavesNoKeyDown) {
    const auto target = startTarget(QStringLiteral(QUILL_QT_FIELD));
    ASSERT_NE(target, nullptr);

    // The user still holds Shift of a gesture: nothing is typed while it is down.
    m_other.key(XK_Shift_L, true);
    KeyPoster::KeyEvent event;
    event.unicodeText = QStringLiteral("abc");
    event.userData = kOwnEventTag;
    ASSERT_TRUE(m_session->keyPoster().post(event));
    EXPECT_FALSE(m_session->x11KeyPoster().waitUntilIdle(300ms));
    m_other.key(XK_Shift_L, false);
    ASSERT_TRUE(waitUntil([&] { return target->editor() == QLatin1String("abc"); }))
        << target->editor().toStdString();

    // Cancelled while waiting: nothing typed, nothing left down.
    m_other.key(XK_Shift_L, true);
    ASSERT_TRUE(m_session->keyPoster().post(event));
    EXPECT_FALSE(m_session->x11KeyPoster().waitUntilIdle(100ms));
    m_session->x11KeyPoster().cancelPending();
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilIdle(2s));
    m_other.key(XK_Shift_L, false);

    // Cancelled between a chord's press and its release: the key and its modifier are let go.
    KeyPoster::KeyEvent chord;
    chord.keyCode = keys::kF5;
    chord.flags = keys::kFlagCommand | keys::kFlagShift;
    chord.userData = kOwnEventTag;
    ASSERT_TRUE(m_session->keyPoster().post(chord));
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilIdle(2s));
    m_session->x11KeyPoster().cancelPending();
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilIdle(2s));
    EXPECT_EQ(keysDown(), 0);
    EXPECT_EQ(target->editor(), QStringLiteral("abc"));
}

// Keys decided on before the user pressed something (a click into another field, a key) are dropped,
// even when the services have not heard of that press yet.
TEST_F(X11InputDesktopTest, KeysPostedBeforeTheUsersLatestPressAreDropped) {
    const auto target = startTarget(QStringLiteral(QUILL_QT_FIELD));
    ASSERT_NE(target, nullptr);
    int modifierEvents = 0;
    const auto port = m_session->eventTap().createTap(EventTap::maskOf({TapEvent::Type::flagsChanged}),
                                                      [&](const TapEvent&) {
                                                          ++modifierEvents;
                                                          return EventTap::Disposition::pass;
                                                      });
    ASSERT_NE(port, nullptr);
    // The user holds Shift; the text waits for its release.
    m_other.key(XK_Shift_L, true);
    ASSERT_TRUE(waitUntil([&] { return modifierEvents == 1; }));
    KeyPoster::KeyEvent event;
    event.unicodeText = QStringLiteral("abc");
    event.userData = kOwnEventTag;
    ASSERT_TRUE(m_session->keyPoster().post(event));
    EXPECT_FALSE(m_session->x11KeyPoster().waitUntilIdle(200ms));
    // Meanwhile the user presses another key: the waiting text is not typed.
    m_other.tap(XK_Control_L);
    m_other.key(XK_Shift_L, false);
    ASSERT_TRUE(waitUntil([&] { return modifierEvents == 4; }));
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilIdle(2s));
    EXPECT_EQ(target->editor(), QString());
    EXPECT_EQ(keysDown(), 0);
    // Posted after the press: typed (and had the first been typed late, the field never reads so).
    event.unicodeText = QStringLiteral("xyz");
    ASSERT_TRUE(m_session->keyPoster().post(event));
    EXPECT_TRUE(waitUntil([&] { return target->editor() == QLatin1String("xyz"); }))
        << target->editor().toStdString();
}

TEST_F(X11InputDesktopTest, TheServersLossIsATapFailureAndEndsNothing) {
    PrivateServer server;
    ASSERT_FALSE(server.name().isEmpty());
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.name().toLocal8Bit());
    auto poster = X11KeyPoster::open();
    std::vector<TapEvent> failures;
    auto port = X11TapPort::start(poster ? static_cast<std::uint32_t>(poster->resourceBase()) : 0,
                                  EventTap::maskOf({TapEvent::Type::keyDown}), [&](const TapEvent& event) {
                                      if (event.isTapDisabled()) {
                                          failures.push_back(event);
                                      }
                                      return EventTap::Disposition::pass;
                                  });
    qputenv("DISPLAY", display);
    ASSERT_NE(poster, nullptr);
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->isEnabled());

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.size(), 1U);
    EXPECT_FALSE(port->isEnabled());
    port->setEnabled(true); // the recovery's try: no server, so still off
    EXPECT_FALSE(port->isEnabled());
    // Posting into the lost server types nothing and returns.
    KeyPoster::KeyEvent event;
    event.unicodeText = QStringLiteral("abc");
    ASSERT_TRUE(poster->post(event));
    EXPECT_TRUE(poster->waitUntilIdle(5s));
    port.reset();
    poster.reset();
}

TEST_F(X11InputDesktopTest, SecureInputIsOnWhileAnotherClientGrabsTheKeyboard) {
    EXPECT_FALSE(m_session->secureInput().isSecureEventInputEnabled());
    Display* other = m_other.display();
    ASSERT_EQ(
        XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
        GrabSuccess);
    XSync(other, False);
    EXPECT_TRUE(m_session->secureInput().isSecureEventInputEnabled());
    // The probe left the holder's grab alone.
    EXPECT_TRUE(m_session->secureInput().isSecureEventInputEnabled());
    XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    EXPECT_FALSE(m_session->secureInput().isSecureEventInputEnabled());
}

TEST_F(X11InputDesktopTest, WorkspaceFollowsTheActiveWindow) {
    std::vector<std::optional<RunningApplication>> activations;
    m_session->workspace().setOnActivation([&](const std::optional<RunningApplication>& application,
                                               std::uint64_t) { activations.push_back(application); });
    const auto qt = startTarget(QStringLiteral(QUILL_QT_FIELD));
    ASSERT_NE(qt, nullptr);
    const auto front = m_session->workspace().frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, qt->pid());
    EXPECT_FALSE(front->bundleIdentifier.isEmpty());
    EXPECT_TRUE(front->launchDate.isValid());
    const auto gtk = startTarget(QStringLiteral(QUILL_GTK_FIELD));
    ASSERT_NE(gtk, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] { return !activations.empty() && activations.back() && activations.back()->pid == gtk->pid(); }));
    EXPECT_EQ(m_session->workspace().runningApplication(qt->pid())->pid, qt->pid());
}

TEST_F(X11InputDesktopTest, ApplicationVersionComesFromTheDesktopFileOrThePackage) {
    const auto qt = startTarget(QStringLiteral(QUILL_QT_FIELD));
    ASSERT_NE(qt, nullptr);
    const auto front = m_session->workspace().frontmostApplication();
    ASSERT_TRUE(front.has_value());
    // Built here, owned by no package, no desktop file: unknown.
    EXPECT_EQ(m_session->workspace().applicationVersion(qt->pid()), std::nullopt);

    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile desktopFile(applications + QStringLiteral("/%1.desktop").arg(front->bundleIdentifier));
    ASSERT_TRUE(desktopFile.open(QIODevice::WriteOnly));
    desktopFile.write("[Desktop Entry]\nType=Application\nName=Test Field\nX-AppVersion=4.5.6\n");
    desktopFile.close();
    EXPECT_EQ(m_session->workspace().applicationVersion(qt->pid()),
              (Workspace::ApplicationVersion{QStringLiteral("4.5.6"), QString()}));
    desktopFile.remove();

    // A packaged program: its package's version.
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-query"),
               {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("coreutils")});
    ASSERT_TRUE(dpkg.waitForFinished(5000));
    const QString packageVersion = QString::fromUtf8(dpkg.readAllStandardOutput());
    ASSERT_FALSE(packageVersion.isEmpty());
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("120")});
    ASSERT_TRUE(sleeper.waitForStarted(5000));
    // dpkg reads every package's file list: on a busy machine the answer comes after the first ask has
    // stopped waiting for it, and a later ask has it.
    std::optional<Workspace::ApplicationVersion> version;
    const bool known = waitUntil(
        [&] {
            version = m_session->workspace().applicationVersion(sleeper.processId());
            return version.has_value();
        },
        60s);
    sleeper.kill();
    sleeper.waitForFinished(2000);
    ASSERT_TRUE(known);
    EXPECT_EQ(version->build, packageVersion);
    EXPECT_TRUE(packageVersion.startsWith(version->version + QLatin1Char('-')))
        << version->version.toStdString();
}

TEST_F(X11InputDesktopTest, InputSourceFollowsTheLayoutGroup) {
    int announcements = 0;
    const auto observation = m_session->inputSources().observeSelectionChanges([&] { announcements += 1; });
    ASSERT_NE(observation, nullptr);
    const auto us = m_session->inputSources().currentKeyboardInputSource();
    ASSERT_TRUE(us.has_value());
    EXPECT_EQ(us->id, QStringLiteral("xkb:us"));
    EXPECT_EQ(us->isASCIICapable, true);
    setLayout(QStringLiteral("ru"));
    ASSERT_TRUE(waitUntil([&] { return announcements > 0; }));
    const auto ru = m_session->inputSources().currentKeyboardInputSource();
    ASSERT_TRUE(ru.has_value());
    EXPECT_EQ(ru->id, QStringLiteral("xkb:ru"));
    EXPECT_EQ(ru->kind, InputSources::Kind::keyboardLayout);
    EXPECT_EQ(ru->isASCIICapable, false);
}

TEST_F(X11InputDesktopTest, EventTapProbeFindsRecordAndXtest) {
    const auto probes = m_session->permissionProbes([](bool) { return true; });
    EXPECT_TRUE(probes->activeEventTapAvailable());
    EXPECT_TRUE(probes->accessibilityTrusted(false));
}

const QString kFcitxService = QStringLiteral("org.fcitx.Fcitx5");
const QString kFcitxConnection = QStringLiteral("fake-fcitx");

// How a stand-in input method takes a switch: refusing the first requests, taking effect only a while
// after its answer, answering only a while after it took effect, or never taking it.
struct SwitchBehaviour {
    int refusals = 0;
    std::chrono::milliseconds takesEffectAfter{0};
    std::chrono::milliseconds answersAfter{0};
    bool never = false;
};

// Serves one switch request of a stand-in's as `behaviour` says; `apply` makes it take effect.
void serveSwitch(QObject& fake, const QDBusContext& context, SwitchBehaviour& behaviour,
                 const std::function<void()>& apply) {
    if (behaviour.never || behaviour.refusals > 0) {
        behaviour.refusals = std::max(behaviour.refusals - 1, 0);
        context.sendErrorReply(QDBusError::Failed, QStringLiteral("switch refused"));
        return;
    }
    if (behaviour.takesEffectAfter > 0ms) {
        QTimer::singleShot(behaviour.takesEffectAfter, &fake, apply);
    } else {
        apply();
    }
    if (behaviour.answersAfter > 0ms) {
        context.setDelayedReply(true);
        QTimer::singleShot(
            behaviour.answersAfter, &fake,
            [bus = context.connection(), reply = context.message().createReply()] { (void)bus.send(reply); });
    }
}

// A stand-in for Fcitx 5's controller, answering from its own thread (our calls block).
class FakeFcitx : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.fcitx.Fcitx.Controller1")
public:
    void setSwitching(SwitchBehaviour behaviour) {
        const std::lock_guard lock(m_mutex);
        m_switching = behaviour;
    }
    [[nodiscard]] int state() const {
        const std::lock_guard lock(m_mutex);
        return m_state;
    }
    void setState(int state) {
        const std::lock_guard lock(m_mutex);
        m_state = state;
    }
    [[nodiscard]] QStringList calls() const {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }
    /// While held, State() answers only once released (or after 5 s).
    void hold(bool held) {
        {
            const std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_released.notify_all();
    }
    [[nodiscard]] int stateCalls() const {
        const std::lock_guard lock(m_mutex);
        return m_stateCalls;
    }
    /// Whether the state was read since the last switch: a switch is confirmed that way.
    [[nodiscard]] bool stateReadSinceSwitch() const {
        const std::lock_guard lock(m_mutex);
        return m_stateCalls > m_stateCallsAtSwitch;
    }

public Q_SLOTS:
    int State() {
        std::unique_lock lock(m_mutex);
        m_stateCalls += 1;
        m_released.wait_for(lock, 5s, [this] { return !m_held; });
        return m_state;
    }
    QString CurrentInputMethod() { return QStringLiteral("pinyin"); }
    void Activate() { record(QStringLiteral("Activate"), 2); }
    void Deactivate() { record(QStringLiteral("Deactivate"), 1); }

private:
    void record(const QString& call, int state) {
        const std::lock_guard lock(m_mutex);
        m_calls.append(call);
        m_stateCallsAtSwitch = m_stateCalls;
        serveSwitch(*this, *this, m_switching, [this, state] {
            const std::lock_guard applying(m_mutex);
            m_state = state;
        });
    }
    SwitchBehaviour m_switching;
    mutable std::recursive_mutex m_mutex;
    std::condition_variable_any m_released;
    bool m_held = false;
    int m_stateCalls = 0;
    int m_stateCallsAtSwitch = 0;
    int m_state = 2;
    QStringList m_calls;
};

class FcitxDesktopTest : public X11InputDesktopTest {
protected:
    void SetUp() override {
        X11InputDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_fake.moveToThread(&m_thread);
        m_thread.start();
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kFcitxConnection);
        ASSERT_TRUE(m_bus.isConnected());
        ASSERT_TRUE(
            m_bus.registerObject(QStringLiteral("/controller"), &m_fake, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus.registerService(kFcitxService));
    }
    void TearDown() override {
        // The session's last switch back goes to the stand-in, not to an input method the bus would start.
        m_session.reset();
        if (m_bus.isConnected()) {
            m_bus.unregisterService(kFcitxService);
            m_bus.unregisterObject(QStringLiteral("/controller"));
            QDBusConnection::disconnectFromBus(kFcitxConnection);
        }
        m_fake.hold(false);
        m_thread.quit();
        m_thread.wait();
        X11InputDesktopTest::TearDown();
    }

    FakeFcitx m_fake;
    QThread m_thread;
    QDBusConnection m_bus{QString()};
};

TEST_F(FcitxDesktopTest, AComposingInputMethodIsTheSourceAndNotAsciiCapable) {
    const auto fcitx = std::make_shared<FcitxInputMethod>(QDBusConnection::sessionBus());
    EXPECT_EQ(fcitx->status(), (FcitxInputMethod::Status{QStringLiteral("pinyin"), true}));
    const auto desktop = X11Desktop::open();
    ASSERT_NE(desktop, nullptr);
    X11InputSources sources(*desktop, fcitx);
    EXPECT_EQ(
        sources.currentKeyboardInputSource(),
        (InputSources::Source{QStringLiteral("fcitx5:pinyin"), InputSources::Kind::inputMethod, false}));
    m_fake.setState(1); // switched off for the field: the layout types (asked again after a moment)
    const InputSources::Source us{QStringLiteral("xkb:us"), InputSources::Kind::keyboardLayout, true};
    EXPECT_TRUE(waitUntil([&] { return sources.currentKeyboardInputSource() == us; }));
}

// Keys read the status often: past the first read they take the last answer at once and the status is
// asked again on another thread, so a slow Fcitx holds no key back.
TEST_F(FcitxDesktopTest, WhileTheUserTypesAnAnswerOfFcitxIsNeverWaitedFor) {
    const auto desktop = X11Desktop::open();
    ASSERT_NE(desktop, nullptr);
    X11InputSources sources(*desktop, std::make_shared<FcitxInputMethod>(QDBusConnection::sessionBus()));
    const InputSources::Source pinyin{QStringLiteral("fcitx5:pinyin"), InputSources::Kind::inputMethod,
                                      false};
    ASSERT_EQ(sources.currentKeyboardInputSource(), pinyin);

    m_fake.setState(1);
    m_fake.hold(true);
    const int asked = m_fake.stateCalls();
    // Waiting for a held answer would time out and read the layout instead.
    ASSERT_TRUE(waitUntil([&] {
        EXPECT_EQ(sources.currentKeyboardInputSource(), pinyin);
        return m_fake.stateCalls() > asked;
    }));
    EXPECT_EQ(sources.currentKeyboardInputSource(), pinyin);
    m_fake.hold(false);
    const InputSources::Source us{QStringLiteral("xkb:us"), InputSources::Kind::keyboardLayout, true};
    EXPECT_TRUE(waitUntil([&] { return sources.currentKeyboardInputSource() == us; }));
}

// With no input method left to ask, the answer is given on the spot: it must still drop the one cached.
TEST_F(FcitxDesktopTest, WhenFcitxQuitsWhileTheUserTypesTheLayoutIsTheSourceAgain) {
    const auto desktop = X11Desktop::open();
    ASSERT_NE(desktop, nullptr);
    X11InputSources sources(*desktop, std::make_shared<FcitxInputMethod>(QDBusConnection::sessionBus()));
    const InputSources::Source pinyin{QStringLiteral("fcitx5:pinyin"), InputSources::Kind::inputMethod,
                                      false};
    ASSERT_EQ(sources.currentKeyboardInputSource(), pinyin);
    ASSERT_TRUE(m_bus.unregisterService(kFcitxService));
    const InputSources::Source us{QStringLiteral("xkb:us"), InputSources::Kind::keyboardLayout, true};
    EXPECT_TRUE(waitUntil([&] { return sources.currentKeyboardInputSource() == us; }));
}

TEST_F(FcitxDesktopTest, TypingSwitchesAComposingInputMethodOffAndBackOn) {
    type(QStringLiteral("abc"));
    EXPECT_EQ(m_fake.calls(), QStringList{QStringLiteral("Deactivate")});
    ASSERT_TRUE(waitUntil([&] { return m_fake.calls().size() == 2 && m_fake.stateReadSinceSwitch(); }));
    EXPECT_EQ(m_fake.calls(), (QStringList{QStringLiteral("Deactivate"), QStringLiteral("Activate")}));

    // Not composing: left alone.
    m_fake.setState(1);
    type(QStringLiteral("d"));
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilRestored(5s));
    ASSERT_FALSE(waitUntil([&] { return m_fake.calls().size() > 2; }, 1500ms));
}

// The ways a switch can go: keys go out only once the input method reads switched off, and it is on
// again once the switch back reads so. Before, keys went out on the answer alone (or without one) and
// the switch back was asked for once.
struct SwitchCase {
    const char* name;
    SwitchBehaviour off;  ///< how the switch off goes
    SwitchBehaviour back; ///< how the switch back goes
    bool typed;           ///< whether keys may go out
};

const std::array kSwitchCases{
    SwitchCase{"taken at once", {}, {}, true},
    SwitchCase{"in effect a while after its answer", {.takesEffectAfter = 300ms}, {}, true},
    SwitchCase{"answered after our time-out", {.takesEffectAfter = 250ms, .answersAfter = 400ms}, {}, true},
    SwitchCase{"refused once", {.refusals = 1}, {}, true},
    SwitchCase{
        "switched back late and after a refusal", {}, {.refusals = 1, .takesEffectAfter = 300ms}, true},
    SwitchCase{"never taken", {.never = true}, {}, false},
};

TEST_F(FcitxDesktopTest, KeysGoOutOnlyOnceFcitxReadsSwitchedOffAndItIsOnAgainAfter) {
    const auto fcitx = std::make_shared<FcitxInputMethod>(QDBusConnection::sessionBus(), 100);
    for (const auto& c : kSwitchCases) {
        SCOPED_TRACE(c.name);
        m_fake.setState(2);
        m_fake.setSwitching(c.off);
        FcitxDirectInput direct(fcitx, {.switchWait = 1500ms, .retryAfterFailure = 1000ms});
        EXPECT_EQ(direct.typingChanged(true), c.typed);
        EXPECT_EQ(m_fake.state(), c.typed ? 1 : 2) << "state as the keys would go out";
        if (!c.typed) {
            // The next key of the run is held back at once, not after another wait.
            const int calls = static_cast<int>(m_fake.calls().size());
            QElapsedTimer elapsed;
            elapsed.start();
            EXPECT_FALSE(direct.typingChanged(true));
            EXPECT_LT(elapsed.elapsed(), 500);
            EXPECT_EQ(m_fake.calls().size(), calls);
        }
        m_fake.setSwitching(c.back);
        EXPECT_TRUE(direct.typingChanged(false));
        EXPECT_EQ(m_fake.state(), 2) << "state once the switch back returned";
    }
}

const QString kIBusService = QStringLiteral("org.freedesktop.IBus");
const QString kIBusConnection = QStringLiteral("fake-ibus");

// How IBus sends an engine's description: a serialised object (type name, attachments, name, …).
struct EngineDescription {
    QString name;
};

QDBusArgument& operator<<(QDBusArgument& argument, const EngineDescription& description) {
    argument.beginStructure();
    argument << QStringLiteral("IBusEngineDesc") << QVariantMap{} << description.name
             << QStringLiteral("long name") << 0U;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, EngineDescription& description) {
    argument.beginStructure();
    QString typeName;
    QVariantMap attachments;
    argument >> typeName >> attachments >> description.name;
    while (!argument.atEnd()) {
        [[maybe_unused]] const QVariant rest = argument.asVariant();
    }
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace quill::x11

Q_DECLARE_METATYPE(quill::x11::EngineDescription)

namespace quill::x11 {
namespace {

// A stand-in for ibus-daemon's org.freedesktop.IBus, answering from its own thread (our calls block).
class FakeIBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.IBus")
    Q_PROPERTY(QDBusVariant GlobalEngine READ globalEngine)
    Q_PROPERTY(QList<QDBusVariant> ActiveEngines READ activeEngines)
public:
    [[nodiscard]] QDBusVariant globalEngine() const {
        std::chrono::milliseconds delay{0};
        {
            const std::lock_guard lock(m_mutex);
            delay = m_answerDelay;
        }
        // An IBus held up under load: the answer comes late, on the stand-in's own thread.
        QThread::msleep(static_cast<unsigned long>(delay.count()));
        const std::lock_guard lock(m_mutex);
        return QDBusVariant(QVariant::fromValue(EngineDescription{m_engine}));
    }
    void setAnswerDelay(std::chrono::milliseconds delay) {
        const std::lock_guard lock(m_mutex);
        m_answerDelay = delay;
    }
    [[nodiscard]] QList<QDBusVariant> activeEngines() const {
        QList<QDBusVariant> engines;
        const std::lock_guard lock(m_mutex);
        if (!m_listsActiveEngines) {
            return engines; // as current versions: the user's engines are in the configuration only
        }
        for (const char* name : {"libpinyin", "xkb:us::eng", "xkb:de::ger"}) {
            engines.append(QDBusVariant(QVariant::fromValue(EngineDescription{QString::fromLatin1(name)})));
        }
        return engines;
    }
    void setEngine(const QString& engine) {
        const std::lock_guard lock(m_mutex);
        m_engine = engine;
    }
    [[nodiscard]] QString engine() const {
        const std::lock_guard lock(m_mutex);
        return m_engine;
    }
    void setSwitching(SwitchBehaviour behaviour) {
        const std::lock_guard lock(m_mutex);
        m_switching = behaviour;
    }
    void setListsActiveEngines(bool lists) {
        const std::lock_guard lock(m_mutex);
        m_listsActiveEngines = lists;
    }
    [[nodiscard]] QStringList calls() const {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

public Q_SLOTS:
    void SetGlobalEngine(const QString& engine) {
        const std::lock_guard lock(m_mutex);
        m_calls.append(engine);
        serveSwitch(*this, *this, m_switching, [this, engine] {
            const std::lock_guard applying(m_mutex);
            m_engine = engine;
        });
    }

private:
    SwitchBehaviour m_switching;
    std::chrono::milliseconds m_answerDelay{0};
    bool m_listsActiveEngines = true;
    mutable std::recursive_mutex m_mutex;
    QString m_engine = QStringLiteral("libpinyin");
    QStringList m_calls;
};

// A stand-in for IBus's configuration component, answering the user's engines only after `delay`.
class FakeIBusConfig : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.IBus.Config")
public:
    FakeIBusConfig(QStringList engines, std::chrono::milliseconds delay)
        : m_engines(std::move(engines))
        , m_delay(delay) {}

public Q_SLOTS:
    QDBusVariant GetValue(const QString& section, const QString& name) {
        const QVariant value =
            section == u"general" && name == u"preload-engines" ? QVariant(m_engines) : QVariant();
        setDelayedReply(true);
        QTimer::singleShot(m_delay, this,
                           [bus = connection(), reply = message().createReply(QVariant::fromValue(
                                                    QDBusVariant(value)))] { (void)bus.send(reply); });
        return {};
    }

private:
    QStringList m_engines;
    std::chrono::milliseconds m_delay;
};

// IBus listens on a bus of its own; here the session bus stands in for it.
class IBusDesktopTest : public X11InputDesktopTest {
protected:
    void SetUp() override {
        qDBusRegisterMetaType<EngineDescription>();
        qDBusRegisterMetaType<QList<QDBusVariant>>();
        m_address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        qputenv("IBUS_ADDRESS", m_address.toUtf8());
        X11InputDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_fake.moveToThread(&m_thread);
        m_thread.start();
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kIBusConnection);
        ASSERT_TRUE(m_bus.isConnected());
        ASSERT_TRUE(
            m_bus.registerObject(QStringLiteral("/org/freedesktop/IBus"), &m_fake,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(m_bus.registerService(kIBusService));
    }
    void TearDown() override {
        // The session's last switch back goes to the stand-in, not to an input method the bus would start.
        m_session.reset();
        if (m_bus.isConnected()) {
            m_bus.unregisterService(kIBusService);
            m_bus.unregisterObject(QStringLiteral("/org/freedesktop/IBus"));
            QDBusConnection::disconnectFromBus(kIBusConnection);
        }
        m_thread.quit();
        m_thread.wait();
        qunsetenv("IBUS_ADDRESS");
        X11InputDesktopTest::TearDown();
    }

    QString m_address;
    FakeIBus m_fake;
    QThread m_thread;
    QDBusConnection m_bus{QString()};
};

TEST_F(IBusDesktopTest, TheBusAddressComesFromTheEnvironmentOrTheDaemonsFile) {
    QTemporaryDir config;
    const QString machineId = QString::fromLatin1(QDBusConnection::localMachineId());
    ASSERT_FALSE(machineId.isEmpty());
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("ibus/bus"))));
    QFile file(config.filePath(QStringLiteral("ibus/bus/%1-unix-7").arg(machineId)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "# written by ibus-daemon\nIBUS_ADDRESS=unix:abstract=/tmp/ibus-x,guid=1\nIBUS_DAEMON_PID=1\n");
    file.close();
    struct Case {
        const char* name;
        QString ibusAddress;
        QString display;
        QString expected;
    };
    const std::array cases{
        Case{"file of the display",
             {},
             QStringLiteral(":7.0"),
             QStringLiteral("unix:abstract=/tmp/ibus-x,guid=1")},
        Case{"file without a screen",
             {},
             QStringLiteral(":7"),
             QStringLiteral("unix:abstract=/tmp/ibus-x,guid=1")},
        Case{"variable first", QStringLiteral("unix:path=/run/ibus"), QStringLiteral(":7"),
             QStringLiteral("unix:path=/run/ibus")},
        Case{"another display", {}, QStringLiteral(":8"), {}},
        Case{"no display", {}, {}, {}},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        if (!c.ibusAddress.isEmpty()) {
            environment.insert(QStringLiteral("IBUS_ADDRESS"), c.ibusAddress);
        }
        if (!c.display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), c.display);
        }
        EXPECT_EQ(IBusInputMethod::busAddress(environment), c.expected) << c.name;
    }
}

TEST_F(IBusDesktopTest, AComposingEngineIsTheSourceAndNotAsciiCapable) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("IBUS_ADDRESS"), m_address);
    // Time enough for the test's own reads: the stand-in answers late under load (ASan).
    const auto ibus = std::make_shared<IBusInputMethod>(environment, 2000);
    EXPECT_EQ(ibus->status(), (IBusInputMethod::Status{QStringLiteral("libpinyin")}));
    EXPECT_EQ(ibus->directEngine(), QStringLiteral("xkb:us::eng"));
    const auto desktop = X11Desktop::open();
    ASSERT_NE(desktop, nullptr);
    X11InputSources sources(*desktop, nullptr, ibus);
    EXPECT_EQ(
        sources.currentKeyboardInputSource(),
        (InputSources::Source{QStringLiteral("ibus:libpinyin"), InputSources::Kind::inputMethod, false}));
    m_fake.setEngine(QStringLiteral("xkb:us::eng")); // a layout's engine: the layout types
    const InputSources::Source us{QStringLiteral("xkb:us"), InputSources::Kind::keyboardLayout, true};
    EXPECT_TRUE(waitUntil([&] { return sources.currentKeyboardInputSource() == us; }));

    // No IBus at all reads as nothing.
    QProcessEnvironment none;
    none.insert(QStringLiteral("IBUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/ibus"));
    EXPECT_EQ(IBusInputMethod(none).status(), std::nullopt);
}

// IBus answering after our time-out (held up under load) says nothing: the source read before stands.
// Before, a late answer read as "no engine", and pinyin switched on passed for the US layout.
TEST_F(IBusDesktopTest, AnIBusAnsweringLateLeavesTheSourceAsItWas) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("IBUS_ADDRESS"), m_address);
    const auto desktop = X11Desktop::open();
    ASSERT_NE(desktop, nullptr);
    X11InputSources sources(*desktop, nullptr, std::make_shared<IBusInputMethod>(environment, 200));
    const InputSources::Source pinyin{QStringLiteral("ibus:libpinyin"), InputSources::Kind::inputMethod,
                                      false};
    ASSERT_TRUE(waitUntil([&] { return sources.currentKeyboardInputSource() == pinyin; }, 10s));
    m_fake.setAnswerDelay(600ms);
    // Several refreshes (one every 250 ms), every one unanswered.
    EXPECT_FALSE(waitUntil([&] { return sources.currentKeyboardInputSource() != pinyin; }, 2500ms))
        << sources.currentKeyboardInputSource().value_or(InputSources::Source{}).id.toStdString();
    m_fake.setAnswerDelay(0ms);
    // An answer again is taken again.
    m_fake.setEngine(QStringLiteral("xkb:us::eng"));
    EXPECT_TRUE(waitUntil(
        [&] { return sources.currentKeyboardInputSource().value_or(pinyin).kind != pinyin.kind; }, 10s));
}

// An ibus-daemon that takes connections but does not answer them (stopped, stuck while it starts): no
// call waits past its time-out for the connection, and the daemon still counts as there. Before, the
// first call waited on the caller's thread for D-Bus's own 25 s (the application's start on its main
// thread), every 5 s again.
TEST_F(IBusDesktopTest, ADaemonThatDoesNotAnswerHoldsNoCallPastItsTimeOut) {
    quill::testing::UnansweredSocket ibusDaemon;
    ASSERT_TRUE(ibusDaemon.listening());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("IBUS_ADDRESS"), QString::fromUtf8(ibusDaemon.address()));
    const auto desktop = X11Desktop::open();
    ASSERT_NE(desktop, nullptr);
    const auto ibus = std::make_shared<IBusInputMethod>(environment, 200);
    QElapsedTimer elapsed;
    elapsed.start();
    {
        X11InputSources sources(*desktop, nullptr, ibus);
        EXPECT_EQ(sources.currentKeyboardInputSource().value_or(InputSources::Source{}).kind,
                  InputSources::Kind::keyboardLayout);
        EXPECT_EQ(ibus->globalEngine(), std::nullopt);
        EXPECT_TRUE(ibus->reachable());
        EXPECT_EQ(ibus->status(), std::nullopt);
    }
    EXPECT_LT(elapsed.elapsed(), 5000);
    ibusDaemon.close(); // the connection under way fails now
}

TEST_F(IBusDesktopTest, TypingSwitchesAComposingEngineToTheLayoutsAndBack) {
    type(QStringLiteral("abc"));
    EXPECT_EQ(m_fake.calls(), QStringList{QStringLiteral("xkb:us::eng")});
    ASSERT_TRUE(waitUntil([&] { return m_fake.calls().size() == 2; }));
    EXPECT_EQ(m_fake.calls(), (QStringList{QStringLiteral("xkb:us::eng"), QStringLiteral("libpinyin")}));

    // A layout's engine: left alone.
    m_fake.setEngine(QStringLiteral("xkb:de::ger"));
    type(QStringLiteral("d"));
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilRestored(5s));
    ASSERT_FALSE(waitUntil([&] { return m_fake.calls().size() > 2; }, 1500ms));
}

TEST_F(IBusDesktopTest, KeysGoOutOnlyOnceIBusReadsTheLayoutEngineAndPinyinIsBackAfter) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("IBUS_ADDRESS"), m_address);
    const auto ibus = std::make_shared<IBusInputMethod>(environment);
    for (const auto& c : kSwitchCases) {
        SCOPED_TRACE(c.name);
        m_fake.setEngine(QStringLiteral("libpinyin"));
        m_fake.setSwitching(c.off);
        IBusDirectInput direct(ibus,
                               {.switchWait = 1500ms, .retryAfterFailure = 1000ms, .requestTimeout = 100ms});
        EXPECT_EQ(direct.typingChanged(true), c.typed);
        EXPECT_EQ(m_fake.engine(), c.typed ? QStringLiteral("xkb:us::eng") : QStringLiteral("libpinyin"))
            << "engine as the keys would go out";
        if (!c.typed) {
            // The next key of the run is held back at once, not after another wait.
            const auto calls = m_fake.calls().size();
            QElapsedTimer elapsed;
            elapsed.start();
            EXPECT_FALSE(direct.typingChanged(true));
            EXPECT_LT(elapsed.elapsed(), 500);
            EXPECT_EQ(m_fake.calls().size(), calls);
        }
        m_fake.setSwitching(c.back);
        EXPECT_TRUE(direct.typingChanged(false));
        EXPECT_EQ(m_fake.engine(), QStringLiteral("libpinyin")) << "engine once the switch back returned";
    }
}

// Current IBus keeps the user's engines in its configuration only, which may start on the first question
// and answer late under load: the layout engine still comes from there (before, a 200 ms time-out found
// none and the switch was not even tried).
TEST_F(IBusDesktopTest, TheLayoutEngineComesFromAConfigurationThatAnswersLate) {
    m_fake.setListsActiveEngines(false);
    FakeIBusConfig config({QStringLiteral("libpinyin"), QStringLiteral("xkb:de::ger")}, 400ms);
    QThread thread;
    config.moveToThread(&thread);
    thread.start();
    const QString connection = QStringLiteral("fake-ibus-config");
    const QString service = QStringLiteral("org.freedesktop.IBus.Config");
    {
        auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection);
        EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/IBus/Config"), &config,
                                       QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus.registerService(service));
    }
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("IBUS_ADDRESS"), m_address);
    IBusDirectInput direct(std::make_shared<IBusInputMethod>(environment));
    EXPECT_TRUE(direct.typingChanged(true));
    EXPECT_EQ(m_fake.engine(), QStringLiteral("xkb:de::ger"));
    EXPECT_TRUE(direct.typingChanged(false));
    EXPECT_EQ(m_fake.engine(), QStringLiteral("libpinyin"));
    QDBusConnection(connection).unregisterService(service);
    QDBusConnection::disconnectFromBus(connection);
    thread.quit();
    thread.wait();
}

// An engine that cannot be switched off: the keys are withheld as keys aimed elsewhere are, so the
// replacement stops and says so instead of typing into pinyin.
TEST_F(IBusDesktopTest, KeysAreWithheldWhileTheComposingEngineCannotBeSwitchedOff) {
    m_fake.setSwitching({.never = true});
    const std::uint64_t before = m_session->keyPoster().lastPress();
    type(QStringLiteral("a"));
    EXPECT_TRUE(m_session->keyPoster().firstWithheldPressAfter(before).has_value());
    // Once the run is over nothing is switched back that never went off.
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilRestored(10s));
    EXPECT_EQ(m_fake.engine(), QStringLiteral("libpinyin"));
    EXPECT_FALSE(m_fake.calls().contains(QStringLiteral("libpinyin")));
}

} // namespace
} // namespace quill::x11

#include "X11InputDesktopTest.moc"
