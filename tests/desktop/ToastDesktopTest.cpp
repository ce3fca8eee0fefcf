#include "core/async/RealClock.h"
#include "replacement/ToastContent.h"
#include "replacement/ToastController.h"
#include "road/CompositingManager.h"
#include "support/CapturingLogger.h"
#include "ui/kit/Theme.h"
#include "ui/toast/DesktopCompositing.h"
#include "ui/toast/ToastMetrics.h"
#include "ui/toast/ToastView.h"
#include "ui/toast/ToastWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace quill {
namespace {

bool underX11() {
    return qEnvironmentVariable("QUILL_DESKTOP_X11") == QLatin1String("1") &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

// Typing goes on in the focused field while the toast fades in and stays on screen: the toast never
// takes the focus from it, under a real X server and window manager.
TEST(ToastDesktopTest, ToastNeverTakesFocusFromTheField) {
    if (!underX11()) {
        GTEST_SKIP() << "needs X11 with a window manager: run the test inside tests/desktop/session";
    }
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) {
        GTEST_SKIP() << "xdotool is not installed";
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("toast focus field"));
    auto* field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.resize(400, 80);
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &window && field->hasFocus(); }, 5000));

    const QRect fieldBounds(field->mapToGlobal(QPoint(0, 0)), field->size());
    ToastWindow toast(RealClock::shared(), [fieldBounds] { return std::optional<QRect>(fieldBounds); });
    toast.build();
    ToastContent content;
    content.title = QStringLiteral("翻译中…");
    content.systemImage = QStringLiteral("hourglass");
    content.showsProgress = true;
    toast.apply(content, 328);
    toast.fadeIn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return toast.view()->windowHandle() && toast.view()->windowHandle()->isExposed(); }, 5000));

    EXPECT_FALSE(QTest::qWaitFor([&] { return QApplication::activeWindow() != &window; }, 500));
    QProcess::execute(xdotool, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                QStringLiteral("abc")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("abc"); }, 5000))
        << field->text().toStdString();
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_FALSE(toast.view()->isActiveWindow());
    // Without a compositor the window is cut to the card, whose margin would otherwise show black.
    EXPECT_EQ(toast.view()->mask().isEmpty(), desktop_compositing::isActive());
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (!xprop.isEmpty()) {
        QProcess query;
        query.start(xprop, {QStringLiteral("-id"), QString::number(toast.view()->winId()),
                            QStringLiteral("_NET_WM_DESKTOP")});
        ASSERT_TRUE(query.waitForFinished(5000));
        EXPECT_TRUE(query.readAllStandardOutput().contains("4294967295"));
    }
    toast.release();
}

/// The screen as the user sees it, on a desktop of one plain colour (far from either card colour).
class Screen {
public:
    Screen()
        : m_display(XOpenDisplay(nullptr), &XCloseDisplay) {
        Display* display = m_display.get();
        const Window root = DefaultRootWindow(display);
        XSetWindowBackground(display, root, kBackdrop);
        XClearWindow(display, root);
        // A compositing manager draws the desktop from the root's background pixmap.
        m_tile = XCreatePixmap(display, root, 1, 1, static_cast<unsigned>(DefaultDepth(display, 0)));
        GC gc = XCreateGC(display, m_tile, 0, nullptr);
        XSetForeground(display, gc, kBackdrop);
        XFillRectangle(display, m_tile, gc, 0, 0, 1, 1);
        XFreeGC(display, gc);
        XChangeProperty(display, root, XInternAtom(display, "_XROOTPMAP_ID", False), XA_PIXMAP, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&m_tile), 1);
        XSync(display, False);
    }
    ~Screen() {
        XDeleteProperty(m_display.get(), DefaultRootWindow(m_display.get()),
                        XInternAtom(m_display.get(), "_XROOTPMAP_ID", False));
        XFreePixmap(m_display.get(), m_tile);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    /// The pixel at `point` as 0xRRGGBB.
    [[nodiscard]] QRgb pixel(QPoint point) const {
        XImage* image = XGetImage(m_display.get(), DefaultRootWindow(m_display.get()), point.x(), point.y(),
                                  1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return 0;
        }
        const auto value = static_cast<QRgb>(XGetPixel(image, 0, 0) & 0xffffff);
        XDestroyImage(image);
        return value;
    }

private:
    static constexpr unsigned long kBackdrop = 0x2060c8;
    std::unique_ptr<Display, decltype(&XCloseDisplay)> m_display;
    Pixmap m_tile = None;
};

int channelDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

/// The card's fill on screen, fully faded in, at a point of the card where no text is drawn.
bool cardShows(const Screen& screen, const ToastWindow& window) {
    const ToastView* view = window.view();
    if (view == nullptr || !view->isVisible()) {
        return false;
    }
    const QRect geometry = view->geometry();
    const int padding = static_cast<int>(toast_metrics::kShadowPadding);
    const QPoint inside(geometry.right() - padding - 10, geometry.center().y());
    const QColor fill = theme::resolve(toast_metrics::kSurface);
    return channelDistance(screen.pixel(inside), fill.rgb()) <= 14;
}

// A toast replacing another one, the one before it fading in, shown or fading out, or already gone,
// comes on screen at once and stays for its whole time: on a plain X server and under a compositing
// manager, which draws a window's opacity on its own time.
TEST(ToastDesktopTest, AToastFollowingAnotherShowsOnTimeForItsWholeTime) {
    if (!underX11()) {
        GTEST_SKIP() << "needs X11 with a window manager: run the test inside tests/desktop/session";
    }
    struct Case {
        const char* name;
        int dismissAfterMs; ///< the first toast is taken down this long after it came (-1: never)
        int followAfterMs;  ///< the second comes this long after the first
    };
    const Case cases[] = {
        {"over one fading in", -1, 60},
        {"over one shown", -1, 600},
        {"over one fading out", 500, 600},
        {"after one gone", 300, 1200},
    };
    const bool compositors[] = {false, true};
    for (const bool composited : compositors) {
        if (composited && !testing::CompositingManager::installed()) {
            ADD_FAILURE() << "xcompmgr is not installed (scripts/install-deps installs it)";
            continue;
        }
        std::optional<testing::CompositingManager> compositor;
        if (composited) {
            compositor.emplace();
            ASSERT_TRUE(compositor->running());
            ASSERT_TRUE(QTest::qWaitFor([] { return desktop_compositing::isActive(); }, 5000));
        }
        const Screen screen;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (composited ? ", composited" : ", plain"));
            test::CapturingLogger log(RealClock::shared());
            auto surface = std::make_unique<ToastWindow>(RealClock::shared());
            ToastWindow& window = *surface;
            ToastController toasts(std::move(surface), RealClock::shared(), log.logger());
            QElapsedTimer since;
            since.start();
            const auto first = toasts.show(QStringLiteral("翻译中…"), std::nullopt, 30);
            bool dismissed = c.dismissAfterMs < 0;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    if (!dismissed && since.elapsed() >= c.dismissAfterMs) {
                        toasts.dismiss(first);
                        dismissed = true;
                    }
                    return since.elapsed() >= c.followAfterMs;
                },
                5000));
            constexpr int kShownMs = 2000;
            toasts.show(QStringLiteral("未检测到选中文本"), std::nullopt, kShownMs / 1000.0);
            since.restart();
            // Faded in within its 0.22 s and a frame or two, and then on screen: the compositor draws the
            // window at the opacity it was given, not at an older one.
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.opacity() >= 1.0; }, 450))
                << "still fading in after " << since.elapsed() << " ms";
            EXPECT_TRUE(QTest::qWaitFor([&] { return cardShows(screen, window); }, 300))
                << "not on screen after " << since.elapsed() << " ms";
            qint64 missingAt = -1;
            (void)QTest::qWaitFor(
                [&] {
                    if (!cardShows(screen, window)) {
                        missingAt = since.elapsed();
                        return true;
                    }
                    return since.elapsed() >= kShownMs - 150;
                },
                kShownMs);
            EXPECT_EQ(missingAt, -1) << "gone from the screen after " << missingAt << " ms";
            toasts.dismiss();
            (void)QTest::qWaitFor([&] { return window.view() == nullptr; }, 2000);
        }
    }
}

} // namespace
} // namespace quill
