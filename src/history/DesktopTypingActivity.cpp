/*
 * Counts typed words per local day and keeps them in a JSON file. Words gather in m_unsent on the
 * caller's side until the timer, flush() or snapshot() hands them to the serial queue, where they
 * join m_pending. There write() adds m_pending to m_counts, the counts known from the file, and
 * replaces the file with the sum. The loaded counts, the pending ones and the last errors are used
 * only in work run on that queue, which is what keeps them consistent without a lock.
 */
#include "history/DesktopTypingActivity.h"

#include "core/async/MainThread.h"
#include "core/async/RealClock.h"
#include "core/async/SerialQueue.h"
#include "core/defaults/AtomicFileWriter.h"
#include "core/files/FileGate.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/paths/Paths.h"
#include "diagnostics/Logger.h"
#include "history/DayKey.h"
#include "history/SaturatingAdd.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>

namespace quill {

namespace {

// Words are gathered this long before a write, so a burst of typing costs one write and not one
// per word.
constexpr auto kWriteDelay = std::chrono::seconds(1);
// The domain of a file the gate would not open (a FIFO, a link loop, too large).
constexpr QLatin1StringView kRefusedDomain("file");

// Without a fixed zone the system's may change while we run: its day is looked up again this often.
constexpr qint64 kSystemZoneRecheckMs = 10 * 60 * 1000;

} // namespace

DesktopTypingActivity::DesktopTypingActivity(Options options)
    : m_path(options.filePath.isEmpty() ? defaultFilePath() : std::move(options.filePath))
    , m_clock(options.clock != nullptr ? *options.clock : RealClock::shared())
    , m_timeZone(std::move(options.timeZone))
    , m_logger(options.logger != nullptr ? *options.logger : Logger::shared())
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("quillorane.typingActivity"))) {}

DesktopTypingActivity::DesktopTypingActivity()
    : DesktopTypingActivity(Options{}) {}

DesktopTypingActivity::~DesktopTypingActivity() {
    // The timer goes first, so that it cannot queue more work while the queue is being taken down.
    m_flushTimer.reset();
    m_queue.reset(); // runs what is queued while the state still exists
}

DesktopTypingActivity& DesktopTypingActivity::shared() {
    // The logger is built first so that it outlives the store at exit.
    (void)Logger::shared();
    static DesktopTypingActivity store;
    return store;
}

QString DesktopTypingActivity::defaultFilePath() {
    return paths::appDataDir() + QStringLiteral("/typing-activity.json");
}

void DesktopTypingActivity::add(qint64 count, const QDateTime& date) {
    if (count < 1) {
        return;
    }
    auto& words = m_unsent[dayKey(date)];
    words = saturatingAdd(words, count);
    // Words added while the timer runs go out with it and do not restart it, so steady typing
    // cannot put the write off for ever.
    if (m_flushTimer && m_flushTimer->isActive()) {
        return;
    }
    m_flushTimer = m_clock.schedule(kWriteDelay, [this] {
        // The capture is evaluated here, before the work is queued, so m_unsent is never touched
        // from the queue. It also picks up the words added since the timer was set.
        m_queue->async([this, unsent = takeUnsent()] {
            receive(unsent);
            (void)write();
            postDidChange();
        });
    });
}

// The returned key lives in m_day and holds only until a later call replaces it, so use it at once
// or copy it.
const QString& DesktopTypingActivity::dayKey(const QDateTime& date) {
    const qint64 at = date.toMSecsSinceEpoch();
    if (m_day && at >= m_day->fromMs && at < m_day->untilMs) {
        return m_day->key;
    }
    // Looking up a zone and formatting cost file-system calls and allocations: once per day, not per word.
    const QTimeZone zone = m_timeZone.value_or(QTimeZone::systemTimeZone());
    const QDate day = day_key::localDay(date, zone);
    // The day ends where the next one starts, not 24 hours on: a day on which the clocks change
    // may last 23 or 25 hours.
    qint64 from = day.startOfDay(zone).toMSecsSinceEpoch();
    qint64 until = day.addDays(1).startOfDay(zone).toMSecsSinceEpoch();
    // The cached range is cut to ten minutes either side of this moment. At 12:00 it runs from
    // 11:50 to 12:10; at 23:55 from 23:45 to midnight, because the day's end comes first.
    if (!m_timeZone) {
        from = std::max(from, at - kSystemZoneRecheckMs);
        until = std::min(until, at + kSystemZoneRecheckMs);
    }
    m_day = CachedDay{day_key::format(day), from, until};
    return m_day->key;
}

DesktopTypingActivity::Counts DesktopTypingActivity::takeUnsent() {
    Counts unsent;
    // The swap leaves m_unsent empty, so no word is handed over twice.
    unsent.swap(m_unsent);
    return unsent;
}

void DesktopTypingActivity::receive(const Counts& unsent) {
    for (const auto& [key, words] : unsent) {
        // Adds and does not assign, since counts of an earlier failed write may still wait under
        // the same day: 5 waiting and 3 new make 8.
        m_pending[key] = saturatingAdd(m_pending[key], words);
    }
}

// Waits for the queue and tells whether the file was written. On false the words are still in
// m_pending, and listeners are told of a change either way.
bool DesktopTypingActivity::flush() {
    bool written = false;
    m_queue->sync([this, &written, unsent = takeUnsent()] {
        receive(unsent);
        written = write();
        postDidChange();
    });
    return written;
}

Result<TypingActivitySnapshot, StoreError> DesktopTypingActivity::snapshot(const QDateTime& now) {
    std::optional<StoreError> failure;
    Counts counts;
    m_queue->sync([this, &failure, &counts, unsent = takeUnsent()] {
        // Comes before the early returns below: the words have already left m_unsent and would be
        // lost if they were not taken in first.
        receive(unsent);
        // After a failed write the snapshot reports that error, even though counts are in memory,
        // until a later write succeeds.
        if (m_persistenceError) {
            failure = m_persistenceError;
            return;
        }
        if (!m_counts) {
            auto loaded = loadCounts();
            if (!loaded.ok()) {
                failure = loaded.error();
                return;
            }
            // The file is loaded successfully once. From then on these counts stand for it, and
            // edits made to it elsewhere are not picked up.
            m_counts = std::move(loaded).value();
        }
        counts = merged();
    });
    if (failure) {
        return fail(*failure);
    }

    const auto today = day_key::localDay(now, m_timeZone);
    TypingActivitySnapshot snapshot;
    for (const auto& [key, words] : counts) {
        const auto day = day_key::parse(key);
        // Keys that are no date, or lie after today, are left out of the snapshot only; they stay
        // in m_counts and are written back to the file.
        if (!day || *day > today) {
            continue;
        }
        snapshot.days.append({*day, std::max<qint64>(words, 0)});
    }
    std::stable_sort(snapshot.days.begin(), snapshot.days.end(),
                     [](const TypingDay& a, const TypingDay& b) { return a.date < b.date; });
    const auto todayEntry = std::find_if(snapshot.days.cbegin(), snapshot.days.cend(),
                                         [&](const TypingDay& day) { return day.date == today; });
    snapshot.today = todayEntry != snapshot.days.cend() ? todayEntry->words : 0;
    for (const auto& day : snapshot.days) {
        snapshot.total = saturatingAdd(snapshot.total, day.words);
    }
    return snapshot;
}

Result<DesktopTypingActivity::Counts, StoreError> DesktopTypingActivity::loadCounts() {
    // Taken before the read, so a file that changes during a failed read no longer matches the
    // stored stamp and is read again.
    FileStamp stamp{};
    struct stat status {};
    if (::stat(QFile::encodeName(m_path).constData(), &status) != 0) {
        // A failed stat leaves its error number in the first slot, which is 0 for a file that
        // exists, so the two cases never compare equal.
        stamp[0] = errno;
    } else {
        stamp = {0,
                 static_cast<qint64>(status.st_dev),
                 static_cast<qint64>(status.st_ino),
                 static_cast<qint64>(status.st_size),
                 static_cast<qint64>(status.st_mtim.tv_sec),
                 static_cast<qint64>(status.st_mtim.tv_nsec)};
    }
    // Each write and each snapshot asks while the file is unreadable: it is read again only once changed.
    if (m_failedRead && m_failedRead->stamp == stamp) {
        return fail(m_failedRead->error);
    }
    auto counts = readFile();
    if (counts.ok()) {
        m_failedRead.reset();
    } else {
        m_failedRead = FailedRead{counts.error(), stamp};
        if (counts.error().domain != kRefusedDomain) { // a refusal is told where it is made
            m_logger.write(LogLevel::Warn, QStringLiteral("typing activity file unreadable; left as it is"),
                           {{QStringLiteral("reason"), counts.error().message}});
        }
    }
    return counts;
}

Result<DesktopTypingActivity::Counts, StoreError> DesktopTypingActivity::readFile() const {
    // Never waits (a FIFO there held the start for good) and never reads more than counts can take.
    auto read = FileGate::read(m_path, kLargestFileBytes, FileGate::Links::follow);
    if (!read.ok()) {
        return fail(refused(read.error()));
    }
    if (!read.value()) { // also a link whose target is not there yet
        // No file is an empty history and not a failure, which lets the first write create it.
        return Counts{};
    }
    const QByteArray bytes = *std::move(read).value();
    QJsonParseError parseError{};
    const auto document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(StoreError{QStringLiteral("QJsonParseError"), static_cast<qint64>(parseError.error),
                               parseError.errorString()});
    }
    if (!document.isObject()) {
        return fail(StoreError{QStringLiteral("QJsonParseError"), -1, QStringLiteral("not a JSON object")});
    }
    Counts counts;
    const auto object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto value = json::asInteger(it.value());
        if (!value) {
            // One bad value fails the whole file: if it were skipped, the next write would replace
            // the file without that entry.
            return fail(StoreError{QStringLiteral("QJsonParseError"), -1,
                                   QStringLiteral("value of %1 is not an integer").arg(it.key())});
        }
        counts.emplace(it.key(), *value);
    }
    return counts;
}

StoreError DesktopTypingActivity::refused(const FileRefusal& refusal) const {
    const QString what = refusal.foreign()
                             ? QStringLiteral("%1 is %2; left as it is").arg(m_path, refusal.reason)
                             : QStringLiteral("%1 cannot be read (%2)").arg(m_path, refusal.reason);
    // The whole text is compared, so a refusal for a different reason is logged again.
    if (what != m_toldRefusal) { // told once, not at every write
        m_toldRefusal = what;
        m_logger.write(LogLevel::Error, QStringLiteral("typing activity file not read: ") + what, {}, true);
    }
    return {QString(kRefusedDomain), refusal.error, what};
}

Result<Ok, StoreError> DesktopTypingActivity::writeFile(const Counts& counts) const {
    if (auto folder = paths::ensurePrivateDir(QFileInfo(m_path).absolutePath()); !folder.ok()) {
        return fail(StoreError{QStringLiteral("filesystem"), -1, folder.error()});
    }
    QJsonObject object;
    for (const auto& [key, words] : counts) {
        object.insert(key, words);
    }
    auto bytes = json::writeJson(object);
    if (!bytes.ok()) {
        return fail(StoreError{QStringLiteral("json"), -1, bytes.error()});
    }
    // A file linked into a dotfiles folder stays a link: its target is what gets replaced.
    if (auto written = AtomicFileWriter().write(m_path, bytes.value()); !written.ok()) {
        return fail(StoreError{QStringLiteral("filesystem"), -1, written.error()});
    }
    return Ok{};
}

// Builds the sum in a copy and leaves both parts as they are, so a write that fails afterwards has
// nothing to undo.
DesktopTypingActivity::Counts DesktopTypingActivity::merged() const {
    auto result = m_counts.value_or(Counts{});
    for (const auto& [key, words] : m_pending) {
        result[key] = saturatingAdd(result[key], words);
    }
    return result;
}

bool DesktopTypingActivity::write() {
    std::optional<StoreError> failure;
    if (!m_counts) {
        auto loaded = loadCounts();
        if (loaded.ok()) {
            m_counts = std::move(loaded).value();
        } else {
            // Without the stored counts nothing is written: a file holding only the new words
            // would replace the whole history.
            failure = loaded.error();
        }
    }
    if (!failure) {
        auto next = merged();
        if (auto written = writeFile(next); written.ok()) {
            // These two steps belong together. With 10 stored and 5 pending, 15 is written and
            // becomes the stored count; were the 5 kept, the next write would make it 20.
            m_counts = std::move(next);
            m_pending.clear();
            m_persistenceError.reset();
            return true;
        } else {
            failure = written.error();
        }
    }
    // What is pending stays in memory for the next attempt.
    m_persistenceError = failure;
    m_logger.write(
        LogLevel::Error, QStringLiteral("typing activity persistence failed"),
        {{QStringLiteral("error_domain"), failure->domain}, {QStringLiteral("error_code"), failure->code}},
        true);
    return false;
}

void DesktopTypingActivity::postDidChange() {
    // The signal is sent later, on the main thread, when the store may already be gone; the
    // guarded pointer then turns the call into nothing.
    postToMain([self = QPointer<DesktopTypingActivity>(this)] {
        if (self) {
            Q_EMIT self->didChange();
        }
    });
}

} // namespace quill
