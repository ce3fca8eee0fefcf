/*
 * Checks the interface kit in three ways: plain functions against worked numbers, animated parts
 * against a clock that moves only when told to, and real widgets through clicks, keys and grabbed
 * pixels. With VirtualClock, a test can stop halfway through an animation and look at it, and a
 * pending timer count of zero shows that nothing was left running. The focus tests show a real
 * window and wait until it is active, because a widget has the keyboard focus only inside the
 * active window. The reduced motion setting is one object shared by the whole process, so the test
 * that turns it on also turns it off again.
 */
#include "core/async/VirtualClock.h"
#include "settings/AppearanceCenter.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/kit/CubicBezier.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/FrameBeat.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/LimitedText.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PressAppearance.h"
#include "ui/kit/RoundedWindowShape.h"
#include "ui/kit/SettingsSectionHeader.h"
#include "ui/kit/ShapeGeometry.h"
#include "ui/kit/SmallPillToggle.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/TextLinkButton.h"

#include <QApplication>
#include <QDBusVariant>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

// Symmetry here means that curve(x) + curve(1 - x) is 1, so the midpoint must be 0.5 and a value
// that lags at 0.2 is matched by one that leads at 0.8.
TEST(CubicBezierTest, StandardCurveIsSymmetricAndPinned) {
    const auto curve = motion::kStandardCurve;
    EXPECT_DOUBLE_EQ(curve(0.0), 0.0);
    EXPECT_DOUBLE_EQ(curve(1.0), 1.0);
    EXPECT_NEAR(curve(0.5), 0.5, 1e-6);
    // Slow start, fast middle: the curve lags early and leads late.
    EXPECT_LT(curve(0.2), 0.1);
    EXPECT_GT(curve(0.8), 0.9);
    EXPECT_NEAR(curve(0.3) + curve(0.7), 1.0, 1e-6);
}

// The animation lasts 0.24 s. After 120 ms it is under way with its callback not yet called; the
// next 200 ms bring the total to 320 ms, past the end, where the value must be exactly the target
// and not an overshoot.
TEST(ClockAnimationTest, ReachesTargetOnTheClockAndJumpsWithoutDuration) {
    VirtualClock clock;
    ClockAnimation animation(clock, 0.0);
    bool finished = false;
    animation.animateTo(1.0, 0.24, motion::kStandardCurve, [&] { finished = true; });
    clock.advance(120ms);
    EXPECT_GT(animation.value(), 0.0);
    EXPECT_LT(animation.value(), 1.0);
    EXPECT_FALSE(finished);
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(animation.value(), 1.0);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(animation.isRunning());

    // A duration of zero sets the value within the call itself. The clock is not advanced
    // afterwards, and no timer may be left waiting on it.
    animation.animateTo(0.25, 0.0, motion::kStandardCurve);
    EXPECT_DOUBLE_EQ(animation.value(), 0.25);
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

TEST(FrameBeatTest, ViewsTickOnOneTurnAndALastListenerAfterTheOthers) {
    VirtualClock clock;
    // A turn ends with the band's tick.
    std::vector<std::vector<std::string>> turns(1);
    // Integer division keeps the two rates in step: 1'000'000'000 / 30 is 33'333'333 ns and / 15
    // is 66'666'666 ns, exactly twice as long. The hint can therefore fall on every second turn
    // without drifting.
    const auto period = [](int perSecond) { return Nanoseconds(1'000'000'000 / perSecond); };
    // The returned handles keep the listeners registered, so they are held in variables until the
    // resets at the end of the test.
    auto band = FrameBeat::listen(
        clock, period(30),
        [&] {
            turns.back().emplace_back("band");
            turns.emplace_back();
        },
        FrameBeat::Order::last);
    auto hint = FrameBeat::listen(clock, period(15), [&] { turns.back().emplace_back("hint"); });
    auto other = FrameBeat::listen(clock, period(30), [&] { turns.back().emplace_back("other"); });
    for (int frame = 0; frame < 8; ++frame) {
        clock.advance(period(30));
    }
    // Each band tick opens a new empty turn, so the last entry stays empty unless a listener ran
    // after the band. It is no real turn and is removed before the counting.
    EXPECT_TRUE(turns.back().empty()) << "nothing ticks after the band";
    turns.pop_back();
    // Eight periods pass, but the count may be one short depending on where the first tick falls.
    // The hint's bounds of 3 to 4 allow for the same at half the rate.
    EXPECT_GE(turns.size(), 7U);
    EXPECT_LE(turns.size(), 8U);
    int hints = 0;
    for (const auto& turn : turns) {
        // The band listened first, yet comes after the others of its turn; the slower hint ticks on
        // every other turn of the band, never on a turn of its own.
        const std::vector<std::string> plain{"other", "band"};
        // Listeners of ordinary order run in the order they registered, so the hint comes before
        // the other; only the band's place is set by its order argument.
        const std::vector<std::string> withHint{"hint", "other", "band"};
        EXPECT_TRUE(turn == plain || turn == withHint) << testing::PrintToString(turn);
        hints += turn == withHint ? 1 : 0;
    }
    EXPECT_GE(hints, 3);
    EXPECT_LE(hints, 4);

    // Once the last listener has gone, the shared beat must stop its timer too.
    band.reset();
    hint.reset();
    other.reset();
    EXPECT_EQ(clock.pendingTimers(), 0U);
}

// Reduced motion brings the first number back to 1.0 and the last to 0.0 but leaves the second
// alone, so a press still shows: refined goes from {0.982, 0.9, 0.09} to {1.0, 0.9, 0.0}. The
// shortcut style has 0.0 as its last number in either case.
TEST(PressAppearanceTest, StylesByPressAndReducedMotion) {
    struct Case {
        PressStyle style;
        bool pressed;
        bool reduce;
        PressAppearance expected;
    };
    const Case cases[] = {
        {PressStyle::refined, true, false, {0.982, 0.9, 0.09}},
        {PressStyle::refined, true, true, {1.0, 0.9, 0.0}},
        {PressStyle::refined, false, false, {1.0, 1.0, 0.09}},
        {PressStyle::quiet, true, false, {1.0, 0.82, 0.09}},
        {PressStyle::quiet, true, true, {1.0, 0.82, 0.0}},
        {PressStyle::shortcut, true, false, {1.0, 0.9, 0.0}},
        {PressStyle::shortcut, true, true, {1.0, 0.9, 0.0}},
        {PressStyle::shortcut, false, false, {1.0, 1.0, 0.0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PressAppearance::of(c.style, c.pressed, c.reduce), c.expected)
            << static_cast<int>(c.style) << c.pressed << c.reduce;
    }
}

TEST(HoverStateTest, DisabledElementsNeverCountAsHovered) {
    HoverState hover;
    hover.setHovering(true);
    EXPECT_DOUBLE_EQ(hover.brightness(), 0.015);
    // Disabling drops a hover that is already under way, and a later setHovering(true) is ignored
    // while the element stays disabled. Both orders matter, since the pointer may arrive before or
    // after the change.
    hover.setEnabled(false);
    EXPECT_FALSE(hover.isHovering());
    EXPECT_DOUBLE_EQ(hover.brightness(), 0.0);
    hover.setHovering(true);
    EXPECT_FALSE(hover.isHovering());
    EXPECT_DOUBLE_EQ(HoverState::animationSeconds(true), 0.0);
    EXPECT_DOUBLE_EQ(HoverState::animationSeconds(false), 0.16);
}

TEST(ShapeGeometryTest, DotsAreCentredEvenWhenTheyOverflow) {
    const auto dots = shapes::centeredDots(QSizeF(19.65, 19.65), 1.55, 4.66);
    // Two dots and the gap between them take 2 * 1.55 + 4.66 = 7.76, which leaves (19.65 - 7.76) /
    // 2 = 5.945 on each side. The second row and column start one dot and one gap further on, at
    // 12.155.
    const double origin = (19.65 - (2 * 1.55 + 4.66)) / 2.0;
    EXPECT_DOUBLE_EQ(dots[0].x(), origin);
    EXPECT_DOUBLE_EQ(dots[1].y(), origin + 1.55 + 4.66);
    EXPECT_DOUBLE_EQ(dots[3].x(), origin + 1.55 + 4.66);
    EXPECT_DOUBLE_EQ(dots[0].width(), 1.55);

    // The dots need 2 * 2 + 2 = 6 in a box of 4, so the origin is (4 - 6) / 2 = -1 and the far
    // edge 5: the overflow is shared equally by both sides, not clamped to 0.
    const auto small = shapes::centeredDots(QSizeF(4, 4), 2, 2);
    EXPECT_DOUBLE_EQ(small[0].x(), -1.0);
    EXPECT_DOUBLE_EQ(small[3].right(), 5.0);
}

TEST(ShapeGeometryTest, BracketScalesEachAxisAndMirrors) {
    const auto left = shapes::bracket(QSizeF(5, 20), false);
    ASSERT_EQ(left.elementCount(), 4);
    // The bracket is drawn in a design space of 5.82925 by 25.2526, and each axis is stretched to
    // the requested size by its own factor, here about 0.858 and 0.792.
    const double sx = 5 / 5.82925;
    const double sy = 20 / 25.2526;
    EXPECT_NEAR(left.elementAt(0).x, 5.5 * sx, 1e-9);
    EXPECT_NEAR(left.elementAt(0).y, 0.376288 * sy, 1e-9);
    EXPECT_NEAR(left.elementAt(3).y, 24.8763 * sy, 1e-9);
    const auto right = shapes::bracket(QSizeF(5, 20), true);
    // Mirroring takes x to 5.82925 - x before scaling: the left bracket's start at 5.5 becomes
    // 0.32925.
    EXPECT_NEAR(right.elementAt(0).x, 0.32925 * sx, 1e-9);
    EXPECT_NEAR(right.elementAt(1).x, 5.32925 * sx, 1e-9);
}

TEST(SettingsControlsTest, HairlineInsetAndHeaderCapitals) {
    EXPECT_EQ(Hairline::lineRect(200, 0), QRectF(0, 0, 200, 0.5));
    // The inset is taken from both ends, so a width of 200 with an inset of 4 leaves 200 - 2 * 4 =
    // 192.
    EXPECT_EQ(Hairline::lineRect(200, 4), QRectF(4, 0, 192, 0.5));
    EXPECT_EQ(SettingsSectionHeader(QStringLiteral("general")).displayedTitle(), QStringLiteral("GENERAL"));
    // Characters without case pass through unchanged while the Latin letters beside them are
    // raised.
    EXPECT_EQ(SettingsSectionHeader(QStringLiteral("通用 mode")).displayedTitle(),
              QStringLiteral("通用 MODE"));
}

TEST(SmallPillToggleTest, ClickAnywhereTogglesAndKnobSlides) {
    VirtualClock clock;
    SmallPillToggle toggle(clock);
    EXPECT_EQ(toggle.size(), QSize(43, 20));
    EXPECT_DOUBLE_EQ(SmallPillToggle::knobOffset(0.0), -11.675);
    EXPECT_DOUBLE_EQ(SmallPillToggle::knobOffset(1.0), 11.675);

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(2, 10)); // on the track, away from the knob
    EXPECT_TRUE(toggle.isChecked());
    clock.advance(100ms);
    EXPECT_GT(toggle.onProgress(), 0.0);
    EXPECT_LT(toggle.onProgress(), 1.0);
    // This click lands while the knob is still sliding from the first one. The checked state flips
    // at once, and the running slide has to turn round and settle at exactly 0.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_FALSE(toggle.isChecked());
    clock.advance(1s);
    EXPECT_DOUBLE_EQ(toggle.onProgress(), 0.0);
}

TEST(SmallPillToggleTest, ReducedMotionSwitchesAtOnce) {
    VirtualClock clock;
    // Set before the toggle is built and clicked. The clock never advances in this test, so a
    // progress of 1.0 can only come from an immediate jump.
    MotionPreferences::shared().setReduceMotion(true);
    SmallPillToggle toggle(clock);
    toggle.click();
    EXPECT_DOUBLE_EQ(toggle.onProgress(), 1.0);
    // The setting outlives the test, and the sliding test would fail with it left on. The check
    // above is an EXPECT, which does not return on failure, so this line is still reached.
    MotionPreferences::shared().setReduceMotion(false);
}

// The portal value says whether animations are enabled, so the result is its opposite: false means
// reduced motion.
TEST(MotionPreferencesTest, PortalAnimationSettingMapsToReducedMotion) {
    EXPECT_TRUE(MotionPreferences::reduceMotionFromPortalValue(QVariant(false)));
    EXPECT_FALSE(MotionPreferences::reduceMotionFromPortalValue(QVariant(true)));
    EXPECT_FALSE(MotionPreferences::reduceMotionFromPortalValue(QVariant(QStringLiteral("no"))));
    // An empty QVariant converts to false, which would read as animations switched off. A missing
    // answer must leave motion on, so the type has to be checked before the value.
    EXPECT_FALSE(MotionPreferences::reduceMotionFromPortalValue(QVariant()));
    // The portal's Read wraps the value in one variant too many.
    const auto wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(false))));
    EXPECT_TRUE(MotionPreferences::reduceMotionFromPortalValue(wrapped));
}

TEST(LimitedTextTest, CutsAtTheLineLimitWithAnEllipsis) {
    QFont font;
    // A size in pixels keeps the text's width independent of the screen's resolution in dots per
    // inch.
    font.setPixelSize(12);
    const QString longText = QString(QStringLiteral("word ")).repeated(80);
    const LimitedText limited(longText, font, 120, 3);
    EXPECT_EQ(limited.lineCount(), 3);
    EXPECT_TRUE(limited.isTruncated());
    EXPECT_TRUE(limited.shownText().endsWith(QStringLiteral("…")));

    const LimitedText shortText(QStringLiteral("two words"), font, 120, 3);
    EXPECT_EQ(shortText.lineCount(), 1);
    EXPECT_FALSE(shortText.isTruncated());
}

// Without a compositor the window is cut to its rounded rectangle: the corners go, the edges stay; with
// one nothing is cut and the transparent corners show the desktop.
TEST(RoundedWindowShapeTest, MaskCutsTheCornersOnlyWithoutACompositor) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, 541, 525), 24, 24);
    // An empty region stands for no mask at all, not for a window with nothing visible.
    EXPECT_TRUE(RoundedWindowShape::maskFor(shape, true).isEmpty());
    const QRegion mask = RoundedWindowShape::maskFor(shape, false);
    for (const QPoint corner : {QPoint(1, 1), QPoint(539, 1), QPoint(1, 523), QPoint(539, 523)}) {
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    }
    // The last column is 540 and the last row 524, one less than the size, so these points catch a
    // mask that is a pixel short on the right or at the bottom.
    for (const QPoint edge :
         {QPoint(270, 0), QPoint(0, 262), QPoint(540, 262), QPoint(270, 524), QPoint(270, 262)}) {
        EXPECT_TRUE(mask.contains(edge)) << edge.x() << "," << edge.y();
    }
}

// A button destroyed while it holds the focus sees its focus leave on the way, when it is no button any
// more: its press feedback leaves that event alone (the sanitizer build catches a touch).
TEST(PressFeedbackTest, AButtonDestroyedWithTheFocusIsLeftAlone) {
    // Declared before the window so that it is destroyed after it, and so after the buttons the
    // window owns.
    VirtualClock clock;
    QWidget window;
    auto* other = new TextLinkButton(QStringLiteral("官网"), fonts::system(10, QFont::Light),
                                     system_colors::kSecondaryLabel, clock, &window);
    auto* link = new TextLinkButton(QStringLiteral("跳过"), fonts::system(10, QFont::Light),
                                    system_colors::kSecondaryLabel, clock, &window);
    link->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 2000));
    link->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(link->hasFocus());
    // Deleting a child takes it off its parent's list, so the window will not delete it a second
    // time.
    delete link;
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(other->hasFocus());
}

// A link's ring runs round its text, never across it, and only where the keyboard put the focus:
// a click, or the window handing its focus to its first control, shows none.
TEST(FocusRingTest, TextLinksRingOutsideTheirTextAndOnlyForTheKeyboard) {
    focus_ring::watchFocusChanges();
    VirtualClock clock;
    QWidget window;
    auto* before = new TextLinkButton(QStringLiteral("官网"), fonts::system(10, QFont::Light),
                                      system_colors::kSecondaryLabel, clock, &window);
    auto* link = new TextLinkButton(QStringLiteral("退出 Quillorane"), fonts::system(10, QFont::Light),
                                    system_colors::kSecondaryLabel, clock, &window);
    link->move(0, 40);
    link->resize(link->sizeHint());
    window.resize(200, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 2000));

    // Taken before the link has any focus; the later grabs are compared with it pixel by pixel.
    const QImage plain = link->grab().toImage();
    link->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(focus_ring::shows(*link)) << "opening the window is no keyboard move";
    EXPECT_EQ(link->grab().toImage(), plain);

    // The focus is first placed on the earlier link, so that the Tab key moves it to the next one
    // in creation order and the change really comes from the keyboard.
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(link->hasFocus());
    EXPECT_TRUE(focus_ring::shows(*link));
    const QImage ringed = link->grab().toImage();
    // The text's ink: whatever differs from the background in the corner.
    QRect ink;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != plain.pixel(0, 0)) {
                // Uniting rectangles gives their bounding box, so the ring must stay clear of the
                // whole block of text, including the gaps between and inside the letters.
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(ink.isEmpty());
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != ringed.pixel(x, y)) {
                ++changed;
                EXPECT_FALSE(ink.contains(x, y)) << "the ring crosses the text at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(changed, 0) << "no ring";

    // The link already has the focus, so the click does not move it; the ring must go even though
    // the focus stays where it is.
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(link->hasFocus());
    EXPECT_FALSE(focus_ring::shows(*link));
    EXPECT_EQ(link->grab().toImage(), plain);
}

} // namespace
} // namespace quill
