#pragma once

#include "core/Result.h"
#include "core/defaults/AtomicFileWriter.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace quill {

/// The typed key-value store for small preferences (stands in for a user-defaults database).
/// Thread-safe. A file-backed store rewrites its JSON file atomically (mode 0600) after every change;
/// an in-memory store (the default constructor) is for tests. A file that is a symbolic link stays one:
/// its target is replaced, and copied aside beside itself; a link to something that is no regular file,
/// or one that loops, is left as it is and never written through.
class DefaultsStore {
public:
    using Value = std::variant<QByteArray, QString, qint64, double, bool>;

    /// Receives a warning about the file (what was kept aside or why nothing will be written, and why; a
    /// save that failed, with the cause the system gave, once until a save works again). Never called
    /// with the store's lock held.
    using WarningSink = std::function<void(const QString&)>;

    /// In-memory store.
    DefaultsStore() = default;
    /// File-backed store; loads `path` when it exists. A file that is not a JSON object, not a regular file
    /// (a FIFO, a socket, a device: never opened, so never waited for) or larger than `kLargestFileBytes` is
    /// moved aside as `<path>.unreadable-<UTC time>` (the last five are kept) and the store starts empty; a
    /// file holding values that cannot be decoded is copied there and those values are written back
    /// unchanged. A file that cannot be opened or read (permissions, I/O), a folder, or a link that leads to
    /// no regular file is left alone: the store runs in memory and writes nothing. Each of these is reported
    /// to `warn` and kept in `warnings()`.
    explicit DefaultsStore(QString path, WarningSink warn = {}, AtomicFileWriter writer = AtomicFileWriter());
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;

    /// The store at `$XDG_CONFIG_HOME/quillorane/defaults.json`.
    [[nodiscard]] static DefaultsStore& standard();

    [[nodiscard]] std::optional<Value> object(const QString& key) const;
    [[nodiscard]] bool hasObject(const QString& key) const { return object(key).has_value(); }

    /// Typed reads: absent when the key is missing or holds a value of another kind.
    [[nodiscard]] std::optional<QByteArray> data(const QString& key) const;
    [[nodiscard]] std::optional<QString> string(const QString& key) const;
    /// Integers also read whole doubles and booleans (as 0/1).
    [[nodiscard]] std::optional<qint64> integer(const QString& key) const;
    /// Doubles also read integers.
    [[nodiscard]] std::optional<double> doubleValue(const QString& key) const;
    /// Booleans also read the integers 0 and 1.
    [[nodiscard]] std::optional<bool> boolean(const QString& key) const;

    /// The program's own records (flags, caches, figures): a value the file did not take is kept here and
    /// goes with the next save that works; the failure goes to the warning sink. A change the user asked
    /// for goes through `commit`, which answers.
    void set(const QString& key, Value value);
    void setData(const QString& key, const QByteArray& value) { set(key, value); }
    void setString(const QString& key, const QString& value) { set(key, value); }
    void setInteger(const QString& key, qint64 value) { set(key, value); }
    void setDouble(const QString& key, double value) { set(key, value); }
    void setBool(const QString& key, bool value) { set(key, value); }
    void remove(const QString& key);
    /// Sets every value and writes the file once. When the write fails the store takes the values back,
    /// so it holds what the file holds, and the error names the file and the cause the system gave. An
    /// in-memory store always succeeds.
    [[nodiscard]] Result<Ok, QString> commit(const std::vector<std::pair<QString, Value>>& values);

    /// Copies the file aside as `<path>.unreadable-<UTC time>`, as for undecodable values, when a reader
    /// cannot use one of its values (the value itself stays as it is). What was reported, also to the
    /// warning sink; none for an in-memory store or a file that is not there.
    [[nodiscard]] std::optional<QString> keepCopyAside(const QString& reason);

    /// Replaces the warning sink (the application points the standard store at its log once it has one).
    void setWarningSink(WarningSink warn);

    /// Empty when the last write to disk succeeded (always empty for an in-memory store).
    [[nodiscard]] QString lastWriteError() const;
    /// The warnings of loading the file.
    [[nodiscard]] QStringList warnings() const;
    /// Whether the file held something this store could not read (it was kept aside, had values that do
    /// not decode, or could not be read at all): a value missing now may have been lost.
    [[nodiscard]] bool lostValues() const;
    /// Where loading moved an unreadable file; empty when nothing was moved aside.
    [[nodiscard]] QString movedAsideTo() const;
    /// The file could not be read and is left as it was: nothing is written to it.
    [[nodiscard]] bool writesWithheld() const;
    /// The largest settings file read; a settings record is a few kilobytes.
    static constexpr qint64 kLargestFileBytes = 16 * 1024 * 1024;
    /// How many unreadable copies of the file are kept.
    static constexpr int kKeptUnreadableCopies = 5;
    [[nodiscard]] const QString& path() const { return m_path; }

private:
    void loadLocked();
    /// A failure to report: the save failed, and not for the same reason as the one before it.
    [[nodiscard]] std::optional<QString> saveLocked();
    void warn(const std::optional<QString>& message) const;
    void warnLocked(const QString& message);
    /// Moves (or copies) the file aside under a time-stamped name and drops the oldest copies.
    void keepAsideLocked(bool move, const QString& reason);

    QString m_path;
    WarningSink m_warn;
    AtomicFileWriter m_writer;
    mutable std::mutex m_mutex;
    std::map<QString, Value> m_values;
    std::map<QString, QByteArray> m_undecodable; // raw JSON, written back as found until the key is set
    bool m_readOnly = false;                     // the file could not be read: never overwrite it
    bool m_lostValues = false;
    QString m_movedAsideTo;
    QString m_lastWriteError;
    QStringList m_warnings;
};

} // namespace quill
