// Text typed by the key poster the way the replacement types it (one character per post, the ANSI
// character keys as key codes, every other character as Unicode text) into real fields of the private
// session, read back through accessibility: on several layouts, with characters no layout has, and
// while an input method composes.
#include "ChromiumField.h"
#include "DesktopTarget.h"
#include "WriterDocument.h"
#include "core/text/Text.h"
#include "platform/AXAttribute.h"
#include "platform/EventTap.h"
#include "platform/OwnEventTag.h"
#include "platform/Workspace.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/IBusInputMethod.h"
#include "platform/x11/InputMethodSwitch.h"
#include "platform/x11/UserPressLedger.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11EventTap.h"
#include "platform/x11/X11KeyPoster.h"
#include "platform/x11/X11Session.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/SyntheticKeyEventSink.h"
#include "replacement/SyntheticTextTimingPolicy.h"
#include "support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

// X headers last: their macros clash with gtest and Qt.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quill::x11 {
namespace {

using namespace std::chrono_literals;
using testing::DesktopTarget;
using testing::waitUntil;

// Every printable ASCII character, and the loading marks.
QString printableAscii() {
    QString text;
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        text.append(QChar(c));
    }
    return text;
}
const QString kLoadingCharacters = QStringLiteral("..");

// What models answer with: curly quotes, dashes, accents, currency, fractions, Greek, marks, CJK.
const QString kNonAscii = QStringLiteral("“Café” — naïve’s ‘résumé’ costs €5½… Straße, Ωμέγα ✓ "
                                         "naïve–Zoë’s «ĉu» ½⅓¼ 九十百千万亿甲乙丙");

// An English answer of 100 characters with 32 distinct ones no layout here has, more than the spare
// keys hold at once: curly quotes, dashes, accented names, currency, a fraction, Greek, Japanese, CJK.
const QString kEnglish = QStringLiteral("“Café Noël” — naïve Zoë’s ‘résumé’ costs €5½; Müller–Ødegård said "
                                        "“Ωμέγα, λόγος” means 終わり… 九十百 ✓ Ça");

// 100 characters, each a different one no layout here has: more than one keyboard-map change holds.
const QString kHundredOthers =
    QStringLiteral("我能吞下玻璃而不伤身体这是一个测试句子用来比较输入速度的中文字符和"
                   "éèêëàâäôöûüçñ✓✗→←😀👍αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ");

/// Keeps `count` threads spinning while it lives: the fields and the poster share the machine with
/// busy programs.
class BusyLoops {
public:
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyLoops() {
        m_stop = true;
        for (auto& thread : m_threads) {
            thread.join();
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};

/// The session's own keyboard device (the X server's, not the XTEST one our posts come from), as the
/// user's: each time keys come from the other device, the server gives the core keyboard a copy of
/// that device's map and tells every client of a new keyboard.
class UsersKeyboard {
public:
    explicit UsersKeyboard(Display* display)
        : m_display(display) {
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
        for (int i = 0; i < count && m_device == nullptr; ++i) {
            const XIDeviceInfo& device = devices[i];
            if (device.use == XISlaveKeyboard && !QByteArray(device.name).contains("XTEST")) {
                m_device = XOpenDevice(display, static_cast<XID>(device.deviceid));
            }
        }
        XIFreeDeviceInfo(devices);
    }
    ~UsersKeyboard() {
        if (m_device != nullptr) {
            XCloseDevice(m_display, m_device);
        }
    }
    UsersKeyboard(const UsersKeyboard&) = delete;
    UsersKeyboard& operator=(const UsersKeyboard&) = delete;

    /// Presses or lets go of Shift on it; false without such a device.
    [[nodiscard]] bool shift(bool down) {
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        if (m_device == nullptr || shift == 0) {
            return false;
        }
        XTestFakeDeviceKeyEvent(m_display, m_device, shift, down ? True : False, nullptr, 0, CurrentTime);
        XSync(m_display, False);
        return true;
    }
    [[nodiscard]] bool tapShift() { return shift(true) && shift(false); }

private:
    Display* m_display;
    XDevice* m_device = nullptr;
};

struct Toolkit {
    const char* name;
    const char* program;
};

std::vector<Toolkit> toolkits() {
    std::vector<Toolkit> list{{"qt", QUILL_QT_FIELD}};
    if (QFile::exists(QStringLiteral(QUILL_GTK_FIELD))) {
        list.push_back({"gtk", QUILL_GTK_FIELD});
    }
    return list;
}

// Chromium with a <textarea> of a local page, its accessibility forced on.
using Chromium = testing::ChromiumField;

class X11KeyPostingDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1") ||
            qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1")) {
            GTEST_SKIP() << "needs X11 and the accessibility bus: run inside tests/desktop/session";
        }
        auto session = X11Session::open();
        ASSERT_TRUE(session.ok()) << session.error().toStdString();
        m_session = std::move(session).value();
        // The application's key listener: through it the poster learns of the user's keys.
        m_listener = m_session->eventTap().createTap(
            EventTap::maskOf({TapEvent::Type::keyDown, TapEvent::Type::flagsChanged}),
            [this](const TapEvent& event) {
                m_usersKeys += event.userData != kOwnEventTag ? 1 : 0;
                return EventTap::Disposition::pass;
            });
        ASSERT_NE(m_listener, nullptr);
        m_status = std::make_unique<atspi::AccessibilityStatus>(m_dir.filePath(QStringLiteral("marker")));
        m_accessibility = std::make_unique<atspi::AtspiAccessibility>(*m_status);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        if (m_layoutChanged) {
            setLayout(QStringLiteral("us"));
        }
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }

    /// The window a property of the root window names.
    [[nodiscard]] Window rootWindowProperty(const char* name) const {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window window = None;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, name, False),
                               0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data) == Success &&
            data != nullptr) {
            window = items == 1 ? *reinterpret_cast<const Window*>(data) : None;
            XFree(data);
        }
        return window;
    }
    /// Asks the window manager to focus `window`, as a task bar would.
    void activate(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(m_display, False);
    }
    /// Whether the input focus rests in `window` or a child of it.
    [[nodiscard]] bool focusIsIn(Window window) const {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        // A toolkit may focus a child of its window.
        for (int depth = 0; depth < 8 && focus != None && focus != PointerRoot; ++depth) {
            if (focus == window) {
                return true;
            }
            Window root = None;
            Window parent = None;
            Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(m_display, focus, &root, &parent, &children, &count) == 0) {
                return false;
            }
            if (children != nullptr) {
                XFree(children);
            }
            focus = parent;
        }
        return false;
    }

    void setLayout(const QString& layout, int group = 0) {
        m_layoutChanged = layout != QLatin1String("us");
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}), 0);
        XkbLockGroup(m_display, XkbUseCoreKbd, static_cast<unsigned int>(group));
        XSync(m_display, False);
    }

    [[nodiscard]] std::optional<AccessibilityElement> focused() {
        const auto read = m_accessibility->copyAttribute(m_accessibility->systemWideElement(),
                                                         ax::kFocusedUIElement, 500ms);
        return read.succeeded() ? read.value->element() : std::nullopt;
    }
    /// The focused field's text as accessibility reads it.
    [[nodiscard]] std::optional<QString> fieldText() {
        const auto element = focused();
        if (!element) {
            return std::nullopt;
        }
        const auto read = m_accessibility->copyAttribute(*element, ax::kValue, 500ms);
        return read.succeeded() ? read.value->string() : std::nullopt;
    }
    /// Waits until an empty text field of `pid`'s frontmost window has the focus.
    [[nodiscard]] bool focusedFieldOf(qint64 pid, std::chrono::milliseconds timeout = 15s) {
        return waitUntil(
            [&] {
                const auto front = m_session->workspace().frontmostApplication();
                const auto element = focused();
                if (!front || front->pid != pid || !element) {
                    return false;
                }
                const auto role = m_accessibility->copyAttribute(*element, ax::kRole, 500ms);
                const auto owner = m_accessibility->processID(*element, 500ms);
                const QString name = role.succeeded() ? role.value->string().value_or(QString()) : QString();
                return owner.succeeded() && *owner.value == pid &&
                       (name == ax::kRoleTextArea || name == ax::kRoleTextField) && fieldText() == QString();
            },
            timeout);
    }
    /// Waits until the key listener has heard `count` more of the user's key events than `seen`.
    [[nodiscard]] bool listenerHeard(int seen, int count = 1) {
        return waitUntil([&] { return m_usersKeys >= seen + count; }, 5s);
    }
    /// The user's hand on the keyboard (Control, which types nothing), heard by the key listener. Our
    /// typing never follows the focus into another window without a key or click of the user's in
    /// between: the window manager or an application moved it, and the keys were meant for the window
    /// before. A user types in a window before our keys go there; a test that opens the window must
    /// do the same.
    [[nodiscard]] bool userTouchesTheKeyboard() {
        const int seen = m_usersKeys;
        const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
        XTestFakeKeyEvent(m_display, control, True, CurrentTime);
        XTestFakeKeyEvent(m_display, control, False, CurrentTime);
        XSync(m_display, False);
        return listenerHeard(seen, 2);
    }
    /// A field of `toolkit`, focused, with the user's hand on the keyboard.
    [[nodiscard]] std::unique_ptr<DesktopTarget> startField(const Toolkit& toolkit,
                                                            const QStringList& arguments = {}) {
        auto target = std::make_unique<DesktopTarget>(QString::fromLatin1(toolkit.program),
                                                      QStringLiteral("Posting Field"), arguments);
        const bool ready =
            target->started() && waitUntil([&] {
                return target->dump().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
            }) &&
            focusedFieldOf(target->pid()) && userTouchesTheKeyboard();
        return ready ? std::move(target) : nullptr;
    }

    /// Types as the replacement does: one character per post, a key down and a key up each, at the
    /// replacement's cadence.
    void typeAsTheReplacement(const QString& text) {
        const auto sink = SyntheticKeyEventSink::posting(m_session->keyPoster());
        const std::uint64_t before = m_session->keyPoster().lastPress();
        const QStringList characters = text::graphemes(text);
        sink.expectText(text);
        for (qsizetype index = 0; index < characters.size(); ++index) {
            const QString& character = characters[index];
            const auto keyCode = character.size() == 1
                                     ? ReplaceEngine::keyCodeForUnmodifiedAscii(character[0].unicode())
                                     : std::nullopt;
            if (keyCode) {
                ASSERT_TRUE(sink.postKeyCode(*keyCode, true));
                ASSERT_TRUE(sink.postKeyCode(*keyCode, false));
            } else {
                ASSERT_TRUE(sink.postUnicode(character, true));
                ASSERT_TRUE(sink.postUnicode(character, false));
            }
            std::this_thread::sleep_for(
                SyntheticTextTimingPolicy::bodyTypingInterval(index, characters.size()));
        }
        ASSERT_TRUE(m_session->x11KeyPoster().waitUntilIdle(30s));
        // Nothing moves the focus here: a key held back would be lost by the poster, not the field.
        const auto withheld = m_session->keyPoster().firstWithheldPressAfter(before);
        EXPECT_FALSE(withheld.has_value()) << "the poster held back key " << (withheld.value_or(0) - before)
                                           << " of \"" << text.toStdString() << "\" as aimed elsewhere";
    }

    /// Once Chromium's field takes keys: the text typed to find that out; empty when it never did.
    [[nodiscard]] QString chromiumReady(const Chromium& chromium) {
        if (!chromium.started() || !focusedFieldOf(chromium.pid(), 60s) || !userTouchesTheKeyboard()) {
            return {};
        }
        // The page may take keys a little after its field has the focus: start once a key lands.
        QString typed;
        for (int attempt = 0; attempt < 20 && typed.isEmpty(); ++attempt) {
            typeAsTheReplacement(QStringLiteral("."));
            (void)waitUntil([&] { return !fieldText().value_or(QString()).isEmpty(); }, 1s);
            typed = fieldText().value_or(QString());
        }
        return typed;
    }

    /// A field of each toolkit, and Chromium's where it is installed.
    struct Target {
        const char* name;
        std::function<std::shared_ptr<void>(QString& typed)> start; // what keeps it running; null: failed
    };
    [[nodiscard]] std::vector<Target> fieldTargets() {
        std::vector<Target> targets;
        for (const auto& toolkit : toolkits()) {
            targets.push_back({toolkit.name, [this, toolkit](QString&) -> std::shared_ptr<void> {
                                   return startField(toolkit);
                               }});
        }
        if (Chromium::installed()) {
            targets.push_back({"chromium", [this](QString& typed) -> std::shared_ptr<void> {
                                   auto chromium = std::make_shared<Chromium>();
                                   typed = chromiumReady(*chromium);
                                   return typed.isEmpty() ? nullptr : chromium;
                               }});
        }
        return targets;
    }

    /// Waits until the focused field reads `expected`; the text it read last otherwise.
    [[nodiscard]] QString readBack(const QString& expected) {
        QString last;
        (void)waitUntil(
            [&] {
                last = fieldText().value_or(QStringLiteral("<unreadable>"));
                return last == expected;
            },
            10s);
        return last;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<X11Session> m_session;
    std::unique_ptr<EventTap::Port> m_listener;
    int m_usersKeys = 0; // key events the listener heard that were not ours
    std::unique_ptr<atspi::AccessibilityStatus> m_status;
    std::unique_ptr<atspi::AtspiAccessibility> m_accessibility;
    Display* m_display = nullptr;
    bool m_layoutChanged = false;
};

// A window manager with no window to focus may park the focus on its own check window (Openbox), and
// tell the next window it is active a moment before that window has the focus: a toolkit that takes
// its focus from the window manager's word (GTK) then reports its field focused while the focus is
// still parked. A key posted then belongs to the window focused next (before, the first key of a GTK
// field opened right after another one was held back about 2 runs in 5 on a quiet machine). A key
// posted for another application's window still goes nowhere.
TEST_F(X11KeyPostingDesktopTest, AKeyPostedWhileTheFocusIsParkedLandsInTheWindowFocusedNext) {
    const auto other = startField(toolkits().front());
    ASSERT_NE(other, nullptr);
    const Window otherWindow = rootWindowProperty("_NET_ACTIVE_WINDOW");
    const auto field = startField(toolkits().front());
    ASSERT_NE(field, nullptr);
    const Window fieldWindow = rootWindowProperty("_NET_ACTIVE_WINDOW");
    ASSERT_NE(otherWindow, None);
    ASSERT_NE(fieldWindow, otherWindow);
    const Window wmWindow = rootWindowProperty("_NET_SUPPORTING_WM_CHECK");
    ASSERT_NE(wmWindow, None) << "the session's window manager names no check window";
    UsersKeyboard usersKeyboard(m_display);

    struct Case {
        const char* name;
        Window approvedFor; // where the focus rests when the key is posted
        bool lands;
    };
    const std::array cases{Case{"parked on the window manager's window", wmWindow, true},
                           Case{"in another application's window", otherWindow, false}};
    const auto editorOf = [](const DesktopTarget& target) {
        return target.dump().value(QStringLiteral("editor")).toString();
    };
    QString expected;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.approvedFor == wmWindow) {
            XSetInputFocus(m_display, wmWindow, RevertToParent, CurrentTime);
            XSync(m_display, False);
        } else {
            activate(otherWindow);
        }
        ASSERT_TRUE(waitUntil([&] { return focusIsIn(test.approvedFor); }, 5s));
        // The user still holds Shift: the key waits while the focus moves on to the field.
        const int seen = m_usersKeys;
        ASSERT_TRUE(usersKeyboard.shift(true));
        ASSERT_TRUE(listenerHeard(seen));
        const std::uint64_t before = m_session->keyPoster().lastPress();
        KeyPoster::KeyEvent key;
        key.unicodeText = QStringLiteral("a");
        key.keyDown = true;
        ASSERT_TRUE(m_session->keyPoster().post(key));
        activate(fieldWindow);
        ASSERT_TRUE(waitUntil([&] { return focusIsIn(fieldWindow); }, 5s));
        ASSERT_FALSE(m_session->x11KeyPoster().waitUntilIdle(1ms))
            << "the key went out before the focus moved";
        ASSERT_TRUE(usersKeyboard.shift(false));
        ASSERT_TRUE(m_session->x11KeyPoster().waitUntilIdle(5s));
        expected += test.lands ? QStringLiteral("a") : QString();
        EXPECT_TRUE(waitUntil([&] { return editorOf(*field) == expected; }, 5s))
            << editorOf(*field).toStdString();
        EXPECT_EQ(m_session->keyPoster().firstWithheldPressAfter(before).has_value(), !test.lands);
        EXPECT_EQ(editorOf(*other), QString());
    }
}

// The user moved on while keys of ours were still to go out to a field that takes its time with each
// (the pacer waits for it): once the first of them is withheld, those posted before it go nowhere either,
// at once, without a wait for the field each, so the caller learns right away that its keys are done.
TEST_F(X11KeyPostingDesktopTest, KeysPostedBeforeOneWithheldAreWithheldAtOnce) {
    static constexpr auto kSlowField = 300ms;
    constexpr int kKeys = 8;
    m_session->x11KeyPoster().setPressPacer(
        {[](KeyLanding) { std::this_thread::sleep_for(kSlowField); }, {}, {}, {}});
    const auto other = startField(toolkits().front());
    ASSERT_NE(other, nullptr);
    const Window otherWindow = rootWindowProperty("_NET_ACTIVE_WINDOW");
    const auto field = startField(toolkits().front());
    ASSERT_NE(field, nullptr);
    const Window fieldWindow = rootWindowProperty("_NET_ACTIVE_WINDOW");
    ASSERT_NE(fieldWindow, otherWindow);
    UsersKeyboard usersKeyboard(m_display);
    activate(otherWindow);
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(otherWindow); }, 5s));
    // The user still holds Shift: the keys wait while the focus moves on.
    const int seen = m_usersKeys;
    ASSERT_TRUE(usersKeyboard.shift(true));
    ASSERT_TRUE(listenerHeard(seen));
    auto& poster = m_session->keyPoster();
    const std::uint64_t before = poster.lastPress();
    for (int i = 0; i < kKeys; ++i) {
        KeyPoster::KeyEvent key;
        key.unicodeText = QString(QChar(u'a' + i));
        key.keyDown = true;
        ASSERT_TRUE(poster.post(key));
    }
    activate(fieldWindow);
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(fieldWindow); }, 5s));
    QElapsedTimer released;
    ASSERT_TRUE(usersKeyboard.shift(false));
    released.start();
    ASSERT_TRUE(m_session->x11KeyPoster().waitUntilIdle(10s));
    EXPECT_EQ(poster.lastPressHandled(), poster.lastPress());
    EXPECT_LT(released.elapsed(), 3 * std::chrono::milliseconds(kSlowField).count())
        << "the keys after the first withheld one each waited for the field";
    EXPECT_EQ(poster.firstWithheldPressAfter(before), before + 1);
    const auto editorOf = [](const DesktopTarget& target) {
        return target.dump().value(QStringLiteral("editor")).toString();
    };
    EXPECT_EQ(editorOf(*field), QString());
    EXPECT_EQ(editorOf(*other), QString());
}

// A backspace right after a key of the user's takes that key's character. On a loaded machine the
// record thread fell 100–250 ms behind, and a backspace went out without the taps knowing of the key
// the user had just typed (the user's "z" erased). The taps are held up here as such a thread is:
// the backspace waits until they recorded up to it, and is withheld when they do not in time.
TEST_F(X11KeyPostingDesktopTest, ABackspaceWaitsUntilTheTapsRecordedTheUsersKeysBeforeIt) {
    const auto field = startField(toolkits().front());
    ASSERT_NE(field, nullptr);
    // The poster and the tap as the session pairs them, with a ledger the test can hold up.
    const auto desktop = X11Desktop::open();
    ASSERT_NE(desktop, nullptr);
    const auto ledger = std::make_shared<UserPressLedger>();
    struct HeldTaps {
        UserPressLedger& ledger;
        explicit HeldTaps(UserPressLedger& held)
            : ledger(held) {
            ledger.holdTaps(true);
        }
        ~HeldTaps() { ledger.holdTaps(false); }
        HeldTaps(const HeldTaps&) = delete;
        HeldTaps& operator=(const HeldTaps&) = delete;
    };
    const auto editor = [&field] { return field->dump().value(QStringLiteral("editor")).toString(); };

    struct Case {
        const char* name;
        bool userTypes;                         // the user types "z" while the taps are held up
        std::chrono::milliseconds eraseTapWait; // how long the backspace may wait for them
        bool caughtUpInTime;                    // the taps go on while the backspace waits
        bool erases;
    };
    const std::array cases{
        Case{"a key of the user's, the taps catching up", true, 30s, true, false},
        Case{"no key of the user's, the taps catching up", false, 30s, true, true},
        Case{"the taps still behind after the wait", false, 300ms, false, false},
    };
    QString expected;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        X11KeyPoster::Options options;
        options.eraseTapWait = test.eraseTapWait;
        const auto poster = X11KeyPoster::open(options);
        ASSERT_NE(poster, nullptr);
        poster->setUserPresses(ledger);
        int userKeys = 0;
        X11EventTap tap(*desktop, poster->resourceBase(), ledger);
        const auto port =
            tap.createTap(EventTap::maskOf({TapEvent::Type::keyDown}), [&](const TapEvent& event) {
                userKeys += event.userData != kOwnEventTag ? 1 : 0;
                return EventTap::Disposition::pass;
            });
        ASSERT_NE(port, nullptr);
        KeyPoster::KeyEvent text;
        text.unicodeText = QStringLiteral("ab");
        ASSERT_TRUE(poster->post(text));
        expected = editor() + text.unicodeText; // each case on its own, whatever the one before left
        ASSERT_TRUE(waitUntil([&] { return editor() == expected; }, 5s)) << editor().toStdString();
        // Every key so far handed over: the backspace is posted knowing of all of them.
        ASSERT_TRUE(poster->waitUntilIdle(5s));
        std::optional<HeldTaps> held(std::in_place, *ledger);
        if (test.userTypes) {
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_z), True, CurrentTime);
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_z), False, CurrentTime);
            XSync(m_display, False);
            expected += u'z';
            ASSERT_TRUE(waitUntil([&] { return editor() == expected; }, 5s)) << editor().toStdString();
        }
        const std::uint64_t before = poster->lastPress();
        KeyPoster::KeyEvent backspace;
        backspace.keyCode = keys::kDelete;
        ASSERT_TRUE(poster->post(backspace));
        backspace.keyDown = false;
        ASSERT_TRUE(poster->post(backspace));
        // Held up, the taps tell nothing: the field stays as it is.
        EXPECT_FALSE(waitUntil([&] { return editor() != expected; }, 600ms)) << editor().toStdString();
        if (test.caughtUpInTime) {
            held.reset();
        }
        ASSERT_TRUE(poster->waitUntilIdle(10s));
        held.reset();
        if (test.erases) {
            expected.chop(1);
        }
        EXPECT_TRUE(waitUntil([&] { return editor() == expected; }, 5s)) << editor().toStdString();
        // A backspace that did not go out is withheld to the caller, whatever held it back.
        EXPECT_EQ(poster->firstWithheldPressAfter(before).has_value(), !test.erases);
        EXPECT_TRUE(waitUntil([&] { return userKeys == (test.userTypes ? 1 : 0); }, 5s));
    }
}

// Keys posted before a key the user typed are not sent: the field took the user's key after what went
// out before. The caller hears of them as withheld at once. Before, they were dropped unsaid, and a
// command stopped by a click waited 5 s for keys that never reached the field to show.
TEST_F(X11KeyPostingDesktopTest, KeysHeldBackForTheUsersKeyAreWithheldToTheCaller) {
    const auto field = startField(toolkits().front());
    ASSERT_NE(field, nullptr);
    const auto editor = [&field] { return field->dump().value(QStringLiteral("editor")).toString(); };
    // A field that takes its time: every key after the first waits until the user typed theirs.
    std::atomic<bool> userTyped = false;
    std::atomic<int> presses = 0;
    const auto slowField = [&](KeyLanding) {
        if (presses++ == 0) {
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!userTyped && waited.elapsed() < 5000) {
            std::this_thread::sleep_for(10ms);
        }
    };
    const auto desktop = X11Desktop::open();
    ASSERT_NE(desktop, nullptr);
    const auto ledger = std::make_shared<UserPressLedger>();
    const auto poster = X11KeyPoster::open();
    ASSERT_NE(poster, nullptr);
    poster->setUserPresses(ledger);
    poster->setPressPacer({slowField, {}, {}, {}});
    X11EventTap tap(*desktop, poster->resourceBase(), ledger);
    const auto port = tap.createTap(EventTap::maskOf({TapEvent::Type::keyDown}),
                                    [](const TapEvent&) { return EventTap::Disposition::pass; });
    ASSERT_NE(port, nullptr);
    const std::uint64_t before = poster->lastPress();
    for (const QChar character : QStringLiteral("abcd")) {
        KeyPoster::KeyEvent key;
        key.unicodeText = character;
        key.keyDown = true;
        ASSERT_TRUE(poster->post(key));
    }
    ASSERT_TRUE(waitUntil([&] { return editor() == QLatin1String("a"); }, 5s)) << editor().toStdString();
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_z), True, CurrentTime);
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XK_z), False, CurrentTime);
    XSync(m_display, False);
    ASSERT_TRUE(waitUntil([&] { return editor().contains(u'z'); }, 5s)) << editor().toStdString();
    userTyped = true;
    ASSERT_TRUE(poster->waitUntilIdle(10s));
    EXPECT_EQ(poster->lastPressHandled(), poster->lastPress());
    const auto withheld = poster->firstWithheldPressAfter(before);
    ASSERT_TRUE(withheld.has_value()) << "keys held back for the user's were not told of";
    // "b" was on its way when the user typed: taken back at once, or at the latest it goes out, and
    // nothing after it does.
    EXPECT_LE(*withheld, before + 3);
    const QString shown = editor();
    EXPECT_TRUE(shown.startsWith(QLatin1String("az")) && !shown.contains(u'c') && !shown.contains(u'd'))
        << shown.toStdString();
}

// The user clicks into the window's other field while our backspace is on its way and types at once:
// the click is held until the field showed our key, and the user's keys with it. They follow the click
// into the field clicked, in the order pressed, each heard once by the key listener. (Before, the
// click was held and the keys were not: they reached the field the user left.)
TEST_F(X11KeyPostingDesktopTest, TheUsersKeysAfterAHeldClickFollowItIntoTheFieldClicked) {
    for (const auto& toolkit : toolkits()) {
        SCOPED_TRACE(toolkit.name);
        const auto field = startField(toolkit);
        ASSERT_NE(field, nullptr);
        const auto shown = [&field](const char* key) {
            return field->dump().value(QLatin1String(key)).toString();
        };
        const auto desktop = X11Desktop::open();
        ASSERT_NE(desktop, nullptr);
        const auto ledger = std::make_shared<UserPressLedger>();
        const auto poster = X11KeyPoster::open();
        ASSERT_NE(poster, nullptr);
        poster->setUserPresses(ledger);
        // The field shows our backspace only once the test lets it: until then the click stays held.
        std::atomic<bool> holding = false;
        std::atomic<bool> letGo = false;
        const auto showsOnceLetGo = [&](bool) {
            holding = true;
            QElapsedTimer waited;
            waited.start();
            while (!letGo && waited.elapsed() < 10000) {
                std::this_thread::sleep_for(5ms);
            }
        };
        poster->setPressPacer({{}, {}, showsOnceLetGo, {}});
        // The key listener as the session pairs it with the poster: it tells the user's keys from ours.
        std::atomic<int> usersKeys = 0;
        X11EventTap tap(*desktop, poster->resourceBase(), ledger);
        const auto port =
            tap.createTap(EventTap::maskOf({TapEvent::Type::keyDown}), [&usersKeys](const TapEvent& event) {
                usersKeys += event.userData != kOwnEventTag ? 1 : 0;
                return EventTap::Disposition::pass;
            });
        ASSERT_NE(port, nullptr);
        const auto type = [this](const char* text) {
            for (const char* c = text; *c != 0; ++c) {
                const KeyCode key = XKeysymToKeycode(m_display, static_cast<KeySym>(*c));
                XTestFakeKeyEvent(m_display, key, True, CurrentTime);
                XTestFakeKeyEvent(m_display, key, False, CurrentTime);
            }
            XSync(m_display, False);
        };
        type("ab");
        ASSERT_TRUE(waitUntil([&] { return shown("editor") == QLatin1String("ab") && usersKeys == 2; }, 5s));

        KeyPoster::KeyEvent backspace;
        backspace.keyCode = keys::kDelete;
        ASSERT_TRUE(poster->post(backspace));
        backspace.keyDown = false;
        ASSERT_TRUE(poster->post(backspace));
        ASSERT_TRUE(waitUntil([&] { return holding.load(); }, 5s)) << "the backspace did not go out";
        // The single-line field sits below the editor, near the bottom of the window.
        ASSERT_TRUE(testing::clickInWindow(field->windowID(), 320, 300));
        type("xy");
        ASSERT_TRUE(waitUntil([&] { return usersKeys == 4; }, 5s))
            << "the key listener did not hear the user's keys as pressed";
        // Held: the pointer's release waits with the keys.
        const auto buttonDown = [this] {
            Window root = None;
            Window child = None;
            int rootX = 0;
            int rootY = 0;
            int x = 0;
            int y = 0;
            unsigned int mask = 0;
            XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y,
                          &mask);
            return (mask & Button1Mask) != 0;
        };
        EXPECT_TRUE(buttonDown()) << "the click was not held";
        letGo = true;
        ASSERT_TRUE(poster->waitUntilIdle(10s));
        EXPECT_TRUE(waitUntil([&] { return shown("line") == QLatin1String("xy"); }, 5s))
            << "the field clicked holds \"" << shown("line").toStdString() << "\"";
        EXPECT_EQ(shown("editor").toStdString(), "a");
        EXPECT_EQ(shown("focus").toStdString(), "line");
        EXPECT_EQ(usersKeys, 4) << "keys held and let go were heard again";
        EXPECT_FALSE(buttonDown());
    }
}

// The window we typed into closes and the window manager focuses the one behind it at once: keys
// right after ours with no key of the user's in between would be held back there, the focus having
// moved without the user. Once the user touched the keyboard in it, ours land. (Before, the tests that
// open field after field typed on without the user; a field that came up quickly on a quiet machine
// had its first key held back: "“" in the busy-field test's GTK field, 3 runs in 3 here.)
TEST_F(X11KeyPostingDesktopTest, TheWindowFocusedWhenTheOneWeTypedIntoClosesTakesKeysAfterTheUsers) {
    const auto list = toolkits();
    const auto behind = startField(list.back());
    ASSERT_NE(behind, nullptr);
    auto closing = startField(list.front());
    ASSERT_NE(closing, nullptr);
    typeAsTheReplacement(QStringLiteral("ab"));
    closing.reset();
    ASSERT_TRUE(focusedFieldOf(behind->pid()));
    ASSERT_TRUE(userTouchesTheKeyboard());
    typeAsTheReplacement(QStringLiteral("cd"));
    EXPECT_EQ(readBack(QStringLiteral("cd")).toStdString(), "cd");
}

struct Layout {
    const char* name;
    const char* layout;
    int group;
};

TEST_F(X11KeyPostingDesktopTest, EveryAsciiCharacterLandsOnEveryLayout) {
    const std::array layouts{Layout{"us", "us", 0}, Layout{"de", "de", 0}, Layout{"fr", "fr", 0},
                             Layout{"ru,us with Cyrillic active", "ru,us", 0},
                             Layout{"ru,us with Latin active", "ru,us", 1}};
    // The mapping follows the layout as it changes under a running poster.
    const QString text =
        printableAscii() + kLoadingCharacters +
        QStringLiteral(" Yes, I'd like Zoe's \"fuzzy\" yogurt... really? x@y.z Quiz: YZ yz.");
    for (const auto& toolkit : toolkits()) {
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(toolkit.name) + " on " + layout.name);
            setLayout(QString::fromLatin1(layout.layout), layout.group);
            const auto field = startField(toolkit);
            ASSERT_NE(field, nullptr);
            typeAsTheReplacement(text);
            EXPECT_EQ(readBack(text).toStdString(), text.toStdString());
        }
    }
}

// In the GTK field, opened right after the Qt one, the first characters of the first round ("“" or
// "“C") were lost: posted while the window manager had not handed the focus on yet (see the parked
// focus test above). Later, on a quieter machine, its first key was held back once: the field came up
// so soon after our last key into the Qt one that, with no key of the user's between, the focus
// counted as moved without the user (see the closing-window test above).
TEST_F(X11KeyPostingDesktopTest, CharactersNoLayoutHasLandExactlyInABusyField) {
    // Three rounds in a field whose GUI thread lags behind the keys: it reads every changed keyboard
    // map late, after keys typed before the change.
    for (const auto& toolkit : toolkits()) {
        SCOPED_TRACE(toolkit.name);
        const auto field = startField(toolkit, {QStringLiteral("--key-delay"), QStringLiteral("3")});
        ASSERT_NE(field, nullptr);
        QString expected;
        for (int round = 0; round < 3; ++round) {
            typeAsTheReplacement(kNonAscii);
            expected += kNonAscii;
            ASSERT_EQ(readBack(expected).toStdString(), expected.toStdString()) << "round " << round;
        }
    }
}

TEST_F(X11KeyPostingDesktopTest, CharactersNoLayoutHasLandExactlyInChromium) {
    if (!Chromium::installed()) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    }
    Chromium chromium;
    QString expected = chromiumReady(chromium);
    ASSERT_FALSE(expected.isEmpty());
    for (int round = 0; round < 3; ++round) {
        typeAsTheReplacement(kNonAscii + printableAscii());
        expected += kNonAscii + printableAscii();
        ASSERT_EQ(readBack(expected).toStdString(), expected.toStdString()) << "round " << round;
    }
}

// In the GTK field the first answer lost its first characters ("“Ca") the way the busy-field test's
// did.
TEST_F(X11KeyPostingDesktopTest, EnglishWithCharactersNoLayoutHasLandsWholeTenTimesInARow) {
    // Ten answers in a row into one field of each toolkit, every other one after the spare keys were
    // emptied again, so that runs start both on a fresh change and on keys still mapped.
    for (const auto& target : fieldTargets()) {
        SCOPED_TRACE(target.name);
        QString expected;
        const auto running = target.start(expected);
        ASSERT_NE(running, nullptr);
        for (int run = 0; run < 10; ++run) {
            if (run % 2 == 1) {
                ASSERT_TRUE(m_session->x11KeyPoster().waitUntilRestored(10s));
            }
            typeAsTheReplacement(kEnglish);
            expected += kEnglish;
            ASSERT_EQ(readBack(expected).toStdString(), expected.toStdString()) << "run " << run;
        }
    }
}

// On a quiet session the first key of the GTK field's first run was held back by the poster (5 runs in
// 11), posted while the focus was still parked (see the parked focus test above).
TEST_F(X11KeyPostingDesktopTest, AHundredCharactersNoLayoutHasLandWholeUnderLoad) {
    // Three runs into one field of each toolkit with busy programs beside it, the second while the
    // spare keys still hold characters of the first, the third after they were emptied; the user's
    // own keyboard touched after each.
    for (const auto& target : fieldTargets()) {
        SCOPED_TRACE(target.name);
        QString expected;
        const auto running = target.start(expected);
        ASSERT_NE(running, nullptr);
        const BusyLoops load(3);
        UsersKeyboard usersKeyboard(m_display);
        for (int run = 0; run < 3; ++run) {
            if (run == 2) {
                ASSERT_TRUE(m_session->x11KeyPoster().waitUntilRestored(10s));
            }
            typeAsTheReplacement(kHundredOthers);
            // A key of the user's keyboard while the spare keys hold characters: the core keyboard
            // gets a copy of that keyboard's map, which our changes reached too, and our next key
            // another copy of the XTEST keyboard's.
            const int seen = m_usersKeys;
            ASSERT_TRUE(usersKeyboard.tapShift());
            ASSERT_TRUE(listenerHeard(seen, 2));
            expected += kHundredOthers;
            ASSERT_EQ(readBack(expected).toStdString(), expected.toStdString()) << "run " << run;
        }
    }
}

// LibreOffice Writer takes keys it gets while busy with one out of order: backspaces sent right behind
// characters landed after them ("Wo xiang I wa" for twenty backspaces and "I want to eat" 1 ms apart),
// and under load the road's replacement lost its first characters ("Wcafé Zoë” …"). Its focus is the
// paragraph being edited, read below the focused document window; paced by that paragraph's echo, the
// sentence's backspaces in one burst and the English right behind them land in order, five runs in a
// row with busy programs beside it.
TEST_F(X11KeyPostingDesktopTest, BackspacesInABurstAndTheEnglishLandInOrderInWriter) {
    if (!testing::WriterDocument::installed()) {
        GTEST_SKIP() << "LibreOffice Writer with its GTK 3 front end is not installed";
    }
    m_session->setAccessibility(m_accessibility.get());
    const auto stopPacing = qScopeGuard([this] { m_session->setAccessibility(nullptr); });
    const testing::WriterPage writer(std::make_shared<testing::WriterDocument>());
    ASSERT_TRUE(writer.empty());
    ASSERT_TRUE(focusedFieldOf(writer.pid(), 30s));
    ASSERT_TRUE(userTouchesTheKeyboard());
    // Capitalised already: Writer's autocorrection leaves it as typed.
    const QString sentence = QStringLiteral("Wo xiang chi pingguo  ");
    const BusyLoops load(3);
    QString expected;
    for (int run = 0; run < 5; ++run) {
        typeAsTheReplacement(sentence);
        const QString shown = expected + sentence;
        ASSERT_EQ(readBack(shown).toStdString(), shown.toStdString()) << "run " << run;
        const auto sink = SyntheticKeyEventSink::posting(m_session->keyPoster());
        for (qsizetype i = 0; i < sentence.size(); ++i) {
            ASSERT_TRUE(sink.postKeyCode(keys::kDelete, true));
            ASSERT_TRUE(sink.postKeyCode(keys::kDelete, false));
        }
        typeAsTheReplacement(kNonAscii + QLatin1Char(' '));
        expected += kNonAscii + QLatin1Char(' ');
        ASSERT_EQ(readBack(expected).toStdString(), expected.toStdString()) << "run " << run;
    }
}

// A daemon of the private session for one test: its output dropped, stopped when the test ends.
class SessionDaemon {
public:
    SessionDaemon() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
    }
    ~SessionDaemon() { test::stopChild(m_process, 3000, 2000); }
    SessionDaemon(const SessionDaemon&) = delete;
    SessionDaemon& operator=(const SessionDaemon&) = delete;

    void start(const QString& program, const QStringList& arguments) {
        m_process.start(program, arguments);
        (void)m_process.waitForStarted(5000);
    }
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// Fcitx 5 in the private session, with pinyin as its second input method; stopped by its PID.
class Fcitx {
public:
    Fcitx() {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/fcitx5");
        QDir().mkpath(config);
        QFile profile(config + QStringLiteral("/profile"));
        if (profile.open(QIODevice::WriteOnly)) {
            profile.write("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n"
                          "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
                          "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n");
            profile.close();
        }
        m_process.start(QStringLiteral("fcitx5"),
                        {QStringLiteral("--disable=classicui,notificationitem,kimpanel,wayland,waylandim,"
                                        "clipboard,emoji,quickphrase,spell,cloudpinyin"),
                         QStringLiteral("--replace")});
    }

    [[nodiscard]] static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("fcitx5")).isEmpty() &&
               QFile::exists(QStringLiteral("/usr/share/fcitx5/inputmethod/pinyin.conf"));
    }
    [[nodiscard]] bool running() const {
        const auto bus = QDBusConnection::sessionBus();
        return m_process.running() && bus.interface() != nullptr &&
               bus.interface()->isServiceRegistered(QStringLiteral("org.fcitx.Fcitx5"));
    }
    /// Asks the controller; an empty answer when it did not answer.
    [[nodiscard]] static QVariant call(const QString& method) {
        const auto reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
                                           QStringLiteral("org.fcitx.Fcitx.Controller1"), method),
            QDBus::Block, 2000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                   ? reply.arguments().front()
                   : QVariant();
    }
    /// Pinyin switched on for the focused field.
    [[nodiscard]] static bool composing() {
        return call(QStringLiteral("State")).toInt() == 2 &&
               call(QStringLiteral("CurrentInputMethod")).toString() == QLatin1String("pinyin");
    }

private:
    SessionDaemon m_process;
};

// Fcitx 5 with pinyin on in the field while the replacement types.
class PinyinPostingDesktopTest : public X11KeyPostingDesktopTest {
protected:
    void typeWhilePinyinComposes(bool switchedOnAgainDuringTheRun) {
        if (!Fcitx::installed()) {
            GTEST_SKIP() << "fcitx5 with pinyin is not installed (scripts/install-deps installs it)";
        }
        Fcitx fcitx;
        ASSERT_TRUE(waitUntil([&] { return fcitx.running(); }, 15s));
        qputenv("QT_IM_MODULE", "fcitx");
        qputenv("GTK_IM_MODULE", "fcitx");
        qputenv("XMODIFIERS", "@im=fcitx");
        // The loading marks, then an English answer with the characters pinyin would take.
        const QString loading = QStringLiteral("..");
        const QString english = QStringLiteral("I want to eat an apple. \"Yes,\" she said; 1+1=2!");
        for (const auto& toolkit : toolkits()) {
            SCOPED_TRACE(toolkit.name);
            const auto field = startField(toolkit);
            ASSERT_NE(field, nullptr);
            // The user switches pinyin on in the field.
            ASSERT_TRUE(waitUntil(
                [&] {
                    (void)Fcitx::call(QStringLiteral("Activate"));
                    return Fcitx::composing();
                },
                10s));
            // What the user types goes through pinyin.
            const int seen = m_usersKeys;
            ASSERT_TRUE(testing::xdotool({QStringLiteral("type"), QStringLiteral(".")}));
            ASSERT_TRUE(listenerHeard(seen));
            const QString typed = QStringLiteral("。");
            ASSERT_EQ(readBack(typed).toStdString(), typed.toStdString());
            typeAsTheReplacement(loading);
            ASSERT_EQ(readBack(typed + loading).toStdString(), (typed + loading).toStdString());
            if (switchedOnAgainDuringTheRun) {
                // Switched on again while the loading marks are in the field (our keys keep coming).
                ASSERT_TRUE(waitUntil(
                    [&] {
                        (void)Fcitx::call(QStringLiteral("Activate"));
                        return Fcitx::composing();
                    },
                    10s));
            }
            typeAsTheReplacement(english);
            EXPECT_EQ(readBack(typed + loading + english).toStdString(),
                      (typed + loading + english).toStdString());
            // And pinyin is on again for the user once the typing is over.
            EXPECT_TRUE(waitUntil([] { return Fcitx::composing(); }, 5s));
        }
        qunsetenv("QT_IM_MODULE");
        qunsetenv("GTK_IM_MODULE");
        qunsetenv("XMODIFIERS");
    }
};

TEST_F(PinyinPostingDesktopTest, TypingReachesTheFieldAsItIsWhilePinyinComposes) {
    typeWhilePinyinComposes(false);
}

// Pinyin switched on again between the loading marks and the English, with no key press to show it: the
// input method is asked again before every character, so none reaches pinyin ("Iwant to eat …" when
// characters were let through for up to 50 ms after the last look).
TEST_F(PinyinPostingDesktopTest, PinyinSwitchedOnAgainDuringTheRunLeavesTheEnglishWhole) {
    typeWhilePinyinComposes(true);
}

// ibus-daemon in the private session, the user's engines a US layout and pinyin as the panel keeps them
// in IBus's configuration; stopped by its PID.
class IBusDaemon {
public:
    IBusDaemon() {
        (void)QProcess::execute(QStringLiteral("gsettings"),
                                {QStringLiteral("set"), QStringLiteral("org.freedesktop.ibus.general"),
                                 QStringLiteral("preload-engines"),
                                 QStringLiteral("['xkb:us::eng', 'libpinyin']")});
        m_process.start(QStringLiteral("ibus-daemon"),
                        {QStringLiteral("--replace"), QStringLiteral("--panel=disable"),
                         QStringLiteral("--emoji-extension=disable"), QStringLiteral("--xim")});
    }

    [[nodiscard]] static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("ibus-daemon")).isEmpty() &&
               QFile::exists(QStringLiteral("/usr/share/ibus/component/libpinyin.xml"));
    }
    /// Once it listens and its configuration answers: IBus as the user's programs reach it.
    [[nodiscard]] std::unique_ptr<IBusInputMethod> ready() const {
        const auto environment = QProcessEnvironment::systemEnvironment();
        if (!waitUntil([&] { return !IBusInputMethod::busAddress(environment).isEmpty(); }, 15s)) {
            return nullptr;
        }
        auto ibus = std::make_unique<IBusInputMethod>(environment, 2000);
        const bool configured =
            waitUntil([&] { return m_process.running() && !ibus->preloadedEngines().isEmpty(); }, 15s);
        return configured ? std::move(ibus) : nullptr;
    }

private:
    SessionDaemon m_process;
};

// A composing IBus engine (pinyin) in the field while the replacement types; the daemon starts before
// the session so the session finds it at once.
class IBusPostingDesktopTest : public X11KeyPostingDesktopTest {
protected:
    void SetUp() override {
        if (!IBusDaemon::installed()) {
            GTEST_SKIP() << "ibus with libpinyin is not installed (scripts/install-deps installs it)";
        }
        if (qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1")) {
            GTEST_SKIP() << "needs X11: run inside tests/desktop/session";
        }
        m_daemon.emplace();
        m_ibus = m_daemon->ready();
        ASSERT_NE(m_ibus, nullptr) << "ibus-daemon did not start";
        qputenv("QT_IM_MODULE", "ibus");
        qputenv("GTK_IM_MODULE", "ibus");
        qputenv("XMODIFIERS", "@im=ibus");
        X11KeyPostingDesktopTest::SetUp();
        if (m_session) {
            // As the application does: the poster reads fields to pace a Qt field's characters.
            m_session->setAccessibility(m_accessibility.get());
        }
    }
    void TearDown() override {
        if (m_session) {
            m_session->setAccessibility(nullptr);
        }
        X11KeyPostingDesktopTest::TearDown();
        qunsetenv("QT_IM_MODULE");
        qunsetenv("GTK_IM_MODULE");
        qunsetenv("XMODIFIERS");
    }
    [[nodiscard]] bool composing() const {
        const auto status = m_ibus->status();
        return status && status->engine == QLatin1String("libpinyin");
    }
    /// As the user switches pinyin on: until IBus reads it back. The daemon starts the engine on the
    /// first switch, which under load outlasts a call's time-out or gets the request refused.
    [[nodiscard]] bool switchPinyinOn() const {
        return confirmSwitch([&] { return m_ibus->requestEngine(QStringLiteral("libpinyin"), 10s); },
                             [&] { return composing(); }, 30s);
    }

    /// The input context IBus has focused (empty: none), asked on a connection of the test's own.
    [[nodiscard]] static QString focusedInputContext() {
        const QString name = QStringLiteral("test-ibus");
        QString path;
        {
            auto bus = QDBusConnection::connectToBus(
                IBusInputMethod::busAddress(QProcessEnvironment::systemEnvironment()), name);
            auto message = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.IBus"), QStringLiteral("/org/freedesktop/IBus"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            message << QStringLiteral("org.freedesktop.IBus") << QStringLiteral("CurrentInputContext");
            const auto reply = bus.call(message, QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                const auto value = qvariant_cast<QDBusVariant>(reply.arguments().front()).variant();
                path = qvariant_cast<QDBusObjectPath>(value).path();
            }
        }
        // Not kept: the next test's daemon listens elsewhere.
        QDBusConnection::disconnectFromBus(name);
        return path;
    }
    /// A field of `toolkit` once IBus has its input context focused: a field that talks to IBus only
    /// a while after it shows lets the user's keys through untouched until then.
    [[nodiscard]] std::unique_ptr<DesktopTarget> startFieldWithIBus(const Toolkit& toolkit) {
        const QString before = focusedInputContext();
        auto field = startField(toolkit);
        const bool attached = field != nullptr && waitUntil(
                                                      [&] {
                                                          const QString now = focusedInputContext();
                                                          return !now.isEmpty() && now != before;
                                                      },
                                                      15s);
        return attached ? std::move(field) : nullptr;
    }

    /// Pinyin on in a field of `toolkit`; the loading marks and the English typed as the replacement
    /// types them must reach it unconverted, and pinyin is on again afterwards.
    void typeWhilePinyinComposesIn(const Toolkit& toolkit) {
        const QString loading = QStringLiteral("..");
        const QString english = QStringLiteral("I want to eat an apple. \"Yes,\" she said; 1+1=2!");
        EXPECT_EQ(m_ibus->directEngine(), QStringLiteral("xkb:us::eng"));
        const auto field = startFieldWithIBus(toolkit);
        ASSERT_NE(field, nullptr);
        // The user switches pinyin on; what they type goes through it.
        ASSERT_TRUE(switchPinyinOn());
        const int seen = m_usersKeys;
        ASSERT_TRUE(testing::xdotool({QStringLiteral("type"), QStringLiteral(".")}));
        ASSERT_TRUE(listenerHeard(seen));
        const QString typed = QStringLiteral("。");
        ASSERT_EQ(readBack(typed).toStdString(), typed.toStdString());
        typeAsTheReplacement(loading);
        ASSERT_EQ(readBack(typed + loading).toStdString(), (typed + loading).toStdString());
        typeAsTheReplacement(english);
        EXPECT_EQ(readBack(typed + loading + english).toStdString(),
                  (typed + loading + english).toStdString());
        // Pinyin is on again for the user once the typing is over.
        EXPECT_TRUE(waitUntil([&] { return composing(); }, 5s));
    }

    std::optional<IBusDaemon> m_daemon;
    std::unique_ptr<IBusInputMethod> m_ibus;
};

// Current IBus lists no active engines: the layout engine to switch to comes from the user's configured
// engines (before, pinyin stayed on and took the loading marks: "。。"). Under load the switch outlasts
// the call's time-out: keys wait until IBus reads the layout engine back (before, the first mark
// reached pinyin: "。."), and the switch back is confirmed (before, pinyin stayed off).
TEST_F(IBusPostingDesktopTest, TypingReachesTheFieldAsItIsWhilePinyinComposes) {
    const auto list = toolkits();
    const auto gtk = std::ranges::find_if(
        list, [](const Toolkit& toolkit) { return std::string_view(toolkit.name) == "gtk"; });
    if (gtk == list.end()) {
        GTEST_SKIP() << "no GTK field";
    }
    typeWhilePinyinComposesIn(*gtk);
}

// Qt's IBus plug-in hands a key over at once when IBus's answer is already in, else later: under load
// a key overtook the one before it in about one run in 25 ("eata n", "appl e.", "Iw ant"), whatever
// the engine. Each character now waits until the field shows the one before it.
TEST_F(IBusPostingDesktopTest, TypingReachesAQtFieldAsItIsWhilePinyinComposes) {
    typeWhilePinyinComposesIn(toolkits().front());
}

} // namespace
} // namespace quill::x11
