/*
 * Checks the toast window, its view and the controller that drives them, all on a virtual clock,
 * so fades and pulses move only when a test advances time. A window has to be built before its
 * view can be used, then takes content, fades in and out, and is released. Two tests draw or query
 * the view alone, without a window. Those also change the shared motion and appearance settings,
 * which outlive a test, so they are set back before it ends.
 */
#include "ui/toast/ToastWindow.h"

#include "core/async/VirtualClock.h"
#include "replacement/ToastController.h"
#include "settings/AppearanceCenter.h"
#include "support/CapturingLogger.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/toast/ToastView.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

TEST(ToastWindowTest, NeverTakesFocusOrInput) {
    VirtualClock clock;
    ToastWindow window(clock);
    EXPECT_FALSE(window.isBuilt());
    window.build();
    ASSERT_TRUE(window.isBuilt());
    const auto flags = window.view()->windowFlags();
    for (const auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                            Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput}) {
        EXPECT_TRUE(flags.testFlag(flag)) << static_cast<int>(flag);
    }
    EXPECT_TRUE(window.view()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(window.view()->focusPolicy(), Qt::NoFocus);
    // The size before any content is applied.
    EXPECT_EQ(window.view()->size(), QSize(440, 80));
}

TEST(ToastWindowTest, AppliedContentSizesAndPlacesTheWindowAtTheBottomCentre) {
    VirtualClock clock;
    // The field only selects the screen, through its centre (249, 211). The toast goes to the
    // bottom centre of that screen's free area, not next to the field.
    const QRect field(100, 200, 300, 24);
    ToastWindow window(clock, [field] { return std::optional<QRect>(field); });
    window.build();
    ToastContent content;
    content.title = QStringLiteral("已取消");
    content.suppressesTitle = true;
    content.systemImage = QStringLiteral("xmark.circle");
    window.apply(content, 48);
    // The view is larger than the card: a width of 48 gives 160, which is 112 more.
    EXPECT_EQ(window.view()->size(), QSize(160, 160));
    const QScreen* screen = QGuiApplication::screenAt(field.center());
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    EXPECT_EQ(window.view()->geometry().bottom(), area.bottom());
    EXPECT_EQ(window.view()->geometry().center().x(), area.center().x());
}

TEST(ToastWindowTest, FadesOnTheClockAndAnInterruptedFadeOutStillCompletes) {
    VirtualClock clock;
    ToastWindow window(clock);
    window.build();
    ToastContent done;
    done.title = QStringLiteral("完成");
    window.apply(done, 328);
    window.fadeIn();
    EXPECT_TRUE(window.view()->isVisible());
    EXPECT_FALSE(window.view()->isActiveWindow());
    clock.advance(110ms);
    // Wide bounds accept any reasonable easing near the middle of the fade. By 310 ms the opacity
    // must be exactly 1.
    EXPECT_GT(window.opacity(), 0.3);
    EXPECT_LT(window.opacity(), 0.7);
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(window.opacity(), 1.0);

    int completions = 0;
    window.fadeOut([&] { ++completions; });
    clock.advance(100ms);
    EXPECT_EQ(completions, 0);
    // Fading in again 100 ms into the fade-out runs the pending completion at once, before the
    // clock moves. The second that follows shows that it does not run again.
    window.fadeIn();
    EXPECT_EQ(completions, 1);
    clock.advance(1s);
    EXPECT_EQ(completions, 1);
    EXPECT_DOUBLE_EQ(window.opacity(), 1.0);

    window.fadeOut([&] { ++completions; });
    clock.advance(260ms);
    EXPECT_EQ(completions, 2);
    window.release();
    EXPECT_FALSE(window.isBuilt());
}

TEST(ToastWindowTest, ControllerShowsAndReleasesThroughTheWindow) {
    VirtualClock clock;
    test::CapturingLogger logs(clock);
    auto surface = std::make_unique<ToastWindow>(clock);
    // The controller takes ownership of the window, so this pointer is valid only while the
    // controller lives.
    ToastWindow* window = surface.get();
    ToastController controller(std::move(surface), clock, logs.logger());
    controller.show(QStringLiteral("已取消"), std::nullopt, 1.0);
    ASSERT_TRUE(window->isBuilt());
    EXPECT_EQ(window->view()->cardLayout().cardSize(), QSizeF(48, 48));
    EXPECT_EQ(window->view()->accessibleName(), QStringLiteral("已取消"));
    clock.advance(1s);
    // One second on screen, then 300 ms for the fade-out, which the test above sees complete
    // within 260 ms.
    clock.advance(300ms);
    EXPECT_FALSE(window->isBuilt());
}

TEST(ToastViewTest, ProgressMarkerPulsesOnlyWithMotion) {
    VirtualClock clock;
    ToastView view(clock);
    ToastContent content;
    content.title = QStringLiteral("翻译中…");
    content.systemImage = QStringLiteral("hourglass");
    content.showsProgress = true;
    view.setContent(content, 328);
    EXPECT_DOUBLE_EQ(view.markerOpacity(), 1.0);
    clock.advance(550ms);
    EXPECT_NEAR(view.markerOpacity(), 0.28, 1e-6);
    MotionPreferences::shared().setReduceMotion(true);
    // Reduced motion replaces the pulse with a fixed 0.72, although the clock still stands at 550
    // ms, where the pulse gave 0.28.
    EXPECT_DOUBLE_EQ(view.markerOpacity(), 0.72);
    MotionPreferences::shared().setReduceMotion(false);
    content.showsProgress = false;
    view.setContent(content, 328);
    clock.advance(275ms);
    EXPECT_DOUBLE_EQ(view.markerOpacity(), 1.0);
}

// The pulse repaints the card many times a second: the shadows are blurred once per card size,
// appearance and scale, never per frame.
TEST(ToastViewTest, PulseFramesReuseTheBlurredShadows) {
    VirtualClock clock;
    ToastView view(clock);
    ToastContent content;
    content.title = QStringLiteral("翻译中…");
    content.systemImage = QStringLiteral("hourglass");
    content.showsProgress = true;
    view.setContent(content, 328);
    QImage frame(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the view's logical size fills the doubled image.
    frame.setDevicePixelRatio(2);
    for (int i = 0; i < 5; ++i) {
        clock.advance(16ms);
        view.render(&frame);
    }
    // Five frames cost two shadow renders in all, not two each.
    EXPECT_EQ(view.shadowRenders(), 2);

    AppearanceCenter::shared().setMode(AppearanceMode::dark);
    view.render(&frame);
    view.render(&frame);
    AppearanceCenter::shared().setMode(AppearanceMode::system);
    // The dark card adds two renders and its second frame none: 2 + 2 = 4. Going back to the
    // system mode adds nothing here, as no frame is drawn after it.
    EXPECT_EQ(view.shadowRenders(), 4);
}

} // namespace
} // namespace quill
