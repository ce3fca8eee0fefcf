/*
 * Drives the typing-activity store with a virtual clock and a counts file of its own, and checks
 * snapshots, file contents, log lines and change signals. Added words wait in memory and reach the
 * file one second after the first of them, or at a flush; what cannot be written stays pending for
 * a later attempt. The store works on its own queue and posts to the main thread, so a test
 * settles the clock before it counts signals and takes a snapshot before it reads a file written
 * by the timer. A new store on the same path stands for a restart.
 */
#include "history/DesktopTypingActivity.h"

#include "HistoryPrinters.h"
#include "core/async/VirtualClock.h"
#include "support/CapturingLogger.h"
#include "support/ProcessIo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

// Berlin is an hour ahead of UTC in winter and two in summer, so a store that took the UTC date
// would put words typed just after local midnight on the wrong day.
const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

using test::bytesReadByProcess;

class DesktopTypingActivityTest : public ::testing::Test {
protected:
    // The store is made in the constructor's body, when the clock, log and path it uses are
    // already initialised. It is also the last member, so it is destroyed before them.
    DesktopTypingActivityTest() { activity = makeStore(); }

    std::unique_ptr<DesktopTypingActivity> makeStore() {
        DesktopTypingActivity::Options options;
        options.filePath = path;
        options.clock = &clock;
        options.timeZone = kBerlin;
        options.logger = &log.logger();
        return std::make_unique<DesktopTypingActivity>(options);
    }

    // The folder must exist already, since opening a file does not create it. A failed assertion
    // here leaves only this helper, not the test that called it. Opening follows a symbolic link,
    // so writing to a linked path fills the link's target.
    void writeFile(const QByteArray& bytes) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    [[nodiscard]] QByteArray readFile() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A missing, empty or malformed file gives an empty object, so an empty result alone does not
    // prove that the file exists.
    [[nodiscard]] QJsonObject fileObject() const { return QJsonDocument::fromJson(readFile()).object(); }

    /// Waits for the store's queue (a snapshot runs on it) and delivers what it posted to the main thread.
    TypingActivitySnapshot snapshotNow() {
        // Both the queue and the main thread are done when this returns. A failed read is recorded
        // as a test failure and gives an empty snapshot, so tests that expect an error call the
        // store directly.
        auto snapshot = activity->snapshot(clock.now());
        clock.settle();
        EXPECT_TRUE(snapshot.ok());
        return snapshot.ok() ? snapshot.value() : TypingActivitySnapshot{};
    }

    test::ScopedXdgHome home;
    VirtualClock clock{utc(2025, 3, 10, 11, 0)}; // 12:00 in Berlin
    test::CapturingLogger log{clock};
    QString path = home.path() + QStringLiteral("/data/typing-activity.json");
    std::unique_ptr<DesktopTypingActivity> activity;
};

TEST_F(DesktopTypingActivityTest, AdditionsWithinASecondMakeOneWrite) {
    QSignalSpy changed(activity.get(), &DesktopTypingActivity::didChange);
    activity->add(0, clock.now());
    // Zero and negative additions are ignored: they do not even start the write timer.
    activity->add(-3, clock.now());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    activity->add(2, clock.now());
    activity->add(3, clock.now());
    // The second runs from the first addition and is not extended by later ones: the 4 words added
    // at 500 ms are written at 1000 ms together with the 2 and 3, which makes 9.
    clock.advance(500ms);
    activity->add(4, clock.now());
    EXPECT_EQ(clock.pendingTimers(), 1u);
    (void)snapshotNow();
    // A snapshot must not force pending words to disk.
    EXPECT_FALSE(QFile::exists(path));

    clock.advance(500ms);
    EXPECT_EQ(snapshotNow().today, 9);
    EXPECT_EQ(fileObject(), (QJsonObject{{QStringLiteral("2025-03-10"), 9}}));
    EXPECT_EQ(changed.count(), 1);
    // The counts are private to the user: both the file and the folder made for it are closed to
    // others.
    EXPECT_EQ(test::unixMode(path), 0600);
    EXPECT_EQ(test::unixMode(QFileInfo(path).absolutePath()), 0700);

    clock.advance(5s); // nothing pending, nothing armed
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DesktopTypingActivityTest, WordsAroundLocalMidnightLandOnTwoDays) {
    // The day comes from the time passed with the words, not from the clock, which stands at noon
    // on the 10th throughout.
    activity->add(2, utc(2025, 3, 9, 22, 59, 59)); // 23:59:59 in Berlin
    activity->add(3, utc(2025, 3, 9, 23, 0, 1));   // 00:00:01 the next day
    EXPECT_TRUE(activity->flush());
    EXPECT_EQ(fileObject(),
              (QJsonObject{{QStringLiteral("2025-03-09"), 2}, {QStringLiteral("2025-03-10"), 3}}));

    const auto snapshot = snapshotNow();
    EXPECT_EQ(snapshot.today, 3);
    EXPECT_EQ(snapshot.total, 5);
    EXPECT_EQ(snapshot.days, (QList<TypingDay>{{QDate(2025, 3, 9), 2}, {QDate(2025, 3, 10), 3}}));
}

// The day's key is kept between words: the clock crossing midnight, a 23-hour day (summer time starts in
// Berlin on 30 March 2025) and the wall clock set back must each still find the right day.
TEST_F(DesktopTypingActivityTest, TheDayFollowsTheClockAcrossMidnightSummerTimeAndAClockSetBack) {
    const struct {
        QDateTime wall;
        // Each count is a different power of two, so a day's total shows exactly which steps
        // landed on it.
        qint64 words;
    } steps[] = {
        {utc(2025, 3, 29, 22, 59, 58), 1}, // 23:59:58 on the 29th
        {utc(2025, 3, 29, 23, 0, 0), 2},   // 00:00 on the 30th, clock advanced
        {utc(2025, 3, 30, 21, 59, 59), 4}, // 23:59:59 on the 30th (summer time since 02:00)
        {utc(2025, 3, 30, 22, 0, 0), 8},   // 00:00 on the 31st, 23 hours after the 30th began
        {utc(2025, 3, 29, 12, 0, 0), 16},  // the wall clock set back to the 29th
        {utc(2025, 3, 30, 22, 0, 1), 32},  // and forward again
    };
    for (const auto& step : steps) {
        clock.setWallTime(step.wall);
        activity->add(step.words, clock.now());
    }
    EXPECT_TRUE(activity->flush());
    // The 29th gets 1 + 16, the 30th 2 + 4 and the 31st 8 + 32. If every day were taken as 24
    // hours long, the last two steps at 22:00 UTC would fall on the 30th and give it 46.
    EXPECT_EQ(fileObject(), (QJsonObject{{QStringLiteral("2025-03-29"), 17},
                                         {QStringLiteral("2025-03-30"), 6},
                                         {QStringLiteral("2025-03-31"), 40}}));
}

TEST_F(DesktopTypingActivityTest, NoFileMeansNoCountsUntilTheFirstWrite) {
    EXPECT_EQ(snapshotNow(), TypingActivitySnapshot::empty());
    EXPECT_FALSE(QFile::exists(path));
    activity->add(1, clock.now());
    // Advancing fires the write timer; the snapshot after it waits for the queue, so the file is
    // complete when it is read.
    clock.advance(1s);
    (void)snapshotNow();
    EXPECT_EQ(fileObject(), (QJsonObject{{QStringLiteral("2025-03-10"), 1}}));
}

TEST_F(DesktopTypingActivityTest, FutureDaysStayInTheFileAndNegativeCountsReadAsZero) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The four entries are tomorrow, a negative count, today and a key that is not an ISO date.
    // Only the 9th and 10th show up in the snapshot, with 0 and 7 words, so the total is 7.
    writeFile(R"({"2025-03-11": 5, "2025-03-09": -4, "2025-03-10": 7, "10/03/2025": 8})");
    const auto snapshot = snapshotNow();
    EXPECT_EQ(snapshot.days, (QList<TypingDay>{{QDate(2025, 3, 9), 0}, {QDate(2025, 3, 10), 7}}));
    EXPECT_EQ(snapshot.today, 7);
    EXPECT_EQ(snapshot.total, 7);

    activity->add(1, clock.now());
    EXPECT_TRUE(activity->flush());
    // A day ahead of the clock is hidden from snapshots but must survive a rewrite, or setting the
    // clock back would lose its words.
    EXPECT_EQ(fileObject().value(QStringLiteral("2025-03-11")), 5);
    EXPECT_EQ(fileObject().value(QStringLiteral("2025-03-10")), 8);
}

TEST_F(DesktopTypingActivityTest, FlushWithNothingPendingRewritesAndAnnounces) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(R"({ "2025-03-01" : 4 })");
    QSignalSpy changed(activity.get(), &DesktopTypingActivity::didChange);
    EXPECT_TRUE(activity->flush());
    clock.settle();
    // The spaces are gone, which shows that the file was really written again, with the count it
    // held before.
    EXPECT_EQ(readFile(), QByteArrayLiteral(R"({"2025-03-01":4})"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DesktopTypingActivityTest, CorruptFileIsKeptAndReportedUntilAWriteSucceeds) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Three ways to be corrupt: not JSON at all, JSON that is not an object, and an object with a
    // count that is not a whole number.
    for (const auto& corrupt : {QByteArrayLiteral("{not json"), QByteArrayLiteral("[1, 2]"),
                                QByteArrayLiteral(R"({"2025-03-10": 1.5})")}) {
        SCOPED_TRACE(corrupt.toStdString());
        activity = makeStore();
        // The file is written after the new store is built and the previous one destroyed, so the
        // store has to find the corruption when it first reads.
        writeFile(corrupt);
        QSignalSpy changed(activity.get(), &DesktopTypingActivity::didChange);
        // The log carries over from one example to the next, so only the growth from here is
        // compared.
        const auto logged = log.linesContaining(QStringLiteral("typing activity persistence failed")).size();

        EXPECT_FALSE(activity->snapshot(clock.now()).ok()); // the read error, not stored
        activity->add(3, clock.now());
        clock.advance(1s);
        EXPECT_FALSE(activity->snapshot(clock.now()).ok());
        // The timer made the first attempt to write and this flush makes the second, hence two
        // signals and two log lines below.
        EXPECT_FALSE(activity->flush());
        clock.settle();

        EXPECT_EQ(readFile(), corrupt);
        EXPECT_EQ(changed.count(), 2); // after each attempt
        EXPECT_EQ(log.linesContaining(QStringLiteral("typing activity persistence failed")).size(),
                  logged + 2);
    }
    const auto line = log.linesContaining(QStringLiteral("typing activity persistence failed")).value(0);
    EXPECT_TRUE(line.contains(QStringLiteral(R"("error_code":)"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(R"("level":"ERROR")")));

    QFile::remove(path); // the user removes the broken file: pending words are written and the error clears
    EXPECT_TRUE(activity->flush());
    // Only the last store's 3 words are there; the earlier stores were replaced with theirs still
    // pending.
    EXPECT_EQ(fileObject(), (QJsonObject{{QStringLiteral("2025-03-10"), 3}}));
    EXPECT_EQ(snapshotNow().today, 3);
}

TEST_F(DesktopTypingActivityTest, UnwritableFolderKeepsWordsPending) {
    // A plain file where the folder should be makes creating the folder fail for every user, even
    // root, which permission bits would not.
    QFile blocker(home.path() + QStringLiteral("/blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DesktopTypingActivity::Options options;
    options.filePath = blocker.fileName() + QStringLiteral("/typing-activity.json");
    options.clock = &clock;
    options.timeZone = kBerlin;
    options.logger = &log.logger();
    DesktopTypingActivity blocked(options);

    blocked.add(2, clock.now());
    EXPECT_FALSE(blocked.flush());
    // After a failed write a snapshot reports the error too, until a write succeeds.
    EXPECT_FALSE(blocked.snapshot(clock.now()).ok());

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    EXPECT_TRUE(blocked.flush());
    const auto snapshot = blocked.snapshot(clock.now());
    ASSERT_TRUE(snapshot.ok());
    EXPECT_EQ(snapshot.value().today, 2);
}

// A counts file linked into a dotfiles folder keeps its link: the target gets the new counts, also when the
// link's target does not exist yet.
TEST_F(DesktopTypingActivityTest, ALinkedFileStaysALink) {
    const auto target = home.path() + QStringLiteral("/dotfiles/typing-activity.json");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(QFile::link(target, path));
    for (const bool targetExists : {false, true}) {
        SCOPED_TRACE(targetExists);
        // This removes the target and not the link, so in the first pass the link points at
        // nothing.
        QFile::remove(target);
        if (targetExists) {
            writeFile(R"({"2025-03-01":4})");
        }
        activity = makeStore();
        activity->add(3, clock.now());
        ASSERT_TRUE(activity->flush());
        // Replacing the path itself by a rename would have put a plain file where the link was.
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
        auto expected = QJsonObject{{QStringLiteral("2025-03-10"), 3}};
        if (targetExists) {
            expected.insert(QStringLiteral("2025-03-01"), 4);
        }
        EXPECT_EQ(fileObject(), expected);
        EXPECT_EQ(test::unixMode(target), 0600);
    }
}

TEST_F(DesktopTypingActivityTest, CountsSurviveAWriteAndAReload) {
    activity->add(5, utc(2025, 3, 9, 12, 0));
    activity->add(2, clock.now());
    EXPECT_TRUE(activity->flush());
    // The first reload finds 2 words for today and adds 4, so the second finds 6.
    for (const qint64 today : {2, 6}) {
        activity = makeStore(); // as at the next start
        const auto snapshot = snapshotNow();
        EXPECT_EQ(snapshot.days, (QList<TypingDay>{{QDate(2025, 3, 9), 5}, {QDate(2025, 3, 10), today}}));
        activity->add(4, clock.now());
        EXPECT_TRUE(activity->flush());
    }
}

// Once read, or once found unreadable, the file is not read again by writes and snapshots: a big or broken
// file is not read whole every second of typing. A file over the size limit is never read at all.
TEST_F(DesktopTypingActivityTest, WritesAndSnapshotsDoNotReadTheFileAgain) {
    ASSERT_GE(bytesReadByProcess(), 0);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray counts = "{";
    for (QDate day(1900, 1, 1); day < QDate(2000, 1, 1); day = day.addDays(1)) {
        counts += '"' + day.toString(Qt::ISODate).toLatin1() + "\":1,";
    }
    // The last comma becomes the closing brace. At 15 bytes a day the file is about 548 kB, so
    // reading it even once more would break the 64 KiB limit set for the later rounds.
    counts.back() = '}';
    QByteArray broken = counts;
    // The same size with the object left open: the fault is in the last byte.
    broken.back() = ',';
    constexpr qint64 kHuge = 64 * 1024 * 1024;
    const struct {
        const char* name;
        QByteArray bytes; // empty: a sparse file of kHuge bytes
        bool readable;
        qint64 firstRead; // at most this many bytes read by the first snapshot
    } cases[] = {
        {"counts of a century", counts, true, counts.size() + 65536},
        {"a broken file", broken, false, broken.size() + 65536},
        {"a file over the size limit", {}, false, 65536},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        QFile::remove(path);
        if (example.bytes.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(kHuge));
        } else {
            writeFile(example.bytes);
        }
        activity = makeStore();
        log.clear();

        const qint64 atStart = bytesReadByProcess();
        EXPECT_EQ(activity->snapshot(clock.now()).ok(), example.readable);
        // For the oversized file this limit is far below its size, so it must be refused without
        // its contents being read.
        EXPECT_LE(bytesReadByProcess() - atStart, example.firstRead);
        const qint64 afterFirst = bytesReadByProcess();
        for (int i = 0; i < 4; ++i) {
            activity->add(1, clock.now());
            clock.advance(1s);
            EXPECT_EQ(activity->snapshot(clock.now()).ok(), example.readable);
        }
        EXPECT_LT(bytesReadByProcess() - afterFirst, 64 * 1024); // the process's own small reads
        // Told once: as unreadable, or (a file the gate would not open) as not read.
        EXPECT_EQ(log.linesContaining(QStringLiteral("typing activity file unreadable")).size() +
                      log.linesContaining(QStringLiteral("typing activity file not read")).size(),
                  example.readable ? 0 : 1);
        if (!example.readable) {
            EXPECT_EQ(QFileInfo(path).size(), example.bytes.isEmpty() ? kHuge : broken.size());
            writeFile(R"({"2025-03-10":1})"); // mended: read again
            EXPECT_TRUE(activity->flush());
            // The 1 word in the mended file plus the 4 kept pending through the failed rounds.
            EXPECT_EQ(snapshotNow().today, 5);
        }
    }
    const auto told = log.linesContaining(QStringLiteral("typing activity file not read")).value(0);
    EXPECT_TRUE(told.contains(QStringLiteral("bytes, more than"))) << told.toStdString();
}

} // namespace
} // namespace quill
