#include "FakeKeychain.h"
#include "FakeOfficialSession.h"
#include "app/StatusBarController.h"
#include "app/StatusMenuActions.h"
#include "core/async/MainThread.h"
#include "core/async/RealClock.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "e2e/harness/RecordingToastSurface.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStatsModel.h"
#include "history/HistoryStore.h"
#include "presets/PresetStore.h"
#include "replacement/ToastController.h"
#include "road/CompositingManager.h"
#include "settings/SettingsStore.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "ui/activity/ActivityDayHeader.h"
#include "ui/activity/ActivityPage.h"
#include "ui/activity/ActivityPageModel.h"
#include "ui/kit/FadeTransition.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/SmallPillToggle.h"
#include "ui/kit/TaskbarPresence.h"
#include "ui/menu/MainMenu.h"
#include "ui/menu/MenuWindowAttachment.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/PreferencesWindowController.h"
#include "ui/preferences/SettingsSectionView.h"
#include "ui/preferences/ShortcutTile.h"
#include "ui/update/UpdateManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace quill {
namespace {

using namespace std::chrono_literals;

/// Tells of each paint of the widget it watches, before the widget paints.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> painting)
        : m_painting(std::move(painting)) {}
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_painting();
        }
        return false;
    }

private:
    std::function<void()> m_painting;
};

// The application's windows under a real X server and window manager (openbox in the session).
class WindowBehaviourDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1") ||
            QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs X11 with a window manager: run the test inside tests/desktop/session";
        }
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (xdotool.isEmpty() || xprop.isEmpty()) {
            GTEST_SKIP() << "xdotool and xprop are needed";
        }
    }

    // A window shown again starts a connection check that its controller cancels on the way out; the
    // cancelled task ends on a later turn of the loop and must still find the services alive.
    void TearDown() override { EXPECT_TRUE(drainMainThreadPosts(std::chrono::milliseconds(500))); }

    void keys(const QStringList& names) const {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")};
        arguments += names;
        ASSERT_EQ(QProcess::execute(xdotool, arguments), 0);
    }

    void type(const QString& text) const {
        ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("type"), QStringLiteral("--delay"),
                                              QStringLiteral("30"), text}),
                  0);
    }

    [[nodiscard]] QString property(const QWidget& window, const QString& name) const {
        QProcess query;
        query.start(xprop, {QStringLiteral("-id"), QString::number(window.winId()), name});
        query.waitForFinished(5000);
        return QString::fromUtf8(query.readAllStandardOutput());
    }

    // Qt alone can be late or wrong about activation: the window manager must agree.
    [[nodiscard]] bool isActive(const QWidget& window) const {
        QProcess query;
        query.start(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
        query.waitForFinished(5000);
        const QString active =
            QString::fromUtf8(query.readAllStandardOutput()).section(QLatin1Char('#'), 1).trimmed();
        bool ok = false;
        return window.isActiveWindow() && active.toULongLong(&ok, 16) == window.winId() && ok;
    }

    std::unique_ptr<PreferencesWindowController> makeController() {
        PreferencesWindowController::Callbacks callbacks;
        return std::make_unique<PreferencesWindowController>(
            PreferencesWindowController::Services{settings, presets, updates, toasts, RealClock::shared(),
                                                  nullptr},
            std::move(callbacks), PreferencesPageSlots{});
    }

    QString xdotool;
    QString xprop;
    test::CapturingLogger log{RealClock::shared()};
    DefaultsStore defaults;
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{RealClock::shared()};
    SettingsStore settings{defaults};
    PresetStore presets{
        PresetStore::Dependencies{defaults, keychain, log.logger(), session, RealClock::shared(), {}}};
    UpdateManager updates{log.logger()};
    ToastController toasts{std::make_unique<e2e::RecordingToastSurface>(std::make_shared<e2e::ToastLog>()),
                           RealClock::shared(), log.logger()};
};

// Ctrl+Q and Ctrl+M typed while the hot-key tile records reach the tile, not the menu; once recording
// ends they work again.
TEST_F(WindowBehaviourDesktopTest, RecorderHoldsTheKeyboardBeforeTheMenuShortcuts) {
    MainMenu menu{AppMenuCopy(std::nullopt)};
    const MenuWindowAttachment attachment(menu);
    QSignalSpy quit(&menu, &MainMenu::quitRequested);
    auto controller = makeController();
    QWidget& window = controller->window();
    controller->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(window); }, 5000));
    auto& tile = controller->view().settingsSection().shortcutTile();
    tile.click();
    ASSERT_TRUE(tile.recorder().isRecording());

    keys({QStringLiteral("ctrl+q"), QStringLiteral("ctrl+m"), QStringLiteral("Escape")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tile.recorder().isRecording(); }, 5000));
    EXPECT_EQ(quit.count(), 0);
    EXPECT_FALSE(window.isMinimized());

    keys({QStringLiteral("ctrl+q")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return quit.count() == 1; }, 5000));
}

// A minimised preferences window comes back mapped and active when it is asked for again (a second
// launch, "打开 Quillorane" and the activity item all show it this way).
TEST_F(WindowBehaviourDesktopTest, MinimisedWindowComesBackWhenShownAgain) {
    auto controller = makeController();
    QWidget& window = controller->window();
    controller->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(window); }, 5000));
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("windowminimize"), QString::number(window.winId())}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMinimized() && !window.isActiveWindow(); }, 5000));

    controller->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isMinimized() && isActive(window); }, 5000));
    EXPECT_TRUE(property(window, QStringLiteral("WM_STATE")).contains(QStringLiteral("Normal")))
        << property(window, QStringLiteral("WM_STATE")).toStdString();
}

// "在任务栏中显示" off keeps the windows out of the task bar and the switcher, at once and for windows
// shown later; on brings them back.
TEST_F(WindowBehaviourDesktopTest, DockSwitchDecidesTheTaskBarEntry) {
    const auto skips = [&](const QWidget& window) {
        const QString state = property(window, QStringLiteral("_NET_WM_STATE"));
        return state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
               state.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"));
    };
    const auto shows = [&](const QWidget& window) {
        const QString state = property(window, QStringLiteral("_NET_WM_STATE"));
        return !state.contains(QStringLiteral("SKIP_TASKBAR")) &&
               !state.contains(QStringLiteral("SKIP_PAGER"));
    };
    TaskbarPresence presence(false);
    QWidget window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return skips(window); }, 5000));

    presence.setShown(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(window); }, 5000));
    presence.setShown(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return skips(window); }, 5000));

    // The same through the preferences window's switch.
    EXPECT_TRUE(settings.update([](AppSettings& s) { s.showInDock = false; }).ok());
    PreferencesWindowController::Callbacks callbacks;
    callbacks.applyDockPolicy = [&presence](bool show) { presence.setShown(show); };
    PreferencesWindowController controller(PreferencesWindowController::Services{settings, presets, updates,
                                                                                 toasts, RealClock::shared(),
                                                                                 nullptr},
                                           std::move(callbacks), PreferencesPageSlots{});
    controller.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(controller.window()); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return skips(controller.window()); }, 5000));
    controller.view().settingsSection().dockToggle().click();
    EXPECT_TRUE(settings.settings().showInDock);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(controller.window()) && shows(window); }, 5000));
}

// Typing "100" into the retention field stores 100 once, when Return ends the editing: never the 1 or
// the 10 on the way. A limit below the rows kept is stored the same way, without a question.
TEST_F(WindowBehaviourDesktopTest, RetentionIsTypedWholeBeforeItIsStored) {
    test::ScopedXdgHome home;
    HistoryStore::Options options;
    options.databasePath = home.path() + QStringLiteral("/history.sqlite");
    options.clock = &RealClock::shared();
    options.defaults = &defaults;
    options.logger = &log.logger();
    HistoryStore store(options);
    DesktopTypingActivity::Options typingOptions;
    typingOptions.filePath = home.path() + QStringLiteral("/typing-activity.json");
    typingOptions.clock = &RealClock::shared();
    typingOptions.logger = &log.logger();
    DesktopTypingActivity typing(typingOptions);
    HistoryStatsModel stats(store, typing, RealClock::shared());
    for (int i = 0; i < 3; ++i) {
        store.insert(QStringLiteral("原文"), QStringLiteral("Row %1").arg(i), std::nullopt, 10);
    }
    store.drainWrites();
    ActivityPageModel model(
        ActivityPageModel::Dependencies{stats, settings, defaults, RealClock::shared(), std::nullopt, {}});
    model.appeared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stats.records().size() == 3; }, 5000));
    QList<qint64> stored;
    settings.setOnChange([&stored](const AppSettings& s) { stored.append(s.historyRetention); });
    ActivityPage page(model, RealClock::shared(), [](const QString&) {});
    page.resize(480, 600);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(page); }, 5000));
    page.retentionField().setFocus();
    page.retentionField().selectAll();
    type(QStringLiteral("1000"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page.retentionField().text() == QStringLiteral("1000"); }, 5000));
    EXPECT_TRUE(stored.isEmpty());
    keys({QStringLiteral("Return")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !stored.isEmpty(); }, 5000));
    EXPECT_EQ(stored, QList<qint64>{1000});

    page.retentionField().selectAll();
    type(QStringLiteral("2"));
    keys({QStringLiteral("Return")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored.size() == 2; }, 5000));
    EXPECT_EQ(stored, (QList<qint64>{1000, 2}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(page.retentionField().text(), QLocale().toString(2));
}

// Closing a day of the history list, on the screen: the day below stays drawn on every frame the server
// shows and moves up along with the closing records, without a jump at the end; opening it again brings
// the day back down the same way. Without a compositor and with one.
TEST_F(WindowBehaviourDesktopTest, TheDayBelowAClosingDayStaysDrawnAndMovesWithIt) {
    test::ScopedXdgHome home;
    VirtualClock storeClock(QDateTime::currentDateTime().addDays(-1));
    HistoryStore::Options options;
    options.databasePath = home.path() + QStringLiteral("/history.sqlite");
    options.clock = &storeClock;
    options.defaults = &defaults;
    options.logger = &log.logger();
    HistoryStore store(options);
    store.insert(QStringLiteral("原文"), QStringLiteral("Yesterday"), std::nullopt, 10);
    store.drainWrites(); // written with yesterday's time before the clock moves on
    storeClock.setWallTime(QDateTime::currentDateTime());
    for (int i = 0; i < 3; ++i) {
        store.insert(QStringLiteral("原文"), QStringLiteral("Today %1").arg(i), std::nullopt, 10);
    }
    store.drainWrites();
    DesktopTypingActivity::Options typingOptions;
    typingOptions.filePath = home.path() + QStringLiteral("/typing-activity.json");
    typingOptions.clock = &RealClock::shared();
    typingOptions.logger = &log.logger();
    DesktopTypingActivity typing(typingOptions);
    HistoryStatsModel stats(store, typing, RealClock::shared());
    ActivityPageModel model(
        ActivityPageModel::Dependencies{stats, settings, defaults, RealClock::shared(), std::nullopt, {}});
    model.appeared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stats.records().size() == 4; }, 5000));

    // In a see-through scrolling page over the window's background, as the preferences window holds it.
    QWidget window;
    window.setAutoFillBackground(true);
    auto* scroll = new QScrollArea(&window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new ActivityPage(model, RealClock::shared(), [](const QString&) {});
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    scroll->setGeometry(0, 0, 480, 900);
    window.resize(480, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isActive(window); }, 5000));
    ActivityDayHeader* today = page->dayHeader(QStringLiteral("今天"));
    ActivityDayHeader* below = page->dayHeader(QStringLiteral("昨天"));
    ASSERT_NE(today, nullptr);
    ASSERT_NE(below, nullptr);
    const auto band = [&] {
        return QRect(below->button().mapTo(&window, QPoint(0, 0)), below->button().size());
    };
    // Ink in the band where the day's header stands: its chevron and its day.
    const auto drawn = [&](const QImage& shot, const QRect& where) {
        const QRect area = where.intersected(shot.rect());
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (shot.pixel(x, y) != shot.pixel(area.left(), area.top())) {
                    return true;
                }
            }
        }
        return false;
    };
    const auto screen = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    // Where the day below stood when it was last painted: what the screen shows. A move the animation
    // made since is painted on the next update.
    QRect painted = band();
    PaintWatch watch([&] { painted = band(); });
    below->button().installEventFilter(&watch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn(screen(), band()); }, 5000)) << band().top();
    int rounds = 0;

    std::optional<testing::CompositingManager> compositor;
    for (const bool closing : {true, false, true, false}) {
        if (closing && rounds > 0 && testing::CompositingManager::installed() && !compositor) {
            compositor.emplace(); // the second round under a compositor
            ASSERT_TRUE(compositor->running());
            ASSERT_TRUE(QTest::qWaitFor([&] { return drawn(screen(), band()); }, 5000));
        }
        ++rounds;
        SCOPED_TRACE(std::string(closing ? "closing" : "opening") + (compositor ? ", composited" : ""));
        const int start = band().top();
        today->button().click();
        QElapsedTimer sampling;
        sampling.start();
        QList<int> tops{start};
        QList<qint64> sampledAt{0};
        int frames = 0;
        while (frames < 200 &&
               (frames < 2 || page->dayRecords(QStringLiteral("今天"))->opacity().isRunning())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QApplication::sync();
            EXPECT_TRUE(drawn(screen(), painted))
                << "the day below is not on the screen at " << painted.top();
            tops.append(band().top());
            sampledAt.append(sampling.elapsed());
            ++frames;
        }
        QCoreApplication::processEvents();
        const int end = band().top();
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawn(screen(), band()); }, 2000)) << "not drawn at the end";
        EXPECT_TRUE(closing ? end < start : end > start);
        // Where the layout puts it once the fade is over is one more step (the layout follows the fade's
        // last value an event later): no step goes back or jumps, the last one included. The fade follows
        // the clock, so a sample that came late (a starved machine) may rightly find it further on: only
        // samples taken within a few frames of each other are held to the jump.
        tops.append(end);
        sampledAt.append(sampling.elapsed());
        constexpr qint64 kFewFramesMs = 60;
        for (qsizetype i = 1; i < tops.size(); ++i) {
            const int step = tops.at(i) - tops.at(i - 1);
            const char* const at = i + 1 == tops.size() ? "the end" : "a frame";
            EXPECT_TRUE(closing ? step <= 0 : step >= 0) << "goes back at " << at << " " << i;
            if (sampledAt.at(i) - sampledAt.at(i - 1) <= kFewFramesMs) {
                EXPECT_LT(std::abs(step), std::abs(end - start) * 3 / 4) << "jumps at " << at << " " << i;
            }
        }
    }
}

/// Another client on a connection of its own, with the top-level windows the user goes to. Its windows
/// come from one connection, so no two of them share an id, even once one is gone.
class OtherClient {
public:
    OtherClient()
        : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (m_display != nullptr) {
            XCloseDisplay(m_display);
        }
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    [[nodiscard]] bool connected() const { return m_display != nullptr; }
    /// Opens a window that takes the keyboard focus when given it.
    [[nodiscard]] Window openWindow() {
        const Window window =
            XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 320, 200, 0, 0, 0);
        XStoreName(m_display, window, "Other application");
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(m_display, window, &hints);
        XMapWindow(m_display, window);
        XSync(m_display, False);
        return window;
    }
    void closeWindow(Window window) {
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }
    /// Whether the window manager has put `window` on screen.
    [[nodiscard]] bool viewable(Window window) const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }
    /// The window the window manager names active.
    [[nodiscard]] Window active() const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display),
                               XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                               &type, &format, &count, &remaining, &data) == Success &&
            type == XA_WINDOW && count == 1 && data != nullptr) {
            found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data != nullptr) {
            XFree(data);
        }
        return found;
    }

private:
    Display* m_display;
};

/// Polls `condition` without running Qt's event loop: the application is busy meanwhile.
[[nodiscard]] bool holdsWhileBusy(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The preferences window is shown while the application is too busy to see it mapped (a loaded start).
// Another window the user went to after asking for it keeps the keyboard when the application gets
// back to its events; a window that was already in front before the request (the terminal of a second
// launch) gives the keyboard to the window as asked.
TEST_F(WindowBehaviourDesktopTest, AWindowMappedWhileTheApplicationIsBusyTakesNoKeyboardFromLaterWindows) {
    OtherClient other;
    ASSERT_TRUE(other.connected());
    const QString xdotoolPath = xdotool;
    const auto bringOtherWindow = [&] {
        const Window window = other.openWindow();
        const bool active =
            holdsWhileBusy([&] { return other.viewable(window); }, 5s) &&
            QProcess::execute(xdotoolPath, {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                            QString::number(window)}) == 0;
        return active ? window : Window{None};
    };
    for (const bool otherFirst : {true, false}) {
        SCOPED_TRACE(otherFirst ? "the other window in front before the request"
                                : "the user goes to another window after the request");
        Window otherWindow = otherFirst ? bringOtherWindow() : None;
        ASSERT_TRUE(!otherFirst || otherWindow != None);
        auto controller = makeController();
        QWidget& window = controller->window();
        controller->show();
        XFlush(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display());
        ASSERT_TRUE(holdsWhileBusy([&] { return other.viewable(window.winId()); }, 5s));
        if (!otherFirst) {
            otherWindow = bringOtherWindow();
            ASSERT_NE(otherWindow, None);
        }
        // The application gets back to its events and handles the map.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.windowHandle()->isExposed(); }, 5000));
        if (otherFirst) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return isActive(window); }, 5000));
        } else {
            EXPECT_FALSE(QTest::qWaitFor([&] { return other.active() != otherWindow; }, 1500))
                << "the preferences window took the keyboard back";
        }
        controller.reset();
        other.closeWindow(otherWindow);
    }
}

class NoActions final : public StatusMenuActions {
public:
    void openPermissionRecovery() override {}
    void openPreferencesMainPage() override {}
    void openHistory() override {}
    void exportDiagnostics() override {}
    void contactSupport() override {}
    void checkForUpdates() override {}
    void showAbout() override {}
    void quit() override {}
};

// A tray that starts after the application (a panel restarting) still gets the tray item: a client of
// its own takes the system-tray selection and announces it, as a tray host does.
TEST_F(WindowBehaviourDesktopTest, TrayItemAppearsWhenATrayStartsLater) {
    Display* tray = XOpenDisplay(nullptr);
    ASSERT_NE(tray, nullptr);
    const Window root = DefaultRootWindow(tray);
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(tray));
    const Atom selection = XInternAtom(tray, name.constData(), False);
    if (XGetSelectionOwner(tray, selection) != None) {
        XCloseDisplay(tray);
        GTEST_SKIP() << "the session already has a system tray";
    }
    NoActions actions;
    StatusBarController bar([] { return StatusMenuState{}; }, actions, log.logger());
    EXPECT_FALSE(bar.hasTrayItem());

    const Window manager = XCreateSimpleWindow(tray, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(tray, selection, manager, CurrentTime);
    XEvent announcement{};
    announcement.xclient.type = ClientMessage;
    announcement.xclient.window = root;
    announcement.xclient.message_type = XInternAtom(tray, "MANAGER", False);
    announcement.xclient.format = 32;
    announcement.xclient.data.l[0] = CurrentTime;
    announcement.xclient.data.l[1] = static_cast<long>(selection);
    announcement.xclient.data.l[2] = static_cast<long>(manager);
    XSendEvent(tray, root, False, StructureNotifyMask, &announcement);
    XFlush(tray);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.hasTrayItem(); }, 5000));
    XDestroyWindow(tray, manager);
    XCloseDisplay(tray);
}

} // namespace
} // namespace quill
