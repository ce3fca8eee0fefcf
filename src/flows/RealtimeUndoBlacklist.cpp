#include "flows/RealtimeUndoBlacklist.h"

#include "core/text/Text.h"

#include <algorithm>

namespace quill {

QString RealtimeUndoBlacklist::key(const QString& token, const std::optional<QString>& bundleID) {
    const QString application = bundleID && !bundleID->isEmpty() ? *bundleID : QStringLiteral("_");
    return application + QLatin1Char(':') + text::lowerRoot(token);
}

void RealtimeUndoBlacklist::record(const QString& token, const std::optional<QString>& bundleID,
                                   Nanoseconds now) {
    prune(now);
    m_entries.append(Entry{key(token, bundleID), now});
    if (m_entries.size() > kCapacity) {
        m_entries.removeFirst();
    }
}

bool RealtimeUndoBlacklist::contains(const QString& token, const std::optional<QString>& bundleID,
                                     Nanoseconds now) {
    prune(now);
    const QString wanted = key(token, bundleID);
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&wanted](const Entry& entry) { return entry.key == wanted; });
}

void RealtimeUndoBlacklist::prune(Nanoseconds now) {
    const Nanoseconds cutoff = now - kLifetime;
    while (!m_entries.isEmpty() && m_entries.first().timestamp < cutoff) {
        m_entries.removeFirst();
    }
}

} // namespace quill
