#pragma once

#include "history/HistoryRecord.h"
#include "history/StoreError.h"
#include "history/VocabRecord.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace SQLite {
class Database;
}

namespace quill {

class Clock;
class DefaultsStore;
class Logger;
class SerialQueue;

/// The conversion history and the vocabulary of English words the conversions produced, in one SQLite
/// database. Writes are fire-and-forget: each runs on the store's serial queue in one transaction and is
/// followed, after its commit, by `didChange()` on the main thread. Reads run on the caller's thread and
/// wait for a running write. Failures are logged ("history database operation failed") and answered with
/// empty results; when the database cannot be opened every operation does nothing. A damaged file (SQLite
/// reports corruption, or the file is not a database) is moved aside, kept, and a new database started.
class HistoryStore final : public QObject {
    Q_OBJECT

public:
    struct Options {
        /// The database file; empty means `$XDG_DATA_HOME/quillorane/history.sqlite`.
        QString databasePath;
        /// Time of rows and of "today"; the real clock when null. Read from the write queue too, so it must
        /// be safe to read from there while no test moves it. Must outlive the store.
        const Clock* clock = nullptr;
        /// Where the settings record (and with it the retention limit) is read; the standard defaults when
        /// null. Must outlive the store.
        const DefaultsStore* defaults = nullptr;
        /// Local days are counted in this zone; the system's current zone at each call when absent.
        std::optional<QTimeZone> timeZone;
        /// Receives the failures; the shared logger when null. Must outlive the store.
        Logger* logger = nullptr;
        /// How long a statement waits for another program's lock (a database browser, a backup tool).
        std::chrono::milliseconds busyTimeout{5000};
    };

    /// Attempts of one insert that met a lock.
    static constexpr int kInsertAttempts = 3;
    /// After a failed open, the next write tries again once this has passed; it doubles up to the cap.
    static constexpr std::chrono::seconds kFirstReopenDelay{2};
    static constexpr std::chrono::seconds kLongestReopenDelay{300};

    /// Creates the folder (0700) and the file (0600), opens and checks the database and applies the
    /// migrations. When that fails, a later write tries again (with back-off).
    explicit HistoryStore(Options options);
    /// The store over the default file with the real clock, the standard defaults and the shared logger.
    HistoryStore();
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    /// The process-wide store over the default file, built on first use.
    [[nodiscard]] static HistoryStore& shared();
    [[nodiscard]] static QString defaultDatabasePath();

    /// Queues one conversion; `createdAt` is the time the write runs. The oldest rows beyond the retention
    /// limit are removed in the same transaction, and the words of a translation without ideographs are
    /// counted in the vocabulary.
    void insert(const QString& original, const QString& translation,
                const std::optional<QString>& appBundleID, qint64 latencyMs);
    /// Queues the removal of every history row (the vocabulary stays, row ids keep counting up).
    void deleteAll();

    /// Newest first; only starred rows when `starredOnly`.
    [[nodiscard]] QList<HistoryRecord> fetchPage(qint64 offset, qint64 limit, bool starredOnly) const;
    /// Highest count first.
    [[nodiscard]] QList<VocabRecord> fetchVocab(qint64 limit) const;
    /// Rows per local day ("yyyy-MM-dd") for today and the `days` − 1 days before it; days without rows
    /// have no entry.
    [[nodiscard]] QMap<QString, qint64> fetchDailyCounts(qint64 days) const;

    /// False while opening or migrating has failed (reads are then empty, writes try to open again).
    [[nodiscard]] bool isOpen() const;
    /// Waits until every write queued so far has run (tests, benchmarks, shutdown).
    void drainWrites();

    /// Words of a translation as the vocabulary counts them: split on spaces and tabs, punctuation trimmed
    /// from both ends, at least 3 characters, not all digits, lower-cased, stop words dropped; in text
    /// order with duplicates.
    [[nodiscard]] static QStringList extractWords(const QString& text);

Q_SIGNALS:
    /// After each committed write; delivered on the main thread.
    void didChange();

private:
    /// Opens, checks and migrates; true when the database is ready. A damaged file is set aside and a new
    /// one opened in its place. Called with `m_dbMutex` held.
    bool openLocked();
    /// After `failure` (already logged): when it says the file is damaged, closes the connection, moves the
    /// file aside and opens a new database. True when a new database is open.
    bool recoverFromDamageLocked(const StoreError& failure) const;
    /// On the write queue: opens the database again when a failed open is due for another try.
    [[nodiscard]] bool ensureOpenLocked();
    /// The write tasks; true when they committed.
    /// One attempt; on a database error `failure` says which (left empty when there is no database).
    [[nodiscard]] bool runInsertOnce(const QString& createdAt, const QString& original,
                                     const QString& translation, const std::optional<QString>& appBundleID,
                                     qint64 latencyMs, std::optional<StoreError>& failure);
    [[nodiscard]] bool runInsert(const QString& original, const QString& translation,
                                 const std::optional<QString>& appBundleID, qint64 latencyMs);
    [[nodiscard]] bool runDeleteAll();
    [[nodiscard]] std::optional<qint64> retentionLimit() const;
    void logFailure(const QString& phase, const StoreError& error) const;

    std::unique_ptr<SerialQueue> m_writeQueue;
    const Clock& m_clock;
    const DefaultsStore& m_defaults;
    std::optional<QTimeZone> m_timeZone;
    Logger& m_logger;
    QString m_path;
    std::chrono::milliseconds m_busyTimeout;
    mutable std::mutex m_dbMutex; // one connection: a read waits for a running write transaction
    // A read that finds the file damaged replaces the connection, hence mutable.
    mutable std::unique_ptr<SQLite::Database> m_db;
    QDateTime m_nextOpenAttempt; // guarded by m_dbMutex
    std::chrono::seconds m_reopenDelay{kFirstReopenDelay};
};

} // namespace quill
