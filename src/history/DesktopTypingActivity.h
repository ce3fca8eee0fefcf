#pragma once

#include "core/Result.h"
#include "core/files/FileRefusal.h"
#include "history/StoreError.h"
#include "history/TypingActivitySnapshot.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <array>
#include <map>
#include <memory>
#include <optional>

namespace quill {

class Clock;
class Logger;
class SerialQueue;
class TimerHandle;

/// Counts the words typed per local day in a small JSON file ({"yyyy-MM-dd": count}). Additions only touch
/// the main thread's memory (the day's key is kept until the day ends); the first one after a write arms a
/// one-second timer that hands them all to the queue and writes them, so bursts of typing cost at most one
/// hand-over and one file write per second. File work runs on the store's serial queue; `didChange()`
/// follows every write attempt, successful or not, on the main thread. No typed text is stored.
///
/// The file is read once, at the first write or snapshot; after that the counts live in memory and each
/// write replaces the file with them. A file that is not a regular file or larger than `kLargestFileBytes`
/// is unreadable without being read. An unreadable file is never overwritten: writes fail, additions stay
/// pending in memory and snapshots report the error until a write succeeds. It is not read again until it
/// changes (another file, size or modification time).
class DesktopTypingActivity final : public QObject {
    Q_OBJECT

public:
    struct Options {
        /// The file; empty means `$XDG_DATA_HOME/quillorane/typing-activity.json`.
        QString filePath;
        /// Runs the one-second write timer; the real clock when null. Must outlive the store.
        Clock* clock = nullptr;
        /// Days are local to this zone; the system's current zone at each call when absent.
        std::optional<QTimeZone> timeZone;
        /// Receives the failures; the shared logger when null. Must outlive the store.
        Logger* logger = nullptr;
    };

    /// Touches no file.
    explicit DesktopTypingActivity(Options options);
    /// The store over the default file with the real clock and the shared logger.
    DesktopTypingActivity();
    ~DesktopTypingActivity() override;
    DesktopTypingActivity(const DesktopTypingActivity&) = delete;
    DesktopTypingActivity& operator=(const DesktopTypingActivity&) = delete;

    /// The largest counts file read; the counts of a century take well under a megabyte.
    static constexpr qint64 kLargestFileBytes = 4 * 1024 * 1024;

    /// The process-wide store over the default file, built on first use.
    [[nodiscard]] static DesktopTypingActivity& shared();
    [[nodiscard]] static QString defaultFilePath();

    /// Counts `count` words on the local day of `date`; counts below 1 are ignored. Returns at once.
    /// Main thread (the clock's thread).
    void add(qint64 count, const QDateTime& date);
    /// Writes what is pending now, waiting for it, then announces the change. True when the write
    /// succeeded. Called at shutdown.
    bool flush();
    /// The counts as of `now`, pending additions included; the last write's error while writes fail, or the
    /// error of reading the file.
    [[nodiscard]] Result<TypingActivitySnapshot, StoreError> snapshot(const QDateTime& now);

Q_SIGNALS:
    /// After every write attempt; delivered on the main thread.
    void didChange();

private:
    using Counts = std::map<QString, qint64>;

    /// What tells whether the file changed without reading it: errno of its status, device, inode, size,
    /// modification time.
    using FileStamp = std::array<qint64, 6>;

    // Everything below runs on the queue.
    [[nodiscard]] Result<Counts, StoreError> readFile() const;
    /// The error of a file that was not read, told once.
    [[nodiscard]] StoreError refused(const FileRefusal& refusal) const;
    /// The counts of the file, read unless its last read failed and it has not changed since.
    [[nodiscard]] Result<Counts, StoreError> loadCounts();
    [[nodiscard]] Result<Ok, StoreError> writeFile(const Counts& counts) const;
    [[nodiscard]] bool write();
    [[nodiscard]] Counts merged() const;
    void postDidChange();
    /// Main thread: the additions not yet handed to the queue, moved out.
    [[nodiscard]] Counts takeUnsent();
    /// Queue: adds what the main thread handed over to what is pending.
    void receive(const Counts& unsent);
    /// Main thread: the key of the local day of `date`, computed again only outside the day last seen.
    [[nodiscard]] const QString& dayKey(const QDateTime& date);

    QString m_path;
    Clock& m_clock;
    std::optional<QTimeZone> m_timeZone;
    Logger& m_logger;

    // Queue-confined state.
    std::optional<Counts> m_counts; // the file as last read or written
    Counts m_pending;               // added since the last successful write
    std::optional<StoreError> m_persistenceError;
    mutable QString m_toldRefusal; // why the file was last not read, as logged
    struct FailedRead {
        StoreError error;
        FileStamp stamp;
    };
    std::optional<FailedRead> m_failedRead;

    // Main thread.
    Counts m_unsent; // added, not yet handed to the queue
    /// The day last counted on: its key and the instants (ms since the epoch) it spans.
    struct CachedDay {
        QString key;
        qint64 fromMs = 0;
        qint64 untilMs = 0;
    };
    std::optional<CachedDay> m_day;
    std::unique_ptr<TimerHandle> m_flushTimer;
    std::unique_ptr<SerialQueue> m_queue; // last: stops before the state it touches goes away
};

} // namespace quill
