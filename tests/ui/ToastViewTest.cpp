/*
 * Checks how a toast's content becomes something to draw, without showing a window. Content is
 * first reduced to a marker, a layout kind and a list of text lines. The card layout then measures
 * those lines into a card, a larger window around it and positioned text blocks. Placement is
 * tested separately on plain rectangles: it picks a screen area and puts a window of a given size
 * in it.
 */
#include "replacement/ToastController.h"
#include "ui/kit/Theme.h"
#include "ui/toast/ToastCardLayout.h"
#include "ui/toast/ToastCopy.h"
#include "ui/toast/ToastLayoutKind.h"
#include "ui/toast/ToastMetrics.h"
#include "ui/toast/ToastPlacement.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Builds a toast from its title the way a status message needs it: the controller supplies the
// icon and decides whether the title is hidden, and one title alone turns progress on. Tests that
// need other combinations fill in ToastContent by hand.
ToastContent titleToast(const QString& title, std::optional<QString> subtitle = std::nullopt) {
    ToastContent content;
    content.title = title;
    content.subtitle = std::move(subtitle);
    content.systemImage = ToastController::statusIcon(title);
    content.suppressesTitle = ToastController::iconOnlyStatuses().contains(title);
    content.showsProgress = title == QStringLiteral("翻译中…");
    return content;
}

// The order of the rules matters when a name fits several: "checkmark.xmark" gets the tick, not
// the cross. A missing symbol and a name no rule knows both fall back to [i].
TEST(ToastCopyTest, MarkerFromSymbolNameFirstMatchWins) {
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("[i]")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("[✓]")},
        {QStringLiteral("hand.thumbsup"), QStringLiteral("[✓]")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("[✓]")},
        {QStringLiteral("xmark.circle"), QStringLiteral("[×]")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("[!]")},
        {QStringLiteral("hourglass"), QStringLiteral("[·]")},
        {QStringLiteral("info.circle"), QStringLiteral("[i]")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("[i]")},
        {QStringLiteral("checkmark.xmark"), QStringLiteral("[✓]")},
    };
    for (const auto& [symbol, marker] : cases) {
        EXPECT_EQ(toast_copy::markerForSymbol(symbol), marker)
            << symbol.value_or(QStringLiteral("none")).toStdString();
    }
    // A marker set on the content wins over the one derived from the icon, which for this title
    // would be [×].
    ToastContent own = titleToast(QStringLiteral("已取消"));
    own.statusMarker = QStringLiteral("OK");
    EXPECT_EQ(toast_copy::marker(own), QStringLiteral("OK"));
}

// Stacking is decided first, then icon-only, and standard takes the rest. Icon-only covers both a
// suppressed title and content that has an image but no title at all.
TEST(ToastCopyTest, LayoutKindStackedThenIconOnlyThenStandard) {
    ToastContent stacked;
    stacked.stacksStatus = true;
    stacked.chineseTranslation = QStringLiteral("已复制");
    EXPECT_EQ(toastLayoutKind(stacked), ToastLayoutKind::stacked);
    EXPECT_EQ(toastLayoutKind(titleToast(QStringLiteral("已取消"))), ToastLayoutKind::iconOnly);
    ToastContent unchanged;
    unchanged.systemImage = QStringLiteral("checkmark");
    // The label is for assistive technology and does not count as visible text, so the card stays
    // icon-only.
    unchanged.accessibilityLabel = QStringLiteral("当前句无需修改");
    EXPECT_EQ(toastLayoutKind(unchanged), ToastLayoutKind::iconOnly);
    EXPECT_EQ(toastLayoutKind(titleToast(QStringLiteral("翻译中…"))), ToastLayoutKind::standard);
    // A suppressed title with a subtitle is not icon-only, yet shows no text.
    ToastContent quiet = titleToast(QStringLiteral("已取消"), QStringLiteral("细节"));
    EXPECT_EQ(toastLayoutKind(quiet), ToastLayoutKind::standard);
    EXPECT_TRUE(toast_copy::lines(quiet).isEmpty());
}

// The sources exclude each other: a result hides title and subtitle, and a diff is shown where
// there is no result. For the second line, secondaryText takes precedence over the Chinese
// translation.
TEST(ToastCopyTest, TextColumnPicksResultThenDiffThenTitle) {
    using Kind = ToastLine::Kind;
    ToastContent result = titleToast(QStringLiteral("翻译完成"), QStringLiteral("副标题"));
    result.primaryText = QStringLiteral("Hello there");
    result.chineseTranslation = QStringLiteral("你好");
    EXPECT_EQ(toast_copy::lines(result), (QList<ToastLine>{{Kind::result, QStringLiteral("Hello there"), {}},
                                                           {Kind::secondary, QStringLiteral("你好"), {}}}));
    result.secondaryText = QStringLiteral("second");
    EXPECT_EQ(toast_copy::lines(result).at(1).text, QStringLiteral("second"));

    ToastContent diff;
    diff.title = QStringLiteral("修改完成");
    diff.suppressesTitle = true;
    diff.diffRuns = QList<TextDiffRun>{{QStringLiteral("a "), TextDiffStyle::unchanged},
                                       {QStringLiteral("b"), TextDiffStyle::inserted}};
    // An empty translation must not add a blank second line under the diff.
    diff.chineseTranslation = QString();
    ASSERT_EQ(toast_copy::lines(diff).size(), 1);
    EXPECT_EQ(toast_copy::lines(diff).at(0).kind, Kind::diff);

    // The subtitle is present but empty, which is different from std::nullopt, yet it gives no
    // line either.
    EXPECT_EQ(toast_copy::lines(titleToast(QStringLiteral("网络异常"), QString())),
              (QList<ToastLine>{{Kind::title, QStringLiteral("网络异常"), {}}}));
}

// Without a pulse the marker is fully opaque, and with reduced motion it holds a steady 0.72.
// Otherwise opacity falls from 1.0 to 0.28 at 0.55 s and is back at 1.0 after 1.1 s. Both quarter
// points sit halfway, (1.0 + 0.28) / 2 = 0.64, so the fall and the rise mirror each other.
TEST(ToastCopyTest, MarkerPulseAndReducedMotion) {
    EXPECT_DOUBLE_EQ(toast_copy::markerOpacity(false, false, 0.3), 1.0);
    EXPECT_DOUBLE_EQ(toast_copy::markerOpacity(true, true, 0.3), 0.72);
    EXPECT_DOUBLE_EQ(toast_copy::markerOpacity(true, false, 0.0), 1.0);
    EXPECT_NEAR(toast_copy::markerOpacity(true, false, 0.55), 0.28, 1e-9);
    EXPECT_NEAR(toast_copy::markerOpacity(true, false, 1.1), 1.0, 1e-9);
    EXPECT_NEAR(toast_copy::markerOpacity(true, false, 0.275), 0.64, 1e-6);
    EXPECT_NEAR(toast_copy::markerOpacity(true, false, 0.825), 0.64, 1e-6);
}

TEST(ToastCardLayoutTest, IconOnlyCardIsMarkerSized) {
    const auto content = titleToast(QStringLiteral("已取消"));
    const ToastCardLayout layout(content, ToastController::cardWidth(content), Qt::white);
    EXPECT_EQ(layout.cardSize(), QSizeF(48, 48));
    // The window is 112 larger than the card in each direction: 48 + 112 = 160. The standard card
    // follows the same rule, with 328 + 112 = 440.
    EXPECT_EQ(layout.windowSize(), QSizeF(160, 160));
    EXPECT_DOUBLE_EQ(layout.cornerRadius(), 18.0);
    EXPECT_EQ(layout.marker(), QStringLiteral("[×]"));
    EXPECT_FALSE(layout.hasHairline());
    EXPECT_TRUE(layout.blocks().empty());
}

// A single short line is held at the minimum height of 48, while long text grows the card until
// the line limits cut it off.
TEST(ToastCardLayoutTest, StandardCardKeepsTheMinimumRowAndLineLimits) {
    const ToastCardLayout single(titleToast(QStringLiteral("翻译中…")), 328, Qt::white);
    EXPECT_EQ(single.cardSize(), QSizeF(328, 48));
    EXPECT_EQ(single.windowSize(), QSizeF(440, 160));
    EXPECT_DOUBLE_EQ(single.cornerRadius(), 20.0);
    EXPECT_EQ(single.hairline(), QRectF(48, 0, 1, 48));
    ASSERT_EQ(single.blocks().size(), 1U);
    // The hairline covers x 48 to 49 and the text starts 12 further on, at 61.
    EXPECT_DOUBLE_EQ(single.blocks().front().topLeft.x(), 61.0);
    EXPECT_EQ(ToastCardLayout::fontFor(ToastLine::Kind::title).pixelSize(), 12);
    EXPECT_EQ(ToastCardLayout::fontFor(ToastLine::Kind::title).weight(), QFont::DemiBold);

    ToastContent longResult;
    // Twenty repeats overrun the limits of three result lines and two secondary lines at this
    // width, so the cut is what gets tested.
    longResult.primaryText = QString(QStringLiteral("A long translated sentence ")).repeated(20);
    longResult.secondaryText = QString(QStringLiteral("第二行很长的中文说明")).repeated(20);
    const ToastCardLayout tall(longResult, 328, Qt::white);
    ASSERT_EQ(tall.blocks().size(), 2U);
    EXPECT_EQ(tall.blocks()[0].text->lineCount(), 3);
    EXPECT_TRUE(tall.blocks()[0].text->isTruncated());
    EXPECT_EQ(tall.blocks()[1].text->lineCount(), 2);
    EXPECT_DOUBLE_EQ(tall.blocks()[1].opacity, 0.64);
    // Measured from the top of the first block to the bottom of the second, so it already contains
    // the gap of 2 between them. The card adds 18 in total above and below.
    const double text =
        tall.blocks()[1].topLeft.y() + tall.blocks()[1].text->height() - tall.blocks()[0].topLeft.y();
    EXPECT_NEAR(tall.cardSize().height(), text + 18.0, 1e-9);
    EXPECT_NEAR(tall.blocks()[1].topLeft.y() -
                    (tall.blocks()[0].topLeft.y() + tall.blocks()[0].text->height()),
                2.0, 1e-9);
}

TEST(ToastCardLayoutTest, StackedCardCentresIconAndChineseLine) {
    ToastContent content;
    content.stacksStatus = true;
    content.chineseTranslation = QStringLiteral("已复制到剪贴板");
    const ToastCardLayout layout(content, 328, Qt::white);
    EXPECT_EQ(layout.stackedSymbol(), QStringLiteral("checkmark"));
    // The middle of the 328 wide card, 328 / 2 = 164.
    EXPECT_NEAR(layout.stackedIconBox().center().x(), 164.0, 1e-9);
    ASSERT_EQ(layout.blocks().size(), 1U);
    EXPECT_EQ(layout.blocks()[0].kind, ToastLine::Kind::secondary);
    // A lower bound of 38 plus the height of the text line; the card may be taller.
    EXPECT_GE(layout.cardSize().height(), 10 + 13 + 5 + layout.blocks()[0].text->height() + 10);
    EXPECT_DOUBLE_EQ(layout.blocks()[0].topLeft.x(), 13.0);
}

// The field's centre picks the screen, then the pointer, then the primary index. A field starting
// at x 1800 and 300 wide has its centre near 1949, past the border at 1920, so it belongs to the
// second screen; one starting at 1700 is centred near 1849 and stays on the first, even with the
// pointer on the second.
TEST(ToastPlacementTest, ScreenOfTheFieldElseThePointerElsePrimary) {
    const QList<ToastScreen> screens{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)},
                                     {QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994)}};
    struct Case {
        std::optional<QRect> field;
        QPoint pointer;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(2000, 100, 300, 30), QPoint(10, 10), screens[1].available},
        {QRect(1800, 100, 300, 30), QPoint(10, 10), screens[1].available}, // centre on the second screen
        {QRect(1700, 100, 300, 30), QPoint(2500, 10), screens[0].available},
        {std::nullopt, QPoint(2500, 500), screens[1].available},
        {QRect(5000, 5000, 10, 10), QPoint(100, 100), screens[0].available}, // off every screen
        {std::nullopt, QPoint(-500, -500), screens[1].available},            // primary
    };
    for (const auto& c : cases) {
        // Index 1 is passed as primary so that this fallback cannot be confused with simply taking
        // the first screen. The result is the available area, not the full screen rectangle.
        EXPECT_EQ(toast_placement::screenArea(c.field, c.pointer, screens, 1), c.expected);
    }
    // With no screens there is no area to give, and the primary index must not be used to look one
    // up.
    EXPECT_FALSE(toast_placement::screenArea(std::nullopt, {}, {}, 0).has_value());
    // Centred horizontally and flush with the bottom of the area: x = (1920 - 440) / 2 = 740, y =
    // 1040 - 160 = 880.
    EXPECT_EQ(toast_placement::origin(QRect(0, 0, 1920, 1040), QSize(440, 160)), QPoint(740, 880));
    // The area's own offset has to be added: x = 1920 + (1280 - 160) / 2 = 2480, y = 30 + 994 -
    // 160 = 864.
    EXPECT_EQ(toast_placement::origin(QRect(1920, 30, 1280, 994), QSize(160, 160)), QPoint(2480, 864));
}

} // namespace
} // namespace quill
