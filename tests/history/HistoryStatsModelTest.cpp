/*
 * Checks how a HistoryStatsModel follows a HistoryStore and a DesktopTypingActivity: what it holds
 * once built, when it reads again, and what it keeps showing while a source is locked or failing.
 * Database results reach the model in two steps: drainWrites() lets the store's queue finish, then
 * clock.settle() delivers what was posted. The typing numbers need no such wait. Both sources and
 * the model share one VirtualClock, so dates and deliveries are fixed by the test.
 */
#include "history/HistoryStatsModel.h"

#include "HistoryPrinters.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStore.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

// Declaration order matters: home exists before the paths built from it, and the store and typing,
// declared last, are destroyed while the clock, defaults and log they point to still live.
class HistoryStatsModelTest : public ::testing::Test {
protected:
    HistoryStatsModelTest() {
        HistoryStore::Options storeOptions;
        storeOptions.databasePath = home.path() + QStringLiteral("/history.sqlite");
        storeOptions.clock = &clock;
        storeOptions.defaults = &defaults;
        storeOptions.timeZone = QTimeZone::utc();
        storeOptions.logger = &log.logger();
        store = std::make_unique<HistoryStore>(storeOptions);

        DesktopTypingActivity::Options typingOptions;
        typingOptions.filePath = typingPath;
        typingOptions.clock = &clock;
        typingOptions.timeZone = QTimeZone::utc();
        typingOptions.logger = &log.logger();
        typing = std::make_unique<DesktopTypingActivity>(typingOptions);
    }

    // Settling before the return delivers the notices of these rows, so a model built afterwards
    // does not count them as new changes.
    void insertRows(int count) {
        for (int i = 0; i < count; ++i) {
            store->insert(QStringLiteral("o"), QStringLiteral("Lantern"), std::nullopt, 1);
        }
        store->drainWrites();
        clock.settle();
    }

    test::ScopedXdgHome home;
    VirtualClock clock{QDateTime(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC)};
    DefaultsStore defaults;
    test::CapturingLogger log{clock};
    QString typingPath = home.path() + QStringLiteral("/typing-activity.json");
    /// Delivers what the history store read for a model.
    void answered() {
        store->drainWrites();
        clock.settle();
    }

    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<DesktopTypingActivity> typing;
};

TEST_F(HistoryStatsModelTest, LoadsEverythingAtConstruction) {
    insertRows(150);
    typing->add(4, clock.now());
    HistoryStatsModel model(*store, *typing, clock);
    EXPECT_EQ(model.typing().today, 4);
    answered();

    // One page holds 100 rows, newest first: of ids 1 to 150 it shows 150 down to 51. The word and
    // day counts below still cover all 150.
    ASSERT_EQ(model.records().size(), 100);
    EXPECT_EQ(model.records().first().id, 150);
    EXPECT_EQ(model.records().last().id, 51);
    EXPECT_EQ(model.vocabulary(),
              (QList<VocabRecord>{{QStringLiteral("lantern"), 150, QStringLiteral("2025-03-10T12:00:00Z")}}));
    EXPECT_EQ(model.dailyCounts(), (QMap<QString, qint64>{{QStringLiteral("2025-03-10"), 150}}));
    EXPECT_EQ(model.typing().today, 4);
    EXPECT_FALSE(model.typingUnavailable());
}

TEST_F(HistoryStatsModelTest, ACommittedInsertCausesOneFullReload) {
    HistoryStatsModel model(*store, *typing, clock);
    // The first load has to be over before the spies attach, or it would be counted as a reload.
    answered();
    QSignalSpy records(&model, &HistoryStatsModel::recordsChanged);
    QSignalSpy typingSnapshots(&model, &HistoryStatsModel::typingChanged);

    store->insert(QStringLiteral("o"), QStringLiteral("Lantern"), std::nullopt, 1);
    answered(); // the commit is announced, and the model reads again
    answered();

    EXPECT_EQ(records.count(), 1);
    EXPECT_EQ(typingSnapshots.count(), 1);
    EXPECT_EQ(model.records().size(), 1);

    HistoryStore other(HistoryStore::Options{home.path() + QStringLiteral("/other.sqlite"), &clock, &defaults,
                                             QTimeZone::utc(), &log.logger()});
    other.insert(QStringLiteral("o"), QStringLiteral("t"), std::nullopt, 1);
    other.drainWrites();
    clock.settle();
    EXPECT_EQ(records.count(), 1); // another store's change is not ours
}

TEST_F(HistoryStatsModelTest, FailingTypedWordsKeepTheLastNumbersUntilAWriteSucceeds) {
    typing->add(5, clock.now());
    // Puts the 5 on disk and shows that this path can be written before it is blocked below.
    ASSERT_TRUE(typing->flush());
    HistoryStatsModel model(*store, *typing, clock);
    ASSERT_EQ(model.typing().today, 5);
    answered();

    // A second store instance over a file that is no longer readable.
    QFile::remove(typingPath);
    QDir().mkpath(typingPath); // a folder where the file should be
    DesktopTypingActivity::Options options;
    options.filePath = typingPath;
    options.clock = &clock;
    options.timeZone = QTimeZone::utc();
    options.logger = &log.logger();
    DesktopTypingActivity broken(options);
    HistoryStatsModel brokenModel(*store, broken, clock);
    EXPECT_TRUE(brokenModel.typingUnavailable());

    typing->add(1, clock.now());
    EXPECT_FALSE(typing->flush()); // the folder blocks the atomic replace
    clock.settle();
    EXPECT_TRUE(model.typingUnavailable());
    // The 1 just added is not shown while its write fails; it is kept, and the next flush that
    // succeeds makes the total 5 + 1 = 6.
    EXPECT_EQ(model.typing().today, 5);

    // rmdir() removes only an empty folder, so it also relies on the failed flush having left
    // nothing inside.
    QDir().rmdir(typingPath);
    EXPECT_TRUE(typing->flush());
    clock.settle();
    EXPECT_FALSE(model.typingUnavailable());
    EXPECT_EQ(model.typing().today, 6);
}

// The history is read off the main thread: while another program holds the file the model keeps showing
// what it had, and the answer comes once the file is free.
TEST_F(HistoryStatsModelTest, AReloadWhileTheFileIsLockedKeepsWhatItShows) {
    insertRows(2);
    HistoryStatsModel model(*store, *typing, clock);
    answered();
    ASSERT_EQ(model.records().size(), 2);

    SQLite::Database browser((home.path() + QStringLiteral("/history.sqlite")).toStdString(),
                             SQLite::OPEN_READWRITE);
    // The lock is taken after the first load and before reload(), so only the second read meets
    // it.
    browser.exec("BEGIN EXCLUSIVE");
    browser.exec("INSERT INTO history (createdAt, original, translation, latencyMs) "
                 "VALUES ('2025-03-10T12:00:00Z', 'o', 'Browser', 1)");
    model.reload(); // returns at once; the read waits on the store's queue
    EXPECT_EQ(model.records().size(), 2);
    browser.exec("COMMIT");
    answered();
    ASSERT_EQ(model.records().size(), 3);
    EXPECT_EQ(model.records().first().translation, QStringLiteral("Browser"));
    // Waiting for the lock counts as no failure, so nothing may be logged.
    EXPECT_TRUE(log.linesContaining(QStringLiteral("history database operation failed")).isEmpty());
}

} // namespace
} // namespace quill
