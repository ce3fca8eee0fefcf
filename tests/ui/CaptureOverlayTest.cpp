/*
 * Checks the capture overlay from its arithmetic up to its window: how items are set in lines,
 * which screen the card goes on, what the card holds, and how a word's text changes over time.
 * Layout and placement are plain calculations run over tables of cases. The panel, view and word
 * animation are given a VirtualClock, so a test makes a change, advances that clock and reads the
 * result without real waiting. Panel and view tests share one helper that builds their token
 * lists.
 */
#include "core/async/VirtualClock.h"
#include "ui/capture/CaptureFlowLayout.h"
#include "ui/capture/CaptureOverlayPanel.h"
#include "ui/capture/CaptureOverlayPlacement.h"
#include "ui/capture/CaptureOverlayView.h"
#include "ui/capture/CaptureWordAnimation.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

// The second member answers with the given size whatever width it is asked about, so the expected
// numbers depend on the layout alone. Items that fit leave it at the default, an invalid QSize.
CaptureFlowLayout::Item fixed(int width, int height, QSize wrapped = {}) {
    return {QSize(width, height), [wrapped](int) { return wrapped; }};
}

// The wrapping case at width 100: 60 + 50 is too much, so the second item opens a line at y = 10 +
// 5 = 15; 50 + 30 fits, so the third sits at x = 50. The size is the widest line, 80, by 15 + 12 =
// 27.
TEST(CaptureFlowLayoutTest, FillsLinesGreedilyAndGivesAnOverwideItemALineOfItsOwn) {
    struct Case {
        const char* name;
        QList<CaptureFlowLayout::Item> items;
        int spacing;
        QSize size;
        QList<QPoint> origins;
    };
    // With spacing 4 the second item starts at 14 and the width is 24, so no gap is counted behind
    // the last item. The 150 wide item takes its wrapped size, 100 x 30, at y = 15, which puts the
    // next line at 15 + 30 + 5 = 50.
    const QList<Case> cases{
        {"one line", {fixed(10, 5), fixed(20, 7)}, 0, {30, 7}, {{0, 0}, {10, 0}}},
        {"gap after each item", {fixed(10, 5), fixed(10, 5)}, 4, {24, 5}, {{0, 0}, {14, 0}}},
        {"wraps and keeps the tallest",
         {fixed(60, 10), fixed(50, 12), fixed(30, 8)},
         0,
         {80, 27},
         {{0, 0}, {0, 15}, {50, 15}}},
        {"too wide: measured against the width",
         {fixed(20, 10), fixed(150, 10, {100, 30}), fixed(10, 10)},
         0,
         {100, 60},
         {{0, 0}, {0, 15}, {0, 50}}},
        {"nothing", {}, 0, {0, 0}, {}},
    };
    for (const auto& c : cases) {
        const CaptureFlowLayout layout(c.spacing, 5);
        EXPECT_EQ(layout.sizeThatFits(c.items, 100), c.size) << c.name;
        const auto arrangement = layout.place(c.items, 100);
        EXPECT_EQ(arrangement.origins, c.origins) << c.name;
        EXPECT_EQ(arrangement.size, c.size) << c.name;
    }
    // Without a proposed width everything stays on one line at its ideal size.
    EXPECT_EQ(CaptureFlowLayout(0, 5).sizeThatFits({fixed(60, 10), fixed(150, 10, {100, 30})}, std::nullopt),
              QSize(210, 10));
}

// The primary is index 1. In the last case the pointer is on screen 0 and yet 1 is expected: once
// a window counts, a centre outside the screens leads to the primary, and the pointer is not
// asked.
TEST(CaptureOverlayPlacementTest, ChoosesTheScreenOfTheLargestFrontWindowThenThePointerThenThePrimary) {
    using namespace capture_overlay_placement;
    const QList<Screen> screens{{QRect(0, 0, 1000, 800), QRect(0, 30, 1000, 770)},
                                {QRect(1000, 0, 800, 600), QRect(1000, 0, 800, 560)}};
    struct Case {
        const char* name;
        QList<QRect> windows;
        QPoint pointer;
        std::optional<int> screen;
    };
    const QList<Case> cases{
        {"largest window", {QRect(10, 10, 100, 100), QRect(1100, 100, 400, 300)}, {5, 5}, 1},
        {"first of equal windows", {QRect(10, 10, 200, 100), QRect(1100, 100, 100, 200)}, {1500, 5}, 0},
        {"empty window never counts", {QRect(1100, 100, 0, 0)}, {5, 5}, 0},
        {"no window: the pointer", {}, {1200, 300}, 1},
        {"pointer off every screen: the primary", {}, {-50, -50}, 1},
        {"window centre off every screen: the primary", {QRect(3000, 3000, 50, 50)}, {5, 5}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(activeScreen(c.windows, c.pointer, screens, 1), c.screen) << c.name;
    }
    // Without screens the answer is nullopt, although a primary index is passed, so no index into
    // an empty list comes back.
    EXPECT_EQ(activeScreen({}, {}, {}, 0), std::nullopt);
    // Centred, the bottom edge 140 above the usable area's bottom.
    EXPECT_EQ(origin(QRect(0, 30, 1000, 770), QSize(424, 110)), QPoint(288, 800 - 140 - 110));
}

// A separator follows each word, the last one too, and the typing token closes the list even when
// its text is empty: two words give 2 x 2 + 1 = 5 tokens.
QList<CaptureToken> tokens(const QString& typing, const QStringList& words = {}) {
    QList<CaptureToken> out;
    std::int64_t id = 0;
    for (const QString& word : words) {
        out.append({id++, CaptureToken::Role::word, word, std::nullopt, std::nullopt});
        out.append({id++, CaptureToken::Role::sep, QStringLiteral(" "), std::nullopt, std::nullopt});
    }
    out.append({CaptureToken::kTypingID, CaptureToken::Role::typing, typing, std::nullopt, std::nullopt});
    return out;
}

TEST(CaptureOverlayPanelTest, FirstShowBuildsAFocuslessCardOfAtLeastTheMinimumSizeAndFadesItIn) {
    VirtualClock clock;
    CaptureOverlayPanel panel(clock);
    panel.hide(); // never built: only the model and the timer
    EXPECT_EQ(panel.view(), nullptr);

    panel.show(tokens(QStringLiteral("ni")));
    ASSERT_NE(panel.view(), nullptr);
    const auto flags = panel.view()->windowFlags();
    for (const auto flag :
         {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus}) {
        EXPECT_TRUE(flags.testFlag(flag)) << static_cast<int>(flag);
    }
    EXPECT_FALSE(flags.testFlag(Qt::WindowTransparentForInput)); // hover and drag reach the card
    EXPECT_TRUE(panel.view()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel.view()->width(), 424);
    EXPECT_GE(panel.view()->height(), 60);
    EXPECT_EQ(panel.view()->cardRect(), QRectF(32, 32, 360, panel.view()->height() - 64));
    // The clock has not moved since the show, so the fade is still at its start; 200 ms then
    // outlasts it.
    EXPECT_DOUBLE_EQ(panel.opacity(), 0.0);
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(panel.opacity(), 1.0);
    EXPECT_TRUE(panel.isVisible());

    // Moved by the user, it stays there on later updates; a longer text grows it upward.
    panel.view()->move(40, 300);
    const int bottom = panel.view()->geometry().bottom();
    // Splitting 30 copies of "hao " at the spaces gives 30 words and an empty one behind the last
    // space.
    panel.update(tokens(QStringLiteral("zai"), QString(QStringLiteral("hao ")).repeated(30).split(u' ')));
    EXPECT_EQ(panel.view()->x(), 40);
    EXPECT_EQ(panel.view()->geometry().bottom(), bottom);
    EXPECT_GT(panel.view()->height(), 110);

    panel.hide();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(panel.model().tokens().isEmpty());
    EXPECT_FALSE(panel.isBlinking());
}

// The caret starts lit and flips every 550 ms: off at 550, on again at 1100.
TEST(CaptureOverlayPanelTest, TheCaretBlinksExceptWhileConverting) {
    VirtualClock clock;
    CaptureOverlayPanel panel(clock);
    panel.show(tokens(QString()));
    EXPECT_TRUE(panel.model().caretOn());
    clock.advance(550ms);
    EXPECT_FALSE(panel.model().caretOn());
    clock.advance(550ms);
    EXPECT_TRUE(panel.model().caretOn());
    panel.showCorrecting();
    clock.advance(1100ms);
    EXPECT_TRUE(panel.model().caretOn());
    const auto pieces = panel.view()->pieces();
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0].text, QStringLiteral("改写中…"));
}

TEST(CaptureOverlayViewTest, HoveringShowsTheHintRowAndGrowsTheCard) {
    VirtualClock clock;
    CaptureOverlayModel model;
    int resizes = 0;
    model.onContentResize = [&resizes] { resizes += 1; };
    CaptureOverlayView view(model, clock);
    model.setTokens(tokens(QStringLiteral("ni")));
    const int plain = view.fittingSize().height();
    QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
    // sendEvent returns once the view has handled the event. The height has grown before the clock
    // moves; only the hint's opacity takes time.
    QCoreApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(model.hovering());
    EXPECT_GT(view.fittingSize().height(), plain);
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(view.hintOpacity(), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(model.hovering());
    EXPECT_EQ(view.fittingSize().height(), plain);
    EXPECT_EQ(resizes, 2);
}

TEST(CaptureOverlayViewTest, TheTypingTokenEndsWithTheCaretAndAnOverwideWordTakesALineOfItsOwn) {
    VirtualClock clock;
    CaptureOverlayModel model;
    CaptureOverlayView view(model, clock);
    const QString longWord = QString(QStringLiteral("w")).repeated(80);
    // The pieces are the short word, a separator, the long word, a separator and the typing token,
    // so the long word is at index 2.
    model.setTokens(tokens(QString(), {QStringLiteral("ni"), longWord}));
    const auto pieces = view.pieces();
    ASSERT_EQ(pieces.size(), 5);
    EXPECT_EQ(pieces.last().text, QStringLiteral("▏"));
    EXPECT_TRUE(pieces.last().caret);
    EXPECT_EQ(pieces[2].text, longWord);
    EXPECT_EQ(pieces[2].frame.x(), 0);
    EXPECT_GT(pieces[2].frame.y(), 0);
    EXPECT_LE(pieces[2].frame.width(), 324); // the card's 360 less its insets
}

// Delays count from the step before. Letters of the mark come 50 ms apart, the full mark stays 400
// ms, letters go 30 ms apart, and the bare word stays 800 ms: a round of 1360 ms.
TEST(CaptureWordAnimationTest, ALoadingMarkCyclesAfterTheWord) {
    VirtualClock clock;
    CaptureWordAnimation word(clock, QStringLiteral("ni"), std::nullopt,
                              InlineLoadingArtifact::fromText(QStringLiteral("abc")), {});
    clock.settle();
    const QList<std::pair<std::chrono::milliseconds, QString>> steps{
        {0ms, QStringLiteral("nia")},     {50ms, QStringLiteral("niab")}, {50ms, QStringLiteral("niabc")},
        {399ms, QStringLiteral("niabc")}, {1ms, QStringLiteral("niab")},  {30ms, QStringLiteral("nia")},
        {30ms, QStringLiteral("ni")},     {799ms, QStringLiteral("ni")},  {1ms, QStringLiteral("nia")},
    };
    for (const auto& [delay, shown] : steps) {
        clock.advance(delay);
        clock.settle();
        EXPECT_EQ(word.shown(), shown) << delay.count();
    }
}

TEST(CaptureWordAnimationTest, EnglishMorphsWithoutAMarkAndReplacesAtOnceAfterOne) {
    VirtualClock clock;
    CaptureWordAnimation plain(clock, QStringLiteral("ni"), std::nullopt, std::nullopt, {});
    QStringList seen;
    // The callback refers to the object being constructed, so it must not run before the
    // constructor is done. The list it fills is declared earlier and outlives it.
    CaptureWordAnimation morphing(clock, QStringLiteral("ni"), std::nullopt, std::nullopt,
                                  [&seen, &morphing] { seen << morphing.shown(); });
    morphing.update(QStringLiteral("you"), std::nullopt);
    for (int i = 0; i < 100; ++i) {
        clock.advance(20ms);
        clock.settle();
    }
    EXPECT_EQ(morphing.shown(), QStringLiteral("you"));
    // One entry for each change: the old word is removed from its end down to an empty text, then
    // the new one is typed letter by letter.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("n"), QString(), QStringLiteral("y"), QStringLiteral("yo"),
                                 QStringLiteral("you")}));

    CaptureWordAnimation loading(clock, QStringLiteral("ni"), std::nullopt, InlineLoadingArtifact::dots(),
                                 {});
    clock.settle();
    // As long as a mark is passed, the old word stays in front of it, although the new text is
    // already known.
    loading.update(QStringLiteral("you"), InlineLoadingArtifact::dots());
    clock.advance(100ms);
    clock.settle();
    EXPECT_TRUE(loading.shown().startsWith(QStringLiteral("ni")));
    // The same text without a mark replaces the word within this call; the clock is not advanced
    // before the check.
    loading.update(QStringLiteral("you"), std::nullopt);
    EXPECT_EQ(loading.shown(), QStringLiteral("you"));
    EXPECT_FALSE(loading.isMorphing());
    EXPECT_EQ(plain.shown(), QStringLiteral("ni"));
}

} // namespace
} // namespace quill
