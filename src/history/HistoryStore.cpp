#include "history/HistoryStore.h"

#include "core/Result.h"
#include "core/async/MainThread.h"
#include "core/async/RealClock.h"
#include "core/async/SerialQueue.h"
#include "core/defaults/AtomicFileWriter.h"
#include "core/defaults/DefaultsStore.h"
#include "core/files/FileGate.h"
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
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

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

/// What the store's own failures about the files are logged as: what sits at a path, or the system's refusal
/// to open it. Told once, not at every later try.
constexpr auto kFileDomain = "file";

StoreError fileRefusal(const QString& path, const FileRefusal& refusal) {
    return {QLatin1String(kFileDomain), refusal.error,
            refusal.foreign() ? QStringLiteral("%1 is %2; left as it is").arg(path, refusal.reason)
                              : QStringLiteral("%1 cannot be opened (%2)").arg(path, refusal.reason)};
}

/// SQLite's files beside the database: the rollback journal, the write-ahead log and its index.
constexpr std::array<const char*, 3> kSideFiles{"-journal", "-wal", "-shm"};

/// Whether a file at a side path is SQLite's own, by its first bytes (SQLite leaves empty ones too). A
/// journal being written starts zeroed until its first sync, so a zeroed one counts as long as it is no
/// larger than a journal of `databaseBytes` can be.
bool isSqliteSideFile(const QLatin1String suffix, const QByteArray& head, qint64 bytes,
                      qint64 databaseBytes) {
    if (head.isEmpty()) {
        return true;
    }
    const bool zeroed = head.count('\0') == head.size();
    constexpr qint64 kSlack = 1 << 20;
    const bool plausible = bytes <= 2 * databaseBytes + kSlack;
    if (suffix == QLatin1String("-journal")) {
        return head.startsWith(QByteArray::fromHex("d9d505f920a163d7")) || (zeroed && plausible);
    }
    if (suffix == QLatin1String("-wal")) {
        return head.startsWith(QByteArray::fromHex("377f0682")) ||
               head.startsWith(QByteArray::fromHex("377f0683"));
    }
    // The index begins with its version number in the machine's byte order.
    std::uint32_t version = 0;
    if (head.size() < qsizetype(sizeof version)) {
        return false;
    }
    std::memcpy(&version, head.constData(), sizeof version);
    return version == 3007000 || (zeroed && plausible);
}

/// Why the database at `path` must not be opened: what sits at its path or beside it is no file of ours.
/// SQLite would open it as it is (a FIFO waits for good), take it for the database's journal, or delete it.
std::optional<StoreError> refusalAround(const QString& path) {
    if (auto refused = FileGate::refusalOf(FileLook::at(path), FileGate::Links::follow)) {
        return fileRefusal(path, *refused);
    }
    // SQLite keeps them beside the file a link leads to.
    const QString database = AtomicFileWriter::resolveLinks(path);
    for (const char* suffix : kSideFiles) {
        const QString side = database + QLatin1String(suffix);
        constexpr qint64 kHeader = 8;
        const auto head = FileGate::readHead(side, kHeader);
        if (!head.ok()) {
            return fileRefusal(side, head.error());
        }
        if (head.value() && !isSqliteSideFile(QLatin1String(suffix), *head.value(), FileLook::at(side).size,
                                              FileLook::at(database).size)) {
            return StoreError{QLatin1String(kFileDomain), 0,
                              QStringLiteral("%1 is a file that is not SQLite's; left as it is").arg(side)};
        }
    }
    return std::nullopt;
}

/// Creates the database file private to the user (SQLite gives its journal the same mode). One that may only
/// be read is kept so, and SQLite opens it read-only.
std::optional<StoreError> preparePrivateFile(const QString& path) {
    if (auto refused = refusalAround(path)) {
        return refused;
    }
    const auto native = QFile::encodeName(path);
    constexpr int kNoWait = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd(::open(native.constData(), O_RDWR | O_CREAT | kNoWait, S_IRUSR | S_IWUSR));
    bool writable = true;
    if (!fd.valid() && (errno == EACCES || errno == EROFS)) {
        // A file made read-only can still be read: the history shows, and the rows it refuses are told.
        const int code = errno;
        fd.reset(::open(native.constData(), O_RDONLY | kNoWait));
        writable = false;
        errno = code;
    }
    if (!fd.valid()) {
        const int code = errno;
        return fileRefusal(
            path, FileRefusal{FileLook::at(path), code, QString::fromLocal8Bit(std::strerror(code))});
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return fileRefusal(path, FileRefusal{FileLook::at(path), 0, QStringLiteral("no regular file")});
    }
    // Others lose access; the owner is never given back a write right they took away.
    const mode_t wanted = writable ? S_IRUSR | S_IWUSR : S_IRUSR;
    if ((status.st_mode & 07777) != wanted && ::fchmod(fd.get(), wanted) != 0 && writable) {
        const int code = errno;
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
Result<std::unique_ptr<SQLite::Database>, StoreError>
openDatabase(const QString& path, int (*waitForLock)(void*, int), void* waiter) {
    if (auto folder = paths::ensurePrivateDir(QFileInfo(path).absolutePath()); !folder.ok()) {
        return fail(StoreError{QStringLiteral("filesystem"), -1, folder.error()});
    }
    if (auto failure = preparePrivateFile(path)) {
        return fail(*failure);
    }
    try {
        auto db =
            std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // In place of SQLite's busy timeout: a wait that a closing store can cut short.
        sqlite3_busy_handler(db->getHandle(), waitForLock, waiter);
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
    // A journal left beside the damaged file belongs to it, not to the new one. Only SQLite's own files
    // were found there (see `refusalAround`); anything else is left as it is.
    for (const char* suffix : kSideFiles) {
        const auto look = FileLook::at(path + QLatin1String(suffix));
        if (look.kind == FileLook::Kind::regular && !look.link) {
            (void)rename(path + QLatin1String(suffix), target + QLatin1String(suffix));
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

bool isLock(const StoreError& error) {
    const auto primary = error.code & 0xff;
    return error.domain == QLatin1String("SQLite") && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

} // namespace

HistoryStore::HistoryStore(Options options)
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("quillorane.history.write")))
    , m_clock(options.clock != nullptr ? *options.clock : RealClock::shared())
    , m_defaults(options.defaults != nullptr ? *options.defaults : DefaultsStore::standard())
    , m_timeZone(std::move(options.timeZone))
    , m_logger(options.logger != nullptr ? *options.logger : Logger::shared())
    , m_path(options.databasePath.isEmpty() ? defaultDatabasePath() : options.databasePath)
    , m_busyTimeout(options.busyTimeout)
    , m_maxWaitingRows(std::max<qsizetype>(options.maxWaitingRows, 1)) {
    // Another program holding the file would otherwise keep the main thread for the busy timeout.
    m_queue->async([this] {
        if (!open()) {
            retryLater();
        }
    });
}

HistoryStore::HistoryStore()
    : HistoryStore(Options{}) {}

HistoryStore::~HistoryStore() {
    close();
}

void HistoryStore::close() {
    const bool wasOpen = whileOpen([this](SerialQueue& queue) {
        m_retryTimer.reset();
        const auto deadline = std::chrono::steady_clock::now() + kClosingGrace;
        m_closingDeadline.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
        queue.async([this] {
            if (m_waiting.empty()) {
                return;
            }
            writeWaiting(); // one last try
            for (std::size_t i = 0; i < m_waiting.size(); ++i) {
                logDrop(QStringLiteral("the database did not take it before the store closed"));
            }
            m_waiting.clear();
        });
    });
    if (wasOpen) {
        m_queue.reset(); // runs what is queued while the connection still exists
    }
}

bool HistoryStore::whileOpen(const std::function<void(SerialQueue&)>& use) {
    if (!m_queue) {
        return false;
    }
    use(*m_queue);
    return true;
}

int HistoryStore::waitForLock(void* store, int attempt) {
    using namespace std::chrono;
    auto& self = *static_cast<HistoryStore*>(store);
    const auto now = steady_clock::now();
    if (attempt == 0) {
        self.m_lockWaitStart = now;
    }
    const auto closing = steady_clock::time_point(nanoseconds(self.m_closingDeadline.load()));
    const auto until = std::min(self.m_lockWaitStart + self.m_busyTimeout, closing);
    if (now >= until) {
        return 0; // SQLITE_BUSY for the statement
    }
    // Short naps, so that a store that begins to close stops waiting soon after.
    std::this_thread::sleep_for(std::min<steady_clock::duration>(until - now, milliseconds(10)));
    return 1;
}

QString HistoryStore::defaultDatabasePath() {
    return paths::appDataDir() + QStringLiteral("/history.sqlite");
}

bool HistoryStore::open() {
    auto opened = openDatabase(m_path, &HistoryStore::waitForLock, this);
    if (!opened.ok()) {
        if (opened.error().domain == QLatin1String(kFileDomain)) {
            tellFileRefusal(opened.error());
            return false; // tried again later; nothing there is touched
        }
        logFailure(QStringLiteral("initialize"), opened.error());
        return recoverFromDamage(opened.error());
    }
    m_db = std::move(opened).value();
    m_toldFileRefusal.clear();
    return true;
}

bool HistoryStore::ready() {
    return connected() || open();
}

bool HistoryStore::connected() {
    // A side file put there while the database is open would be taken for its journal at the next
    // transaction (a FIFO waits for good): the connection goes until the paths are SQLite's again.
    if (m_db) {
        if (auto refused = refusalAround(m_path)) {
            tellFileRefusal(*refused);
            m_db.reset();
        }
    }
    return m_db != nullptr;
}

void HistoryStore::tellFileRefusal(const StoreError& refusal) {
    if (refusal.message == m_toldFileRefusal) {
        return;
    }
    m_toldFileRefusal = refusal.message;
    logFailure(QStringLiteral("initialize"), refusal);
    m_logger.write(
        LogLevel::Error,
        QStringLiteral("history database not opened: %1; conversions wait in memory").arg(refusal.message),
        {}, true);
}

bool HistoryStore::recoverFromDamage(const StoreError& failure) {
    if (!isDamage(failure)) {
        return false;
    }
    m_db.reset(); // the file is renamed under no open connection
    // A database linked into a dotfiles folder stays linked: its target is set aside and the new database
    // is created there, through the link. Only a regular file is moved: whatever else is there is the user's.
    const auto target = AtomicFileWriter::resolveLinks(m_path);
    if (const auto look = FileLook::at(target); look.kind != FileLook::Kind::regular || look.link) {
        tellFileRefusal(fileRefusal(m_path, FileRefusal{look, 0, look.description()}));
        return false;
    }
    const auto kept = damagedCopyPath(target, m_clock.now());
    if (auto moved = moveAside(target, kept); !moved.ok()) {
        m_logger.write(LogLevel::Error,
                       QStringLiteral("history database is damaged and could not be moved aside (%1)")
                           .arg(moved.error()),
                       {}, true);
        return false; // closed; tried again later with back-off, and nothing is removed
    }
    m_logger.write(
        LogLevel::Warn,
        QStringLiteral("history database was damaged; it is kept as %1 and a new one started").arg(kept),
        {{QStringLiteral("type"), failure.domain}, {QStringLiteral("status"), failure.code}}, true);
    auto opened = openDatabase(m_path, &HistoryStore::waitForLock, this);
    if (!opened.ok()) {
        logFailure(QStringLiteral("initialize"), opened.error());
        return false;
    }
    m_db = std::move(opened).value();
    return true;
}

void HistoryStore::retryLater() {
    if (m_retryArmed) {
        return;
    }
    m_retryArmed = true;
    const auto delay = m_retryDelay;
    m_retryDelay = std::min(m_retryDelay * 2, kLongestRetryDelay);
    postToMain([self = QPointer<HistoryStore>(this), delay] {
        if (self) {
            self->armRetry(delay);
        }
    });
}

void HistoryStore::armRetry(std::chrono::seconds delay) {
    // Closed meanwhile: no timer is armed.
    (void)whileOpen([this, delay](SerialQueue& queue) {
        // The timer goes before the queue does (`close`).
        m_retryTimer = m_clock.schedule(delay, [this, &queue] {
            queue.async([this] {
                m_retryArmed = false;
                writeWaiting();
            });
        });
    });
}

bool HistoryStore::isOpen() {
    bool opened = false;
    (void)whileOpen([&](SerialQueue& queue) { queue.sync([&] { opened = m_db != nullptr; }); });
    return opened;
}

void HistoryStore::insert(const QString& original, const QString& translation,
                          const std::optional<QString>& appBundleID, qint64 latencyMs) {
    const bool queued = whileOpen([&](SerialQueue& queue) {
        queue.async([this, original, translation, appBundleID, latencyMs] {
            if (std::cmp_greater_equal(m_waiting.size(), m_maxWaitingRows)) {
                m_waiting.pop_front();
                logDrop(QStringLiteral("too many conversions were waiting for the database"));
            }
            m_waiting.push_back(
                {internet_date_time::format(m_clock.now()), original, translation, appBundleID, latencyMs});
            if (!m_retryArmed) {
                writeWaiting();
            }
        });
    });
    if (!queued) {
        logDrop(QStringLiteral("the store had closed"));
    }
}

void HistoryStore::deleteAll() {
    (void)whileOpen([this](SerialQueue& queue) {
        queue.async([this] {
            m_waiting.clear(); // conversions made before the clearing go with it
            if (runDeleteAll()) {
                announceChange();
            }
        });
    });
}

void HistoryStore::drainWrites() {
    (void)whileOpen([](SerialQueue& queue) { queue.drain(); });
}

void HistoryStore::announceChange() {
    postToMain([self = QPointer<HistoryStore>(this)] {
        if (self) {
            Q_EMIT self->didChange();
        }
    });
}

void HistoryStore::logDrop(const QString& reason) const {
    // The texts stay out of the log: they are what the user wrote.
    m_logger.write(LogLevel::Error, QStringLiteral("history row dropped: %1").arg(reason),
                   {{QStringLiteral("waiting"), static_cast<qint64>(m_waiting.size())}}, true);
}

void HistoryStore::noteRefusal(const std::optional<StoreError>& failure) {
    const bool wasRefusing = m_refusedRows > 0;
    if (failure) {
        if (!wasRefusing) {
            m_logger.write(
                LogLevel::Error,
                QStringLiteral("history database cannot be written; conversions are not kept until "
                               "it can"),
                {{QStringLiteral("type"), failure->domain}, {QStringLiteral("status"), failure->code}}, true);
        }
        ++m_refusedRows;
    } else if (wasRefusing) {
        m_logger.write(LogLevel::Info, QStringLiteral("history database written again"),
                       {{QStringLiteral("dropped"), m_refusedRows}});
        m_refusedRows = 0;
    }
    if (wasRefusing != (m_refusedRows > 0)) {
        postToMain([self = QPointer<HistoryStore>(this), refusing = !wasRefusing] {
            if (self) {
                self->m_refusesWrites = refusing;
                Q_EMIT self->writeRefusalChanged();
            }
        });
    }
}

std::optional<qint64> HistoryStore::retentionLimit() const {
    // Read-only decode: constructing a settings store here would write the record back and could overwrite
    // a change the main thread persists at the same moment.
    return SettingsStore::readStoredRetention(m_defaults);
}

void HistoryStore::writeWaiting() {
    // A database that refused rows is opened again first: a connection to a file opened read-only stays so
    // after the user has made the file writable again.
    if (m_refusedRows > 0) {
        m_db.reset();
    }
    if (!ready()) {
        retryLater();
        return;
    }
    while (!m_waiting.empty()) {
        std::optional<StoreError> failure;
        switch (writeRow(m_waiting.front(), failure)) {
        case WriteOutcome::wait:
            retryLater();
            return;
        case WriteOutcome::written:
            noteRefusal(std::nullopt);
            announceChange();
            break;
        case WriteOutcome::failed:
            noteRefusal(failure); // it cannot be written at all
            break;
        }
        m_waiting.pop_front();
    }
    m_retryDelay = kFirstRetryDelay;
}

HistoryStore::WriteOutcome HistoryStore::writeRow(const WaitingRow& row, std::optional<StoreError>& failure) {
    for (bool recovered = false;;) {
        failure.reset();
        if (insertOnce(row, failure)) {
            return WriteOutcome::written;
        }
        // A database that keeps refusing rows is logged once, not at every conversion.
        if (m_refusedRows == 0) {
            logFailure(QStringLiteral("insert"), *failure);
        }
        // Another program holding the file past the busy timeout lets go in time.
        if (isLock(*failure)) {
            return WriteOutcome::wait;
        }
        // A damaged file is set aside once; the conversion then goes into the new database.
        if (recovered || !recoverFromDamage(*failure)) {
            return m_db ? WriteOutcome::failed : WriteOutcome::wait;
        }
        recovered = true;
    }
}

bool HistoryStore::insertOnce(const WaitingRow& row, std::optional<StoreError>& failure) {
    try {
        auto& db = *m_db;
        SQLite::Transaction transaction(db);

        SQLite::Statement insertRow(db, "INSERT INTO history (createdAt, original, translation, appBundleID, "
                                        "latencyMs, starred) VALUES (?, ?, ?, ?, ?, ?)");
        insertRow.bind(1, utf8(row.createdAt));
        insertRow.bind(2, utf8(row.original));
        insertRow.bind(3, utf8(row.translation));
        if (row.appBundleID) {
            insertRow.bind(4, utf8(*row.appBundleID));
        } else {
            insertRow.bind(4);
        }
        insertRow.bind(5, static_cast<int64_t>(row.latencyMs));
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

        if (!containsIdeograph(row.translation)) {
            SQLite::Statement upsert(db, kUpsertVocab);
            for (const auto& word : extractWords(row.translation)) {
                upsert.bind(1, utf8(word));
                upsert.bind(2, utf8(row.createdAt));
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
    for (bool recovered = false;;) {
        if (!m_db) {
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
            if (recovered || !recoverFromDamage(failure)) {
                if (!m_db) {
                    retryLater();
                }
                return false;
            }
            recovered = true;
        }
    }
}

void HistoryStore::loadStatistics(qint64 recordLimit, qint64 vocabularyLimit, qint64 days, QObject* receiver,
                                  std::function<void(std::optional<HistoryStatistics>)> done) {
    (void)whileOpen([&](SerialQueue& queue) {
        queue.async([this, recordLimit, vocabularyLimit, days, receiver = QPointer<QObject>(receiver),
                     done = std::move(done)] {
            std::optional<HistoryStatistics> statistics;
            auto records = readPage(0, recordLimit, false);
            auto vocabulary = records ? readVocab(vocabularyLimit) : std::nullopt;
            auto dailyCounts = vocabulary ? readDailyCounts(days) : std::nullopt;
            if (dailyCounts) {
                statistics =
                    HistoryStatistics{std::move(*records), std::move(*vocabulary), std::move(*dailyCounts)};
            }
            postToMain([receiver, done, statistics = std::move(statistics)] {
                if (receiver) {
                    done(statistics);
                }
            });
        });
    });
}

QList<HistoryRecord> HistoryStore::fetchPage(qint64 offset, qint64 limit, bool starredOnly) {
    QList<HistoryRecord> records;
    (void)whileOpen([&](SerialQueue& queue) {
        queue.sync([&] { records = readPage(offset, limit, starredOnly).value_or(QList<HistoryRecord>{}); });
    });
    return records;
}

QList<VocabRecord> HistoryStore::fetchVocab(qint64 limit) {
    QList<VocabRecord> words;
    (void)whileOpen([&](SerialQueue& queue) {
        queue.sync([&] { words = readVocab(limit).value_or(QList<VocabRecord>{}); });
    });
    return words;
}

QMap<QString, qint64> HistoryStore::fetchDailyCounts(qint64 days) {
    QMap<QString, qint64> counts;
    (void)whileOpen([&](SerialQueue& queue) {
        queue.sync([&] { counts = readDailyCounts(days).value_or(QMap<QString, qint64>{}); });
    });
    return counts;
}

void HistoryStore::afterReadFailure(const StoreError& failure) {
    (void)recoverFromDamage(failure);
    if (!m_db) {
        retryLater(); // a damaged file that could not be replaced: opened again later
    }
}

std::optional<QList<HistoryRecord>> HistoryStore::readPage(qint64 offset, qint64 limit, bool starredOnly) {
    if (!connected()) {
        return std::nullopt;
    }
    QList<HistoryRecord> records;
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
        afterReadFailure(failure);
        return std::nullopt;
    }
    return records;
}

std::optional<QList<VocabRecord>> HistoryStore::readVocab(qint64 limit) {
    if (!connected()) {
        return std::nullopt;
    }
    QList<VocabRecord> words;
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
        afterReadFailure(failure);
        return std::nullopt;
    }
    return words;
}

std::optional<QMap<QString, qint64>> HistoryStore::readDailyCounts(qint64 days) {
    if (!connected()) {
        return std::nullopt;
    }
    QMap<QString, qint64> counts;
    if (days <= 0) {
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
    try {
        SQLite::Statement query(*m_db, "SELECT createdAt FROM history WHERE createdAt >= ?");
        query.bind(1, utf8(cutoff));
        while (query.executeStep()) {
            createdTimes.push_back(fromColumn(query.getColumn(0)));
        }
    } catch (const std::exception& error) {
        const auto failure = storeErrorFromException(error);
        logFailure(QStringLiteral("fetch_daily_counts"), failure);
        afterReadFailure(failure);
        return std::nullopt;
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
