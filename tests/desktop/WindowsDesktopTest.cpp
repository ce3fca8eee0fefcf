// The windows as a user gets them on a desktop without a compositor (Xvfb and openbox) and with one
// (xcompmgr): the built application is started, as `scripts/run` starts it, and its windows are read back
// from the X server: four round corners, cut by a shape (no black pixels) or transparent where the
// compositor draws the screen, no window-manager frame with buttons the windows do not offer, the
// application icon, a window that stays on a strongly scaled screen, and a launch that found every
// resource it ships.
// With QUILL_WINDOW_CAPTURE_DIR set, each window is also saved there as a PNG once it is still
// (scripts/screenshots --live).
#include "app/ShellDefaultsKeys.h"
#include "core/async/RealClock.h"
#include "core/defaults/DefaultsStore.h"
#include "road/CompositingManager.h"
#include "settings/SettingsStore.h"
#include "support/ChildProcess.h"
#include "ui/about/AboutDetails.h"
#include "ui/about/AboutWindowController.h"
#include "ui/kit/AppMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>
// Last: the X11 headers define macros (None, Bool, Status …) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace quill {
namespace {

constexpr int kWaitMs = 60000;
// The desktop's colour behind the windows: the corners of a rounded window must show it.
constexpr unsigned long kBackdrop = 0x2060c8;

/// The X server, read as a window manager's client would.
class XServer {
public:
    XServer()
        : m_display(XOpenDisplay(nullptr)) {}
    ~XServer() {
        if (m_display && m_settingsOwner != None) {
            XDestroyWindow(m_display, m_settingsOwner);
        }
        if (m_display && m_focusWindow != None) {
            XDestroyWindow(m_display, m_focusWindow);
        }
        if (m_display && m_backdropTile != None) {
            XDeleteProperty(m_display, root(), atom("_XROOTPMAP_ID"));
            XFreePixmap(m_display, m_backdropTile);
        }
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    [[nodiscard]] bool isOpen() const { return m_display != nullptr; }
    [[nodiscard]] Window root() const { return DefaultRootWindow(m_display); }

    [[nodiscard]] Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    /// The values of a window property of 32-bit items (atoms, cardinals, windows).
    [[nodiscard]] std::vector<unsigned long> longs(Window window, const char* name) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(m_display, window, atom(name), 0, 1 << 20, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            if (format == 32) {
                const auto* items = reinterpret_cast<const unsigned long*>(data);
                values.assign(items, items + count);
            }
            XFree(data);
        }
        return values;
    }

    [[nodiscard]] QString utf8(Window window, const char* name) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        QString text;
        if (XGetWindowProperty(m_display, window, atom(name), 0, 4096, False, atom("UTF8_STRING"), &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
            XFree(data);
        }
        return text;
    }

    /// The managed window of process `pid` titled `title`, none while there is none.
    [[nodiscard]] std::optional<Window> clientWindow(qint64 pid, const QString& title) const {
        for (const unsigned long window : longs(root(), "_NET_CLIENT_LIST")) {
            const auto owner = longs(window, "_NET_WM_PID");
            if (!owner.empty() && static_cast<qint64>(owner.front()) == pid &&
                utf8(window, "_NET_WM_NAME") == title) {
                return window;
            }
        }
        return std::nullopt;
    }

    /// Whether the window is mapped and its frame is on screen.
    [[nodiscard]] bool isViewable(Window window) const {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

    /// The window's area on the screen.
    [[nodiscard]] QRect screenRect(Window window) const {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes)) {
            return {};
        }
        int x = 0;
        int y = 0;
        Window child = None;
        XTranslateCoordinates(m_display, window, root(), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }

    /// Whether the window's bounding region is shaped (a mask is set).
    [[nodiscard]] bool isShaped(Window window) const {
        int bounding = 0;
        int clip = 0;
        int x = 0;
        int y = 0;
        int cx = 0;
        int cy = 0;
        unsigned int w = 0;
        unsigned int h = 0;
        unsigned int cw = 0;
        unsigned int ch = 0;
        return XShapeQueryExtents(m_display, window, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch) &&
               bounding;
    }

    /// The rectangles of the window's bounding shape, in its own pixels.
    [[nodiscard]] std::vector<QRect> shapeRectangles(Window window) const {
        int count = 0;
        int ordering = 0;
        XRectangle* rectangles = XShapeGetRectangles(m_display, window, ShapeBounding, &count, &ordering);
        std::vector<QRect> result;
        for (int i = 0; i < count; ++i) {
            result.emplace_back(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
        }
        if (rectangles) {
            XFree(rectangles);
        }
        return result;
    }

    /// The screen's pixel at `point`, as 0xRRGGBB.
    [[nodiscard]] unsigned long pixel(QPoint point) const {
        XImage* image = XGetImage(m_display, root(), point.x(), point.y(), 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return ~0UL;
        }
        const unsigned long value = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return value;
    }

    /// What the screen shows in `rect`.
    [[nodiscard]] QImage capture(QRect rect) const {
        QImage picture(rect.size(), QImage::Format_RGB32);
        XImage* image = XGetImage(m_display, root(), rect.x(), rect.y(), static_cast<unsigned>(rect.width()),
                                  static_cast<unsigned>(rect.height()), AllPlanes, ZPixmap);
        if (!image) {
            return {};
        }
        for (int y = 0; y < rect.height(); ++y) {
            for (int x = 0; x < rect.width(); ++x) {
                picture.setPixel(x, y, static_cast<QRgb>(0xff000000 | (XGetPixel(image, x, y) & 0xffffff)));
            }
        }
        XDestroyImage(image);
        return picture;
    }

    void paintBackdrop() {
        XSetWindowBackground(m_display, root(), kBackdrop);
        XClearWindow(m_display, root());
        // A compositing manager draws the desktop from the root's background pixmap, grey without one.
        if (m_backdropTile == None) {
            const int screen = DefaultScreen(m_display);
            m_backdropTile = XCreatePixmap(m_display, root(), 1, 1,
                                           static_cast<unsigned>(DefaultDepth(m_display, screen)));
            GC gc = XCreateGC(m_display, m_backdropTile, 0, nullptr);
            XSetForeground(m_display, gc, kBackdrop);
            XFillRectangle(m_display, m_backdropTile, gc, 0, 0, 1, 1);
            XFreeGC(m_display, gc);
            XChangeProperty(m_display, root(), atom("_XROOTPMAP_ID"), XA_PIXMAP, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&m_backdropTile), 1);
        }
        XSync(m_display, False);
    }

    /// Maps a small window of the test's own in the screen's corner and gives it the keyboard focus, as
    /// a user turning to another application would: no window of the application is active then.
    [[nodiscard]] bool focusOwnWindow() {
        if (m_focusWindow == None) {
            m_focusWindow = XCreateSimpleWindow(m_display, root(), 0, 0, 8, 8, 0, 0, 0);
            XMapRaised(m_display, m_focusWindow);
            XSync(m_display, False);
        }
        if (!QTest::qWaitFor([this] { return isViewable(m_focusWindow); }, 10000)) {
            return false;
        }
        XSetInputFocus(m_display, m_focusWindow, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
        return true;
    }

    /// Asks the window manager to minimise the window, as its minimise button or a task bar would.
    void iconify(Window window) const {
        XIconifyWindow(m_display, window, DefaultScreen(m_display));
        XSync(m_display, False);
    }

    void raise(Window window) const {
        XRaiseWindow(m_display, window);
        XSync(m_display, False);
    }

    /// Whether a compositing manager owns the screen's selection.
    [[nodiscard]] bool compositorRuns() const {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
        return XGetSelectionOwner(m_display, atom(name.constData())) != None;
    }

    /// Takes the compositing manager's selection as one would on start (true) or gives it up.
    void claimCompositorSelection(bool claim) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
        if (claim && m_selectionOwner == None) {
            m_selectionOwner = XCreateSimpleWindow(m_display, root(), 0, 0, 1, 1, 0, 0, 0);
        }
        XSetSelectionOwner(m_display, atom(name.constData()), claim ? m_selectionOwner : None, CurrentTime);
        if (!claim && m_selectionOwner != None) {
            XDestroyWindow(m_display, m_selectionOwner);
            m_selectionOwner = None;
        }
        XSync(m_display, False);
    }

    /// Acts as the desktop's settings daemon (GNOME's, Xfce's): owns the XSETTINGS selection of the
    /// screen and publishes one string setting on it.
    void publishSetting(const QByteArray& name, const QByteArray& value) {
        const auto padded = [](QByteArray bytes) {
            bytes.append(QByteArray((4 - bytes.size() % 4) % 4, '\0'));
            return bytes;
        };
        const auto u32 = [](quint32 number) {
            QByteArray bytes(4, '\0');
            qToLittleEndian(number, bytes.data());
            return bytes;
        };
        QByteArray data;
        data += QByteArray(4, '\0'); // LSBFirst, unused
        data += u32(1);              // serial
        data += u32(1);              // one setting
        data += QByteArray(1, '\1'); // a string
        data += QByteArray(1, '\0');
        QByteArray length(2, '\0');
        qToLittleEndian(static_cast<quint16>(name.size()), length.data());
        data += length + padded(name) + u32(0) + u32(static_cast<quint32>(value.size())) + padded(value);
        if (m_settingsOwner == None) {
            m_settingsOwner = XCreateSimpleWindow(m_display, root(), 0, 0, 1, 1, 0, 0, 0);
        }
        const Atom settings = atom("_XSETTINGS_SETTINGS");
        XChangeProperty(m_display, m_settingsOwner, settings, settings, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<int>(data.size()));
        const QByteArray selection = "_XSETTINGS_S" + QByteArray::number(DefaultScreen(m_display));
        XSetSelectionOwner(m_display, atom(selection.constData()), m_settingsOwner, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    Window m_settingsOwner = None;
    Window m_selectionOwner = None;
    Window m_focusWindow = None;
    Pixmap m_backdropTile = None;
};

bool waitFor(const std::function<bool()>& condition, int milliseconds = kWaitMs) {
    return QTest::qWaitFor(condition, milliseconds);
}

/// Where two pictures of one size differ.
QRect changedArea(const QImage& before, const QImage& after) {
    QRect changed;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

/// What the screen shows in `area` once it is still: a window's views spring, slide and fade in for a
/// while after its first paint. Still is no change between grabs for kStillMs, longer than any pause
/// between two frames of a running animation.
QImage stillPicture(const XServer& x, QRect area) {
    constexpr qint64 kStillMs = 400;
    QImage last = x.capture(area);
    QRect changed;
    QElapsedTimer unchanged;
    unchanged.start();
    const bool still = waitFor(
        [&] {
            QImage now = x.capture(area);
            if (now != last) {
                changed = changedArea(last, now);
                last = std::move(now);
                unchanged.restart();
            }
            return unchanged.elapsed() >= kStillMs;
        },
        20000);
    EXPECT_TRUE(still) << "the window kept changing in " << changed.x() << "," << changed.y() << " "
                       << changed.width() << "x" << changed.height();
    return last;
}

/// Saves what the screen shows of `window` for a person to look at, when asked to.
void keepPicture(const XServer& x, Window window, const QString& name) {
    const QString folder = qEnvironmentVariable("QUILL_WINDOW_CAPTURE_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    const QRect area = x.screenRect(window).adjusted(-12, -12, 12, 12).intersected(x.screenRect(x.root()));
    (void)stillPicture(x, area).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

/// A run of the application binary with folders of its own.
class ApplicationRun {
public:
    explicit ApplicationRun(QString binary)
        : m_binary(std::move(binary)) {
        for (const char* dir : {"config", "state", "data", "cache", "runtime"}) {
            QDir(m_home.path()).mkdir(QString::fromLatin1(dir));
        }
        QFile::setPermissions(m_home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~ApplicationRun() { test::stopChild(m_process, 10000, 5000); }
    ApplicationRun(const ApplicationRun&) = delete;
    ApplicationRun& operator=(const ApplicationRun&) = delete;

    /// Marks consent and the tutorial as done, so the start opens the preferences window, in `appearance`.
    void giveConsent(AppearanceMode appearance = AppearanceMode::system) {
        QDir(m_home.filePath(QStringLiteral("config"))).mkpath(QStringLiteral("quillorane"));
        DefaultsStore defaults(m_home.filePath(QStringLiteral("config/quillorane/defaults.json")));
        defaults.setBool(shell_keys::kLegalAgreementAccepted, true);
        defaults.setBool(shell_keys::kFirstRunTutorialCompleted, true);
        SettingsStore settings(defaults);
        EXPECT_TRUE(
            settings.update([appearance](AppSettings& record) { record.appearanceMode = appearance; }).ok());
    }

    /// Starts it with `name` set to `value` as well.
    void setEnvironment(const QString& name, const QString& value) { m_extraEnvironment.insert(name, value); }

    void start() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(m_extraEnvironment);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        // Its own instance lock: the road tests' application may run beside it.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("runtime")));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(m_binary, {});
        ASSERT_TRUE(m_process.waitForStarted(10000)) << m_binary.toStdString();
    }

    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

    /// The log lines written so far.
    [[nodiscard]] QString log() const {
        QString text;
        QDir dir(m_home.filePath(QStringLiteral("state/quillorane/logs")));
        for (const auto& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }

private:
    QString m_binary;
    QTemporaryDir m_home;
    QProcess m_process;
    QProcessEnvironment m_extraEnvironment;
};

class WindowsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1")) {
            GTEST_SKIP() << "needs X11 with a window manager: run the test inside tests/desktop/session";
        }
        ASSERT_TRUE(x.isOpen());
        ASSERT_FALSE(x.compositorRuns()) << "the private session runs no compositor";
        x.paintBackdrop();
    }

    /// Shows the about window of a test version with the application's icon into `about`; its window once
    /// on screen (nothing when it never got there).
    std::optional<Window> showAbout(std::optional<AboutWindowController>& about) {
        QApplication::setWindowIcon(
            QIcon(QStringLiteral(QUILL_SOURCE_DIR "/resources/desktop/quillorane.png")));
        about.emplace(
            [] { return AboutDetails::from(QStringLiteral("0.1.0"), QStringLiteral("42"), QString()); },
            AboutView::OpenLink{}, RealClock::shared());
        about->show();
        std::optional<Window> window;
        if (!waitFor([&] {
                window =
                    x.clientWindow(QCoreApplication::applicationPid(), QStringLiteral("About Quillorane"));
                return window && x.isViewable(*window);
            })) {
            return std::nullopt;
        }
        return window;
    }

    /// Waits for the window titled `title` of `run`, on screen and in front.
    Window waitForWindow(const ApplicationRun& run, const QString& title) {
        std::optional<Window> window;
        EXPECT_TRUE(waitFor([&] {
            window = x.clientWindow(run.pid(), title);
            return window && x.isViewable(*window);
        })) << "no window "
            << title.toStdString() << "\n"
            << run.log().toStdString();
        if (!window) {
            return None;
        }
        x.raise(*window);
        // Mapped comes before painted.
        const QPoint centre = x.screenRect(*window).center();
        EXPECT_TRUE(waitFor([&] { return x.pixel(centre) != kBackdrop; })) << "nothing painted";
        return *window;
    }

    /// Nothing the application ships was missing at launch.
    static void expectEveryResourceFound(const ApplicationRun& run) {
        const QString log = run.log();
        EXPECT_FALSE(log.contains(QStringLiteral("font not found in bundle"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("font registration failed"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("resources missing"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("pinyin tables missing"))) << log.toStdString();
    }

    /// No frame from the window manager (its buttons would include minimise and maximise), an icon.
    void expectOwnChromeAndIcon(Window window) const {
        const auto frame = x.longs(window, "_NET_FRAME_EXTENTS");
        EXPECT_EQ(frame, (std::vector<unsigned long>{0, 0, 0, 0}));
        const auto icon = x.longs(window, "_NET_WM_ICON");
        ASSERT_GE(icon.size(), 2U) << "the window has no icon";
        EXPECT_GE(icon[0], 16U);
        EXPECT_EQ(icon.size(), 2 + icon[0] * icon[1]);
    }

    /// One pixel inside each corner of `window`: outside any of its rounded shapes.
    [[nodiscard]] std::vector<QPoint> cornerPixels(Window window) const {
        const QRect area = x.screenRect(window);
        return {area.topLeft() + QPoint(1, 1), area.topRight() + QPoint(-1, 1),
                area.bottomLeft() + QPoint(1, -1), area.bottomRight() + QPoint(-1, -1)};
    }

    /// All four corners show the desktop behind the window, and its middle shows the window.
    void expectRoundCorners(Window window) const {
        for (const QPoint corner : cornerPixels(window)) {
            EXPECT_TRUE(waitFor([&] { return x.pixel(corner) == kBackdrop; }, 10000))
                << "corner at " << corner.x() << "," << corner.y() << " shows " << std::hex
                << x.pixel(corner);
        }
        // A compositor started while the window is open repaints the screen from its backdrop first.
        const QPoint middle = x.screenRect(window).center();
        EXPECT_TRUE(waitFor([&] { return x.pixel(middle) != kBackdrop; }, 10000))
            << "the middle at " << middle.x() << "," << middle.y() << " shows the backdrop";
    }

    [[nodiscard]] bool hasType(Window window, const char* type) const {
        const auto types = x.longs(window, "_NET_WM_WINDOW_TYPE");
        return std::find(types.begin(), types.end(), x.atom(type)) != types.end();
    }

    XServer x;
};

// The preferences window, frameless and rounded, on a desktop without a compositor, light and dark: its
// corners show the desktop, not black; when a compositor arrives it becomes translucent instead, and
// shaped again when the compositor leaves.
TEST_F(WindowsDesktopTest, PreferencesWindowCornersFontsAndIcon) {
    if (qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1")) {
        GTEST_SKIP() << "without the accessibility bus the start shows the onboarding instead";
    }
    for (const auto& [appearance, name] :
         {std::pair{AppearanceMode::light, "light"}, std::pair{AppearanceMode::dark, "dark"}}) {
        SCOPED_TRACE(name);
        ApplicationRun run(QStringLiteral(QUILL_APPLICATION));
        run.giveConsent(appearance);
        run.start();
        const Window window = waitForWindow(run, QStringLiteral("Quillorane 设置"));
        ASSERT_NE(window, None);
        expectEveryResourceFound(run);
        expectOwnChromeAndIcon(window);
        EXPECT_TRUE(hasType(window, "_NET_WM_WINDOW_TYPE_NORMAL"));

        const QRect area = x.screenRect(window);
        ASSERT_EQ(area.size(), QSize(541, 525));
        EXPECT_TRUE(x.isShaped(window));
        const QPoint corners[] = {area.topLeft() + QPoint(2, 2), area.topRight() + QPoint(-2, 2),
                                  area.bottomLeft() + QPoint(2, -2), area.bottomRight() + QPoint(-2, -2)};
        for (const QPoint corner : corners) {
            EXPECT_TRUE(waitFor([&] { return x.pixel(corner) == kBackdrop; }, 10000))
                << "corner at " << corner.x() << "," << corner.y() << " shows " << std::hex
                << x.pixel(corner);
        }
        // The window itself is painted there, opaque.
        EXPECT_NE(x.pixel(area.center()), 0UL);
        // The home page's particle band and scroll hint move for as long as the application is active:
        // with the focus elsewhere they come to rest, and the picture waits for that.
        EXPECT_TRUE(x.focusOwnWindow());
        keepPicture(x, window, QStringLiteral("live-preferences-") + QLatin1String(name));

        x.claimCompositorSelection(true);
        EXPECT_TRUE(waitFor([&] { return !x.isShaped(window); }, 10000)) << "still shaped under a compositor";
        x.claimCompositorSelection(false);
        EXPECT_TRUE(waitFor([&] { return x.isShaped(window); }, 10000))
            << "not shaped after the compositor left";
        for (const QPoint corner : corners) {
            EXPECT_TRUE(waitFor([&] { return x.pixel(corner) == kBackdrop; }, 10000));
        }
    }
}

// The onboarding window of a first start offers no close, minimise or maximise: no frame carries them.
TEST_F(WindowsDesktopTest, OnboardingWindowHasNoWindowButtons) {
    ApplicationRun run(QStringLiteral(QUILL_APPLICATION));
    run.start();
    const Window window = waitForWindow(run, QStringLiteral("权限设置"));
    ASSERT_NE(window, None);
    expectEveryResourceFound(run);
    expectOwnChromeAndIcon(window);
    EXPECT_TRUE(hasType(window, "_NET_WM_WINDOW_TYPE_NORMAL"));
    EXPECT_EQ(x.screenRect(window).size(), QSize(400, 360));
    keepPicture(x, window, QStringLiteral("live-onboarding"));
}

// A desktop whose settings daemon names a larger interface font (GNOME's and Xfce's way, over XSETTINGS):
// the application takes it, and the onboarding window grows with its texts.
TEST_F(WindowsDesktopTest, OnboardingWindowFollowsTheDesktopsFont) {
    x.publishSetting(QByteArrayLiteral("Gtk/FontName"), QByteArrayLiteral("Sans 15"));
    ApplicationRun run(QStringLiteral(QUILL_APPLICATION));
    run.start();
    const Window window = waitForWindow(run, QStringLiteral("权限设置"));
    ASSERT_NE(window, None);
    EXPECT_EQ(x.screenRect(window).size(), QSize(600, 540));
    EXPECT_TRUE(run.log().contains(QStringLiteral("desktop font"))) << run.log().toStdString();
    keepPicture(x, window, QStringLiteral("live-onboarding-larger-font"));
}

// With a compositing manager drawing the screen, started before the application or while its window is
// open, the preferences window is transparent outside its rounded shape, not cut: all four corners show the
// desktop, light and dark (its pages fill up to the window's square edge beneath).
TEST_F(WindowsDesktopTest, PreferencesWindowCornersUnderACompositor) {
    if (qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1")) {
        GTEST_SKIP() << "without the accessibility bus the start shows the onboarding instead";
    }
    if (!testing::CompositingManager::installed()) {
        GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps installs it)";
    }
    for (const bool compositorFirst : {true, false}) {
        for (const auto& [appearance, name] :
             {std::pair{AppearanceMode::light, "light"}, std::pair{AppearanceMode::dark, "dark"}}) {
            SCOPED_TRACE(std::string(name) + (compositorFirst ? ", compositor first" : ", compositor later"));
            std::optional<testing::CompositingManager> compositor;
            if (compositorFirst) {
                compositor.emplace();
                ASSERT_TRUE(compositor->running());
            }
            ApplicationRun run(QStringLiteral(QUILL_APPLICATION));
            run.giveConsent(appearance);
            run.start();
            const Window window = waitForWindow(run, QStringLiteral("Quillorane 设置"));
            ASSERT_NE(window, None);
            if (!compositorFirst) {
                ASSERT_TRUE(x.isShaped(window));
                compositor.emplace();
                ASSERT_TRUE(compositor->running());
            }
            EXPECT_TRUE(waitFor([&] { return !x.isShaped(window); }, 10000)) << "still cut by a shape";
            expectRoundCorners(window);
            if (compositorFirst) {
                EXPECT_TRUE(x.focusOwnWindow());
                keepPicture(x, window, QStringLiteral("live-preferences-composited-") + QLatin1String(name));
            }
        }
    }
}

// The onboarding window, the about window, both frameless: four round corners without a compositor and
// with one.
TEST_F(WindowsDesktopTest, OnboardingAndAboutWindowCornersWithAndWithoutACompositor) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs the xcb platform";
    }
    if (!testing::CompositingManager::installed()) {
        GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps installs it)";
    }
    ApplicationRun run(QStringLiteral(QUILL_APPLICATION));
    run.start();
    const Window onboarding = waitForWindow(run, QStringLiteral("权限设置"));
    ASSERT_NE(onboarding, None);
    EXPECT_TRUE(x.isShaped(onboarding));
    expectRoundCorners(onboarding);
    {
        const testing::CompositingManager compositor;
        ASSERT_TRUE(compositor.running());
        EXPECT_TRUE(waitFor([&] { return !x.isShaped(onboarding); }, 10000)) << "still cut by a shape";
        expectRoundCorners(onboarding);
        keepPicture(x, onboarding, QStringLiteral("live-onboarding-composited"));
    }
    EXPECT_TRUE(waitFor([&] { return x.isShaped(onboarding); }, 10000))
        << "not cut after the compositor left";

    std::optional<AboutWindowController> about;
    const auto aboutWindow = showAbout(about);
    ASSERT_TRUE(aboutWindow);
    x.raise(*aboutWindow);
    expectRoundCorners(*aboutWindow);
    const testing::CompositingManager compositor;
    ASSERT_TRUE(compositor.running());
    EXPECT_TRUE(waitFor([&] { return !x.isShaped(*aboutWindow); }, 10000)) << "still cut by a shape";
    expectRoundCorners(*aboutWindow);
    keepPicture(x, *aboutWindow, QStringLiteral("live-about-composited"));
}

// At a scale of 2 the preferences window (twice its size in screen pixels) would be taller than the
// 1024-pixel screen: it opens inside the screen's free area instead, its corners still round and cut
// smoothly, at the screen's own pixels.
TEST_F(WindowsDesktopTest, PreferencesWindowStaysOnAScreenScaledTwice) {
    if (qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1")) {
        GTEST_SKIP() << "without the accessibility bus the start shows the onboarding instead";
    }
    ApplicationRun run(QStringLiteral(QUILL_APPLICATION));
    run.giveConsent(AppearanceMode::light);
    run.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    run.start();
    const Window window = waitForWindow(run, QStringLiteral("Quillorane 设置"));
    ASSERT_NE(window, None);
    const QRect screen = x.screenRect(x.root());
    const QRect area = x.screenRect(window);
    EXPECT_TRUE(screen.contains(area))
        << area.x() << "," << area.y() << " " << area.width() << "x" << area.height();
    EXPECT_EQ(area.width(), 2 * 541);
    EXPECT_LT(area.height(), 2 * 525);
    EXPECT_TRUE(x.isShaped(window));
    // Cut at the screen's own pixels: the curved edge steps one pixel at a time, so some of its steps
    // start at odd pixels (a cut in logical pixels would step two at a time).
    const auto rectangles = x.shapeRectangles(window);
    EXPECT_TRUE(std::any_of(rectangles.begin(), rectangles.end(),
                            [](const QRect& rect) { return rect.x() % 2 == 1 || rect.y() % 2 == 1; }));
    expectRoundCorners(window);
    EXPECT_TRUE(x.focusOwnWindow());
    keepPicture(x, window, QStringLiteral("live-preferences-scale2"));
}

// At a scale of 1.5 under a compositor the window's last row and column of screen pixels lie partly
// outside its logical size: beyond the rounded corners they show the desktop, no line runs past them.
TEST_F(WindowsDesktopTest, PreferencesWindowEdgesAtAFractionalScaleUnderACompositor) {
    if (qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1")) {
        GTEST_SKIP() << "without the accessibility bus the start shows the onboarding instead";
    }
    if (!testing::CompositingManager::installed()) {
        GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps installs it)";
    }
    const testing::CompositingManager compositor;
    ASSERT_TRUE(compositor.running());
    ApplicationRun run(QStringLiteral(QUILL_APPLICATION));
    run.giveConsent(AppearanceMode::light);
    run.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    run.start();
    const Window window = waitForWindow(run, QStringLiteral("Quillorane 设置"));
    ASSERT_NE(window, None);
    EXPECT_TRUE(waitFor([&] { return !x.isShaped(window); }, 10000)) << "still cut by a shape";
    const QRect area = x.screenRect(window);
    const QPoint outsideTheCorners[] = {
        area.bottomLeft() + QPoint(2, 0),  area.bottomRight() + QPoint(-2, 0),
        area.topRight() + QPoint(0, 2),    area.bottomRight() + QPoint(0, -2),
        area.bottomLeft() + QPoint(0, -2), area.topLeft() + QPoint(2, 0),
    };
    for (const QPoint point : outsideTheCorners) {
        EXPECT_TRUE(waitFor([&] { return x.pixel(point) == kBackdrop; }, 10000))
            << "at " << point.x() << "," << point.y() << " of " << area.width() << "x" << area.height()
            << ": " << std::hex << x.pixel(point);
    }
}

// A copy installed under another prefix finds its resources in its own data folder.
TEST_F(WindowsDesktopTest, InstalledCopyFindsEveryResource) {
    if (qEnvironmentVariable("QUILL_DESKTOP_ATSPI") != QLatin1String("1")) {
        GTEST_SKIP() << "without the accessibility bus the start shows the onboarding instead";
    }
    if (QFileInfo::exists(QStringLiteral(QUILL_INSTALLED_DATA_DIR))) {
        GTEST_SKIP() << "an installation in " << QUILL_INSTALLED_DATA_DIR << " would answer instead";
    }
    QTemporaryDir prefix;
    ASSERT_EQ(QProcess::execute(QStringLiteral(QUILL_CMAKE),
                                {QStringLiteral("--install"), QStringLiteral(QUILL_BINARY_DIR),
                                 QStringLiteral("--prefix"), prefix.path()}),
              0);
    ApplicationRun run(prefix.filePath(QStringLiteral("bin/quillorane")));
    run.giveConsent();
    run.start();
    const Window window = waitForWindow(run, QStringLiteral("Quillorane 设置"));
    ASSERT_NE(window, None);
    expectEveryResourceFound(run);
    expectOwnChromeAndIcon(window);
}

// The about window: a floating dialog with its own close button and nothing else, rounded and shaped.
TEST_F(WindowsDesktopTest, AboutWindowIsAFramelessFloatingDialog) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs the xcb platform";
    }
    std::optional<AboutWindowController> about;
    const auto window = showAbout(about);
    ASSERT_TRUE(window);
    x.raise(*window);
    expectOwnChromeAndIcon(*window);
    EXPECT_TRUE(hasType(*window, "_NET_WM_WINDOW_TYPE_DIALOG"));
    const auto states = x.longs(*window, "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), x.atom("_NET_WM_STATE_ABOVE")), states.end());
    EXPECT_TRUE(x.isShaped(*window));
    const QRect area = x.screenRect(*window);
    EXPECT_TRUE(waitFor([&] { return x.pixel(area.topLeft() + QPoint(1, 1)) == kBackdrop; }, 10000));
    keepPicture(x, *window, QStringLiteral("live-about"));
}

/// Tells whether its window was ever minimised while watched.
class MinimisedWatch final : public QObject {
public:
    explicit MinimisedWatch(QWidget& window)
        : m_window(window) {
        window.installEventFilter(this);
    }
    ~MinimisedWatch() override { m_window.removeEventFilter(this); }
    MinimisedWatch(const MinimisedWatch&) = delete;
    MinimisedWatch& operator=(const MinimisedWatch&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::WindowStateChange && m_window.isMinimized()) {
            seen = true;
        }
        return QObject::eventFilter(watched, event);
    }

    bool seen = false;

private:
    QWidget& m_window;
};

// A question asked while the always-on-top about window is up (the tray's diagnostics question, the
// update notice) opens over it: transient for it and above it in the stacking order, so it takes the
// clicks the about window cannot while it waits; the window manager offers no maximise for it, and a box
// minimised (its frame's button, a task bar) comes straight back with the windows it holds.
TEST_F(WindowsDesktopTest, AMessageBoxStaysAboveTheAboutWindowAndCannotBeHidden) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs the xcb platform";
    }
    std::optional<AboutWindowController> about;
    const auto aboutWindow = showAbout(about);
    ASSERT_TRUE(aboutWindow);
    const auto pid = QCoreApplication::applicationPid();

    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        std::optional<Window> boxWindow;
        EXPECT_TRUE(waitFor([&] {
            boxWindow = x.clientWindow(pid, QStringLiteral("Quillorane"));
            return boxWindow && x.isViewable(*boxWindow);
        }));
        if (boxWindow) {
            EXPECT_EQ(x.longs(*boxWindow, "WM_TRANSIENT_FOR"), std::vector<unsigned long>{*aboutWindow});
            // Managed: the window manager has said what it lets the user do with it.
            std::vector<unsigned long> allowed;
            EXPECT_TRUE(waitFor([&] {
                allowed = x.longs(*boxWindow, "_NET_WM_ALLOWED_ACTIONS");
                return !allowed.empty();
            }));
            // Openbox offers minimise whatever the window asks; it may not offer maximise.
            for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
                EXPECT_EQ(std::find(allowed.begin(), allowed.end(), x.atom(action)), allowed.end()) << action;
            }
            const auto above = [&] {
                const auto stacking = x.longs(x.root(), "_NET_CLIENT_LIST_STACKING");
                const auto boxAt = std::find(stacking.begin(), stacking.end(), *boxWindow);
                const auto aboutAt = std::find(stacking.begin(), stacking.end(), *aboutWindow);
                return boxAt != stacking.end() && aboutAt != stacking.end() && boxAt > aboutAt;
            };
            EXPECT_TRUE(waitFor(above, 10000)) << "the box is under the about window";
            // Settled: the window manager has made it the active window (an activation handled after the
            // minimise would bring it back before anyone saw it minimised).
            EXPECT_TRUE(
                waitFor([&] { return x.longs(x.root(), "_NET_ACTIVE_WINDOW") == std::vector{*boxWindow}; }));
            MinimisedWatch minimised(*box);
            x.iconify(*boxWindow);
            // The window manager minimises it; it may also bring it back by itself at once, or refuse
            // while it is still activating it.
            bool hidden = false;
            (void)waitFor(
                [&] {
                    hidden = hidden || minimised.seen || !x.isViewable(*boxWindow);
                    return hidden;
                },
                3000);
            EXPECT_TRUE(waitFor(
                [&] {
                    const auto state = x.longs(*boxWindow, "WM_STATE");
                    return x.isViewable(*boxWindow) && !box->isMinimized() && !state.empty() &&
                           state.front() == NormalState;
                },
                10000))
                << "a minimised box stayed hidden";
            EXPECT_TRUE(waitFor([&] { return x.isViewable(*aboutWindow); }, 10000));
            EXPECT_TRUE(above()) << "the box came back under the about window";
        }
        answered = true;
        box->reject();
    });
    app_message_box::inform(QStringLiteral("Quillorane 已是最新版本。"));
    EXPECT_TRUE(answered);
}

} // namespace
} // namespace quill
