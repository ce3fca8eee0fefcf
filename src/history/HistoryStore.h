#pragma once

#include "history/HistoryRecord.h"
#include "history/HistoryStatistics.h"
#include "history/StoreError.h"
#include "history/VocabRecord.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace SQLite {
class Database;
}

namespace quill {

class Clock;
class DefaultsStore;
class Logger;
class SerialQueue;
class TimerHandle;

/// The conversion history and the vocabulary of English words the conversions produced, in one SQLite
/// database. Everything that touches the database runs on the store's serial queue: opening, writes and
/// reads, so the main thread never waits for the file (another program may hold it locked for a while).
/// Writes are fire-and-forget and are followed, after their commit, by `didChange()` on the main thread.
/// A conversion that cannot be written yet (the file is locked, or could not be opened) waits in memory, in
/// order, and is written when the database answers; the oldest waiting row is dropped, and logged, only
/// when more than `Options::maxWaitingRows` wait. A conversion the open database refuses (a file or folder
/// that may only be read, a full disk) is dropped; `refusesWrites()` tells it. Other failures are logged
/// ("history database operation failed") and answered with empty results. A damaged file (SQLite reports
/// corruption, or the file is not a database) is moved aside, kept, and a new database started. Something at
/// the database's path that is no regular file, and anything beside it at SQLite's journal paths that is not
/// SQLite's own, is left as it is and told once: the database is not opened, and the rows wait as for a lock.
class HistoryStore final : public QObject {
    Q_OBJECT

public:
    struct Options {
        /// The database file; empty means `$XDG_DATA_HOME/quillorane/history.sqlite`.
        QString databasePath;
        /// Time of rows and of "today", and the timer of the next try after a failure; the real clock when
        /// null. Read from the queue too, so it must be safe to read from there while no test moves it. Must
        /// outlive the store.
        Clock* clock = nullptr;
        /// Where the settings record (and with it the retention limit) is read; the standard defaults when
        /// null. Must outlive the store.
        const DefaultsStore* defaults = nullptr;
        /// Local days are counted in this zone; the system's current zone at each call when absent.
        std::optional<QTimeZone> timeZone;
        /// Receives the failures; the shared logger when null. Must outlive the store.
        Logger* logger = nullptr;
        /// How long a statement waits for another program's lock (a database browser, a backup tool).
        std::chrono::milliseconds busyTimeout{5000};
        /// Conversions kept in memory while the database cannot take them.
        qsizetype maxWaitingRows = 1000;
    };

    /// After a failed open or a write that met a lock, the next try comes this much later; the delay
    /// doubles up to the cap while the database keeps failing.
    static constexpr std::chrono::seconds kFirstRetryDelay{2};
    static constexpr std::chrono::seconds kLongestRetryDelay{300};
    /// How long the closing store still waits for another program's lock.
    static constexpr std::chrono::milliseconds kClosingGrace{300};

    /// Queues the opening: creating the folder (0700) and the file (0600), checking the database and
    /// applying the migrations. When that fails it is tried again later (with back-off). Main thread.
    explicit HistoryStore(Options options);
    /// The store over the default file with the real clock, the standard defaults and the shared logger.
    /// The application owns it in `main`, so that it closes before the logger's statics go.
    HistoryStore();
    /// Closes: runs what is queued and tries once more to write the waiting rows; those it cannot are logged.
    /// Another program's lock is waited for only until `kClosingGrace` after the call (the statement in
    /// progress included), so that a quit is not held up by it.
    ~HistoryStore() override;
    /// What the destructor does, now: for an end that never unwinds (the process ended by a library's
    /// exit). Afterwards every operation does nothing, and a conversion handed in is logged as dropped.
    void close();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    [[nodiscard]] static QString defaultDatabasePath();

    /// Queues one conversion; `createdAt` is the time its write first runs. The oldest rows beyond the
    /// retention limit are removed in the same transaction, and the words of a translation without
    /// ideographs are counted in the vocabulary.
    void insert(const QString& original, const QString& translation,
                const std::optional<QString>& appBundleID, qint64 latencyMs);
    /// Queues the removal of every history row, the waiting ones included (the vocabulary stays, row ids
    /// keep counting up).
    void deleteAll();

    /// Reads the newest `recordLimit` rows, the `vocabularyLimit` most counted words and the day counts of
    /// `days` days on the queue, and hands them to `done` on the main thread while `receiver` lives. Nothing
    /// (std::nullopt) when the database is not open or a read failed.
    void loadStatistics(qint64 recordLimit, qint64 vocabularyLimit, qint64 days, QObject* receiver,
                        std::function<void(std::optional<HistoryStatistics>)> done);

    // The blocking reads below wait for the queue (and so for another program's lock): for tests, tools and
    // benchmarks, never the application's main thread.

    /// Newest first; only starred rows when `starredOnly`.
    [[nodiscard]] QList<HistoryRecord> fetchPage(qint64 offset, qint64 limit, bool starredOnly);
    /// Highest count first.
    [[nodiscard]] QList<VocabRecord> fetchVocab(qint64 limit);
    /// Rows per local day ("yyyy-MM-dd") for today and the `days` − 1 days before it; days without rows
    /// have no entry.
    [[nodiscard]] QMap<QString, qint64> fetchDailyCounts(qint64 days);
    /// False while opening or migrating has failed, once what is queued so far has run.
    [[nodiscard]] bool isOpen();

    /// Main thread: the database refused the last conversion it was given other than for a lock or damage (a
    /// read-only file or folder, a full disk): conversions are dropped until one is written again. Logged
    /// once when it starts and once when it ends, not per row.
    [[nodiscard]] bool refusesWrites() const { return m_refusesWrites; }

    /// Waits until every write queued so far has run (tests, benchmarks, shutdown).
    void drainWrites();

    /// Words of a translation as the vocabulary counts them: split on spaces and tabs, punctuation trimmed
    /// from both ends, at least 3 characters, not all digits, lower-cased, stop words dropped; in text
    /// order with duplicates.
    [[nodiscard]] static QStringList extractWords(const QString& text);

Q_SIGNALS:
    /// After each committed write; delivered on the main thread.
    void didChange();
    /// `refusesWrites()` changed; delivered on the main thread.
    void writeRefusalChanged();

private:
    struct WaitingRow {
        QString createdAt;
        QString original;
        QString translation;
        std::optional<QString> appBundleID;
        qint64 latencyMs = 0;
    };
    enum class WriteOutcome { written, wait, failed };

    /// The one check of a closed store: hands the queue to `use` while the store is open; false once
    /// `close` ran, and `use` is not called.
    [[nodiscard]] bool whileOpen(const std::function<void(SerialQueue&)>& use);

    // Everything below runs on the queue, except where it says otherwise.

    /// Opens, checks and migrates; true when the database is ready. A damaged file is set aside and a new
    /// one opened in its place.
    bool open();
    /// After `failure` (already logged): when it says the file is damaged, closes the connection, moves the
    /// file (a link's target) aside and opens a new database. True when a new database is open.
    bool recoverFromDamage(const StoreError& failure);
    /// Whether the database is open, opening it when it is not; a connection whose side files are no longer
    /// SQLite's is closed first.
    [[nodiscard]] bool ready();
    /// Whether the database is open, after closing a connection whose side files are no longer SQLite's.
    [[nodiscard]] bool connected();
    /// Logs, once until the database opens or the refusal changes, why the files were left as they are.
    void tellFileRefusal(const StoreError& refusal);
    /// Writes the waiting rows in order until one has to wait; then a later try is armed.
    void writeWaiting();
    /// On `failed`, `failure` says what the database answered.
    [[nodiscard]] WriteOutcome writeRow(const WaitingRow& row, std::optional<StoreError>& failure);
    /// One attempt; on a database error `failure` says which.
    [[nodiscard]] bool insertOnce(const WaitingRow& row, std::optional<StoreError>& failure);
    [[nodiscard]] bool runDeleteAll();
    void retryLater();
    /// Main thread: the timer of the next try.
    void armRetry(std::chrono::seconds delay);
    void logDrop(const QString& reason) const;
    /// After a row the database refused (`failure` its answer) or took: logs the start and the end of a run
    /// of refused rows and tells the main thread.
    void noteRefusal(const std::optional<StoreError>& failure);
    void announceChange();
    /// After a failed read (already logged): sets a damaged file aside, or arms a later opening.
    void afterReadFailure(const StoreError& failure);
    [[nodiscard]] std::optional<QList<HistoryRecord>> readPage(qint64 offset, qint64 limit, bool starredOnly);
    [[nodiscard]] std::optional<QList<VocabRecord>> readVocab(qint64 limit);
    [[nodiscard]] std::optional<QMap<QString, qint64>> readDailyCounts(qint64 days);
    [[nodiscard]] std::optional<qint64> retentionLimit() const;
    void logFailure(const QString& phase, const StoreError& error) const;

    /// Waits out another program's lock, up to the busy timeout and, once the store closes, no later than
    /// its closing deadline. Called by SQLite on the queue.
    static int waitForLock(void* store, int attempt);

    std::unique_ptr<SerialQueue> m_queue;
    Clock& m_clock;
    const DefaultsStore& m_defaults;
    std::optional<QTimeZone> m_timeZone;
    Logger& m_logger;
    QString m_path;
    std::chrono::milliseconds m_busyTimeout;
    qsizetype m_maxWaitingRows;
    /// Steady-clock nanoseconds past which no lock is waited for; the far future until the store closes.
    std::atomic<std::int64_t> m_closingDeadline{std::numeric_limits<std::int64_t>::max()};
    // Confined to the queue.
    std::chrono::steady_clock::time_point m_lockWaitStart; // when the current wait for a lock began
    std::unique_ptr<SQLite::Database> m_db;
    std::deque<WaitingRow> m_waiting;
    QString m_toldFileRefusal;
    bool m_retryArmed = false; // a later try will write the waiting rows
    std::chrono::seconds m_retryDelay{kFirstRetryDelay};
    qint64 m_refusedRows = 0; // conversions dropped since the database began to refuse them
    // Main thread.
    bool m_refusesWrites = false;
    std::unique_ptr<TimerHandle> m_retryTimer;
};

} // namespace quill
