/*
 * Drives HistoryStore over real SQLite files in a temporary home and checks what it keeps, trims,
 * counts, announces and logs, also when the file is damaged, locked, read-only or no database at
 * all. Writes run on the store's own queue: insert() and deleteAll() hand work over, drainWrites()
 * waits for it, and clock.settle() then delivers the notices to the main thread. A write held up
 * by a lock is tried again by the virtual clock, so tests advance it by kFirstRetryDelay and drain
 * once more. Faults are planted through a second SQLite connection or straight in the file system.
 * The last test runs Migrator alone on a database in memory.
 */
#include "history/HistoryStore.h"

#include "HistoryPrinters.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "history/Migrator.h"
#include "settings/SettingsStore.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

// Eight hours ahead of UTC on the dates used here, so a local day starts at 16:00 UTC of the day
// before.
const QTimeZone kShanghai(QByteArrayLiteral("Asia/Shanghai"));

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// The stores of one test share the clock, the defaults and the log. Counts of log lines therefore
// add up over several stores unless the test calls log.clear() in between. The options hold plain
// pointers to these members, so a store must not outlive the fixture.
class HistoryStoreTest : public ::testing::Test {
protected:
    // A store that finds no readable settings record does not trim at all, so the limit is written
    // explicitly for the tests that count rows.
    HistoryStoreTest() { setRetention(300); }

    std::unique_ptr<HistoryStore> makeStore(QString path = {}) {
        // Only a null path selects dbPath; an empty string that is not null would be passed on as
        // it is. The store is returned while its opening may still wait on the queue, so a caller
        // that needs it open asks isOpen().
        if (path.isNull()) {
            path = dbPath;
        }
        auto options = baseOptions();
        options.databasePath = path;
        options.timeZone = kShanghai;
        return std::make_unique<HistoryStore>(options);
    }

    // Leaves the database path unset, which makes the store use its default place below
    // XDG_DATA_HOME. Callers that want another file set databasePath themselves.
    HistoryStore::Options baseOptions() {
        HistoryStore::Options options;
        options.clock = &clock;
        options.defaults = &defaults;
        options.logger = &log.logger();
        return options;
    }

    void setRetention(qint64 limit) {
        // Writes through SettingsStore, so the history store finds the same kind of record the
        // application leaves. The store reads the limit anew at an insert, so a change also
        // reaches a store that is already open.
        SettingsStore settings(defaults);
        EXPECT_TRUE(settings.update([limit](AppSettings& s) { s.historyRetention = limit; }).ok());
    }

    void insert(HistoryStore& store, const QString& translation, int times = 1) {
        for (int i = 0; i < times; ++i) {
            store.insert(QStringLiteral("原文"), translation, std::nullopt, 100);
        }
        // One drain after the loop is enough because the writes are queued in order. The didChange
        // notices are still undelivered on return; a test that counts them calls clock.settle()
        // itself.
        store.drainWrites();
    }

    /// Runs raw SQL on a second connection (to plant data or faults the store cannot make).
    void execRaw(const char* sql) {
        // Opens without the create flag, so a missing file throws instead of becoming an empty
        // database. The connection ends with this function and leaves no lock behind.
        SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);
        db.exec(sql);
    }

    /// The logged entries whose message holds `text`.
    QList<QJsonObject> entriesMentioning(const QString& text) const {
        QList<QJsonObject> out;
        for (const auto& line : log.lines()) {
            // Parsing the line restricts the match to the message: text that occurs only in the
            // context or the level does not count, and JSON escapes are resolved first. A line
            // that is no JSON object gives an empty message and is passed over.
            const auto entry = QJsonDocument::fromJson(line.toUtf8()).object();
            if (entry.value(QStringLiteral("msg")).toString().contains(text)) {
                out.append(entry);
            }
        }
        return out;
    }

    // The word has to be given in lower case, as the vocabulary stores it. An absent word answers
    // 0, and so would one beyond the first 1000 entries.
    static qint64 vocabCount(HistoryStore& store, const QString& word) {
        for (const auto& entry : store.fetchVocab(1000)) {
            if (entry.word == word) {
                return entry.count;
            }
        }
        return 0;
    }

    test::ScopedXdgHome home;
    VirtualClock clock{utc(2025, 3, 10, 1, 0)}; // 09:00 in Shanghai
    DefaultsStore defaults;
    test::CapturingLogger log{clock};
    QString dbPath = home.path() + QStringLiteral("/db/history.sqlite");
};

TEST_F(HistoryStoreTest, DefaultFileIsPrivateAndRowsRoundTrip) {
    HistoryStore store(baseOptions());
    ASSERT_TRUE(store.isOpen());
    const auto path = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/quillorane/history.sqlite");
    EXPECT_EQ(HistoryStore::defaultDatabasePath(), path);
    EXPECT_EQ(test::unixMode(QFileInfo(path).absolutePath()), 0700);
    EXPECT_EQ(test::unixMode(path), 0600);

    // Covers both forms of a row: with an application id and a positive latency here, then without
    // an id and with a negative latency, which has to come back unchanged.
    store.insert(QStringLiteral("nihao"), QStringLiteral("Hello"), QStringLiteral("org.example.editor"), 42);
    store.drainWrites(); // the time of a row is taken when its write runs
    clock.advance(5s);
    store.insert(QStringLiteral("b"), QStringLiteral("好"), std::nullopt, -7);
    store.drainWrites();

    const auto rows = store.fetchPage(0, 10, false);
    ASSERT_EQ(rows.size(), 2);
    // Pages run from the newest row to the oldest, so the first insert is found at index 1.
    EXPECT_EQ(rows[1],
              (HistoryRecord{1, QStringLiteral("2025-03-10T01:00:00Z"), QStringLiteral("nihao"),
                             QStringLiteral("Hello"), QStringLiteral("org.example.editor"), 42, false}));
    EXPECT_EQ(rows[0], (HistoryRecord{2, QStringLiteral("2025-03-10T01:00:05Z"), QStringLiteral("b"),
                                      QStringLiteral("好"), std::nullopt, -7, false}));
    EXPECT_TRUE(store.fetchPage(0, 10, true).isEmpty()); // nothing is ever starred
    // The first argument is an offset in rows, not a page number: skipping 1 of 2 rows leaves the
    // older one, where a second page of 10 would be empty.
    EXPECT_EQ(store.fetchPage(1, 10, false), QList<HistoryRecord>{rows[1]});
}

TEST_F(HistoryStoreTest, ChangeIsAnnouncedOnTheMainThreadAfterCommit) {
    auto store = makeStore();
    QSignalSpy changed(store.get(), &HistoryStore::didChange);
    insert(*store, QStringLiteral("Hello"), 2);
    EXPECT_EQ(changed.count(), 0); // queued to the main thread
    clock.settle();
    // Two committed rows give two notices; they are not merged into one.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(HistoryStoreTest, RetentionTrimsTheOldestRows) {
    auto store = makeStore();
    insert(*store, QStringLiteral("好"), 299);
    insert(*store, QStringLiteral("好")); // 300th row: nothing deleted
    auto rows = store->fetchPage(0, 1000, false);
    ASSERT_EQ(rows.size(), 300);
    EXPECT_EQ(rows.last().id, 1);

    insert(*store, QStringLiteral("好")); // 301st: the lowest id goes
    rows = store->fetchPage(0, 1000, false);
    ASSERT_EQ(rows.size(), 300);
    EXPECT_EQ(rows.first().id, 301);
    EXPECT_EQ(rows.last().id, 2);

    setRetention(10); // a lower limit applies at the next insert
    // This is row 302. With the limit now 10, a single insert removes all the surplus at once and
    // leaves ids 293 to 302.
    insert(*store, QStringLiteral("好"));
    rows = store->fetchPage(0, 1000, false);
    ASSERT_EQ(rows.size(), 10);
    EXPECT_EQ(rows.first().id, 302);
}

TEST_F(HistoryStoreTest, ADamagedRetentionNeverTrims) {
    // Builds a valid record with a retention of 3 and then lets the caller spoil it. Six rows are
    // inserted below, so a limit that was still honoured would leave 3 of them, and 6 shows that
    // nothing was trimmed.
    const auto record = [](const std::function<void(QJsonObject&)>& edit) {
        auto object = AppSettings().toJson();
        object.insert(QStringLiteral("historyRetention"), 3);
        edit(object);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    struct Row {
        const char* name;
        QByteArray stored; // empty: no record at all
        qsizetype rowsLeft;
    };
    const Row rows[] = {
        {"truncated record", record([](QJsonObject&) {}).left(40), 6},
        {"retention of the wrong type",
         record([](QJsonObject& o) { o.insert(QStringLiteral("historyRetention"), QStringLiteral("3")); }),
         6},
        {"retention missing", record([](QJsonObject& o) { o.remove(QStringLiteral("historyRetention")); }),
         6},
        {"no record (e.g. the defaults file was unreadable)", QByteArray(), 6},
        // Beside a field that could not be read, the retention is no choice the user is known to have made.
        {"unknown provider", record([](QJsonObject& o) { o.insert(QStringLiteral("provider"), "claude"); }),
         6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The store of the previous round is gone by now, so its file can be removed and each case
        // starts with no rows.
        QFile::remove(dbPath);
        // A null array stands for a missing record, which differs from a record that is present
        // and unreadable.
        if (row.stored.isNull()) {
            defaults.remove(SettingsStore::defaultKey());
        } else {
            defaults.setData(SettingsStore::defaultKey(), row.stored);
        }
        auto store = makeStore();
        insert(*store, QStringLiteral("好"), 6);
        ASSERT_TRUE(store->isOpen());
        EXPECT_EQ(store->fetchPage(0, 100, false).size(), row.rowsLeft);
    }
}

TEST_F(HistoryStoreTest, DefaultsWrittenAfterADamagedSettingsFileNeverTrim) {
    const auto settingsKey = SettingsStore::defaultKey();
    using Entries = QJsonObject; // the defaults file: key → {"kind": value}
    // Takes the settings record out of the defaults file: the entry's data is base64 text around a
    // JSON object. An entry that cannot be decoded gives an empty object.
    const auto record = [&settingsKey](const Entries& file) {
        const auto bytes = QByteArray::fromBase64(
            file.value(settingsKey).toObject().value(QStringLiteral("data")).toString().toLatin1());
        return QJsonDocument::fromJson(bytes).object();
    };
    // The inverse of record(): encodes the object again and replaces the entry, so a case can
    // spoil one field while the layers around it stay well formed.
    const auto withRecord = [&settingsKey](Entries& file, const QJsonObject& object) {
        const auto bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
        file.insert(settingsKey,
                    QJsonObject{{QStringLiteral("data"), QString::fromLatin1(bytes.toBase64())}});
    };
    struct Row {
        const char* name;
        std::function<QByteArray(const QByteArray& file)> damage;
    };
    // Turns a change to the parsed file into a function from bytes to bytes, the form the table
    // needs. The change is captured by value because the returned function outlives this call.
    const auto edit = [](std::function<void(Entries&)> change) {
        return [change](const QByteArray& bytes) {
            auto file = QJsonDocument::fromJson(bytes).object();
            change(file);
            return QJsonDocument(file).toJson();
        };
    };
    const Row rows[] = {
        {"intact (the retention of a fresh install applies)", nullptr},
        {"truncated file", [](const QByteArray& bytes) { return bytes.left(bytes.size() / 2); }},
        {"record bytes that are not base64", edit([&](Entries& f) {
             f.insert(settingsKey, QJsonObject{{QStringLiteral("data"), QStringLiteral("%%not base64%%")}});
         })},
        {"record bytes that are not JSON", edit([&](Entries& f) {
             f.insert(settingsKey,
                      QJsonObject{{QStringLiteral("data"), QStringLiteral("eyJlbmFibGVkIjp0cg==")}});
         })},
        {"entry of the wrong type", edit([&](Entries& f) {
             f.insert(settingsKey, QJsonObject{{QStringLiteral("data"), 12}});
         })},
        {"entry of an unknown kind", edit([&](Entries& f) {
             f.insert(settingsKey, QJsonObject{{QStringLiteral("blob"), f.value(settingsKey)}});
         })},
        {"retention of the wrong type", edit([&](Entries& f) {
             auto o = record(f);
             o.insert(QStringLiteral("historyRetention"), QStringLiteral("300"));
             withRecord(f, o);
         })},
        {"unknown enumeration value", edit([&](Entries& f) {
             auto o = record(f);
             o.insert(QStringLiteral("spaceGestureMode"), QStringLiteral("onQuadrupleSpace"));
             withRecord(f, o);
         })},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = home.path() + QStringLiteral("/case%1").arg(++n);
        const QString path = folder + QStringLiteral("/defaults.json");
        const QString db = folder + QStringLiteral("/history.sqlite");
        {
            // The block ends the first launch before the file is read and damaged, so no live
            // DefaultsStore works on it meanwhile.
            DefaultsStore firstLaunch(path);
            const SettingsStore settings(firstLaunch); // writes the default record, retention 300
        }
        {
            auto store = makeStore(db);
            ASSERT_TRUE(store->isOpen());
        }
        // Rows planted by SQL do not pass through the store's insert, so no trimming runs on them.
        // That gives 1001 rows, far above the default limit of 300, without 1001 conversions.
        SQLite::Database(db.toStdString(), SQLite::OPEN_READWRITE)
            .exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                  "INSERT INTO history (createdAt, original, translation, appBundleID, latencyMs, starred) "
                  "SELECT '2025-03-10T01:00:00Z', 'o', '好', NULL, 1, 0 FROM n");
        if (row.damage) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const auto damaged = row.damage(file.readAll());
            file.close();
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
        }

        // Restart: the application's store loads (and rewrites) the record, then one conversion.
        DefaultsStore restarted(path);
        // The order is the point here: the settings are loaded first and may replace the damaged
        // record with defaults. The history store then meets a well-formed retention of 300 that
        // the user never chose, and must not trim by it.
        SettingsStore settings(restarted);
        auto options = baseOptions();
        options.databasePath = db;
        options.defaults = &restarted;
        HistoryStore store(options);
        insert(store, QStringLiteral("好"));
        // After damage the 1001 planted rows and the new one all stay, 1002 in total. With the
        // intact file the same insert trims to 300.
        EXPECT_EQ(store.fetchPage(0, 2000, false).size(), row.damage ? 1002 : 300);

        // A retention the user sets applies from the next conversion on, also after the damage.
        EXPECT_TRUE(settings.update([](AppSettings& s) { s.historyRetention = 500; }).ok());
        insert(store, QStringLiteral("好"));
        // After damage 1002 + 1 = 1003 rows are cut to the 500 now chosen. The intact case has 300
        // + 1 = 301 rows, below the new limit, so nothing is removed.
        EXPECT_EQ(store.fetchPage(0, 2000, false).size(), row.damage ? 500 : 301);
    }
}

TEST_F(HistoryStoreTest, RetentionOfZeroOrLessKeepsNoRowButCountsWords) {
    for (const qint64 limit : {0LL, -1LL}) {
        SCOPED_TRACE(limit);
        setRetention(limit);
        auto store = makeStore();
        QSignalSpy changed(store.get(), &HistoryStore::didChange);
        insert(*store, QStringLiteral("Lantern"));
        clock.settle();
        EXPECT_TRUE(store->fetchPage(0, 10, false).isEmpty());
        // The change is announced although the row itself is gone, because the vocabulary did
        // change.
        EXPECT_EQ(changed.count(), 1);
        // Both rounds write to the same file and the words outlive the rows, so the count is 1 in
        // the first round and 2 in the second; hence the lower bound.
        EXPECT_GE(vocabCount(*store, QStringLiteral("lantern")), 1);
    }
}

TEST_F(HistoryStoreTest, VocabularyCountsWordsAndKeepsLastUse) {
    auto store = makeStore();
    insert(*store, QStringLiteral("Hello, world! Hello"));
    clock.advance(1min);
    insert(*store, QStringLiteral("hello again"));
    insert(*store, QStringLiteral("翻译失败 hello")); // ideographs: the row counts, its words do not

    const auto vocab = store->fetchVocab(10);
    ASSERT_EQ(vocab.size(), 3);
    // Two uses in the first text and one in the second make 3. The third text also holds the word,
    // but its ideographs exclude the whole text from the count. The time is that of the later use,
    // one minute after the first.
    EXPECT_EQ(vocab[0], (VocabRecord{QStringLiteral("hello"), 3, QStringLiteral("2025-03-10T01:01:00Z")}));
    // World and again both have a count of 1, so their order is left open and only the presence of
    // one is checked.
    EXPECT_EQ(vocab.mid(1).contains(
                  VocabRecord{QStringLiteral("world"), 1, QStringLiteral("2025-03-10T01:00:00Z")}),
              true);
    EXPECT_EQ(store->fetchPage(0, 10, false).size(), 3);
    EXPECT_EQ(store->fetchVocab(1).size(), 1);
}

TEST_F(HistoryStoreTest, DailyCountsUseLocalDaysOfTheGivenZone) {
    auto store = makeStore();
    // The row is dated when its write runs, so insert() has to drain before the next call moves
    // the clock.
    const auto at = [&](const QDateTime& time) {
        clock.setWallTime(time);
        insert(*store, QStringLiteral("好"));
    };
    at(utc(2025, 3, 7, 15, 59)); // 2025-03-07 23:59 local: outside three days
    at(utc(2025, 3, 7, 16, 0));  // 03-08 00:00 local
    at(utc(2025, 3, 9, 15, 59)); // 03-09 23:59
    at(utc(2025, 3, 9, 16, 0));  // 03-10 00:00
    at(utc(2025, 3, 10, 1, 0));  // 03-10 09:00
    // The times are planted in forms other than the store's own: with fractions of a second, as
    // plain text, and without a zone. Text that is no date must not make the whole query fail.
    execRaw("INSERT INTO history (createdAt, original, translation, latencyMs) VALUES "
            "('2025-03-10T02:00:00.250Z', 'o', 't', 1), ('not a date', 'o', 't', 1), "
            "('2025-03-10T02:00:00', 'o', 't', 1)");

    clock.setWallTime(utc(2025, 3, 10, 12, 0)); // 20:00 local
    using Counts = QMap<QString, qint64>;
    // One day means today alone, counted in local time. Its 3 rows are those of 16:00 and 01:00
    // UTC and just one of the three planted ones.
    EXPECT_EQ(store->fetchDailyCounts(1), (Counts{{QStringLiteral("2025-03-10"), 3}}));
    // Three days reach back to March 8, local time. The row of 15:59 UTC on March 7 falls one
    // minute before that day and is left out, while the one at 16:00 opens it.
    EXPECT_EQ(store->fetchDailyCounts(3), (Counts{{QStringLiteral("2025-03-08"), 1},
                                                  {QStringLiteral("2025-03-09"), 1},
                                                  {QStringLiteral("2025-03-10"), 3}}));
    EXPECT_TRUE(store->fetchDailyCounts(0).isEmpty());
    EXPECT_TRUE(store->fetchDailyCounts(-5).isEmpty());
    // A span too large to count back from today answers empty, like zero and negative spans, and
    // does not stand for the whole history.
    EXPECT_TRUE(store->fetchDailyCounts(std::numeric_limits<qint64>::max()).isEmpty());
}

TEST_F(HistoryStoreTest, DeleteAllKeepsVocabularyAndIds) {
    auto store = makeStore();
    insert(*store, QStringLiteral("Lantern"), 3);
    // Delivers the notices of the three inserts first, so that the spy counts only the one of the
    // clearing.
    clock.settle();
    QSignalSpy changed(store.get(), &HistoryStore::didChange);
    store->deleteAll();
    store->drainWrites();
    clock.settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(store->fetchPage(0, 10, false).isEmpty());
    EXPECT_EQ(vocabCount(*store, QStringLiteral("lantern")), 3);

    insert(*store, QStringLiteral("好"));
    // Ids 1 to 3 were deleted, yet the next row gets 4: an id is not handed out twice, even when
    // the table is empty. value(0) gives a default record if the list is empty, so a failure shows
    // as a wrong id and not as a crash.
    EXPECT_EQ(store->fetchPage(0, 10, false).value(0).id, 4);
}

TEST_F(HistoryStoreTest, FailedWriteRollsBackLogsAndStaysQuiet) {
    auto store = makeStore();
    insert(*store, QStringLiteral("好"));
    // Without this table the row itself could still be written, but counting its words fails. The
    // next insert therefore breaks halfway through its work.
    execRaw("DROP TABLE vocab");
    clock.settle();
    QSignalSpy changed(store.get(), &HistoryStore::didChange);
    insert(*store, QStringLiteral("Lantern")); // the vocabulary step fails
    clock.settle();

    EXPECT_EQ(changed.count(), 0);
    // Only the row from before the fault is there. The row and its words are one transaction, so
    // the failed count takes the new row back with it.
    EXPECT_EQ(store->fetchPage(0, 10, false).size(), 1);
    EXPECT_TRUE(store->fetchVocab(10).isEmpty()); // its table is gone: logged, answered empty

    const auto lines = log.linesContaining(QStringLiteral("history database operation failed"));
    // One line for the insert and one for the vocabulary read, in that order. The page read just
    // before succeeded and logged nothing.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral(R"("ctx":{"phase":"insert","status":1,"type":"SQLite"})")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(R"("level":"ERROR")")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral(R"("phase":"fetch_vocab")"))) << lines[1].toStdString();
}

// A database that can be read but takes no rows (a file or folder made read-only, a full disk): the
// conversions are dropped, which is logged once and not per row, and told to the main thread while it lasts;
// its end is logged with the number of conversions lost. Root writes whatever the modes say: there a trigger
// refuses the rows.
TEST_F(HistoryStoreTest, ADatabaseThatTakesNoRowsIsToldOnceUntilItTakesOneAgain) {
    const auto folder = QFile::encodeName(QFileInfo(dbPath).absolutePath());
    const auto file = QFile::encodeName(dbPath);
    const struct {
        const char* name;
        bool asRoot;
        std::function<void(bool refuse)> make;
    } rows[] = {
        {"trigger", true,
         [this](bool refuse) {
             execRaw(
                 refuse
                     ? "CREATE TRIGGER refuse BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'no'); END"
                     : "DROP TRIGGER refuse");
         }},
        {"read-only folder", false,
         [&folder](bool refuse) { ASSERT_EQ(::chmod(folder.constData(), refuse ? 0500 : 0700), 0); }},
        {"read-only file", false,
         [&file](bool refuse) { ASSERT_EQ(::chmod(file.constData(), refuse ? 0444 : 0600), 0); }},
    };
    for (const auto& row : rows) {
        if (row.asRoot != (::geteuid() == 0)) {
            continue;
        }
        SCOPED_TRACE(row.name);
        log.clear();
        QDir(QString::fromLocal8Bit(folder)).removeRecursively();
        // The temporary store closes at the end of this statement, before the fault is made. Its
        // row is what the later read has to find while writes are refused.
        insert(*makeStore(), QStringLiteral("Before"));
        row.make(true);
        auto store = makeStore();
        QSignalSpy told(store.get(), &HistoryStore::writeRefusalChanged);
        // Drains the queue first, so that the results are posted, and then runs both the Qt events
        // and the virtual clock to deliver them.
        const auto deliver = [&] {
            store->drainWrites();
            QCoreApplication::processEvents();
            clock.settle();
        };
        insert(*store, QStringLiteral("Lost"), 3);
        deliver();
        EXPECT_TRUE(store->refusesWrites());
        // Three refused rows give a single signal, since it marks a change of state and not a lost
        // row. The recovery below sends the second.
        EXPECT_EQ(told.count(), 1);
        EXPECT_EQ(store->fetchPage(0, 10, false).size(), 1); // still read
        EXPECT_EQ(entriesMentioning(QStringLiteral("history database cannot be written")).size(), 1);
        EXPECT_EQ(log.linesContaining(QStringLiteral("history database operation failed")).size(), 1);
        EXPECT_TRUE(log.linesContaining(QStringLiteral("history row dropped")).isEmpty());

        row.make(false);
        insert(*store, QStringLiteral("After"));
        deliver();
        EXPECT_FALSE(store->refusesWrites());
        EXPECT_EQ(told.count(), 2);
        const auto again = entriesMentioning(QStringLiteral("history database written again"));
        ASSERT_EQ(again.size(), 1);
        EXPECT_EQ(
            again.first().value(QStringLiteral("ctx")).toObject().value(QStringLiteral("dropped")).toInt(),
            3);
        // The rows are Before and After. Unlike rows held up by a lock, the three refused ones are
        // not kept for a later try, which is why they are reported as a number.
        EXPECT_EQ(store->fetchPage(0, 10, false).size(), 2);
    }
}

TEST_F(HistoryStoreTest, UnopenableDatabaseMakesEveryOperationANoOp) {
    QDir().mkpath(home.path());
    // Two ways to make opening impossible, also for root: a plain file where the parent folder
    // should be, and a folder where the database should be.
    QFile blocker(home.path() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir().mkpath(home.path() + QStringLiteral("/folder.sqlite"));

    for (const auto& path : {blocker.fileName() + QStringLiteral("/history.sqlite"),
                             home.path() + QStringLiteral("/folder.sqlite")}) {
        SCOPED_TRACE(path.toStdString());
        auto store = makeStore(path);
        EXPECT_FALSE(store->isOpen());
        QSignalSpy changed(store.get(), &HistoryStore::didChange);
        store->insert(QStringLiteral("o"), QStringLiteral("Lantern"), std::nullopt, 1);
        store->deleteAll();
        store->drainWrites();
        clock.settle();
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(store->fetchPage(0, 10, false).isEmpty());
        EXPECT_TRUE(store->fetchVocab(10).isEmpty());
        EXPECT_TRUE(store->fetchDailyCounts(7).isEmpty());
    }
    const auto lines = log.linesContaining(QStringLiteral("history database operation failed"));
    ASSERT_EQ(lines.size(), 2); // one per opening; reads of a closed store log nothing
    for (const auto& line : lines) {
        EXPECT_TRUE(line.contains(QStringLiteral(R"("phase":"initialize")"))) << line.toStdString();
    }
}

// Once closed (an end that never unwinds), every operation does nothing: a conversion handed in is logged
// as dropped, reads answer empty, a clearing never runs, and closing again changes nothing.
TEST_F(HistoryStoreTest, AClosedStoreDoesNothingAndLogsTheConversionsHandedIn) {
    auto store = makeStore();
    insert(*store, QStringLiteral("Lantern"));
    store->close();
    QCoreApplication::processEvents(); // the insert's own notice
    QSignalSpy changed(store.get(), &HistoryStore::didChange);
    bool statisticsTold = false;
    store->insert(QStringLiteral("o"), QStringLiteral("Kettle"), std::nullopt, 1);
    store->deleteAll();
    // A closed store drops the request without calling back, so a caller must not depend on
    // getting an answer.
    store->loadStatistics(10, 10, 7, store.get(), [&](auto) { statisticsTold = true; });
    store->drainWrites();
    store->close();
    QCoreApplication::processEvents();
    clock.settle();
    EXPECT_FALSE(store->isOpen());
    EXPECT_TRUE(store->fetchPage(0, 10, false).isEmpty());
    EXPECT_TRUE(store->fetchVocab(10).isEmpty());
    EXPECT_TRUE(store->fetchDailyCounts(7).isEmpty());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(statisticsTold);
    EXPECT_EQ(log.linesContaining(QStringLiteral("history row dropped: the store had closed")).size(), 1);
    // The closed object answers every read with nothing, so only a new store over the same file
    // can show what is really on disk.
    store.reset();
    const auto reopened = makeStore();
    const auto rows = reopened->fetchPage(0, 10, false);
    ASSERT_EQ(rows.size(), 1); // the clearing after the close never ran
    EXPECT_EQ(rows.front().translation, QStringLiteral("Lantern"));
}

/// Fills the database at `path` with `rows` rows of 400 characters in one transaction, so that its pages
/// reach well past the middle of the file.
void plantRows(const QString& path, int rows) {
    // hex() of 200 zero bytes gives 400 zeros, which replace() turns into letters; the row number
    // at the end makes each text differ. The recursion starts with 1 before it tests the limit, so
    // even a count of 0 plants one row.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    db.exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(rows) +
             ") INSERT INTO history (createdAt, original, translation, appBundleID, latencyMs, starred) "
             "SELECT '2025-03-09T01:00:00Z', 'o', replace(hex(zeroblob(200)), '0', 'a') || i, NULL, 1, 0 "
             "FROM n")
                .c_str());
}

/// The same noise on every run.
QByteArray noise(qsizetype size) {
    // The array may start uninitialised because the loop sets each byte. The unsigned product
    // wraps at 32 bits, which is defined, and the top byte is taken because the low bits of such a
    // generator repeat after few steps.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 0x9E3779B9u;
    for (auto& byte : bytes) {
        x = x * 1664525u + 1013904223u;
        byte = static_cast<char>(x >> 24);
    }
    return bytes;
}

QStringList damagedCopies(const QString& databasePath) {
    // Looks beside the path exactly as given and does not follow a link. For a linked database the
    // answer for the link's folder therefore differs from that for the target's folder.
    const QFileInfo info(databasePath);
    QStringList out;
    for (const auto& name :
         info.absoluteDir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files)) {
        out.append(info.absoluteDir().filePath(name));
    }
    return out;
}

TEST_F(HistoryStoreTest, ADamagedDatabaseIsKeptAsideAndANewOneStarted) {
    struct Damage {
        const char* name;
        std::function<void(QFile&)> apply;
    };
    const Damage damages[] = {
        {"16 KiB of noise over the middle",
         [](QFile& file) {
             const auto bytes = noise(16 * 1024);
             // Centres the noise: it starts 8 KiB before the middle, so the file's header and its
             // first pages stay readable and the damage lies deeper.
             ASSERT_TRUE(file.seek(file.size() / 2 - bytes.size() / 2));
             ASSERT_EQ(file.write(bytes), bytes.size());
         }},
        {"cut to half its size", [](QFile& file) { ASSERT_TRUE(file.resize(file.size() / 2)); }},
    };
    int n = 0;
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        const auto path = home.path() + QStringLiteral("/case%1/history.sqlite").arg(++n);
        {
            // Creates the schema and closes the file again, since plantRows() needs the table to
            // exist.
            auto store = makeStore(path);
            ASSERT_TRUE(store->isOpen());
        }
        plantRows(path, 1000);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // 1000 rows of a little over 400 characters come to about 400 KB. The check makes sure
        // that the middle of the file lies among the row pages and that the damage hits content.
        ASSERT_GT(file.size(), 256 * 1024);
        damage.apply(file);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Remembers the exact bytes after the damage, to prove below that the copy set aside was
        // not altered.
        const auto damaged = file.readAll();
        file.close();

        // The next start keeps the damaged file aside and writes into a new one.
        auto store = makeStore(path);
        ASSERT_TRUE(store->isOpen());
        const auto kept = damagedCopies(path);
        ASSERT_EQ(kept.size(), 1);
        // The name ends in the virtual clock's time in UTC, with hyphens in place of the colons:
        // 01:00:00 becomes 01-00-00.
        EXPECT_EQ(QFileInfo(kept.first()).fileName(),
                  QStringLiteral("history.sqlite.damaged-2025-03-10T01-00-00Z"));
        EXPECT_EQ(test::unixMode(kept.first()), 0600);
        QFile keptFile(kept.first());
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_TRUE(keptFile.readAll() == damaged); // untouched
        const auto told = entriesMentioning(QStringLiteral("kept as ") + kept.first());
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().value(QStringLiteral("level")), QStringLiteral("WARN"));

        QSignalSpy changed(store.get(), &HistoryStore::didChange);
        insert(*store, QStringLiteral("Lantern"));
        clock.settle();
        EXPECT_EQ(changed.count(), 1);
        const auto rows = store->fetchPage(0, 10, false);
        // Only the new row is there: nothing is carried over from the damaged file, neither rows
        // nor words.
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().translation, QStringLiteral("Lantern"));
        EXPECT_EQ(vocabCount(*store, QStringLiteral("lantern")), 1);

        store.reset();
        EXPECT_EQ(makeStore(path)->fetchPage(0, 10, false).size(), 1); // the new file is sound
        // Opening the new file once more sets nothing aside, so there is still just the one copy.
        EXPECT_EQ(damagedCopies(path).size(), 1);
    }
}

TEST_F(HistoryStoreTest, DamageFoundWhileRunningIsKeptAsideAndTheStoreGoesOn) {
    struct Row {
        const char* name;
        std::function<void(HistoryStore&)> meetDamage;
        qsizetype rowsAfter; // once one more "Lantern" was inserted
    };
    // The last number counts the rows after a further insert. A conversion that meets the damage
    // is written again into the new file, so it and the later one make 2; a read or a clearing
    // adds no row, which leaves 1.
    const Row rows[] = {
        {"by a conversion (it is saved in the new file)",
         [this](HistoryStore& store) { insert(store, QStringLiteral("Lantern")); }, 2},
        {"by a read (answered empty)",
         [](HistoryStore& store) { EXPECT_TRUE(store.fetchPage(0, 10, false).isEmpty()); }, 1},
        {"by clearing the history",
         [](HistoryStore& store) {
             store.deleteAll();
             store.drainWrites();
         },
         1},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = home.path() + QStringLiteral("/running%1/history.sqlite").arg(++n);
        auto store = makeStore(path);
        insert(*store, QStringLiteral("好"), 3);
        QFile file(path); // the disk returns garbage for the whole file, header included
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Overwrites the file in place and at the same length while the store has it open, so the
        // store's connection goes on with the same file and reads the noise.
        ASSERT_EQ(file.write(noise(file.size())), file.size());
        file.close();

        row.meetDamage(*store);
        ASSERT_EQ(damagedCopies(path).size(), 1);
        EXPECT_EQ(entriesMentioning(QStringLiteral("kept as ") + damagedCopies(path).first()).size(), 1);
        insert(*store, QStringLiteral("Lantern"));
        const auto after = store->fetchPage(0, 10, false);
        EXPECT_EQ(after.size(), row.rowsAfter);
        EXPECT_EQ(after.value(0).translation, QStringLiteral("Lantern"));
        // The later insert and read work on the new file and must not set a second copy aside.
        EXPECT_EQ(damagedCopies(path).size(), 1);
    }
}

TEST_F(HistoryStoreTest, AnotherProgramsReadTransactionDelaysTheInsertInsteadOfDroppingIt) {
    auto store = makeStore();
    ASSERT_TRUE(store->isOpen());
    SQLite::Database browser(dbPath.toStdString(), SQLite::OPEN_READWRITE);
    browser.exec("BEGIN");
    // BEGIN alone takes no lock; the read does, and it lasts until the COMMIT. Meanwhile a writer
    // can reserve the file but cannot finish its commit.
    browser.execAndGet("SELECT COUNT(*) FROM history"); // holds a shared lock, as a database browser does
    store->insert(QStringLiteral("原文"), QStringLiteral("Lantern"), std::nullopt, 1);

    // The write has begun once a third connection can no longer reserve the file.
    SQLite::Database probe(dbPath.toStdString(), SQLite::OPEN_READWRITE);
    // BEGIN IMMEDIATE asks for the one reservation SQLite grants at a time. If it succeeds the
    // store has not begun yet, and the rollback gives the reservation back at once so that the
    // probe does not stand in the store's way.
    const auto writerWaits = [&probe] {
        try {
            probe.exec("BEGIN IMMEDIATE");
            probe.exec("ROLLBACK");
            return false;
        } catch (const SQLite::Exception&) {
            return true;
        }
    };
    // Uses real time, because the store's write runs on a real thread that the virtual clock does
    // not control. The limit of 3 seconds keeps the loop from running for ever if the write is
    // never seen.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!writerWaits() && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    browser.exec("COMMIT");
    store->drainWrites();
    EXPECT_EQ(store->fetchPage(0, 10, false).size(), 1);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("history database operation failed")).isEmpty());
}

// Another program (a database browser, a backup) holds the file with an exclusive lock: conversions made
// meanwhile wait, in order, and are written once it lets go, whether the lock met the opening or a write.
TEST_F(HistoryStoreTest, ConversionsMadeWhileTheFileIsLockedWaitAndAreWrittenInOrder) {
    {
        auto created = makeStore(); // the schema exists; another program then holds the file
        ASSERT_TRUE(created->isOpen());
    }
    SQLite::Database browser(dbPath.toStdString(), SQLite::OPEN_READWRITE);
    browser.exec("BEGIN EXCLUSIVE");
    auto options = baseOptions();
    options.databasePath = dbPath;
    // Each try gives up after 10 ms, so the rows go into the waiting list and depend on the retry,
    // instead of sitting out the long default time-out inside SQLite.
    options.busyTimeout = 10ms;
    HistoryStore store(options);
    QSignalSpy changed(&store, &HistoryStore::didChange);
    const auto convert = [&store](int from, int to) {
        for (int i = from; i < to; ++i) {
            store.insert(QStringLiteral("原文"), QStringLiteral("Row %1").arg(i), std::nullopt, i);
        }
        store.drainWrites();
    };
    // Ends the lock and then moves the clock to the next try. The drain has to follow the advance,
    // since only then is the retry on the queue; the last settle delivers the notices.
    const auto release = [&] {
        browser.exec("COMMIT");
        clock.settle();
        clock.advance(HistoryStore::kFirstRetryDelay);
        store.drainWrites();
        clock.settle();
    };

    convert(0, 10);
    clock.settle();
    // The lock met the opening here, so the ten rows were accepted by a store that had no open
    // database yet.
    EXPECT_FALSE(store.isOpen());
    EXPECT_EQ(changed.count(), 0);
    release();
    EXPECT_EQ(changed.count(), 10);

    browser.exec("BEGIN EXCLUSIVE"); // again, now that the store is open
    convert(10, 13);
    clock.settle();
    clock.advance(HistoryStore::kFirstRetryDelay); // still held: the next try comes later
    store.drainWrites();
    EXPECT_EQ(changed.count(), 10);
    release();
    // After a second failure the next try is put off further, so the one delay inside release()
    // may not reach it and the clock is moved once more.
    clock.advance(HistoryStore::kFirstRetryDelay);
    store.drainWrites();
    clock.settle();
    EXPECT_EQ(changed.count(), 13);

    const auto rows = store.fetchPage(0, 20, false);
    ASSERT_EQ(rows.size(), 13);
    // The newest row comes first, so row i stands at index 12 - i: Row 0 is at 12 with id 1 and
    // Row 12 at 0 with id 13. Ids without a gap show that nothing was lost, doubled or reordered
    // by the two waits.
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(rows[12 - i].translation, QStringLiteral("Row %1").arg(i));
        EXPECT_EQ(rows[12 - i].id, i + 1);
    }
    EXPECT_TRUE(log.linesContaining(QStringLiteral("history row dropped")).isEmpty());
}

TEST_F(HistoryStoreTest, OpeningWaitsForALockOffTheMainThread) {
    {
        auto created = makeStore();
        ASSERT_TRUE(created->isOpen());
    }
    SQLite::Database browser(dbPath.toStdString(), SQLite::OPEN_READWRITE);
    browser.exec("BEGIN EXCLUSIVE");
    auto store = makeStore(); // returns while the lock is held; the opening waits for it on the queue
    browser.exec("COMMIT");
    // No drain comes before this, so isOpen() itself has to wait for the opening on the queue to
    // end before it can answer true.
    EXPECT_TRUE(store->isOpen());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("history database operation failed")).isEmpty());
}

TEST_F(HistoryStoreTest, WaitingConversionsAreBoundedAndEveryDropIsLogged) {
    {
        auto created = makeStore();
        ASSERT_TRUE(created->isOpen());
    }
    SQLite::Database browser(dbPath.toStdString(), SQLite::OPEN_READWRITE);
    browser.exec("BEGIN EXCLUSIVE");
    auto options = baseOptions();
    options.databasePath = dbPath;
    options.busyTimeout = 10ms;
    // Five rows are handed in for three places, so rows 0 and 1 make way and rows 2 to 4 wait. The
    // newest are the ones kept.
    options.maxWaitingRows = 3;
    auto store = std::make_unique<HistoryStore>(options);
    for (int i = 0; i < 5; ++i) {
        store->insert(QStringLiteral("秘密 %1").arg(i), QStringLiteral("Row %1").arg(i), std::nullopt, 1);
    }
    store->drainWrites();
    clock.settle();
    EXPECT_EQ(log.linesContaining(QStringLiteral("history row dropped")).size(), 2); // the two oldest

    browser.exec("COMMIT");
    clock.advance(HistoryStore::kFirstRetryDelay);
    store->drainWrites();
    QStringList written;
    for (const auto& row : store->fetchPage(0, 10, false)) {
        // The page runs from newest to oldest; prepending turns it back into the order of writing.
        written.prepend(row.translation);
    }
    EXPECT_EQ(written,
              (QStringList{QStringLiteral("Row 2"), QStringLiteral("Row 3"), QStringLiteral("Row 4")}));

    // Rows still waiting when the store closes get one more try; each one that fails is logged.
    browser.exec("BEGIN EXCLUSIVE");
    store->insert(QStringLiteral("o"), QStringLiteral("Late"), std::nullopt, 1);
    store->insert(QStringLiteral("o"), QStringLiteral("Later"), std::nullopt, 1);
    // Destroying the store runs the last try while the lock is still held, so both rows fail. With
    // the two dropped earlier that makes the 4 lines expected below.
    store.reset();
    browser.exec("COMMIT");
    const auto drops = log.linesContaining(QStringLiteral("history row dropped"));
    EXPECT_EQ(drops.size(), 4);
    for (const auto& line : drops) {
        EXPECT_TRUE(line.contains(QStringLiteral(R"("level":"ERROR")"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("秘密"))); // what the user wrote stays out of the log
    }
}

// A quit while another program holds the file: the store waits for the lock (the write in progress and the
// last try together) no longer than a short grace, with the usual busy time-out, and logs the rows it could
// not write. A lock that ended just before the quit still lets the last try write the waiting rows.
TEST_F(HistoryStoreTest, AQuitWhileTheFileIsLockedEndsAtOnceAndALockEndedJustBeforeLetsTheRowsIn) {
    auto store = makeStore(); // the default busy time-out of several seconds
    ASSERT_GE(HistoryStore::Options().busyTimeout, 5s);
    ASSERT_TRUE(store->isOpen());
    SQLite::Database browser(dbPath.toStdString(), SQLite::OPEN_READWRITE);
    // Counts over a separate connection that can only read, because the store is already destroyed
    // when the number is needed.
    const auto rowsOnDisk = [this] {
        SQLite::Database reader(dbPath.toStdString(), SQLite::OPEN_READONLY);
        return reader.execAndGet("SELECT COUNT(*) FROM history").getInt64();
    };

    browser.exec("BEGIN EXCLUSIVE");
    store->insert(QStringLiteral("原文"), QStringLiteral("Held"), std::nullopt, 1);
    const auto quit = std::chrono::steady_clock::now();
    store.reset();
    // Measured in real time, as the wait happens inside SQLite. A single full busy time-out would
    // take at least 5 seconds, so staying below 1 shows that quitting cuts it short.
    EXPECT_LT(std::chrono::steady_clock::now() - quit, 1s);
    EXPECT_EQ(log.linesContaining(QStringLiteral("history row dropped")).size(), 1);
    browser.exec("COMMIT");
    EXPECT_EQ(rowsOnDisk(), 0);

    browser.exec("BEGIN EXCLUSIVE");
    auto options = baseOptions();
    options.databasePath = dbPath;
    options.busyTimeout = 10ms;
    store = std::make_unique<HistoryStore>(options);
    store->insert(QStringLiteral("原文"), QStringLiteral("Waited"), std::nullopt, 1);
    store->drainWrites(); // it waits for a later try
    browser.exec("COMMIT");
    // The virtual clock has not moved, so the regular retry was not due. Only the last try made on
    // closing can have written this row.
    store.reset();
    EXPECT_EQ(rowsOnDisk(), 1);
    // Still the one line of the row lost in the first half; the second row adds none.
    EXPECT_EQ(log.linesContaining(QStringLiteral("history row dropped")).size(), 1);
}

// A database linked into a dotfiles folder stays linked when it is found damaged: the target is set aside
// beside itself and the new database starts at the target.
TEST_F(HistoryStoreTest, ADamagedLinkedDatabaseIsReplacedAtItsTarget) {
    const auto target = home.path() + QStringLiteral("/dotfiles/history.sqlite");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dbPath).absolutePath()));
    // The link is made before its target exists, so the first store has to create the database
    // through it.
    ASSERT_TRUE(QFile::link(target, dbPath));
    insert(*makeStore(), QStringLiteral("好"), 3);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(noise(file.size())), file.size());
    file.close();

    auto store = makeStore();
    insert(*store, QStringLiteral("Lantern"));
    EXPECT_EQ(QFileInfo(dbPath).symLinkTarget(), target);
    EXPECT_EQ(damagedCopies(target).size(), 1);
    // The copy lies beside the target and not beside the link, so the folder that holds the link
    // gains no file.
    EXPECT_TRUE(damagedCopies(dbPath).isEmpty());
    EXPECT_EQ(test::unixMode(target), 0600);
    SQLite::Database direct(target.toStdString(), SQLite::OPEN_READONLY);
    // Reads the target directly, without the link. The old file held other rows first, so this
    // text can only come from the new database.
    EXPECT_EQ(direct.execAndGet("SELECT translation FROM history").getString(), "Lantern");
}

/// What lstat says of a path (kind, permissions, inode, size); none when nothing is there.
std::optional<std::tuple<mode_t, ino_t, off_t>> entryAt(const QString& path) {
    struct stat status {};
    // lstat() describes a link itself and not what it points to, and it does not open the entry,
    // so a FIFO cannot block it. Because the inode is part of the result, an entry deleted and
    // made again with the same kind and size can be told apart.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return std::tuple{status.st_mode, status.st_ino, status.st_size};
}

// What sits at the database's path, or beside it where SQLite keeps its journal, may be no file of SQLite's:
// SQLite would wait on a FIFO for good (and the quit with it), take it for the journal, or delete it. None
// is opened: the store stays closed, says so once, leaves the thing as it is, and a conversion that cannot
// be written is logged as dropped at the quit.
TEST_F(HistoryStoreTest, WhatIsNoFileOfSqlitesIsLeftAsItIsAndTheRowsDropIsLogged) {
    const auto fifo = [](const QString& path) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    };
    const struct {
        const char* name;
        const char* suffix; // appended to the database's path
        bool existingDatabase;
        std::function<void(const QString&)> make;
    } rows[] = {
        {"FIFO at the journal", "-journal", true, fifo},
        {"FIFO at the write-ahead log", "-wal", true, fifo},
        {"someone's file at the write-ahead log", "-wal", false,
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(4096, '\0'));
         }},
        {"link at the index", "-shm", true,
         [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path)); }},
        {"folder at the journal", "-journal", true,
         [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"FIFO at the database", "", false, fifo},
        {"link to a FIFO at the database", "", false,
         [fifo](const QString& path) {
             fifo(path + QStringLiteral(".target"));
             ASSERT_TRUE(QFile::link(path + QStringLiteral(".target"), path));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        QDir(QFileInfo(dbPath).absolutePath()).removeRecursively();
        // Cases without an earlier database have had no store to create the folder, so it is made
        // here before anything is put in it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dbPath).absolutePath()));
        if (row.existingDatabase) {
            insert(*makeStore(), QStringLiteral("Before"));
        }
        // An empty suffix gives the database's own path, which the cases without a suffix use.
        const QString path = dbPath + QLatin1String(row.suffix);
        row.make(path);
        const auto before = entryAt(path);

        auto store = makeStore();
        EXPECT_FALSE(store->isOpen());
        store->insert(QStringLiteral("原文"), QStringLiteral("Lantern"), std::nullopt, 1);
        store->drainWrites();
        clock.advance(HistoryStore::kFirstRetryDelay); // a later try finds the same
        store->drainWrites();
        clock.settle();
        store.reset();

        const auto told = entriesMentioning(QStringLiteral("history database not opened"));
        // The opening is tried again after the delay and meets the same entry, but the message is
        // not repeated. It has to name the entry at fault, which for a journal is not the
        // database's path.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(
            told.first().value(QStringLiteral("msg")).toString().contains(path + QStringLiteral(" is ")))
            << told.first().value(QStringLiteral("msg")).toString().toStdString();
        // The row stays waiting through both tries and is given up only when the store is
        // destroyed, hence one line.
        EXPECT_EQ(log.linesContaining(QStringLiteral("history row dropped")).size(), 1);
        EXPECT_EQ(entryAt(path), before);
    }
}

// A FIFO put at the journal's path while the database is open: the connection goes before SQLite would
// open it as the journal, the conversion waits, and it is written once the FIFO has gone.
TEST_F(HistoryStoreTest, AFifoAtTheJournalWhileOpenHoldsTheRowsUntilItGoes) {
    auto store = makeStore();
    // Opens the database and writes once, so the FIFO made below appears under a live connection
    // and is not met by the opening.
    insert(*store, QStringLiteral("Before"));
    const auto journal = QFile::encodeName(dbPath + QStringLiteral("-journal"));
    ASSERT_EQ(::mkfifo(journal.constData(), 0600), 0);
    // This call drains, so it would hang here for good if SQLite opened the FIFO. That it returns
    // is part of what is checked.
    insert(*store, QStringLiteral("Held"));
    clock.settle();
    EXPECT_EQ(entriesMentioning(QStringLiteral("history database not opened")).size(), 1);
    ASSERT_EQ(::unlink(journal.constData()), 0);
    clock.advance(HistoryStore::kFirstRetryDelay);
    store->drainWrites();
    clock.settle();
    const auto rows = store->fetchPage(0, 10, false);
    // Before and Held: the row that waited is written once, and reopening the file lost nothing.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.first().translation, QStringLiteral("Held"));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("history row dropped")).isEmpty());
}

TEST_F(HistoryStoreTest, ReopeningKeepsDataAndSchema) {
    // The temporary store is destroyed at the end of the statement, so the next one opens a
    // finished file. It finds the schema in place and must neither build it again nor count the
    // word twice.
    insert(*makeStore(), QStringLiteral("Lantern"));
    auto reopened = makeStore();
    ASSERT_TRUE(reopened->isOpen());
    EXPECT_EQ(reopened->fetchPage(0, 10, false).size(), 1);
    EXPECT_EQ(vocabCount(*reopened, QStringLiteral("lantern")), 1);
}

TEST(MigratorTest, AppliesEachMigrationOnceAndStopsAtAFailure) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
    QStringList ran;
    // The migrations capture this flag by reference, so the one registered as two can be mended
    // later without registering it again.
    bool broken = true;
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("one"), [&](SQLite::Database& d) {
        ran << QStringLiteral("one");
        d.exec("CREATE TABLE t (a INTEGER)");
    });
    migrator.registerMigration(QStringLiteral("two"), [&](SQLite::Database& d) {
        ran << QStringLiteral("two");
        // The column is added before the error is thrown. If the failed step were not rolled back,
        // the second run would stop here because the column already exists.
        d.exec("ALTER TABLE t ADD COLUMN b INTEGER");
        if (broken) {
            throw std::runtime_error("broken migration");
        }
    });
    migrator.registerMigration(QStringLiteral("three"),
                               [&](SQLite::Database&) { ran << QStringLiteral("three"); });

    EXPECT_FALSE(migrator.migrate(db).ok());
    // Two ran and failed, and three was not started, because a later step may build on the one
    // before it.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    broken = false;
    ran.clear();
    EXPECT_TRUE(migrator.migrate(db).ok()); // the failed step left nothing behind, so it applies cleanly now
    EXPECT_TRUE(migrator.migrate(db).ok());
    // One is remembered as done from the first call and does not run again. The third call finds
    // nothing left to do, so two and three appear once each.
    EXPECT_EQ(ran, (QStringList{QStringLiteral("two"), QStringLiteral("three")}));
}

} // namespace
} // namespace quill
