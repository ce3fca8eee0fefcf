/*
 * Checks how daily typing counts become chart bars, and how stored text-keyed counts become the
 * snapshot those bars are built from. A table of cases feeds TypingChartData::buckets with a
 * snapshot, a range and a moment, and compares the complete list of bars. Two single tests cover
 * the edges around the current day: the zone that decides which day it is, and the filtering and
 * totals done by HistoryActivityChart::snapshot. The current moment and the zone are passed in as
 * arguments, so the results don't depend on the machine's clock.
 */
#include "history/TypingChartData.h"

#include "HistoryPrinters.h"
#include "history/HistoryActivityChart.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Tokyo is nine hours ahead of UTC with no daylight saving, so local and UTC dates differ for a
// fixed part of every day.
const QTimeZone kTokyo(QByteArrayLiteral("Asia/Tokyo"));

/// Noon of a local day in Tokyo.
QDateTime noon(QDate day) {
    // Midday keeps the moment well away from both ends of the local day. In UTC it is 03:00 of the
    // same date, so these cases do not test the zone conversion; the 20:00 UTC test below does.
    return QDateTime(day, QTime(12, 0), kTokyo);
}

// Fills the day list and nothing else: the total and today fields keep their defaults, so expected
// bars must follow from the days alone.
TypingActivitySnapshot daysOf(std::initializer_list<TypingDay> days) {
    TypingActivitySnapshot snapshot;
    snapshot.days = days;
    return snapshot;
}

// One row of the table. The date in today is turned into noon in Tokyo before the call, and bars
// lists the first day, last day and count of each expected bar, oldest first.
struct BucketCase {
    const char* name;
    TypingChartRange range;
    QDate today;
    TypingActivitySnapshot snapshot;
    QList<TypingBucket> bars;
};

class TypingChartBucketsTest : public ::testing::TestWithParam<BucketCase> {};

TEST_P(TypingChartBucketsTest, Buckets) {
    const auto& c = GetParam();
    // Comparing whole lists makes the order, the bounds and the empty bars part of the check, not
    // just the counts.
    EXPECT_EQ(TypingChartData::buckets(c.snapshot, c.range, noon(c.today), kTokyo), c.bars);
}

// Month bars run Monday to Sunday, cut at the month's ends. June 2025 starts on a Sunday, so its
// first bar is that one day; the next holds 2 + 3 = 5, and the 100 of 31 May is left out. With
// today at 10 February 2027, the 50 on the 11th is not added to 1 + 2 = 3, yet the later weeks
// still appear with zero. A week is seven single-day bars: for 2 March 2025 it starts on 24
// February, so the 9 of the 23rd falls outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypingChartBucketsTest,
    ::testing::Values(BucketCase{"month_starting_on_sunday",
                                 TypingChartRange::month,
                                 QDate(2025, 6, 30),
                                 daysOf({{QDate(2025, 5, 31), 100},
                                         {QDate(2025, 6, 1), 1},
                                         {QDate(2025, 6, 2), 2},
                                         {QDate(2025, 6, 8), 3},
                                         {QDate(2025, 6, 30), 4}}),
                                 {{QDate(2025, 6, 1), QDate(2025, 6, 1), 1},
                                  {QDate(2025, 6, 2), QDate(2025, 6, 8), 5},
                                  {QDate(2025, 6, 9), QDate(2025, 6, 15), 0},
                                  {QDate(2025, 6, 16), QDate(2025, 6, 22), 0},
                                  {QDate(2025, 6, 23), QDate(2025, 6, 29), 0},
                                  {QDate(2025, 6, 30), QDate(2025, 6, 30), 4}}},
                      BucketCase{"february_starting_on_monday",
                                 TypingChartRange::month,
                                 QDate(2027, 2, 28),
                                 daysOf({{QDate(2027, 2, 7), 1}, {QDate(2027, 2, 8), 2}}),
                                 {{QDate(2027, 2, 1), QDate(2027, 2, 7), 1},
                                  {QDate(2027, 2, 8), QDate(2027, 2, 14), 2},
                                  {QDate(2027, 2, 15), QDate(2027, 2, 21), 0},
                                  {QDate(2027, 2, 22), QDate(2027, 2, 28), 0}}},
                      BucketCase{"month_ignores_days_after_today",
                                 TypingChartRange::month,
                                 QDate(2027, 2, 10),
                                 daysOf({{QDate(2027, 2, 9), 1},
                                         {QDate(2027, 2, 10), 2},
                                         {QDate(2027, 2, 11), 50},
                                         {QDate(2027, 2, 20), 60}}),
                                 {{QDate(2027, 2, 1), QDate(2027, 2, 7), 0},
                                  {QDate(2027, 2, 8), QDate(2027, 2, 14), 3},
                                  {QDate(2027, 2, 15), QDate(2027, 2, 21), 0},
                                  {QDate(2027, 2, 22), QDate(2027, 2, 28), 0}}},
                      BucketCase{"week_has_seven_days_ending_today",
                                 TypingChartRange::week,
                                 QDate(2025, 3, 2),
                                 daysOf({{QDate(2025, 2, 23), 9},
                                         {QDate(2025, 2, 24), 1},
                                         {QDate(2025, 3, 1), 2},
                                         {QDate(2025, 3, 2), 3},
                                         {QDate(2025, 3, 3), 40}}),
                                 {{QDate(2025, 2, 24), QDate(2025, 2, 24), 1},
                                  {QDate(2025, 2, 25), QDate(2025, 2, 25), 0},
                                  {QDate(2025, 2, 26), QDate(2025, 2, 26), 0},
                                  {QDate(2025, 2, 27), QDate(2025, 2, 27), 0},
                                  {QDate(2025, 2, 28), QDate(2025, 2, 28), 0},
                                  {QDate(2025, 3, 1), QDate(2025, 3, 1), 2},
                                  {QDate(2025, 3, 2), QDate(2025, 3, 2), 3}}}),
    [](const ::testing::TestParamInfo<BucketCase>& info) { return std::string(info.param.name); });

// If the UTC date were used, the week would end on 2 March and the 7 typed on the 3rd would be
// dropped as a future day.
TEST(TypingChartDataTest, TodayIsTheLocalDayOfTheZone) {
    // 2025-03-02 20:00 UTC is already 03-03 in Tokyo.
    const auto bars = TypingChartData::buckets(daysOf({{QDate(2025, 3, 3), 7}}), TypingChartRange::week,
                                               QDateTime(QDate(2025, 3, 2), QTime(20, 0), Qt::UTC), kTokyo);
    // Stops here on a wrong size, because last() must not be called on an empty list.
    ASSERT_EQ(bars.size(), 7);
    EXPECT_EQ(bars.last(), (TypingBucket{QDate(2025, 3, 3), QDate(2025, 3, 3), 7}));
}

TEST(HistoryActivityChartTest, SnapshotOfDayCounts) {
    // The entries cover an earlier month, a negative count, a day after the current one and a key
    // written with slashes.
    const HistoryActivityChart chart{{{QStringLiteral("2025-02-27"), 5},
                                      {QStringLiteral("2025-03-01"), 2},
                                      {QStringLiteral("2025-03-04"), -3},
                                      {QStringLiteral("2025-03-09"), 4},
                                      {QStringLiteral("2025-03-11"), 8},
                                      {QStringLiteral("2025/03/05"), 6}}};
    const auto snapshot = chart.snapshot(noon(QDate(2025, 3, 10)), kTokyo);
    // Relative to 10 March, the entry of the 11th is left out and so is the slash-separated key.
    // The negative count keeps its day but becomes 0, and February stays in the list.
    EXPECT_EQ(snapshot.days, (QList<TypingDay>{{QDate(2025, 2, 27), 5},
                                               {QDate(2025, 3, 1), 2},
                                               {QDate(2025, 3, 4), 0},
                                               {QDate(2025, 3, 9), 4}}));
    // 2 + 0 + 4 = 6; the 5 from 27 February counts in the days but not here.
    EXPECT_EQ(snapshot.total, 6); // this month only
    EXPECT_EQ(snapshot.today, 0); // no conversion today

    // The same chart seen a day earlier gives that day's own count, so today is worked out from
    // the moment passed in.
    EXPECT_EQ(chart.snapshot(noon(QDate(2025, 3, 9)), kTokyo).today, 4);
}

} // namespace
} // namespace quill
