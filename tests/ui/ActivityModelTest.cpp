/*
 * Exercises the activity page from its numbers up to its pixels: the chart's periods and texts,
 * the page model over real stores in a temporary folder, and the page driven by keys, clicks and a
 * virtual clock. A conversion is written on the store's queue, read back by the statistics model
 * and then shown by the page model, so a test has to settle that chain before it looks. Day names
 * and animations depend on the clock the fixture holds, which stands at a fixed noon until a test
 * moves it. Tests of failing disks put their own write function, a folder or a database trigger in
 * the way and then watch both the page and the log.
 */
#include "core/async/VirtualClock.h"
#include "core/defaults/AtomicFileWriter.h"
#include "core/defaults/DefaultsStore.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStatsModel.h"
#include "history/HistoryStore.h"
#include "settings/SettingsStore.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "ui/activity/ActivityChart.h"
#include "ui/activity/ActivityChartModel.h"
#include "ui/activity/ActivityDayHeader.h"
#include "ui/activity/ActivityPage.h"
#include "ui/activity/ActivityPageModel.h"
#include "ui/activity/ActivityRecordText.h"
#include "ui/kit/FadeSlideHost.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PaintedButton.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <SQLiteCpp/Database.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace quill {

namespace {

using namespace std::chrono_literals;

const QTimeZone kUtc = QTimeZone::utc();
// Eight hours ahead of UTC, so a new day starts there at 16:00 UTC. The day key cases use that to
// put one instant on two different dates.
const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));

// Gives the case tables a filled optional to compare with the optional that dateGroupKey returns.
// The text must end in a null character, as a literal does, because fromUtf16 is given no length.
std::optional<QString> opt(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Monday 10 March 2025, noon UTC.
const QDateTime kNow(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);

TEST(ActivityChartModelTest, FillHeightsAndScale) {
    struct Case {
        qint64 words;
        qint64 scale;
        double height;
    };
    // A full column is 110 high and the rest is in proportion: 5 of 10 gives 55. One word of 1000
    // would be 0.11 high and is raised to 2 so that it can still be seen, while zero and negative
    // counts stay at 0 and draw nothing.
    for (const auto& c : {Case{0, 1, 0.0}, Case{-3, 10, 0.0}, Case{1, 1000, 2.0}, Case{1000, 1000, 110.0},
                          Case{5, 10, 55.0}}) {
        EXPECT_DOUBLE_EQ(ActivityChartModel::fillHeight(c.words, c.scale), c.height)
            << c.words << '/' << c.scale;
    }
    ActivityChartModel model(ActivityChartLabels::typing(), QLocale(QLocale::English, QLocale::UnitedStates));
    // Without a snapshot the week still has its seven days. The scale is then 1 and not 0, so it
    // remains usable as a divisor.
    const auto empty = model.buckets(kNow, kUtc);
    EXPECT_EQ(empty.size(), 7);
    EXPECT_EQ(ActivityChartModel::scale(empty), 1);
    // The snapshot holds today's figure, the total and the counts by day; the flag after it says
    // whether the figures could not be read. The scale is the largest count among the shown days,
    // here 7 from 10 March and not the total of 9.
    model.setSnapshot({7, 9, {{QDate(2025, 3, 8), 2}, {QDate(2025, 3, 10), 7}}}, false);
    EXPECT_EQ(ActivityChartModel::scale(model.buckets(kNow, kUtc)), 7);
}

TEST(ActivityChartModelTest, FootnotesFiguresAndLabels) {
    ActivityChartModel model(ActivityChartLabels::conversions(),
                             QLocale(QLocale::English, QLocale::UnitedStates));
    model.setSnapshot({3, 12345, {{QDate(2025, 3, 10), 3}}}, false);
    EXPECT_EQ(model.footnote(kNow, kUtc), QStringLiteral("近 7 天 · 转换次数"));
    EXPECT_EQ(model.figureText(12345), QStringLiteral("12,345"));

    const auto week = model.buckets(kNow, kUtc);
    // The last day of the week is today, a Monday. Selecting it swaps the footnote about the range
    // for one about that day, and the label for screen readers says the same with a comma in place
    // of the dot.
    model.select(week.last());
    EXPECT_EQ(model.footnote(kNow, kUtc), QStringLiteral("Mon · 3 次"));
    EXPECT_EQ(model.accessibilityLabel(week.last()), QStringLiteral("Mon，3 次"));

    // A session in the C locale reads the weekdays in the page's language.
    ActivityChartModel plain(ActivityChartLabels::conversions(), QLocale::c());
    EXPECT_EQ(plain.label(week.last()), QStringLiteral("周一"));

    model.setRange(TypingChartRange::month);
    EXPECT_FALSE(model.selected()); // a new range clears the selection
    EXPECT_EQ(model.footnote(kNow, kUtc), QStringLiteral("本月 · 每周转换次数"));
    // Weeks run from Monday to Sunday and are cut at the ends of the month. March 2025 gives 1–2,
    // 3–9, 10–16, 17–23, 24–30 and 31–31, so the first and the last are short ones.
    const auto month = model.buckets(kNow, kUtc);
    ASSERT_EQ(month.size(), 6); // March 2025 starts on a Saturday
    EXPECT_EQ(model.label(month.first()), QStringLiteral("1–2"));
    // The week of the 31st lies after the clock's 10 March, so the footnote says it has not begun
    // instead of showing a zero.
    model.select(month.last());
    EXPECT_EQ(model.footnote(kNow, kUtc), QStringLiteral("31–31 · 尚未开始"));

    // With the flag set the failure text takes the footnote's place and a figure becomes a dash,
    // even when a number is passed in. A zero there would read as a real count.
    model.setSnapshot({}, true);
    EXPECT_EQ(model.footnote(kNow, kUtc), QStringLiteral("暂时无法读取统计"));
    EXPECT_EQ(model.figureText(5), QStringLiteral("—"));
}

// The chart between two fields in an active window, so Tab moves the focus as it does for a user.
class ActivityChartKeyboardTest : public ::testing::Test {
protected:
    // The three widgets join the window in the order in which Tab should visit them, which is how
    // Qt sets up its focus chain. The window is shown and made active before the focus is set,
    // since a widget has the keyboard focus only in an active window; activation may take a
    // moment, so a test can wait for it.
    ActivityChartKeyboardTest() {
        auto* column = new QVBoxLayout(&window);
        before = new QLineEdit;
        chart = new ActivityChart(ActivityChartLabels::typing(), clock, kUtc);
        after = new QLineEdit;
        column->addWidget(before);
        column->addWidget(chart);
        column->addWidget(after);
        chart->setSnapshot({7, 9, {{QDate(2025, 3, 8), 2}, {QDate(2025, 3, 10), 7}}}, false);
        window.show();
        QApplication::setActiveWindow(&window);
        before->setFocus(Qt::TabFocusReason);
    }

    // Sends the key to whatever has the focus now, so a run of presses follows the focus from
    // widget to widget. Something must have the focus when this is called.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // Index of the selected period among the shown ones, -1 with none.
    [[nodiscard]] int selectedColumn() const {
        // The periods are built again from kNow and compared by value with the selected one. That
        // matches the chart's own periods as long as its clock still stands at kNow, which holds
        // for the tests on this fixture.
        const auto buckets = chart->model().buckets(kNow, kUtc);
        for (int i = 0; i < buckets.size(); ++i) {
            if (chart->model().selected() && *chart->model().selected() == buckets.at(i)) {
                return i;
            }
        }
        return -1;
    }

    // Declared before the window because members are destroyed in reverse order: the chart belongs
    // to the window and has to go while the clock it was given still exists.
    VirtualClock clock{kNow};
    QWidget window;
    QLineEdit* before = nullptr;
    ActivityChart* chart = nullptr;
    QLineEdit* after = nullptr;
};

TEST_F(ActivityChartKeyboardTest, TabStopsAtTheRangeSwitchThenTheColumnsAndTheKeysMoveInsideEach) {
    using Part = ActivityChart::KeyboardPart;
    constexpr auto week = TypingChartRange::week;
    constexpr auto month = TypingChartRange::month;
    ASSERT_TRUE(QTest::qWaitFor([this] { return before->hasFocus(); }, 2000));
    // One key press and the whole state expected after it. The steps form a single walk, each
    // starting where the one before ended, so a step put in or taken out changes what the later
    // ones must expect.
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget* focus;
        Part part;
        TypingChartRange range;
        int column; // selected period, -1 for none
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // The week runs Tuesday 4 to Monday 10 March; today is its last column.
    for (const Step& step : {
             Step{Qt::Key_Tab, none, chart, Part::rangeSwitch, week, -1},
             Step{Qt::Key_Right, none, chart, Part::rangeSwitch, month, -1},
             Step{Qt::Key_Right, none, chart, Part::rangeSwitch, month, -1},
             Step{Qt::Key_Space, none, chart, Part::rangeSwitch, week, -1},
             Step{Qt::Key_Return, none, chart, Part::rangeSwitch, month, -1},
             Step{Qt::Key_Home, none, chart, Part::rangeSwitch, week, -1},
             Step{Qt::Key_Tab, none, chart, Part::columns, week, 6},
             Step{Qt::Key_Left, none, chart, Part::columns, week, 5},
             Step{Qt::Key_Home, none, chart, Part::columns, week, 0},
             Step{Qt::Key_Left, none, chart, Part::columns, week, 0},
             Step{Qt::Key_End, none, chart, Part::columns, week, 6},
             Step{Qt::Key_Right, none, chart, Part::columns, week, 6},
             Step{Qt::Key_Tab, Qt::ShiftModifier, chart, Part::rangeSwitch, week, -1},
             Step{Qt::Key_Tab, none, chart, Part::columns, week, 6},
             Step{Qt::Key_Tab, none, after, Part::columns, week, -1},
             Step{Qt::Key_Tab, Qt::ShiftModifier, chart, Part::columns, week, 6},
             Step{Qt::Key_Tab, Qt::ShiftModifier, chart, Part::rangeSwitch, week, -1},
             Step{Qt::Key_Tab, Qt::ShiftModifier, before, Part::rangeSwitch, week, -1},
         }) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        // On the range switch, Right stops at the month and a second Right changes nothing, while
        // Space and Return flip between the two ranges. Entering the columns selects today, column
        // 6, and the arrows stop at 0 and 6 instead of wrapping round.
        press(step.key, step.modifiers);
        EXPECT_TRUE(step.focus->hasFocus());
        // This is also checked after the focus has left the chart. Leaving forwards clears the
        // selection but keeps the part at columns, and Shift+Tab from the field after it comes
        // back to the columns with today selected.
        EXPECT_EQ(chart->keyboardPart(), step.part);
        EXPECT_EQ(chart->model().range(), step.range);
        EXPECT_EQ(selectedColumn(), step.column);
    }
}

TEST_F(ActivityChartKeyboardTest, ScreenReadersSeeTheFiguresTheRangeSegmentsAndOneButtonPerPeriod) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(chart);
    ASSERT_NE(face, nullptr);
    const auto week = chart->model().buckets(kNow, kUtc);
    ASSERT_EQ(week.size(), 7);
    // The children come in a fixed order: two figures, two range segments, seven days and the
    // footnote. The days therefore start at index 4 and the footnote is at 4 + 7 = 11. The indices
    // used below rest on this count.
    ASSERT_EQ(face->childCount(), 2 + 2 + 7 + 1);
    const auto name = [face](int i) { return face->child(i)->text(QAccessible::Name); };
    EXPECT_EQ(name(0), QStringLiteral("今日 7"));
    EXPECT_EQ(name(1), QStringLiteral("累计 9"));
    EXPECT_EQ(name(2), QStringLiteral("周"));
    EXPECT_EQ(name(3), QStringLiteral("月"));
    EXPECT_EQ(face->child(2)->role(), QAccessible::RadioButton);
    EXPECT_TRUE(face->child(2)->state().checked);
    EXPECT_FALSE(face->child(3)->state().checked);
    for (int i = 0; i < week.size(); ++i) {
        EXPECT_EQ(face->child(4 + i)->role(), QAccessible::Button);
        EXPECT_EQ(name(4 + i), chart->model().accessibilityLabel(week.at(i)));
        // An accessible rectangle is in screen coordinates. Moving it back by the chart's own
        // screen position makes it comparable with rect(), which starts at 0, 0.
        EXPECT_TRUE(
            chart->rect().contains(face->child(4 + i)->rect().translated(-chart->mapToGlobal(QPoint(0, 0)))));
    }
    EXPECT_EQ(name(11), QStringLiteral("近 7 天 · 输入词数"));

    // The keyboard's place is the focused child; pressing a child acts as a click.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    ASSERT_NE(face->focusChild(), nullptr);
    EXPECT_EQ(face->focusChild()->text(QAccessible::Name), chart->model().accessibilityLabel(week.last()));
    EXPECT_TRUE(face->focusChild()->state().selected);
    // Child 3 is the month segment. The press goes through the accessibility interface, without
    // mouse or keyboard, and must change the range just as a click does.
    face->child(3)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chart->model().range(), TypingChartRange::month);
    EXPECT_TRUE(face->child(3)->state().checked);
    EXPECT_EQ(face->childCount(), 2 + 2 + 6 + 1); // March 2025 touches six weeks
}

// Real stores, statistics and settings over a temporary home and a virtual clock, for the tests of
// the page model and of the page. Nothing here builds a model: a test does that through
// makeModel(), or by hand when it needs other settings or the log. A model made in a test body is
// destroyed before the members it uses.
class ActivityPageModelTest : public ::testing::Test {
protected:
    ActivityPageModelTest() {
        HistoryStore::Options options;
        options.databasePath = home.path() + QStringLiteral("/history.sqlite");
        options.clock = &clock;
        options.defaults = &defaults;
        options.timeZone = kUtc;
        options.logger = &log.logger();
        store = std::make_unique<HistoryStore>(options);
        DesktopTypingActivity::Options typingOptions;
        typingOptions.filePath = home.path() + QStringLiteral("/typing-activity.json");
        typingOptions.clock = &clock;
        typingOptions.timeZone = kUtc;
        typingOptions.logger = &log.logger();
        typing = std::make_unique<DesktopTypingActivity>(typingOptions);
        // Built last because it takes both the store and the typing activity. It is also declared
        // after them, so it is destroyed before them.
        stats = std::make_unique<HistoryStatsModel>(*store, *typing, clock);
    }

    // The callback counts in pageChanges how often the model tells the page about a change. The
    // logger, the last of the dependencies, is left out here; tests that read the log fill in the
    // dependencies themselves.
    std::unique_ptr<ActivityPageModel> makeModel(std::optional<QTimeZone> zone = kUtc) {
        return std::make_unique<ActivityPageModel>(ActivityPageModel::Dependencies{
            *stats, settings, defaults, clock, std::move(zone), [this] { ++pageChanges; }});
    }

    void insertAt(const QDateTime& when, const QString& translation) {
        // insert() takes no time, so the record gets its date from the clock, which has to be set
        // first. The clock stays at that moment afterwards: a test that inserts older rows must
        // put it back to kNow before it asks what today is.
        clock.setWallTime(when);
        store->insert(QStringLiteral("原文"), translation, std::nullopt, 10);
        store->drainWrites();
        settle();
    }

    /// Delivers what the stores announced and what the statistics model read back (on the store's queue).
    void settle() {
        // One round is not enough, because delivering one thing can start the next: a finished
        // write is announced, the statistics model reads the rows again on the queue, and that
        // result has to be delivered as well.
        for (int i = 0; i < 5; ++i) {
            store->drainWrites();
            QCoreApplication::processEvents();
            clock.settle();
        }
    }

    // Declared first, so the folder is there before the other members are built and is removed
    // after the database in it has been closed.
    test::ScopedXdgHome home;
    VirtualClock clock{kNow};
    DefaultsStore defaults;
    SettingsStore settings{defaults};
    test::CapturingLogger log{clock};
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<DesktopTypingActivity> typing;
    std::unique_ptr<HistoryStatsModel> stats;
    // A running count over the whole test, so expected values add up from case to case.
    int pageChanges = 0;
};

TEST_F(ActivityPageModelTest, DayKeysFollowTheLocalCalendarAndZone) {
    struct Case {
        QString createdAt;
        std::optional<QTimeZone> zone;
        std::optional<QString> key;
        QString time;
    };
    // The name of a day depends on calendar dates in the zone, not on hours passed: 23:59:59 on 9
    // March is about twelve hours before kNow and already yesterday. 16:00 UTC on 8 March is
    // midnight of 9 March in Shanghai, hence yesterday, and one minute earlier is still the 8th,
    // which is named by its date. The last text has no zone and is not in the stored form, so its
    // day is unknown and its time empty.
    const std::vector<Case> cases{
        {QStringLiteral("2025-03-10T00:00:00Z"), kUtc, opt(u"今天"), QStringLiteral("00:00")},
        {QStringLiteral("2025-03-09T23:59:59Z"), kUtc, opt(u"昨天"), QStringLiteral("23:59")},
        // 07:30 the next morning in Shanghai: today there, yesterday in UTC.
        {QStringLiteral("2025-03-09T23:30:00Z"), kShanghai, opt(u"今天"), QStringLiteral("07:30")},
        {QStringLiteral("2025-03-08T16:00:00Z"), kShanghai, opt(u"昨天"), QStringLiteral("00:00")},
        {QStringLiteral("2025-03-08T15:59:00Z"), kShanghai, opt(u"3月8日 周六"), QStringLiteral("23:59")},
        {QStringLiteral("2025-03-05T08:00:00Z"), kUtc, opt(u"3月5日 周三"), QStringLiteral("08:00")},
        {QStringLiteral("2024-12-29T08:00:00Z"), kUtc, opt(u"12月29日 周日"), QStringLiteral("08:00")},
        {QStringLiteral("2025-03-10 08:00"), kUtc, opt(u"未知日期"), QString()},
    };
    for (const auto& c : cases) {
        // The zone is given to a model when it is built, so each case needs a model of its own.
        const auto model = makeModel(c.zone);
        EXPECT_EQ(model->dateGroupKey(c.createdAt), c.key) << c.createdAt.toStdString();
        EXPECT_EQ(model->formatTime(c.createdAt), c.time) << c.createdAt.toStdString();
    }
}

TEST_F(ActivityPageModelTest, GroupsRunsOfDaysAndOpensOnlyToday) {
    // Six days before Monday 10 March is Tuesday 4 March, which is far enough back to be named by
    // its date instead of a word.
    insertAt(kNow.addDays(-6), QStringLiteral("older"));
    insertAt(kNow.addDays(-1), QStringLiteral("yesterday one"));
    // A minute after the other one, so that the order within the day can be told: the later row
    // must come first.
    insertAt(kNow.addDays(-1).addSecs(60), QStringLiteral("yesterday two"));
    insertAt(kNow, QStringLiteral("today"));
    clock.setWallTime(kNow);
    const auto model = makeModel();
    model->appeared();
    settle();
    const auto groups = model->groupedRecords();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups.at(0).day, QStringLiteral("今天"));
    EXPECT_EQ(groups.at(1).day, QStringLiteral("昨天"));
    EXPECT_EQ(groups.at(1).records.size(), 2);
    EXPECT_EQ(groups.at(1).records.at(0).translation, QStringLiteral("yesterday two")); // newest first
    EXPECT_EQ(groups.at(2).day, QStringLiteral("3月4日 周二"));
    // The first appearance closes the days other than today. After that toggleDay treats them
    // alike, and today can be closed too.
    EXPECT_EQ(model->collapsedDays(), (QSet<QString>{QStringLiteral("昨天"), QStringLiteral("3月4日 周二")}));
    model->toggleDay(QStringLiteral("昨天"));
    EXPECT_FALSE(model->isCollapsed(QStringLiteral("昨天")));
    model->toggleDay(QStringLiteral("今天"));
    EXPECT_TRUE(model->isCollapsed(QStringLiteral("今天")));
}

TEST_F(ActivityPageModelTest, AConversionMadeWhileOpenShowsUpAndClearingKeepsTheVocabulary) {
    const auto model = makeModel();
    model->appeared();
    settle();
    // Set up after the first load has settled, so the count belongs to the insert below. Its lower
    // bound is 1 because a single conversion may be announced more than once on its way through
    // the stores.
    QSignalSpy changed(model.get(), &ActivityPageModel::changed);
    EXPECT_TRUE(model->groupedRecords().isEmpty());

    insertAt(kNow, QStringLiteral("Lanterns glow brightly"));
    EXPECT_GE(changed.count(), 1);
    ASSERT_EQ(model->groupedRecords().size(), 1);
    EXPECT_FALSE(model->isCollapsed(QStringLiteral("今天")));
    EXPECT_EQ(stats->dailyCounts().value(QStringLiteral("2025-03-10")), 1);
    // The three words of "Lanterns glow brightly" are three entries. The same count is expected
    // again after clearing, although the records they came from are gone by then.
    EXPECT_EQ(stats->vocabulary().size(), 3);

    model->clearHistory();
    store->drainWrites();
    settle();
    EXPECT_TRUE(model->groupedRecords().isEmpty());
    EXPECT_EQ(stats->vocabulary().size(), 3);
}

TEST_F(ActivityPageModelTest, ChartMetricComesFromTheDefaults) {
    const auto model = makeModel();
    struct Case {
        std::optional<QString> stored;
        bool typingChart;
    };
    // Only "typing" picks the typing chart; a missing value and an unknown one such as "weekly"
    // both give the conversions chart. The case without a value has to come first, since the later
    // ones leave theirs in the defaults. One model answers them all, so it must notice values
    // stored after it was built.
    for (const auto& c :
         {Case{std::nullopt, false}, Case{QStringLiteral("typing"), true},
          Case{QStringLiteral("conversions"), false}, Case{QStringLiteral("weekly"), false}}) {
        if (c.stored) {
            defaults.setString(ActivityPageModel::kChartMetricKey, *c.stored);
        }
        EXPECT_EQ(model->showsTypingChart(), c.typingChart);
    }
    model->setChartMetric(ActivityPageModel::kTypingMetric);
    EXPECT_EQ(defaults.string(ActivityPageModel::kChartMetricKey), QStringLiteral("typing"));
}

TEST_F(ActivityPageModelTest, RetentionCommitStoresOnlyChangesButAlwaysTellsThePage) {
    const auto model = makeModel();
    model->appeared();
    settle();
    int settingsChanges = 0;
    settings.setOnChange([&](const AppSettings&) { ++settingsChanges; });
    const qint64 current = settings.settings().historyRetention;
    struct Case {
        qint64 value;
        int settingsChanges;
        int pageChanges;
    };
    // Both counts are running totals. Committing the current value changes no setting, yet the
    // page is told, so it can put its field in order again. Then 50, 0 and -5 each add one to both
    // counts, and the negative value is kept as given, not raised to zero.
    for (const auto& c : {Case{current, 0, 1}, Case{50, 1, 2}, Case{0, 2, 3}, Case{-5, 3, 4}}) {
        model->commitRetention(c.value);
        EXPECT_EQ(settings.settings().historyRetention, c.value);
        // Read back from the defaults, so a value held only in the settings object would not pass.
        EXPECT_EQ(SettingsStore::readStored(defaults).historyRetention, c.value);
        EXPECT_EQ(settingsChanges, c.settingsChanges);
        EXPECT_EQ(pageChanges, c.pageChanges);
    }
}

// The retention field commits when editing ends (Return or the focus leaving), not on each digit: typing
// "1000" never stores "1" on the way. Nothing asks first: a limit below the rows kept is stored at once
// (the store trims at its next insert), and clearing deletes every row at once, not only the rows shown.
TEST_F(ActivityPageModelTest, RetentionCommitsWhenEditingEndsAndClearingDeletesAtOnce) {
    for (int i = 0; i < 3; ++i) {
        insertAt(kNow.addSecs(i), QStringLiteral("Row %1").arg(i));
    }
    const auto model = makeModel();
    model->appeared();
    settle();
    ActivityPage page(
        *model, clock, [](const QString&) {}, kUtc);
    int settingsChanges = 0;
    settings.setOnChange([&](const AppSettings&) { ++settingsChanges; });
    page.show();
    QApplication::setActiveWindow(&page);
    // Leaving a field ends the editing only if the field had the focus, and that needs an active
    // window. Without this wait the case that moves the focus away could find nothing to commit.
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.isActiveWindow(); }, 2000));
    auto& field = page.retentionField();
    struct Case {
        const char* typed;
        bool byReturn; // else the focus leaves
        qint64 stored;
        int settingsChanges;
    };
    for (const auto& c : {Case{"1000", true, 1000, 1}, Case{"1", true, 1, 2}, Case{"0", false, 0, 3}}) {
        field.setFocus();
        field.selectAll();
        QTest::keyClicks(&field, QString::fromUtf8(c.typed));
        // The digits are in the field but the editing has not ended, so the count must still be
        // that of the case before. A commit on each key would have raised it four times for
        // "1000".
        EXPECT_EQ(settingsChanges, c.settingsChanges - 1) << c.typed;
        if (c.byReturn) {
            QTest::keyClick(&field, Qt::Key_Return);
        } else {
            page.clearButton().setFocus();
        }
        EXPECT_EQ(settings.settings().historyRetention, c.stored) << c.typed;
        EXPECT_EQ(settingsChanges, c.settingsChanges) << c.typed;
        // Parsed with the locale because the field may group its digits: 1000 can be shown as
        // "1,000".
        EXPECT_EQ(QLocale().toLongLong(field.text()), c.stored);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The limit in force is 0 by now and the three rows are still there.
    EXPECT_EQ(stats->records().size(), 3); // trimmed only at the next insert

    page.clearButton().click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    store->drainWrites();
    settle();
    EXPECT_TRUE(stats->records().isEmpty());
    // Asked of the store itself, since the statistics model could be empty while rows remained in
    // the database.
    EXPECT_EQ(store->fetchPage(0, 100, false).size(), 0);
}

// A config folder that takes no write: the limit typed is not kept. The field shows the stored limit
// again, a line under it says so (the cause in its tooltip), and each failure is logged with its cause.
TEST_F(ActivityPageModelTest, ALimitTheDiskDidNotTakeIsToldAtTheFieldAndLoggedEachTime) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    // Declared before the store whose write function refers to it, so it lives longer. Changing it
    // switches the disk between failing and working without building anything anew.
    bool readOnly = false;
    // Stands in for the write system call and keeps to its contract: on failure it returns -1 and
    // leaves the reason in errno, from which the text of the cause is made. Otherwise the bytes
    // really reach the file in the temporary folder.
    DefaultsStore fileDefaults(path, {}, AtomicFileWriter([&readOnly](int fd, const void* data, size_t size) {
                                   if (readOnly) {
                                       errno = EROFS;
                                       return ssize_t{-1};
                                   }
                                   return ::write(fd, data, size);
                               }));
    SettingsStore fileSettings(fileDefaults);
    ActivityPageModel model(ActivityPageModel::Dependencies{*stats, fileSettings, fileDefaults, clock, kUtc,
                                                            [this] { ++pageChanges; }, &log.logger()});
    model.appeared();
    ActivityPage page(
        model, clock, [](const QString&) {}, kUtc);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.isActiveWindow(); }, 2000));
    auto& field = page.retentionField();
    const QString cause = QString::fromLocal8Bit(std::strerror(EROFS));

    readOnly = true;
    // Two different limits, each refused. The one in force stays 300 in the settings, the model
    // and the field, so the second attempt starts from the same state as the first and has to be
    // reported by itself.
    for (const char* typed : {"50", "70"}) {
        field.setFocus();
        field.selectAll();
        QTest::keyClicks(&field, QString::fromUtf8(typed));
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(fileSettings.settings().historyRetention, 300) << typed;
        EXPECT_EQ(model.historyRetention(), 300) << typed;
        EXPECT_EQ(QLocale().toLongLong(field.text()), 300) << typed;
        EXPECT_TRUE(page.retentionFailureLine().isVisibleTo(&page)) << typed;
        EXPECT_TRUE(page.retentionFailureLine().toolTip().contains(cause)) << typed;
    }
    // One line for each refused attempt, so a repeated failure is not swallowed as already known.
    const auto failures = log.linesContaining(QStringLiteral("setting not saved"));
    ASSERT_EQ(failures.size(), 2);
    for (const auto& failure : failures) {
        EXPECT_TRUE(failure.contains(QStringLiteral("historyRetention"))) << failure.toStdString();
        EXPECT_TRUE(failure.contains(cause)) << failure.toStdString();
    }

    readOnly = false;
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("50"));
    QTest::keyClick(&field, Qt::Key_Return);
    // A new store over the same path reads what is in the file, which the memory of fileDefaults
    // could not prove. The successful write also takes the failure line away.
    EXPECT_EQ(SettingsStore::readStored(DefaultsStore(path)).historyRetention, 50);
    EXPECT_FALSE(page.retentionFailureLine().isVisibleTo(&page));
}

// The field at the window's lower edge, the page scrolled to it: the line under it that says the limit was
// not kept is scrolled into sight, not drawn below the edge.
TEST_F(ActivityPageModelTest, ALimitRefusedAtTheLowerEdgeIsScrolledIntoSight) {
    QTemporaryDir dir;
    DefaultsStore fileDefaults(dir.path() + QStringLiteral("/defaults.json"), {},
                               AtomicFileWriter([](int, const void*, size_t) {
                                   // This disk refuses from the start and for good, so the failure
                                   // line is certain to appear.
                                   errno = EACCES;
                                   return ssize_t{-1};
                               }));
    SettingsStore fileSettings(fileDefaults);
    ActivityPageModel model(
        ActivityPageModel::Dependencies{*stats, fileSettings, fileDefaults, clock, kUtc, {}, &log.logger()});
    model.appeared();
    // Declared after the model: the window owns the page and takes it along when it is destroyed,
    // while the model still exists.
    QScrollArea window;
    window.setWidgetResizable(true);
    auto* page = new ActivityPage(
        model, clock, [](const QString&) {}, kUtc);
    window.setWidget(page);
    window.resize(541, 473);
    window.show();
    settle();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.isActiveWindow(); }, 2000));
    auto& field = page->retentionField();
    // Only the field's row shows above the edge.
    window.resize(541, field.mapTo(page, QPoint(0, field.height())).y() + 4 + 2 * window.frameWidth());
    settle();
    // The page must still be at its top here. Had it scrolled already, the check at the end could
    // pass without the failure line having been brought into sight.
    ASSERT_EQ(window.verticalScrollBar()->value(), 0);

    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("200"));
    QTest::keyClick(&field, Qt::Key_Return);
    settle();

    const QLabel& line = page->retentionFailureLine();
    ASSERT_TRUE(line.isVisibleTo(page));
    EXPECT_EQ(line.text(), ActivityPageModel::kRetentionNotSaved);
    // The line's place as seen through the scroll area. The whole rectangle has to lie inside the
    // view, so a line that is half cut off fails too.
    const QRect inSight(line.mapTo(window.viewport(), QPoint(0, 0)), line.size());
    EXPECT_TRUE(window.viewport()->rect().contains(inSight))
        << "line at y " << inSight.top() << "–" << inSight.bottom() << ", window shows 0–"
        << window.viewport()->height() - 1;
}

// A conversion of a long sentence is cut to the window's width: the page, its open day included, is never
// wider than the window that shows it.
TEST_F(ActivityPageModelTest, ALongConversionLeavesThePageAsWideAsTheWindow) {
    // Thirty-two characters twelve times over, 384 in all, far more than one line of this window
    // holds.
    insertAt(kNow, QStringLiteral("When will this feature go live? ").repeated(12));
    const auto model = makeModel();
    model->appeared();
    QScrollArea window;
    window.setWidgetResizable(true);
    auto* page = new ActivityPage(
        *model, clock, [](const QString&) {}, kUtc);
    window.setWidget(page);
    window.resize(541, 473);
    window.show();
    settle();
    // Without a record on the page the width below would be right for the wrong reason.
    ASSERT_FALSE(page->findChildren<ActivityRecordText*>().isEmpty()) << "today's conversions are not shown";
    // A resizable scroll area fits its page to the view but not below the page's minimum width. A
    // text that asked for its full length would push the page past the view, and the two widths
    // would differ.
    EXPECT_EQ(page->width(), window.viewport()->width());
}

// A history file that cannot be opened: after a conversion the list says the history cannot be read, not
// that nothing was ever converted, and the conversions chart says its figures cannot be read. Once the
// store answers again, the list is the usual one.
TEST_F(ActivityPageModelTest, AHistoryThatCannotBeReadIsNotTakenForAnEmptyOne) {
    const QString path = home.path() + QStringLiteral("/unusable.sqlite");
    // SQLite cannot open a folder as a database, which makes the failure certain even for a user
    // who may read and write everything.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the database should be
    // The statistics model was built over the store that is about to be replaced, so it has to go
    // first. The same order is kept further down when the working store comes in.
    stats.reset();
    HistoryStore::Options options;
    options.databasePath = path;
    options.clock = &clock;
    options.defaults = &defaults;
    options.timeZone = kUtc;
    options.logger = &log.logger();
    store = std::make_unique<HistoryStore>(options);
    stats = std::make_unique<HistoryStatsModel>(*store, *typing, clock);
    store->insert(QStringLiteral("ni hao"), QStringLiteral("Hello."), std::nullopt, 10);
    settle();

    {
        // The page and its model live in this inner block so that both are gone before the
        // statistics they use are replaced.
        const auto model = makeModel();
        ActivityPage page(
            *model, clock, [](const QString&) {}, kUtc);
        page.resize(541, 800);
        page.show();
        settle();
        EXPECT_TRUE(model->historyUnavailable());
        const auto texts = [&page] {
            QStringList shown;
            for (const auto* label : page.findChildren<QLabel*>()) {
                // Labels for other states may exist but be hidden. Asking for visibility relative
                // to the page leaves those out, so the empty list's text counts only when it would
                // really be seen.
                if (label->isVisibleTo(&page)) {
                    shown.append(label->text());
                }
            }
            return shown;
        };
        EXPECT_TRUE(texts().contains(ActivityPageModel::kHistoryUnavailable))
            << texts().join(u'|').toStdString();
        EXPECT_TRUE(texts().contains(ActivityPageModel::kHistoryUnavailableDetail));
        EXPECT_FALSE(texts().contains(QStringLiteral("还没有翻译记录")));
        EXPECT_TRUE(page.chart().model().isUnavailable());
    }

    // The same page over a store that answers.
    stats.reset();
    // Another file in the same home, since a folder still sits at the first path. The other
    // options carry over.
    options.databasePath = home.path() + QStringLiteral("/history-again.sqlite");
    store = std::make_unique<HistoryStore>(options);
    stats = std::make_unique<HistoryStatsModel>(*store, *typing, clock);
    const auto answering = makeModel();
    ActivityPage again(
        *answering, clock, [](const QString&) {}, kUtc);
    again.show();
    settle();
    EXPECT_FALSE(answering->historyUnavailable());
    bool empty = false;
    for (const auto* label : again.findChildren<QLabel*>()) {
        empty = empty || (label->isVisibleTo(&again) && label->text() == QStringLiteral("还没有翻译记录"));
    }
    EXPECT_TRUE(empty);
}

// A history that can be read but takes no rows (a read-only folder): the rows kept still show, and a line
// over them says that new ones are not kept, until the store takes a row again.
TEST_F(ActivityPageModelTest, AHistoryThatTakesNoRowsIsToldOverTheList) {
    insertAt(kNow, QStringLiteral("Kept."));
    const auto model = makeModel();
    ActivityPage page(
        *model, clock, [](const QString&) {}, kUtc);
    page.resize(541, 800);
    page.show();
    settle();
    const auto told = [&page] {
        for (const auto* label : page.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&page) && label->text() == ActivityPageModel::kHistoryNotWritable) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(told());

    const auto raw = [this](const char* sql) {
        // A second connection to the fixture's database file. It is closed when the lambda
        // returns, so it holds no lock while the store writes.
        SQLite::Database db((home.path() + QStringLiteral("/history.sqlite")).toStdString(),
                            SQLite::OPEN_READWRITE);
        db.exec(sql);
    };
    // Root writes into a read-only folder: a trigger refuses the rows as the folder would.
    raw("CREATE TRIGGER refuse BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger aborts this insert while reading goes on working. The two states are separate:
    // the history counts as not writable but not as unavailable, and the row kept earlier is still
    // listed.
    insertAt(kNow, QStringLiteral("Lost."));
    EXPECT_TRUE(model->historyNotWritable());
    EXPECT_TRUE(told());
    EXPECT_EQ(model->stats().records().size(), 1);
    EXPECT_FALSE(model->historyUnavailable());

    raw("DROP TRIGGER refuse");
    // The next row that is taken ends the warning. The refused one is not tried again: with
    // "Kept." and "Again." there are two records, not three.
    insertAt(kNow, QStringLiteral("Again."));
    EXPECT_FALSE(model->historyNotWritable());
    EXPECT_FALSE(told());
    EXPECT_EQ(model->stats().records().size(), 2);
}

// A chart metric the disk did not take: the chart stays on the stored one (what the next start shows), the
// cause is logged and told beside the chooser until a metric is stored or the page appears again.
TEST_F(ActivityPageModelTest, AMetricTheDiskDidNotTakeIsToldAtTheChooserAndLogged) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    bool readOnly = false;
    DefaultsStore fileDefaults(path, {}, AtomicFileWriter([&readOnly](int fd, const void* data, size_t size) {
                                   if (readOnly) {
                                       errno = EROFS;
                                       return ssize_t{-1};
                                   }
                                   return ::write(fd, data, size);
                               }));
    SettingsStore fileSettings(fileDefaults);
    ActivityPageModel model(ActivityPageModel::Dependencies{*stats, fileSettings, fileDefaults, clock, kUtc,
                                                            [this] { ++pageChanges; }, &log.logger()});
    ActivityPage page(
        model, clock, [](const QString&) {}, kUtc);
    page.show();
    const QString cause = QString::fromLocal8Bit(std::strerror(EROFS));

    readOnly = true;
    model.setChartMetric(ActivityPageModel::kTypingMetric);
    // The model answers with the stored metric, not the one asked for, so the chart on the page
    // agrees with what a new start would read from the file.
    EXPECT_FALSE(model.showsTypingChart());
    EXPECT_EQ(DefaultsStore(path).string(ActivityPageModel::kChartMetricKey), std::nullopt);
    EXPECT_TRUE(page.chartMetricFailureLine().isVisibleTo(&page));
    EXPECT_EQ(page.chartMetricFailureLine().text(), QStringLiteral("配置保存失败，请重试"));
    EXPECT_TRUE(page.chartMetricFailureLine().toolTip().contains(cause));
    const auto failures = log.linesContaining(QStringLiteral("setting not saved: chartMetric"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(cause)) << failures.first().toStdString();
    // A new appearance of the page removes the message although nothing has been stored since.
    model.appeared();
    EXPECT_FALSE(page.chartMetricFailureLine().isVisibleTo(&page));

    // Fails a second time to bring the message back. Only then does the successful call below show
    // that storing a metric removes it as well.
    model.setChartMetric(ActivityPageModel::kTypingMetric);
    ASSERT_TRUE(page.chartMetricFailureLine().isVisibleTo(&page));
    readOnly = false;
    model.setChartMetric(ActivityPageModel::kTypingMetric);
    EXPECT_TRUE(model.showsTypingChart());
    EXPECT_EQ(DefaultsStore(path).string(ActivityPageModel::kChartMetricKey), QStringLiteral("typing"));
    EXPECT_FALSE(page.chartMetricFailureLine().isVisibleTo(&page));
}

// The retention row fades out sliding up under its top edge when "生词本" opens, and comes back the same
// way; a day's chevron turns a quarter and its records fade as it opens and closes; the header's hover tint
// follows the pointer. All along the page's curve, and at once with reduced motion.
TEST_F(ActivityPageModelTest, RetentionRowAndDayHeadersMoveOnTheClock) {
    insertAt(kNow.addDays(-1), QStringLiteral("Yesterday"));
    insertAt(kNow, QStringLiteral("Today"));
    clock.setWallTime(kNow);
    const auto model = makeModel();
    model->appeared();
    settle();
    ActivityPage page(
        *model, clock, [](const QString&) {}, kUtc);
    page.show();
    settle(); // showing the page reloads its rows on the store's queue
    // Looks at how an animation was set up: start, target, length in seconds and curve. It has to
    // be called right after the change that starts the animation.
    const auto expectAnimation = [](const ClockAnimation& animation, double from, double to, double seconds) {
        EXPECT_DOUBLE_EQ(animation.startValue(), from);
        EXPECT_DOUBLE_EQ(animation.target(), to);
        EXPECT_DOUBLE_EQ(animation.seconds(), seconds);
        EXPECT_EQ(animation.curve(), motion::kStandardCurve);
    };
    // True strictly between the two ends. An animation that has not moved yet and one that jumped
    // to its target both fail.
    const auto midway = [](const ClockAnimation& animation) {
        return animation.value() > 0.0 && animation.value() < 1.0;
    };

    auto& row = page.retentionRow();
    // Tab 1 hides the row and tab 0 brings it back, in that order, because the second pass starts
    // from the hidden row the first one leaves.
    for (const int tab : {1, 0}) {
        const bool shown = tab == 0;
        model->setStatsTab(tab);
        expectAnimation(row.fade().opacity(), shown ? 0.0 : 1.0, shown ? 1.0 : 0.0, 0.24);
        // The row counts as visible at once in both directions. When it goes away it may be hidden
        // only after the fade, or there would be nothing left to see fading.
        EXPECT_TRUE(row.isVisible()) << tab;
        // Half of the 240 ms. The content must be on its way by now, above its place but by less
        // than its full height. The 200 ms that follow bring the total to 320, past the end.
        clock.advance(120ms);
        EXPECT_TRUE(midway(row.fade().opacity())) << tab;
        EXPECT_LT(row.contentOffset(), 0) << tab;
        EXPECT_GT(row.contentOffset(), -row.sizeHint().height()) << tab;
        clock.advance(200ms);
        EXPECT_EQ(row.isVisible(), shown) << tab;
        EXPECT_EQ(row.contentOffset(), shown ? 0 : -row.sizeHint().height()) << tab;
    }

    const QString yesterday = QStringLiteral("昨天");
    ActivityDayHeader* header = page.dayHeader(yesterday);
    ASSERT_NE(header, nullptr);
    // The turn is 0 for a closed day and 1 for an open one; yesterday starts out closed.
    EXPECT_DOUBLE_EQ(header->turn().value(), 0.0);
    EXPECT_FALSE(page.dayRecords(yesterday)->isShown());
    header->button().click();
    ASSERT_EQ(page.dayHeader(yesterday), header); // the list is not rebuilt under the animation
    expectAnimation(header->turn(), 0.0, 1.0, 0.24);
    expectAnimation(page.dayRecords(yesterday)->opacity(), 0.0, 1.0, 0.24);
    clock.advance(120ms);
    EXPECT_TRUE(midway(header->turn()));
    EXPECT_TRUE(midway(page.dayRecords(yesterday)->opacity()));
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(header->turn().value(), 1.0);
    EXPECT_DOUBLE_EQ(page.dayRecords(yesterday)->opacity().value(), 1.0);

    // The hover events are sent by hand, so the test does not depend on where the pointer of the
    // machine happens to be.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&header->button(), &enter);
    expectAnimation(header->hoverTint(), 0.0, 1.0, 0.16);
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(header->hoverTint().value(), 1.0);

    header->button().click();
    clock.advance(300ms);
    EXPECT_DOUBLE_EQ(header->turn().value(), 0.0);
    EXPECT_FALSE(page.dayRecords(yesterday)->isShown());

    // This switch is shared by the whole process, so it is put back at the end; tests that run
    // later would otherwise find their animations already finished.
    MotionPreferences::shared().setReduceMotion(true);
    header->button().click();
    // The clock has not moved since the click: with reduced motion the new values must be there at
    // once.
    EXPECT_DOUBLE_EQ(header->turn().value(), 1.0);
    EXPECT_DOUBLE_EQ(page.dayRecords(yesterday)->opacity().value(), 1.0);
    model->setStatsTab(1);
    EXPECT_TRUE(row.isHidden());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&header->button(), &leave);
    EXPECT_DOUBLE_EQ(header->hoverTint().value(), 0.0);
    MotionPreferences::shared().setReduceMotion(false);
}

// Showing the page reloads its rows on the store's queue; they may come late (another program holding
// the file). A day the user opens or closes before they arrive stays so; the next appearance opens only
// today again.
TEST_F(ActivityPageModelTest, ADayToggledBeforeTheRowsArriveStaysAsTheUserLeftIt) {
    insertAt(kNow.addDays(-2), QStringLiteral("Older"));
    insertAt(kNow.addDays(-1), QStringLiteral("Yesterday"));
    insertAt(kNow, QStringLiteral("Today"));
    clock.setWallTime(kNow);
    const auto model = makeModel();
    model->appeared();
    settle();
    ActivityPage page(
        *model, clock, [](const QString&) {}, kUtc);
    const QString today = QStringLiteral("今天");
    const QString yesterday = QStringLiteral("昨天");
    const QString older = QStringLiteral("3月8日 周六");

    page.show(); // the rows it asks for are delivered by settle() only
    // The page has asked for its rows but they are not delivered yet, so these clicks fall into
    // the gap. When the rows arrive, setting the days up afresh would undo both of them.
    page.dayHeader(yesterday)->button().click();
    page.dayHeader(today)->button().click();
    settle();
    // Longer than the 240 ms turn, so the headers can be compared with their final values.
    clock.advance(300ms);
    EXPECT_FALSE(model->isCollapsed(yesterday));
    EXPECT_TRUE(model->isCollapsed(today));
    EXPECT_TRUE(model->isCollapsed(older));
    EXPECT_DOUBLE_EQ(page.dayHeader(yesterday)->turn().value(), 1.0);
    EXPECT_TRUE(page.dayRecords(yesterday)->isShown());
    EXPECT_DOUBLE_EQ(page.dayHeader(today)->turn().value(), 0.0);

    // Hiding and showing again is a new appearance. It forgets the choices above: yesterday closes
    // and today opens.
    page.hide();
    page.show();
    settle();
    EXPECT_EQ(model->collapsedDays(), (QSet<QString>{yesterday, older}));
}

// A day closing takes its records' height away along the animation: the day below moves up a little on
// every frame, stays drawn all the way, and never jumps at the end. Opening brings it back down.
TEST_F(ActivityPageModelTest, DaysBelowMoveWithACollapseFrameByFrame) {
    insertAt(kNow.addDays(-1), QStringLiteral("Yesterday"));
    // Four records give today's block some height, so the day below has a real distance to travel.
    for (int i = 0; i < 4; ++i) {
        insertAt(kNow, QStringLiteral("Today %1").arg(i));
    }
    clock.setWallTime(kNow);
    const auto model = makeModel();
    model->appeared();
    // In a see-through scrolling page over the window's background, as the preferences window holds it.
    QWidget window;
    window.setAutoFillBackground(true);
    auto* scroll = new QScrollArea(&window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new ActivityPage(
        *model, clock, [](const QString&) {}, kUtc);
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    scroll->setGeometry(0, 0, 520, 900);
    window.resize(520, 900);
    window.show();
    settle();
    ActivityDayHeader* today = page->dayHeader(QStringLiteral("今天"));
    ActivityDayHeader* below = page->dayHeader(QStringLiteral("昨天"));
    ASSERT_NE(today, nullptr);
    ASSERT_NE(below, nullptr);
    // Measured in the window's coordinates, so any movement of the list or of the page in it shows
    // up.
    const auto top = [&] { return below->button().mapTo(&window, QPoint(0, 0)).y(); };
    const auto belowIsDrawn = [&] {
        // What the window shows (its backing store), not a fresh rendering of the widget.
        const QRect where(below->button().mapTo(&window, QPoint(0, 0)), below->button().size());
        const QImage band =
            window.screen()
                ->grabWindow(window.winId(), where.x(), where.y(), where.width(), where.height())
                .toImage();
        // The band counts as drawn as soon as one pixel differs from its corner pixel. A header
        // that was not painted would leave one flat colour.
        for (int y = 0; y < band.height(); ++y) {
            for (int x = 0; x < band.width(); ++x) {
                if (band.pixel(x, y) != band.pixel(0, 0)) {
                    return true;
                }
            }
        }
        return false;
    };

    // The second pass opens what the first one closed and so covers the same way back.
    for (const bool closing : {true, false}) {
        SCOPED_TRACE(closing ? "closing" : "opening");
        const int start = top();
        today->button().click();
        std::vector<int> frames{start};
        // Twenty frames of 16 ms are 320 ms, which goes past the 240 ms of the animation. The last
        // entry is therefore the place at rest.
        for (int i = 0; i < 20; ++i) {
            clock.advance(16ms);
            settle();
            frames.push_back(top());
            EXPECT_TRUE(belowIsDrawn()) << "frame " << i;
        }
        const int end = frames.back();
        ASSERT_NE(start, end);
        EXPECT_TRUE(closing ? end < start : end > start);
        int moving = 0;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            const int step = frames[i] - frames[i - 1];
            EXPECT_TRUE(closing ? step <= 0 : step >= 0) << "frame " << i << " goes back";
            // For a way of 120 pixels a single frame must stay under 60. A block that kept its
            // height until the end and then dropped it would fail here.
            EXPECT_LT(std::abs(step), std::abs(end - start) / 2) << "frame " << i << " jumps";
            moving += step != 0 ? 1 : 0;
        }
        // The 240 ms hold 15 frames of 16 ms. Some may move by less than a pixel and count as
        // standing still, so about half of them is asked for.
        EXPECT_GE(moving, 8) << "the day below moves on most frames of 0.24 s";
    }
}

// A page destroyed while a limit is half typed in it (quitting, or its window replacing it): the field
// loses the focus after the page's own part is gone, and nothing is stored.
TEST_F(ActivityPageModelTest, APageDestroyedWhileTheLimitIsTypedStoresNothing) {
    const auto model = makeModel();
    model->appeared();
    settle();
    const qint64 stored = settings.settings().historyRetention;
    int settingsChanges = 0;
    settings.setOnChange([&](const AppSettings&) { ++settingsChanges; });
    const int pageChangesBefore = pageChanges;
    // First the page is a window of its own, then a child of a window that outlives it.
    // Destruction takes the focus from the field in either case, but different widgets are left
    // standing.
    for (const bool insideAWindow : {false, true}) {
        SCOPED_TRACE(insideAWindow ? "inside a window that stays" : "its own window");
        QWidget window;
        // Held by a unique_ptr even with a parent, so the test picks the moment of destruction. A
        // Qt child that is deleted first leaves its parent's list, and the window does not delete
        // it again.
        auto page = std::make_unique<ActivityPage>(
            *model, clock, [](const QString&) {}, kUtc, insideAWindow ? &window : nullptr);
        QWidget& top = insideAWindow ? window : *page;
        top.show();
        QApplication::setActiveWindow(&top);
        ASSERT_TRUE(QTest::qWaitFor([&top] { return top.isActiveWindow(); }, 2000));
        auto& field = page->retentionField();
        field.setFocus();
        ASSERT_TRUE(field.hasFocus());
        field.selectAll();
        // No Return follows, so this is an edit that has not ended. Only the destruction in the
        // next step could commit it.
        QTest::keyClicks(&field, QStringLiteral("12"));
        page.reset();
        EXPECT_EQ(settingsChanges, 0);
        EXPECT_EQ(settings.settings().historyRetention, stored);
        // The page must not be told either, as a commit tells it even when the value has not
        // changed.
        EXPECT_EQ(pageChanges, pageChangesBefore);
    }
}

// Tab walks the page top to bottom and round again; a day header opened from the keyboard keeps the
// focus although the list is rebuilt; the two sub-tabs are one stop that Left and Right switch.
TEST_F(ActivityPageModelTest, TheKeyboardWalksThePageInReadingOrderAndKeepsItsPlace) {
    insertAt(kNow.addDays(-1), QStringLiteral("Yesterday"));
    insertAt(kNow, QStringLiteral("Today"));
    const auto model = makeModel();
    model->appeared();
    settle();
    ActivityPage page(
        *model, clock, [](const QString&) {}, kUtc);
    page.show();
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.isActiveWindow(); }, 2000));
    page.findChild<QWidget*>(QStringLiteral("activity.metric"))->setFocus(Qt::TabFocusReason);
    const auto focused = [] {
        const QWidget* widget = QApplication::focusWidget();
        return widget == nullptr ? QStringLiteral("(nothing)") : widget->accessibleName();
    };
    const auto press = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };

    EXPECT_EQ(QApplication::focusWidget()->accessibleDescription(), QStringLiteral("转换次数"));
    QStringList walked{focused()};
    // Nine presses give ten names with the starting one, and the last equals the first, so the
    // circle has nine stops. Yesterday is closed and adds just its header, while today also has
    // the copy button of its record.
    for (int i = 0; i < 9; ++i) {
        press(Qt::Key_Tab);
        walked.append(focused());
    }
    // The chart is two stops: its range switch, then its columns.
    EXPECT_EQ(walked, (QStringList{"统计类型", "转换次数", "转换次数", "转换记录", "最多保留", "清空", "今天",
                                   "复制", "昨天", "统计类型"}));

    // Yesterday's header is the ninth stop, eight presses after the chooser where the first walk
    // ended.
    for (int i = 0; i < 8; ++i) {
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(focused(), QStringLiteral("昨天"));
    // Looks the focused widget up on each call. The list may be rebuilt when a day opens, and an
    // interface kept from before could belong to a widget that is gone.
    const auto readerState = [] {
        return QAccessible::queryAccessibleInterface(QApplication::focusWidget())->state();
    };
    EXPECT_TRUE(readerState().expandable);
    EXPECT_TRUE(readerState().collapsed);
    press(Qt::Key_Space);
    EXPECT_FALSE(model->isCollapsed(QStringLiteral("昨天")));
    EXPECT_EQ(focused(), QStringLiteral("昨天"));
    EXPECT_TRUE(readerState().expanded);
    EXPECT_FALSE(readerState().collapsed);
    press(Qt::Key_Tab);
    // The open day now has its record in the walk, right after the header. The description carries
    // the translated text, which tells this copy button from the one under today.
    EXPECT_EQ(QApplication::focusWidget()->accessibleDescription(), QStringLiteral("Yesterday"));

    for (QAbstractButton* tab : page.findChildren<QAbstractButton*>()) {
        if (tab->accessibleName() == QStringLiteral("转换记录")) {
            tab->setFocus(Qt::TabFocusReason);
        }
    }
    ASSERT_EQ(focused(), QStringLiteral("转换记录"));
    struct Step {
        Qt::Key key;
        int statsTab;
        const char* focus;
    };
    // Right goes from the first sub-tab to the second and stops there, and Left goes back. The
    // focus, the checked button and the model's tab must move together at each step.
    for (const Step& step : {Step{Qt::Key_Right, 1, "生词本"}, Step{Qt::Key_Right, 1, "生词本"},
                             Step{Qt::Key_Left, 0, "转换记录"}}) {
        press(step.key);
        EXPECT_EQ(model->statsTab(), step.statsTab);
        EXPECT_EQ(focused(), QString::fromUtf8(step.focus));
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(QApplication::focusWidget())->isChecked());
    }
}

} // namespace

} // namespace quill
