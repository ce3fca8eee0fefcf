#include "history/HistoryStore.h"

#include "core/Result.h"
#include "core/async/MainThread.h"
#include "core/async/RealClock.h"
#include "core/async/SerialQueue.h"
#include "core/defaults/DefaultsStore.h"
#include "core/paths/Paths.h"
#include "diagnostics/Logger.h"
#include "history/DayKey.h"
#include "history/InternetDateTime.h"
#include "history/Migrator.h"
#include "history/SqliteError.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>
#include <QPointer>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {

constexpr auto kUpsertVocab =
    "INSERT INTO vocab (word, count, lastUsed) VALUES (?, 1, ?)\n"
    "ON CONFLICT(word) DO UPDATE SET count = count + 1, lastUsed = excluded.lastUsed";

std::string utf8(const QString& s) {
    return s.toStdString();
}

QString fromColumn(const SQLite::Column& column) {
    return QString::fromStdString(column.getString());
}

Migrator historyMigrator() {
    Migrator migrator;
    migrator.registerMigration(QStringLiteral("v1_history_table"), [](SQLite::Database& db) {
        db.exec("CREATE TABLE IF NOT EXISTS \"history\" ("
                "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, "
                "\"createdAt\" TEXT NOT NULL, "
                "\"original\" TEXT NOT NULL, "
                "\"translation\" TEXT NOT NULL, "
                "\"appBundleID\" TEXT, "
                "\"latencyMs\" INTEGER NOT NULL)");
    });
    migrator.registerMigration(QStringLiteral("v2_history_starred"), [](SQLite::Database& db) {
        db.exec("ALTER TABLE \"history\" ADD COLUMN \"starred\" INTEGER NOT NULL DEFAULT 0");
    });
    migrator.registerMigration(QStringLiteral("v3_vocab_table"), [](SQLite::Database& db) {
        db.exec("CREATE TABLE IF NOT EXISTS \"vocab\" ("
                "\"word\" TEXT PRIMARY KEY, "
                "\"count\" INTEGER NOT NULL DEFAULT 1, "
                "\"lastUsed\" TEXT NOT NULL)");
    });
    return migrator;
}

/// Creates the database file private to the user (SQLite gives its journal the same mode).
std::optional<StoreError> preparePrivateFile(const QString& path) {
    const auto native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int code = errno;
        return StoreError{QStringLiteral("POSIX"), code, QString::fromLocal8Bit(std::strerror(code))};
    }
    const bool privateMode = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const int code = errno;
    ::close(fd);
    if (!privateMode) {
        return StoreError{QStringLiteral("POSIX"), code, QString::fromLocal8Bit(std::strerror(code))};
    }
    return std::nullopt;
}

/// SQLite's word for a file that is damaged or is no database at all.
bool isDamage(const StoreError& error) {
    const auto primary = error.code & 0xff;
    return error.domain == QLatin1String("SQLite") && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

/// Opens the file, checks its structure (a damaged page may otherwise pass unnoticed until a write
/// reaches it) and applies the migrations.
Result<std::unique_ptr<SQLite::Database>, StoreError> openDatabase(const QString& path,
                                                                   std::chrono::milliseconds busyTimeout) {
    if (auto folder = paths::ensurePrivateDir(QFileInfo(path).absolutePath()); !folder.ok()) {
        return fail(StoreError{QStringLiteral("filesystem"), -1, folder.error()});
    }
    if (auto failure = preparePrivateFile(path)) {
        return fail(*failure);
    }
    try {
        auto db = std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                                     static_cast<int>(busyTimeout.count()));
        const auto check = db->execAndGet("PRAGMA quick_check(1)").getString();
        if (check != "ok") {
            return fail(StoreError{QStringLiteral("SQLite"), SQLITE_CORRUPT, QString::fromStdString(check)});
        }
        if (auto migrated = historyMigrator().migrate(*db); !migrated.ok()) {
            return fail(migrated.error());
        }
        return db;
    } catch (const std::exception& error) {
        return fail(storeErrorFromException(error));
    }
}

/// Renames the database and any journal beside it to `target` (private to the user).
Result<Ok, QString> moveAside(const QString& path, const QString& target) {
    const auto rename = [](const QString& from, const QString& to) -> Result<Ok, QString> {
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        ::chmod(QFile::encodeName(to).constData(), S_IRUSR | S_IWUSR);
        return Ok{};
    };
    if (auto moved = rename(path, target); !moved.ok()) {
        return moved;
    }
    // A journal left beside the damaged file belongs to it, not to the new one.
    for (const auto& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix)) {
            (void)rename(path + suffix, target + suffix);
        }
    }
    return Ok{};
}

/// Where a damaged database found at `now` is kept: beside it, named after it with the time (UTC).
QString damagedCopyPath(const QString& databasePath, const QDateTime& now) {
    const auto stamp = now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'"));
    const auto base = databasePath + QStringLiteral(".damaged-") + stamp;
    auto path = base;
    for (int n = 2; QFileInfo::exists(path); ++n) {
        path = base + QLatin1Char('-') + QString::number(n);
    }
    return path;
}

/// Any character in U+4E00…U+9FFF (all in the Basic Multilingual Plane, so UTF-16 units suffice).
bool containsIdeograph(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

} // namespace

HistoryStore::HistoryStore(Options options)
    : m_writeQueue(std::make_unique<SerialQueue>(QStringLiteral("quillorane.history.write")))
    , m_clock(options.clock != nullptr ? *options.clock : RealClock::shared())
    , m_defaults(options.defaults != nullptr ? *options.defaults : DefaultsStore::standard())
    , m_timeZone(std::move(options.timeZone))
    , m_logger(options.logger != nullptr ? *options.logger : Logger::shared())
    , m_path(options.databasePath.isEmpty() ? defaultDatabasePath() : options.databasePath)
    , m_busyTimeout(options.busyTimeout) {
    std::lock_guard lock(m_dbMutex);
    if (!openLocked()) {
        m_nextOpenAttempt = m_clock.now().addSecs(m_reopenDelay.count());
    }
}

HistoryStore::HistoryStore()
    : HistoryStore(Options{}) {}

HistoryStore::~HistoryStore() {
    m_writeQueue.reset(); // runs what is queued while the connection still exists
}

HistoryStore& HistoryStore::shared() {
    // The logger is built first so that it outlives the store at exit.
    (void)Logger::shared();
    static HistoryStore store;
    return store;
}

QString HistoryStore::defaultDatabasePath() {
    return paths::appDataDir() + QStringLiteral("/history.sqlite");
}

bool HistoryStore::openLocked() {
    auto opened = openDatabase(m_path, m_busyTimeout);
    if (!opened.ok()) {
        logFailure(QStringLiteral("initialize"), opened.error());
        return recoverFromDamageLocked(opened.error());
    }
    m_db = std::move(opened).value();
    return true;
}

bool HistoryStore::recoverFromDamageLocked(const StoreError& failure) const {
    if (!isDamage(failure)) {
        return false;
    }
    m_db.reset(); // the file is renamed under no open connection
    const auto kept = damagedCopyPath(m_path, m_clock.now());
    if (auto moved = moveAside(m_path, kept); !moved.ok()) {
        m_logger.write(LogLevel::Error,
                       QStringLiteral("history database is damaged and could not be moved aside (%1)")
                           .arg(moved.error()),
                       {}, true);
        return false; // closed; later writes try again with back-off, and nothing is removed
    }
    m_logger.write(
        LogLevel::Warn,
        QStringLiteral("history database was damaged; it is kept as %1 and a new one started").arg(kept),
        {{QStringLiteral("type"), failure.domain}, {QStringLiteral("status"), failure.code}}, true);
    auto opened = openDatabase(m_path, m_busyTimeout);
    if (!opened.ok()) {
        logFailure(QStringLiteral("initialize"), opened.error());
        return false;
    }
    m_db = std::move(opened).value();
    return true;
}

bool HistoryStore::ensureOpenLocked() {
    if (m_db) {
        return true;
    }
    if (m_clock.now() < m_nextOpenAttempt) {
        return false;
    }
    if (openLocked()) {
        m_reopenDelay = kFirstReopenDelay;
        return true;
    }
    m_reopenDelay = std::min(m_reopenDelay * 2, kLongestReopenDelay);
    m_nextOpenAttempt = m_clock.now().addSecs(m_reopenDelay.count());
    return false;
}

bool HistoryStore::isOpen() const {
    std::lock_guard lock(m_dbMutex);
    return m_db != nullptr;
}

void HistoryStore::insert(const QString& original, const QString& translation,
                          const std::optional<QString>& appBundleID, qint64 latencyMs) {
    m_writeQueue->async(
        [this, self = QPointer<HistoryStore>(this), original, translation, appBundleID, latencyMs] {
            if (runInsert(original, translation, appBundleID, latencyMs)) {
                postToMain([self] {
                    if (self) {
                        Q_EMIT self->didChange();
                    }
                });
            }
        });
}

void HistoryStore::deleteAll() {
    m_writeQueue->async([this, self = QPointer<HistoryStore>(this)] {
        if (runDeleteAll()) {
            postToMain([self] {
                if (self) {
                    Q_EMIT self->didChange();
                }
            });
        }
    });
}

void HistoryStore::drainWrites() {
    m_writeQueue->drain();
}

std::optional<qint64> HistoryStore::retentionLimit() const {
    // Read-only decode: constructing a settings store here would write the record back and could overwrite
    // a change the main thread persists at the same moment.
    return SettingsStore::readStoredRetention(m_defaults);
}

bool HistoryStore::runInsert(const QString& original, const QString& translation,
                             const std::optional<QString>& appBundleID, qint64 latencyMs) {
    const auto createdAt = internet_date_time::format(m_clock.now());
    bool recovered = false;
    for (int attempt = 1;; ++attempt) {
        std::optional<StoreError> failure;
        if (runInsertOnce(createdAt, original, translation, appBundleID, latencyMs, failure)) {
            return true;
        }
        if (!failure) {
            return false; // no database
        }
        // Another program holding the file past the busy timeout may let go soon; anything else will not.
        const bool locked =
            failure->domain == QLatin1String("SQLite") &&
            ((failure->code & 0xff) == SQLITE_BUSY || (failure->code & 0xff) == SQLITE_LOCKED);
        if (locked && attempt < kInsertAttempts) {
            continue;
        }
        logFailure(QStringLiteral("insert"), *failure);
        // A damaged file is set aside once; the conversion then goes into the new database.
        std::lock_guard lock(m_dbMutex);
        if (recovered || !recoverFromDamageLocked(*failure)) {
            return false;
        }
        recovered = true;
        attempt = 0;
    }
}

bool HistoryStore::runInsertOnce(const QString& createdAt, const QString& original,
                                 const QString& translation, const std::optional<QString>& appBundleID,
                                 qint64 latencyMs, std::optional<StoreError>& failure) {
    std::lock_guard lock(m_dbMutex);
    if (!ensureOpenLocked()) {
        return false;
    }
    try {
        auto& db = *m_db;
        SQLite::Transaction transaction(db);

        SQLite::Statement insertRow(db, "INSERT INTO history (createdAt, original, translation, appBundleID, "
                                        "latencyMs, starred) VALUES (?, ?, ?, ?, ?, ?)");
        insertRow.bind(1, utf8(createdAt));
        insertRow.bind(2, utf8(original));
        insertRow.bind(3, utf8(translation));
        if (appBundleID) {
            insertRow.bind(4, utf8(*appBundleID));
        } else {
            insertRow.bind(4);
        }
        insertRow.bind(5, static_cast<int64_t>(latencyMs));
        insertRow.bind(6, 0);
        insertRow.exec();

        const auto limit = retentionLimit();
        const auto count = static_cast<qint64>(db.execAndGet("SELECT COUNT(*) FROM history").getInt64());
        if (limit && count > *limit) {
            // A limit of zero or less empties the table, the new row included. Without a readable limit
            // nothing is removed.
            const auto excess = count - std::max<qint64>(*limit, 0);
            std::vector<int64_t> oldest;
            SQLite::Statement select(db, "SELECT id FROM history ORDER BY id ASC LIMIT ?");
            select.bind(1, static_cast<int64_t>(excess));
            while (select.executeStep()) {
                oldest.push_back(select.getColumn(0).getInt64());
            }
            SQLite::Statement remove(db, "DELETE FROM history WHERE id = ?");
            for (const auto id : oldest) {
                remove.bind(1, id);
                remove.exec();
                remove.reset();
            }
        }

        if (!containsIdeograph(translation)) {
            SQLite::Statement upsert(db, kUpsertVocab);
            for (const auto& word : extractWords(translation)) {
                upsert.bind(1, utf8(word));
                upsert.bind(2, utf8(createdAt));
                upsert.exec();
                upsert.reset();
            }
        }

        transaction.commit();
        return true;
    } catch (const std::exception& error) {
        failure = storeErrorFromException(error);
        return false;
    }
}

bool HistoryStore::runDeleteAll() {
    std::lock_guard lock(m_dbMutex);
    for (bool recovered = false;;) {
        if (!ensureOpenLocked()) {
            return false;
        }
        try {
            SQLite::Transaction transaction(*m_db);
            m_db->exec("DELETE FROM history");
            transaction.commit();
            return true;
        } catch (const std::exception& error) {
            const auto failure = storeErrorFromException(error);
            logFailure(QStringLiteral("delete_history"), failure);
            // The new database that replaces a damaged one starts empty: the deletion then holds.
            if (recovered || !recoverFromDamageLocked(failure)) {
                return false;
            }
            recovered = true;
        }
    }
}

QList<HistoryRecord> HistoryStore::fetchPage(qint64 offset, qint64 limit, bool starredOnly) const {
    QList<HistoryRecord> records;
    std::lock_guard lock(m_dbMutex);
    if (!m_db) {
        return records;
    }
    try {
        SQLite::Statement query(
            *m_db, std::string("SELECT id, createdAt, original, translation, appBundleID, "
                               "latencyMs, starred FROM history ") +
                       (starredOnly ? "WHERE starred = 1 " : "") + "ORDER BY id DESC LIMIT ? OFFSET ?");
        query.bind(1, static_cast<int64_t>(limit));
        query.bind(2, static_cast<int64_t>(offset));
        while (query.executeStep()) {
            HistoryRecord record;
            record.id = query.getColumn(0).getInt64();
            record.createdAt = fromColumn(query.getColumn(1));
            record.original = fromColumn(query.getColumn(2));
            record.translation = fromColumn(query.getColumn(3));
            if (!query.getColumn(4).isNull()) {
                record.appBundleID = fromColumn(query.getColumn(4));
            }
            record.latencyMs = query.getColumn(5).getInt64();
            record.starred = query.getColumn(6).getInt64() != 0;
            records.append(std::move(record));
        }
    } catch (const std::exception& error) {
        const auto failure = storeErrorFromException(error);
        logFailure(QStringLiteral("fetch_history"), failure);
        (void)recoverFromDamageLocked(failure);
        return {};
    }
    return records;
}

QList<VocabRecord> HistoryStore::fetchVocab(qint64 limit) const {
    QList<VocabRecord> words;
    std::lock_guard lock(m_dbMutex);
    if (!m_db) {
        return words;
    }
    try {
        SQLite::Statement query(*m_db, "SELECT word, count, lastUsed FROM vocab ORDER BY count DESC LIMIT ?");
        query.bind(1, static_cast<int64_t>(limit));
        while (query.executeStep()) {
            words.append({fromColumn(query.getColumn(0)), query.getColumn(1).getInt64(),
                          fromColumn(query.getColumn(2))});
        }
    } catch (const std::exception& error) {
        const auto failure = storeErrorFromException(error);
        logFailure(QStringLiteral("fetch_vocab"), failure);
        (void)recoverFromDamageLocked(failure);
        return {};
    }
    return words;
}

QMap<QString, qint64> HistoryStore::fetchDailyCounts(qint64 days) const {
    QMap<QString, qint64> counts;
    if (days <= 0 || !isOpen()) {
        return counts;
    }
    const auto zone = m_timeZone.value_or(QTimeZone::systemTimeZone());
    const auto today = m_clock.now().toTimeZone(zone).date();
    const auto startDay = today.addDays(1 - days);
    if (!startDay.isValid()) {
        return counts;
    }
    const auto start = startDay.startOfDay(zone);
    if (!start.isValid()) {
        return counts;
    }
    const auto cutoff = internet_date_time::format(start);

    std::vector<QString> createdTimes;
    {
        std::lock_guard lock(m_dbMutex);
        if (!m_db) {
            return {};
        }
        try {
            SQLite::Statement query(*m_db, "SELECT createdAt FROM history WHERE createdAt >= ?");
            query.bind(1, utf8(cutoff));
            while (query.executeStep()) {
                createdTimes.push_back(fromColumn(query.getColumn(0)));
            }
        } catch (const std::exception& error) {
            const auto failure = storeErrorFromException(error);
            logFailure(QStringLiteral("fetch_daily_counts"), failure);
            (void)recoverFromDamageLocked(failure);
            return {};
        }
    }
    for (const auto& text : createdTimes) {
        auto time = internet_date_time::parse(text, true);
        if (!time) {
            continue;
        }
        counts[day_key::format(time->toTimeZone(zone).date())] += 1;
    }
    return counts;
}

void HistoryStore::logFailure(const QString& phase, const StoreError& error) const {
    m_logger.write(LogLevel::Error, QStringLiteral("history database operation failed"),
                   {{QStringLiteral("phase"), phase},
                    {QStringLiteral("type"), error.domain},
                    {QStringLiteral("status"), error.code}},
                   true);
}

} // namespace quill
