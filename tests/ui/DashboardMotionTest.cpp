/*
 * Checks the home page's particle band, logo and scroll hint on a VirtualClock, so frames,
 * cooldowns and three-second holds pass by clock.advance rather than by waiting. The pure
 * functions of ParticleMotion come first, with numbers worked out by hand; the widgets that use
 * them are then driven by sent events and judged by their state, their paint counts or their
 * pixels. Pixel tests draw the same shape directly with QPainter and allow a small difference.
 * MotionPreferences::shared() is one switch for the whole process, so a test that turns Reduce
 * Motion on turns it off again before it ends, or later tests would start without motion.
 */
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/DesktopDiagnostics.h"
#include "support/CapturingLogger.h"
#include "ui/dashboard/CompactLogo.h"
#include "ui/dashboard/DesktopLogoPressView.h"
#include "ui/dashboard/HomepageParticleClock.h"
#include "ui/dashboard/HomepageScrollActivityObserverView.h"
#include "ui/dashboard/HomepageScrollHintView.h"
#include "ui/dashboard/MainScrollHintVisibilityKey.h"
#include "ui/dashboard/ParticleDotSprites.h"
#include "ui/dashboard/ParticleField.h"
#include "ui/dashboard/ParticleMotion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/update/UpdateManager.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace quill {
namespace {

using namespace std::chrono_literals;

// The 105 seeds are 35 columns of 3 rows. Other tests rely on that layout when they turn a dot's
// index into its column.
TEST(ParticleMotionTest, SeedsAreTheSameOnEveryRunAndStartAtTheFirstCell) {
    const auto seeds = ParticleMotion::generateParticles();
    ASSERT_EQ(seeds.size(), 105U);
    EXPECT_EQ(seeds.front().column, 0);
    EXPECT_EQ(seeds.front().row, 0);
    // Half a column in from the left edge: (0 + 0.5) / 35 = 1 / 70.
    EXPECT_DOUBLE_EQ(seeds.front().gridX, 1.0 / 70.0);
    EXPECT_DOUBLE_EQ(seeds.front().gridY, 0.18);
    // The first draw of the xorshift from 1729, by hand.
    std::uint64_t state = 1729;
    // The three shifts must run in this order, each on the result of the one before. The state is
    // unsigned, so bits shifted out at the top are dropped without overflow trouble.
    state ^= state << 13U;
    state ^= state >> 7U;
    state ^= state << 17U;
    // The low 24 bits divided by 2^24 − 1 give a value from 0 to 1 with both ends possible.
    EXPECT_DOUBLE_EQ(seeds.front().scatterX, static_cast<double>(state & 0xFFFFFFU) / 16777215.0);
    const auto& last = seeds.back();
    EXPECT_EQ(last.id, 104);
    // Ids run down a column before they move right, so the last one is 34 * 3 + 2 = 104.
    EXPECT_EQ(last.column * 3 + last.row, last.id);
    EXPECT_DOUBLE_EQ(last.gridY, 0.82);
    // The delay grows from left to right and a little from row to row: 34 / 35 * 0.22 is about
    // 0.214, and two rows add 0.03, so the last dot starts about 0.244 late.
    EXPECT_DOUBLE_EQ(last.staggerDelay, 34.0 / 35.0 * 0.22 + 2 * 0.015);
    for (const auto& seed : seeds) {
        EXPECT_GE(seed.scatterY, 0.05);
        EXPECT_LE(seed.scatterY, 0.95);
        EXPECT_GE(seed.hoverSensitivity, 0.3);
        EXPECT_LE(seed.hoverSensitivity, 1.0);
    }
    // The last seed comes after the other draws, so a generator that carried its state over from
    // the first call would show a different phase here.
    EXPECT_EQ(ParticleMotion::generateParticles().back().phase, last.phase);
}

TEST(ParticleMotionTest, RgbComponentsWrapTheHue) {
    struct Case {
        double hue;
        double saturation;
        ParticleMotion::Rgb expected;
    };
    // Hues outside 0 to 360 come round again: -60 is 300, magenta, and 420 is 60, yellow.
    // Saturation 0.5 lifts red's two empty channels to 1 - 0.5 = 0.5, and hue 30 lies halfway from
    // red to yellow, so green is 0.5.
    const Case cases[] = {
        {0, 1, {1, 0, 0}},   {120, 1, {0, 1, 0}}, {240, 1, {0, 0, 1}},     {-60, 1, {1, 0, 1}},
        {420, 1, {1, 1, 0}}, {360, 1, {1, 0, 0}}, {0, 0.5, {1, 0.5, 0.5}}, {30, 1, {1, 0.5, 0}},
    };
    for (const auto& c : cases) {
        const auto rgb = ParticleMotion::rgbComponents(c.hue, c.saturation);
        EXPECT_NEAR(rgb.red, c.expected.red, 1e-9) << c.hue;
        EXPECT_NEAR(rgb.green, c.expected.green, 1e-9) << c.hue;
        EXPECT_NEAR(rgb.blue, c.expected.blue, 1e-9) << c.hue;
    }
}

TEST(ParticleMotionTest, BonusColoursStayReadableAndCycleEvery48Seconds) {
    // The sweep starts below zero and runs through two full turns, so wrapped hues are held to the
    // same limits. A step of 7.5 is exact in binary, so the loop does reach 720.
    for (double hue = -30; hue <= 720; hue += 7.5) {
        const auto hsb = ParticleMotion::constrainedBonusColor(hue);
        EXPECT_GE(hsb.brightness, 0.68) << hue;
        EXPECT_LE(hsb.brightness, 0.88) << hue;
        EXPECT_GE(hsb.saturation, 0.82) << hue;
        EXPECT_LE(hsb.saturation, 1.0) << hue;
    }
    // Yellow is bright: full saturation, darkest brightness. Blue is dark: the other end.
    EXPECT_DOUBLE_EQ(ParticleMotion::constrainedBonusColor(60).saturation, 1.0);
    EXPECT_DOUBLE_EQ(ParticleMotion::constrainedBonusColor(60).brightness, 0.68);
    EXPECT_DOUBLE_EQ(ParticleMotion::constrainedBonusColor(240).saturation, 0.82);
    EXPECT_DOUBLE_EQ(ParticleMotion::constrainedBonusColor(240).brightness, 0.88);

    // The cycle starts at hue 235 and is back there after 48 seconds.
    EXPECT_DOUBLE_EQ(ParticleMotion::bonusColorHSB(0).hue, 235);
    EXPECT_DOUBLE_EQ(ParticleMotion::bonusColorHSB(48).hue, 235);
    // A time before zero counts back from the end of the cycle: 48 - 12 = 36. A bare fmod would
    // keep the minus sign and miss this.
    EXPECT_NEAR(ParticleMotion::bonusColorHSB(-12).hue, ParticleMotion::bonusColorHSB(36).hue, 1e-9);
    // The end of the first stop's share (1.4 of 8.05) reaches the second hue.
    EXPECT_NEAR(ParticleMotion::bonusColorHSB(1.4 / 8.05 * 48).hue, 275, 1e-6);
    // Past 360 the hue wraps: halfway through the fourth stop (360 → 415).
    const double fourth = (1.4 + 1.4 + 1.2 + 0.275) / 8.05 * 48;
    // The first three shares add up to 4.0 and half of the fourth is 0.275, so the moment is 4.275
    // / 8.05 * 48, about 25.5 s. Midway between 360 and 415 is 387.5, which wraps to 27.5.
    EXPECT_NEAR(ParticleMotion::bonusColorHSB(fourth).hue, 27.5, 1e-6);
}

TEST(ParticleMotionTest, SeparatedCentersKeepDistanceOrFallBackToAGrid) {
    // Finds the closest pair by comparing each point with those after it. With fewer than two
    // points it returns 1e9, which would pass any lower bound, so the number of points is asserted
    // before it is used.
    const auto minDistance = [](const std::vector<QPointF>& points) {
        double best = 1e9;
        for (std::size_t i = 0; i < points.size(); ++i) {
            for (std::size_t j = i + 1; j < points.size(); ++j) {
                best =
                    std::min(best, std::hypot(points[i].x() - points[j].x(), points[i].y() - points[j].y()));
            }
        }
        return best;
    };
    // A centre keeps 1.5 from each edge, so a side needs at least 3. At 2.9 there is no place for
    // a dot and the result is empty; at exactly 3 the one possible x is 1.5, and the y of -4 is
    // pulled in to 1.5.
    EXPECT_TRUE(ParticleMotion::separatedCenters({QPointF(1, 1)}, QSizeF(2.9, 50)).empty());
    EXPECT_EQ(ParticleMotion::separatedCenters({QPointF(9, -4)}, QSizeF(3, 50)),
              std::vector<QPointF>{QPointF(1.5, 1.5)});

    // Six dots on one spot: the first keeps its place and the later ones have to move until they
    // are 4 apart.
    const std::vector<QPointF> crowd(6, QPointF(20, 20));
    const auto spread = ParticleMotion::separatedCenters(crowd, QSizeF(100, 60));
    ASSERT_EQ(spread.size(), 6U);
    EXPECT_EQ(spread.front(), QPointF(20, 20));
    EXPECT_GE(minDistance(spread), 4.0 - 1e-9);

    // A 7 × 7 canvas holds four points; the fifth finds no room and the grid takes over.
    const auto grid = ParticleMotion::separatedCenters(std::vector<QPointF>(10, QPointF(3, 3)), QSizeF(7, 7));
    // Ten points were asked for and four come back, so the result can be shorter than the input.
    // The grid starts at 1.5 and steps by 4, and 5.5 is also the last place that keeps 1.5 from
    // the edge of 7.
    EXPECT_EQ(grid, (std::vector<QPointF>{{1.5, 1.5}, {5.5, 1.5}, {1.5, 5.5}, {5.5, 5.5}}));
}

// The common starting input: 420 across 35 columns makes each cell 12 wide, and the primary
// colour's alpha of 217 is about 0.85. The time is fixed, so two frames differ only by what a test
// changes in between.
ParticleMotion::FrameInput focusedInput(double progress, double bonus) {
    ParticleMotion::FrameInput input;
    input.canvas = QSizeF(420, 60);
    input.mode = ParticleMode::focused(progress, bonus);
    input.time = 1000;
    input.primary = QColor(0, 0, 0, 217);
    return input;
}

TEST(ParticleMotionTest, FocusedLevelLightsColumnsUpToTheProgress) {
    const auto dots = ParticleMotion::frame(focusedInput(0.5, 0));
    ASSERT_EQ(dots.size(), 105U);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // The dots come in seed order, three to a column, so integer division gives the column.
        const int column = static_cast<int>(i) / 3;
        // Column 17 has its centre at 17.5 / 35 = 0.5, right on the level, and is still lit.
        // Column 18 begins at 18 / 35, about 0.514, and is dim.
        const double expected = column <= 17 ? 0.85 : 0.14;
        // The dot's own opacity multiplies the primary colour's alpha: about 0.72 for a lit dot
        // and 0.12 for a dim one.
        EXPECT_NEAR(dots[i].colour.alphaF(), 217.0 / 255.0 * expected, 0.01) << column;
        EXPECT_EQ(dots[i].colour.rgb(), QColor(0, 0, 0).rgb()) << column;
        // Each dot stays in its column's cell.
        EXPECT_NEAR(dots[i].centre.x(), 12.0 * (column + 0.5), 4.0) << column;
    }

    // A low level is warm, reddest at its edge; any level lights column 0.
    const auto low = ParticleMotion::frame(focusedInput(0.2, 0));
    // At 0.2 the level ends near column 6, whose centre is 6.5 / 35, about 0.186. Less green means
    // redder, so column 0 has more green than the first dot of column 6.
    EXPECT_GT(low[0].colour.redF(), 0.9);
    EXPECT_GT(low[0].colour.greenF(), low[6 * 3].colour.greenF());
    // 0.001 of 35 columns is far less than half a cell, yet column 0 is lit. Index 3 is the first
    // dot of column 1, which stays dim.
    const auto tiny = ParticleMotion::frame(focusedInput(0.001, 0));
    EXPECT_NEAR(tiny[0].colour.alphaF(), 0.85 * 217.0 / 255.0, 0.01);
    EXPECT_NEAR(tiny[3].colour.alphaF(), 0.14 * 217.0 / 255.0, 0.01);

    // A bonus of 0.001 is enough to give dot 0 the cycling colour. At 1000 s the cycle stands at
    // 1000 - 20 * 48 = 40 s, and the opacity is a plain 0.85, not multiplied by the primary
    // colour's alpha.
    const auto bonus = ParticleMotion::frame(focusedInput(0.5, 0.001));
    const auto hsb = ParticleMotion::bonusColorHSB(1000);
    EXPECT_NEAR(bonus[0].colour.hsvHueF() * 360.0, hsb.hue, 1.0);
    EXPECT_NEAR(bonus[0].colour.alphaF(), 0.85, 0.01);
}

TEST(ParticleMotionTest, DiffuseDotsKeepApartAndReduceMotionFreezesTime) {
    auto input = focusedInput(0, 0);
    input.mode = ParticleMode::diffuse();
    // Start and target are both 1, the diffuse end of the morph, so the frame shows the finished
    // layout and not a point on the way to it.
    input.morphFrom = input.morphTarget = 1;
    const auto dots = ParticleMotion::frame(input);
    ASSERT_EQ(dots.size(), 105U);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        for (std::size_t j = i + 1; j < dots.size(); ++j) {
            EXPECT_GE(
                std::hypot(dots[i].centre.x() - dots[j].centre.x(), dots[i].centre.y() - dots[j].centre.y()),
                4.0 - 1e-9);
        }
    }
    // A height of 2 is below the 3 a dot needs, so the whole frame is empty rather than squeezed.
    input.canvas = QSizeF(420, 2);
    EXPECT_TRUE(ParticleMotion::frame(input).empty());

    // The canvas needs its height back before the next comparison, because an empty frame would
    // leave the loop below nothing to compare.
    input.canvas = QSizeF(420, 60);
    input.reduceMotion = true;
    input.hoverLocation = QPointF(200, 30);
    const auto still = ParticleMotion::frame(input);
    // Time and pointer change together: with Reduce Motion on, neither may move a dot.
    input.time += 5;
    input.hoverLocation.reset();
    const auto later = ParticleMotion::frame(input);
    for (std::size_t i = 0; i < still.size(); ++i) {
        EXPECT_EQ(still[i].centre, later[i].centre);
    }
}

TEST(ParticleMotionTest, PointerPushesOutwardAndTheRippleDiesDown) {
    auto input = focusedInput(0.5, 0);
    const auto rest = ParticleMotion::frame(input);
    // Dot 60 is the top dot of column 20. The pointer stands 6 to its left, so outward means to
    // the right, while dot 0 lies about 240 away.
    input.hoverLocation = rest[60].centre + QPointF(-6, 0);
    const auto pushed = ParticleMotion::frame(input);
    EXPECT_GT(pushed[60].centre.x(), rest[60].centre.x());
    EXPECT_EQ(pushed[0].centre, rest[0].centre); // far beyond 90 pt

    // The last position has to be copied before the hover is reset, since the ripple spreads from
    // where the pointer was. 0.9 s after the hover ended, the dot is back at its resting place.
    input.lastHoverLocation = input.hoverLocation;
    input.hoverLocation.reset();
    input.hoverEndedAt = input.time - 0.9;
    const auto settled = ParticleMotion::frame(input);
    EXPECT_EQ(settled[60].centre, rest[60].centre);
}

// Time here is the given instant less the pauses so far, and during a pause it stays at the
// instant the pause began. That lets the particles go on from where they stopped instead of
// jumping ahead.
TEST(HomepageParticleClockTest, PausesAndResumesWhereItStopped) {
    HomepageParticleClock clock;
    EXPECT_DOUBLE_EQ(clock.time(100), 100);
    clock.synchronise(false, 100);
    EXPECT_DOUBLE_EQ(clock.time(130), 100);
    clock.synchronise(false, 140); // a second pause keeps the first instant
    // The pause lasted from 100 to 150, so 50 is taken off from now on: 150 reads as 100 and 151
    // as 101.
    clock.synchronise(true, 150);
    EXPECT_DOUBLE_EQ(clock.time(150), 100);
    EXPECT_DOUBLE_EQ(clock.time(151), 101);
    // Resuming a clock that already runs adds nothing, so the sum stays at 50.
    clock.synchronise(true, 160);
    EXPECT_DOUBLE_EQ(clock.accumulatedPause, 50);
}

// Activity, visibility and the motion setting are switched one at a time, because losing any one
// of them has to stop the animation.
TEST(ParticleFieldTest, AnimatesOnlyWhileActiveVisibleAndMotionAllowed) {
    VirtualClock clock;
    ParticleField field(clock);
    field.resize(420, 60);
    field.show();
    EXPECT_FALSE(field.isAnimating());
    // The field is shown but not yet active, so ten seconds on the clock must leave its own time
    // where it was.
    const double frozen = field.clockTime();
    clock.advance(10s);
    EXPECT_DOUBLE_EQ(field.clockTime(), frozen);

    field.setVisualWorkActive(true);
    EXPECT_TRUE(field.isAnimating());
    clock.advance(2s);
    EXPECT_NEAR(field.clockTime(), frozen + 2, 1e-3);

    MotionPreferences::shared().setReduceMotion(true);
    EXPECT_FALSE(field.isAnimating());
    MotionPreferences::shared().setReduceMotion(false);
    EXPECT_TRUE(field.isAnimating());
    field.hide();
    EXPECT_FALSE(field.isAnimating());

    // A mode switch morphs from where the layout stands.
    field.show();
    // The field has been in its first, diffuse layout, which is 1 on the morph scale, and focused
    // is 0. The switch also records a start time, from which later frames work out how far the
    // morph has come.
    field.setMode(ParticleMode::focused(0.4, 0));
    const auto input = field.frameInput();
    EXPECT_DOUBLE_EQ(input.morphFrom, 1.0);
    EXPECT_DOUBLE_EQ(input.morphTarget, 0.0);
    ASSERT_TRUE(input.morphStartedAt.has_value());
}

// The band covers 20 to 80 in content 1000 high, seen through an area 100 high. Scrolled to 500 it
// is out of view, and scrolled to 60 its last 20 are in view, which is enough to animate.
TEST(ParticleFieldTest, TakesNoFramesWhileScrolledOutOfView) {
    VirtualClock clock;
    QScrollArea area;
    area.resize(300, 100);
    auto* content = new QWidget;
    content->resize(280, 1000);
    auto* field = new ParticleField(clock, content);
    field->setGeometry(0, 20, 280, 60);
    // The area takes ownership of the content, and the band is the content's child, so neither is
    // deleted by hand.
    area.setWidget(content);
    area.show();
    field->setVisualWorkActive(true);
    EXPECT_TRUE(field->isAnimating());

    area.verticalScrollBar()->setValue(500);
    EXPECT_FALSE(field->isAnimating());
    clock.advance(1s);
    EXPECT_TRUE(field->visualWorkActive()) << "still in use: its clock runs on";

    area.verticalScrollBar()->setValue(60); // the lower part in view
    EXPECT_TRUE(field->isAnimating());
    area.verticalScrollBar()->setValue(500);
    EXPECT_FALSE(field->isAnimating());
    // At 1100 the content of 1000 fits and nothing is left to scroll, so the band comes into view
    // through a resize and not through a scroll by the user. The layout events have to be
    // processed before the state is read.
    area.resize(300, 1100); // the window grows until everything shows
    QCoreApplication::processEvents();
    EXPECT_TRUE(field->isAnimating());
}

// The viewport's events still reach the band while its scroll area is being destroyed (closing the
// area's window deactivates every widget in it): the band must not reach through to the area then.
TEST(ParticleFieldTest, ItsScrollAreaGoesAwayWhileItAnimates) {
    VirtualClock clock;
    for (const bool areaIsTheWindow : {true, false}) {
        SCOPED_TRACE(areaIsTheWindow ? "the area is the window" : "the area inside a window that stays");
        QWidget window;
        // With a parent the area has two possible owners. Its reset below takes it out of the
        // window's children, so it is deleted once, and the window outlives it because it was
        // declared first.
        auto area = std::make_unique<QScrollArea>(areaIsTheWindow ? nullptr : &window);
        area->resize(300, 100);
        auto* content = new QWidget;
        content->resize(280, 1000);
        // The QPointer turns null when the band is deleted, which lets the test ask about it after
        // the area is gone.
        QPointer<ParticleField> field = new ParticleField(clock, content);
        field->setGeometry(0, 20, 280, 60);
        area->setWidget(content);
        QWidget& top = areaIsTheWindow ? *area : window;
        top.show();
        QApplication::setActiveWindow(&top);
        // The window system activates a window in its own time, so this waits on real time and not
        // on the virtual clock.
        ASSERT_TRUE(QTest::qWaitFor([&top] { return top.isActiveWindow(); }, 2000));
        field->setVisualWorkActive(true);
        ASSERT_TRUE(field->isAnimating());

        area.reset();
        EXPECT_TRUE(field.isNull());
        clock.advance(1s); // the frames of a band that is gone are not drawn
    }
}

// The pointer moves many times a frame: while the band animates its next frame shows where the pointer
// went, and a still band is drawn again at once.
TEST(ParticleFieldTest, PointerMovesRepaintOnlyAStillBand) {
    VirtualClock clock;
    ParticleField field(clock);
    field.resize(420, 60);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    // Counts the paint events that reach the band. It returns false, so the band still handles
    // them and paints as usual.
    struct PaintCount final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paints;
    field.installEventFilter(&paints);
    // sendEvent delivers the move before it returns, so the band has the new position by the next
    // line whatever the real pointer does.
    const auto pointerAt = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, field.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&field, &move);
    };
    // Events already waiting are handled first, so paints left from the setup are not counted.
    // Five moves follow, from x = 10 to 50, and the second round of events lets the repaints they
    // asked for happen.
    const auto paintsAfterMoves = [&] {
        QCoreApplication::processEvents();
        paints.count = 0;
        for (int x = 10; x <= 50; x += 10) {
            pointerAt(QPointF(x, 30));
        }
        QCoreApplication::processEvents();
        return paints.count;
    };

    field.setVisualWorkActive(true);
    ASSERT_TRUE(field.isAnimating());
    // The virtual clock stands still during the moves, so no frame falls due. The band only
    // remembers the last position, 50.
    EXPECT_EQ(paintsAfterMoves(), 0);
    EXPECT_EQ(field.frameInput().hoverLocation, QPointF(50, 30));
    paints.count = 0;
    // At 30 frames a second one frame takes about 33.3 ms, so 34 ms brings one frame and not yet a
    // second.
    clock.advance(std::chrono::milliseconds(34));
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, 1) << "the next frame draws the push";

    field.setVisualWorkActive(false);
    // Qt may merge several update requests into one paint, so five moves promise at least one
    // paint but no exact number.
    EXPECT_GE(paintsAfterMoves(), 1);
}

TEST(ParticleDotSpritesTest, DrawTheDotsWhereCirclesWouldBeAndKeepOnlyTheColoursInUse) {
    const std::vector<std::pair<QPointF, QColor>> dots{
        {{5.3, 7.8}, QColor::fromRgbF(0, 0, 0, 0.85F)},
        {{12.0, 10.0}, QColor::fromRgbF(0, 0, 0, 0.14F)},
        {{20.62, 4.41}, QColor::fromRgbF(0.3F, 0.4F, 0.9F, 1.0F)},
        {{29.87, 15.1}, QColor::fromRgbF(0.92F, 0.4F, 0.1F, 0.5F)},
        {{1.2, 18.9}, QColor::fromRgbF(0, 0, 0, 1.0F)}, // partly outside the canvas
    };
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        // The image holds the size times the ratio in real pixels, 68 by 40 at ratio 2. Setting
        // the device pixel ratio keeps the painter's coordinates the same for both ratios.
        const auto canvas = [ratio] {
            QImage image(QSize(34, 20) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            return image;
        };
        QImage circles = canvas();
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&circles);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            for (const auto& [centre, colour] : dots) {
                painter.setBrush(colour);
                // The reference circle has radius 1.5, the same size as the diameter of 3.0 given
                // to the sprite drawer.
                painter.drawEllipse(centre, 1.5, 1.5);
            }
        }
        QImage sprites = canvas();
        ParticleDotSprites drawer(3.0);
        {
            QPainter painter(&sprites);
            drawer.beginFrame(ratio);
            for (const auto& [centre, colour] : dots) {
                drawer.draw(painter, centre, colour);
            }
            drawer.endFrame();
        }
        EXPECT_EQ(drawer.sheetCount(), 3U); // black at three opacities shares one sheet

        // A dot off by a pixel or drawn from the wrong cell differs by most of its colour; the
        // quarter-pixel rounding moves an edge by at most an eighth of a pixel (a quarter of an edge
        // pixel's colour at most).
        int worst = 0;
        for (int y = 0; y < circles.height(); ++y) {
            for (int x = 0; x < circles.width(); ++x) {
                const QRgb a = circles.pixel(x, y);
                const QRgb b = sprites.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // A quarter of 255 is just under 64, which matches the bound worked out above.
        EXPECT_LE(worst, 64);

        QImage next = canvas();
        QPainter painter(&next);
        drawer.beginFrame(ratio);
        // The same blue as before, at another opacity. It is the one colour drawn between
        // beginFrame and endFrame, so the sheets for black and orange are dropped and one is left.
        drawer.draw(painter, {10, 10}, QColor::fromRgbF(0.3F, 0.4F, 0.9F, 0.2F));
        drawer.endFrame();
        EXPECT_EQ(drawer.sheetCount(), 1U);
    }
}

// Counts the checks it is asked for and does not call the callback, so a check in these tests
// starts but does not report an end.
class CountingUpdater final : public UpdateChecker {
public:
    void start(bool) override {}
    void checkForUpdates(std::function<void(bool)>) override { ++checks; }
    int checks = 0;
};

class CompactLogoTest : public ::testing::Test {
protected:
    // The body runs once the members are built, so the updater exists by the time its address is
    // handed over.
    CompactLogoTest() {
        updates.setUpdater(&updater);
        logo.show();
    }

    // Members are built in this order and destroyed in reverse. The clock comes first because log,
    // trace, diagnostics and logo are given it, and the logo comes last so that it goes before the
    // objects it uses.
    VirtualClock clock;
    test::CapturingLogger log{clock};
    DefaultsStore defaults;
    DesktopDiagnosticTrace trace{clock};
    DesktopDiagnostics diagnostics{defaults, trace, clock, [] { return QVariantMap{}; }};
    UpdateManager updates{log.logger()};
    CountingUpdater updater;
    CompactLogo logo{{updates, diagnostics, clock, log.logger()}};
};

TEST_F(CompactLogoTest, ClicksWithinTheCooldownPopBubblesInsteadOfChecking) {
    logo.handleLogoClick();
    EXPECT_EQ(updater.checks, 1);
    EXPECT_EQ(logo.clickBumpId(), 1);
    EXPECT_TRUE(logo.bubbles().empty());

    clock.advance(10s);
    // Ten seconds after the first check the logo is still cooling down, so the check count stays
    // at 1 while the bump and one bubble answer the click.
    logo.handleLogoClick();
    EXPECT_EQ(updater.checks, 1);
    EXPECT_EQ(logo.clickBumpId(), 2);
    ASSERT_EQ(logo.bubbles().size(), 1U);
    // The bubble is copied because the list changes as the clock moves on, and a reference could
    // outlive its element.
    const auto bubble = logo.bubbles().front();
    EXPECT_TRUE(CompactLogo::bubblePhrases().contains(bubble.text));
    EXPECT_GE(bubble.offsetX, -20.0);
    EXPECT_LE(bubble.offsetX, 20.0);
    EXPECT_DOUBLE_EQ(bubble.offsetY, -6.0);
    clock.advance(300ms);
    // After 300 ms the bubble has risen from -6 to -32 and is still fully opaque. Another 800 ms,
    // 1.1 s in all, and it is gone from the list.
    EXPECT_DOUBLE_EQ(logo.bubbles().front().offsetY, -32.0);
    EXPECT_DOUBLE_EQ(logo.bubbles().front().opacity, 1.0);
    clock.advance(800ms);
    EXPECT_TRUE(logo.bubbles().empty());

    clock.advance(51s); // 61 s after the first check
    // The advances add up to 10 + 0.3 + 0.8 + 51 = 62.1 s since the first click. The cooldown is
    // over, so this click checks again and makes no bubble.
    logo.handleLogoClick();
    EXPECT_EQ(updater.checks, 2);
    EXPECT_TRUE(logo.bubbles().empty());
}

// With an update known, a click goes straight to the check: no bump, no bubble, and no time
// recorded, so the second click is not held back by a cooldown.
TEST_F(CompactLogoTest, WithAnUpdateEveryClickChecksAtOnce) {
    updates.updateFound({QStringLiteral("2.0"), QUrl(QStringLiteral("https://example.invalid/2.0"))});
    logo.handleLogoClick();
    logo.handleLogoClick();
    EXPECT_EQ(updater.checks, 2);
    EXPECT_EQ(logo.clickBumpId(), 0);
    EXPECT_TRUE(logo.bubbles().empty());
    EXPECT_FALSE(logo.lastUpdateCheckTime().has_value());
}

// The time is recorded although there was nothing to run the check, so the cooldown depends on the
// click and not on a check having started.
TEST_F(CompactLogoTest, WithoutAnUpdaterTheClickStillBumpsAndStartsTheCooldown) {
    updates.setUpdater(nullptr);
    logo.handleLogoClick();
    EXPECT_EQ(logo.clickBumpId(), 1);
    EXPECT_TRUE(logo.lastUpdateCheckTime().has_value());
}

TEST_F(CompactLogoTest, ReduceMotionDropsTheWobbleButNotTheBump) {
    MotionPreferences::shared().setReduceMotion(true);
    logo.toggleDiagnostics();
    logo.handleLogoClick();
    // 40 ms falls in the middle of the bump, so its rotation is away from zero while the wobble
    // stays at its resting values of 0 and 1. A second later the bump has run out and its scale is
    // back at 1.
    clock.advance(40ms);
    EXPECT_DOUBLE_EQ(logo.wobble().rotation, 0.0);
    EXPECT_DOUBLE_EQ(logo.wobble().scale, 1.0);
    EXPECT_LT(logo.clickBump().rotation, 0.0);
    MotionPreferences::shared().setReduceMotion(false);
    clock.advance(1s);
    EXPECT_DOUBLE_EQ(logo.clickBump().scale, 1.0);
    EXPECT_EQ(logo.accessibleDescription(), QStringLiteral("Developer mode on"));
}

TEST_F(CompactLogoTest, AccessibilityActionTogglesDiagnosticsAndTheTextsFollow) {
    EXPECT_EQ(logo.toolTip(), QStringLiteral("长按 3 秒开启诊断模式"));
    // Qt keeps the interface it returns and deletes it with the widget, so the test must not. The
    // child count of 0 means a screen reader meets the logo as one element, without the parts
    // inside it.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&logo);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->actionInterface(), nullptr);
    EXPECT_EQ(element->childCount(), 0);
    element->actionInterface()->doAction(QStringLiteral("切换诊断模式"));
    EXPECT_TRUE(diagnostics.isEnabled());
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("Developer mode on"));
    EXPECT_EQ(logo.toolTip(),
              QStringLiteral("诊断模式已开启；复现后从菜单选择“报告刚才的问题”。长按 3 秒关闭。"));
}

class PressSurfaceTest : public CompactLogoTest {
protected:
    PressSurfaceTest() {
        // The probes stand in for the real window and mouse button. They read the two flags when
        // they are called, so a test can change a flag at any time and the next question gets the
        // new answer.
        press().setProbes({[this](const QWidget&) { return windowActive; }, [this] { return buttonDown; }});
    }
    DesktopLogoPressView& press() { return logo.pressSurface(); }
    QStringList pressLines() const { return log.linesContaining(QStringLiteral("[diagnostic-logo]")); }

    bool windowActive = true;
    bool buttonDown = true;
};

TEST_F(PressSurfaceTest, ShortPressInsideClicksAndLogsItsStages) {
    QTest::mousePress(&press(), Qt::LeftButton, {}, QPoint(10, 10));
    // From (10, 10) to (20, 20) is the square root of 200, about 14.1. A move of 19 cancels in the
    // test below, so the limit lies between the two.
    QTest::mouseMove(&press(), QPoint(20, 20)); // 14 pt: still a click
    QTest::mouseRelease(&press(), Qt::LeftButton, {}, QPoint(20, 20));
    // The log has to be drained before its lines are read, or lines still waiting in the logger
    // could be missed.
    log.logger().drain();
    EXPECT_EQ(updater.checks, 1);
    const auto lines = pressLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[diagnostic-logo] press began")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("[diagnostic-logo] press ended long=false")));
}

TEST_F(PressSurfaceTest, ThreeSecondHoldTogglesOnceAndItsReleaseIsNoClick) {
    QTest::mousePress(&press(), Qt::LeftButton, {}, QPoint(10, 10));
    clock.advance(3s);
    EXPECT_TRUE(diagnostics.isEnabled());
    EXPECT_FALSE(press().holdPending());
    // Holding for three more seconds would toggle diagnostics off again if the hold repeated. That
    // they are still on after the release shows it fired once.
    clock.advance(3s);
    QTest::mouseRelease(&press(), Qt::LeftButton, {}, QPoint(10, 10));
    log.logger().drain();
    EXPECT_TRUE(diagnostics.isEnabled());
    EXPECT_EQ(updater.checks, 0);
    EXPECT_EQ(log.linesContaining(QStringLiteral("three-second hold recognized")).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral("press ended long=true")).size(), 1);
}

TEST_F(PressSurfaceTest, MovementReleaseOutsideAndInactiveWindowsCancel) {
    struct Case {
        const char* name;
        QPoint moveTo;
        bool hold;
        QPoint releaseAt;
        bool active;
    };
    // Each case breaks one condition. The first returns to its starting point before the release,
    // so coming back does not revive a cancelled press; the second does not move before it is
    // released at x = 40; the third keeps still but has no active window.
    const Case cases[] = {
        {"moved 19 pt during the hold", QPoint(29, 10), true, QPoint(10, 10), true},
        {"released outside", QPoint(10, 10), false, QPoint(40, 10), true},
        {"held in a window that is not active", QPoint(10, 10), true, QPoint(10, 10), false},
    };
    for (const auto& c : cases) {
        // The flag is set before the press, and the three cases share one press surface. Each must
        // therefore end with no press and no hold pending, or the next would start from its
        // leftovers.
        windowActive = c.active;
        QTest::mousePress(&press(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(&press(), c.moveTo);
        if (c.hold) {
            clock.advance(3s);
        }
        QTest::mouseRelease(&press(), Qt::LeftButton, {}, c.releaseAt);
        EXPECT_FALSE(diagnostics.isEnabled()) << c.name;
        EXPECT_EQ(updater.checks, 0) << c.name;
        EXPECT_FALSE(press().isPressing()) << c.name;
        EXPECT_FALSE(press().holdPending()) << c.name;
    }
}

TEST(ScrollHintTest, ShowsOnlyAtTheTopWithMoreThan18PointsBelow) {
    struct Case {
        double top;
        double bottom;
        bool shows;
    };
    // The viewport is 473 high. A bottom of 491 leaves exactly 18 below and hides the hint, and
    // 491.5 leaves 18.5 and shows it. A top of -1 still counts as the top, while -1.5 does not.
    const Case cases[] = {
        {0, 900, true},  {-1, 900, true},  {-1.5, 900, false},
        {0, 491, false}, {0, 491.5, true}, {0, 473, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainScrollHintVisibilityKey::shows(c.top, c.bottom, 473), c.shows)
            << c.top << ' ' << c.bottom;
    }
}

TEST(ScrollHintTest, BobsOnlyWhileMotionIsWantedAndStopsAtRest) {
    VirtualClock clock;
    HomepageScrollHintView hint(clock);
    hint.show();
    EXPECT_FALSE(hint.isBobbing());
    hint.setMotionActive(true);
    clock.advance(1s);
    EXPECT_GT(hint.drift(), 0.0);
    clock.advance(1900ms); // on its way back up
    EXPECT_TRUE(hint.isBobbing());
    EXPECT_LT(hint.drift(), 1.0);

    // Stopping puts the chevron back at once and leaves no timer on the clock, so a hint at rest
    // causes no further wake-ups.
    hint.setMotionActive(false);
    EXPECT_DOUBLE_EQ(hint.drift(), 0.0);
    EXPECT_EQ(clock.pendingTimers(), 0U);

    MotionPreferences::shared().setReduceMotion(true);
    hint.setMotionActive(true);
    clock.advance(1s);
    EXPECT_DOUBLE_EQ(hint.drift(), 0.0);
    // With Reduce Motion on the hint disappears at once: the clock does not move between this call
    // and the check.
    hint.setPresented(false);
    EXPECT_FALSE(hint.isVisible());
    MotionPreferences::shared().setReduceMotion(false);
}

TEST(ScrollHintTest, ThePreDrawnChevronStandsWhereAStrokedOneWould) {
    VirtualClock clock;
    HomepageScrollHintView hint(clock);
    hint.show();
    hint.setMotionActive(true);
    // The steps add up to 0, 300, 800, 1500 and 2600 ms, so the chevron is compared at rest and at
    // several points of its movement.
    for (const auto step : {0ms, 300ms, 500ms, 700ms, 1100ms}) {
        clock.advance(step);
        const double drift = hint.drift();
        SCOPED_TRACE(drift);
        QImage drawn(hint.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        hint.render(&drawn);

        QImage stroked(hint.size(), QImage::Format_ARGB32_Premultiplied);
        stroked.fill(Qt::transparent);
        QPainter painter(&stroked);
        painter.setRenderHint(QPainter::Antialiasing);
        // The opacity runs in a straight line from the full presence at drift 0 to presence times
        // kDriftOpacity at drift 1.
        painter.setOpacity(hint.presence() * (1.0 + (HomepageScrollHintView::kDriftOpacity - 1.0) * drift));
        // The last 1.0 is half the pen's width of 2. With a round join the ink reaches 1 below the
        // path's lowest point, so the visible tip ends at the bottom padding.
        const double bottom = hint.height() - HomepageScrollHintView::kBottomPadding +
                              HomepageScrollHintView::kDriftOffset * drift - 1.0;
        const double centre = hint.width() / 2.0;
        QPainterPath chevron;
        chevron.moveTo(centre - 5.0, bottom - 5.5);
        chevron.lineTo(centre, bottom);
        chevron.lineTo(centre + 5.0, bottom - 5.5);
        painter.setPen(
            QPen(QColor::fromRgbF(0, 0, 0, 0.16F), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(chevron);
        // The painter must end before the pixels of its image are read.
        painter.end();

        // The chevron is faint (16 % black): a pixel off shows as up to ~40 in alpha; the drop rounded
        // to a quarter pixel moves an edge by an eighth at most.
        int worst = 0;
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                worst = std::max(worst, std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(stroked.pixel(x, y))));
                inked += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        EXPECT_LE(worst, 10);
        // Two blank images would match perfectly, so the test also asks for more than 20 pixels
        // with ink.
        EXPECT_GT(inked, 20);
    }
}

TEST(ScrollHintTest, ObserverReportsLiveScrollsOfItsOwnScrollAreaOnly) {
    VirtualClock clock;
    QScrollArea first;
    QScrollArea second;
    QList<bool> reports;
    HomepageScrollActivityObserverView observer(clock);
    clock.settle(); // its own attachment finds no scroll area around it
    observer.setOnScrollingChanged([&reports](bool scrolling) { reports.append(scrolling); });
    // Sends one wheel notch down, -120, straight to the area's viewport, where a scroll area
    // receives its wheel events.
    const auto wheel = [](QScrollArea& area) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area.viewport(), &event);
    };
    observer.observe(&first);
    // Observing the same area twice must not attach twice: the two wheel turns that follow are one
    // scroll and give one report of true. 300 ms without a wheel turn ends it with false.
    observer.observe(&first);
    wheel(first);
    wheel(first);
    EXPECT_EQ(reports, QList<bool>{true});
    clock.advance(300ms);
    EXPECT_EQ(reports, (QList<bool>{true, false}));

    // Moving to another area lets go of the first, and null lets go of the second, so neither
    // wheel turn below adds to the two reports.
    observer.observe(&second);
    wheel(first);
    EXPECT_EQ(reports.size(), 2);
    observer.observe(nullptr);
    wheel(second);
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(observer.observedScrollArea(), nullptr);
}

} // namespace
} // namespace quill
