#pragma once

#include "core/async/Clock.h"

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace quill {

/// Words whose realtime conversion the user rejected, per application, for a day. Entries are kept
/// oldest first; expired ones are dropped from the front at every look-up and insertion. Main thread.
class RealtimeUndoBlacklist {
public:
    static constexpr qsizetype kCapacity = 200;
    static constexpr Nanoseconds kLifetime = std::chrono::hours(24);

    struct Entry {
        QString key;
        Nanoseconds timestamp{}; ///< clock uptime when recorded
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    /// The application's identifier (or "_" without one), ":", the word in lower case.
    [[nodiscard]] static QString key(const QString& token, const std::optional<QString>& bundleID);

    /// Adds the word for the application at `now`, dropping the oldest entry beyond the capacity.
    void record(const QString& token, const std::optional<QString>& bundleID, Nanoseconds now);
    [[nodiscard]] bool contains(const QString& token, const std::optional<QString>& bundleID,
                                Nanoseconds now);
    /// Removes the entries older than the lifetime (an entry exactly that old stays).
    void prune(Nanoseconds now);

    [[nodiscard]] const QList<Entry>& entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
};

} // namespace quill
