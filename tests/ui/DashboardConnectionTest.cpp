#include "DashboardFixture.h"
#include "ui/dashboard/HomepageConnectionRetryController.h"
#include "ui/dashboard/ParticleField.h"
#include "ui/dashboard/StatusBadge.h"
#include "ui/dashboard/StatusCard.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using Status = PresetConnectionStatus;

class DashboardRetryTest : public ::testing::Test, protected test::DashboardStores {
protected:
    HomepageConnectionRetryController retry{clock};
};

TEST_F(DashboardRetryTest, CustomPresetStopsTheLoopAndStartsNone) {
    retry.setActive(true);
    failNextChecks(1);
    retry.startLoop(true, store);
    EXPECT_TRUE(retry.hasRetryTask());
    addCustom(QStringLiteral("c1"), QStringLiteral("m"), true);
    retry.startLoop(true, store);
    EXPECT_FALSE(retry.hasRetryTask());
    clock.advance(10min);
    EXPECT_EQ(officialChecks(), 0);
}

TEST_F(DashboardRetryTest, ImmediateCheckOfAHealthyConnectionEndsTheLoop) {
    retry.setActive(true);
    retry.startLoop(true, store);
    clock.advance(1s);
    EXPECT_EQ(officialChecks(), 1);
    EXPECT_EQ(store.connectionStatus(), Status::ok);
    EXPECT_FALSE(retry.hasRetryTask());
    clock.advance(30min);
    EXPECT_EQ(officialChecks(), 1);
}

TEST_F(DashboardRetryTest, FailingConnectionIsRecheckedAfterGrowingPausesUntilItRecovers) {
    failNextChecks(5);
    retry.setActive(true);
    retry.startLoop(true, store);
    // (time advanced, checks expected by then)
    const std::pair<std::chrono::seconds, int> schedule[] = {
        {1s, 1},   {58s, 1}, {3s, 2}, // first pause 60 s
        {117s, 2}, {3s, 3},           // then 120 s
        {297s, 3}, {5s, 4},           // then 300 s
        {295s, 4}, {6s, 5},           // and 300 s again
    };
    for (const auto& [delta, checks] : schedule) {
        clock.advance(delta);
        EXPECT_EQ(officialChecks(), checks) << "after advancing " << delta.count() << " s";
        EXPECT_TRUE(retry.hasRetryTask());
    }
    EXPECT_EQ(store.connectionStatus(), Status::fail);
    // The sixth check succeeds: the loop ends and clears its handle.
    clock.advance(301s);
    EXPECT_EQ(officialChecks(), 6);
    EXPECT_EQ(store.connectionStatus(), Status::ok);
    EXPECT_FALSE(retry.hasRetryTask());
    clock.advance(1h);
    EXPECT_EQ(officialChecks(), 6);
}

TEST_F(DashboardRetryTest, WithoutImmediateCheckTheFirstCheckWaits) {
    failNextChecks(1);
    retry.setActive(true);
    retry.startLoop(true, store);
    clock.advance(1s);
    ASSERT_EQ(store.connectionStatus(), Status::fail);
    failNextChecks(1);
    retry.startLoop(false, store);
    clock.advance(59s);
    EXPECT_EQ(officialChecks(), 1);
    clock.advance(2s);
    EXPECT_EQ(officialChecks(), 2);
}

TEST_F(DashboardRetryTest, InactiveDuringTheSleepEndsTheLoopWithoutAnotherCheck) {
    failNextChecks(2);
    retry.setActive(true);
    retry.startLoop(true, store);
    clock.advance(10s);
    retry.setActive(false);
    clock.advance(10min);
    EXPECT_EQ(officialChecks(), 1);
}

TEST_F(DashboardRetryTest, StopEndsTheSleepAtOnce) {
    failNextChecks(2);
    retry.setActive(true);
    retry.startLoop(true, store);
    clock.advance(10s);
    retry.stopLoop();
    EXPECT_FALSE(retry.hasRetryTask());
    clock.settle();
    EXPECT_EQ(clock.pendingTimers(), 0U);
    clock.advance(10min);
    EXPECT_EQ(officialChecks(), 1);
}

TEST_F(DashboardRetryTest, TwoQuickStartsLeaveOneLoopWhoseHandleSurvivesTheFirst) {
    retry.setActive(true);
    retry.startLoop(true, store);
    const int first = retry.generation();
    retry.startLoop(true, store);
    EXPECT_GT(retry.generation(), first);
    EXPECT_TRUE(retry.hasRetryTask());
    clock.settle();
    // The first loop ended without touching the second one's handle.
    EXPECT_TRUE(retry.hasRetryTask());
    clock.advance(1s);
    EXPECT_EQ(officialChecks(), 1);
    EXPECT_FALSE(retry.hasRetryTask());
}

TEST_F(DashboardRetryTest, ReleasingTheControllerCancelsItsLoop) {
    failNextChecks(3);
    {
        HomepageConnectionRetryController local{clock};
        local.setActive(true);
        local.startLoop(true, store);
        clock.advance(1s);
    }
    clock.advance(10min);
    EXPECT_EQ(officialChecks(), 1);
}

class DashboardStatusCardTest : public ::testing::Test, protected test::DashboardStores {
protected:
    int edits = 0;
    QStringList selected;
    StatusCard card{store, clock,
                    StatusCard::Callbacks{
                        .onSelect = [this](const QString& id) { selected.append(id); },
                        .onGoToConfig = {},
                        .onEditConfig = [this] { ++edits; },
                    }};
};

TEST_F(DashboardStatusCardTest, RepaintingPartsOfTheCardDrawsWhatAWholePaintDraws) {
    card.resize(440, 220);
    card.show();
    const auto paint = [this](const QRegion& area) {
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card.render(&image, area.boundingRect().topLeft(), area, {});
        return image;
    };
    const QImage whole = paint(QRegion(card.rect()));
    ASSERT_EQ(qAlpha(whole.pixel(0, 0)), 0) << "rounded corners";
    ASSERT_GT(qAlpha(whole.pixel(card.width() / 2, 0)),
              qAlpha(whole.pixel(card.width() / 2, card.height() / 2)))
        << "an outline over the fill";
    const QRect band(card.particleField().mapTo(&card, QPoint()), card.particleField().size());
    // The band's own area (the plain fill), a corner, a strip along the outline.
    for (const QRect& part : {band, QRect(0, 0, 24, 24), QRect(30, card.height() - 3, 100, 3)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                         .arg(part.x())
                         .arg(part.y())
                         .arg(part.width())
                         .arg(part.height())
                         .toStdString());
        const QImage piece = paint(QRegion(part));
        int worst = 0;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            for (int x = part.left(); x <= part.right(); ++x) {
                const QRgb a = whole.pixel(x, y);
                const QRgb b = piece.pixel(x, y);
                worst = std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(DashboardStatusCardTest, ChecksAndRetriesOnlyWhileThePageIsVisiblyInUse) {
    failNextChecks(3);
    card.show();
    clock.advance(5min);
    EXPECT_EQ(officialChecks(), 0) << "not in use: no checks";

    card.setVisualWorkActive(true);
    clock.advance(1s);
    EXPECT_EQ(officialChecks(), 1);
    EXPECT_TRUE(card.connectionRetry().hasRetryTask());

    card.setVisualWorkActive(false);
    EXPECT_FALSE(card.connectionRetry().isActive());
    EXPECT_FALSE(card.connectionRetry().hasRetryTask());
    clock.advance(10min);
    EXPECT_EQ(officialChecks(), 1);

    // Showing the page again checks at once.
    card.setVisualWorkActive(true);
    clock.advance(1s);
    EXPECT_EQ(officialChecks(), 2);

    // Hiding the card (window hidden) stops the loop; showing it while in use starts it again.
    card.hide();
    EXPECT_FALSE(card.connectionRetry().isActive());
    clock.advance(10min);
    EXPECT_EQ(officialChecks(), 2);
    card.show();
    clock.advance(1s);
    EXPECT_EQ(officialChecks(), 3);
}

TEST_F(DashboardStatusCardTest, FailureWithoutLoopStartsOneWithoutImmediateCheckAndOkStopsIt) {
    card.show();
    card.setVisualWorkActive(true);
    clock.advance(1s);
    ASSERT_EQ(store.connectionStatus(), Status::ok);
    ASSERT_FALSE(card.connectionRetry().hasRetryTask());

    failNextChecks(1);
    card.badge().click(); // official: a forced check
    clock.advance(1s);
    EXPECT_EQ(officialChecks(), 2);
    EXPECT_EQ(store.connectionStatus(), Status::fail);
    EXPECT_TRUE(card.connectionRetry().hasRetryTask());
    clock.advance(58s);
    EXPECT_EQ(officialChecks(), 2);
    clock.advance(2s);
    EXPECT_EQ(officialChecks(), 3);
    EXPECT_EQ(store.connectionStatus(), Status::ok);
    EXPECT_FALSE(card.connectionRetry().hasRetryTask());
    EXPECT_EQ(edits, 0);
}

TEST_F(DashboardStatusCardTest, SwitchingPresetsRestartsForTheOfficialOneOnly) {
    card.show();
    card.setVisualWorkActive(true);
    clock.advance(1s);
    ASSERT_EQ(officialChecks(), 1);
    addCustom(QStringLiteral("c1"), QStringLiteral("m"), true);
    EXPECT_FALSE(card.connectionRetry().hasRetryTask());
    clock.advance(10min);
    EXPECT_EQ(officialChecks(), 1);
    ASSERT_TRUE(store.setActive(APIPreset::builtInId()).ok());
    clock.advance(1s);
    EXPECT_EQ(officialChecks(), 2);
}

TEST_F(DashboardStatusCardTest, ShowsTheActivePresetAndRoutesTheBadge) {
    store.updateCreditsDisplay(37, 5);
    EXPECT_EQ(card.values().mainText, QStringLiteral("37%"));
    EXPECT_EQ(card.values().bonusLine, QStringLiteral("BONUS +5%"));
    EXPECT_EQ(card.badge().text(card.badge().state(), card.badge().custom()), QStringLiteral("未检测"));
    EXPECT_EQ(card.particleField().mode(), ParticleMode::focused(0.37, 0.05));

    addCustom(QStringLiteral("c1"), QStringLiteral("deepseek-v9"), true, QStringLiteral("Mine"));
    EXPECT_EQ(card.values().title, QStringLiteral("CUSTOM MODEL"));
    EXPECT_EQ(card.values().mainText, QStringLiteral("deepseek-v9"));
    EXPECT_TRUE(card.badge().custom());
    EXPECT_EQ(card.particleField().mode(), ParticleMode::diffuse());
    card.badge().click();
    EXPECT_EQ(edits, 1);
    clock.advance(1s);
    EXPECT_EQ(officialChecks(), 0) << "a custom preset is never checked from the card";
}

} // namespace
} // namespace quill
