#include "core/text/Text.h"
#include "input/ContextEngine.h"
#include "input/ContextSafetyPolicy.h"

#include <algorithm>
#include <cmath>
#include <map>

// Selection of reference context for one prompt.

namespace quill {

namespace {

const QString kCursorMarker = QStringLiteral("\n<cursor>\n");
constexpr int kCursorMarkerLength = 10;
constexpr int kMaximumLimit = 1000;

struct Candidate {
    ContextSource source;
    QString text;
    double effectiveWeight = 0;
    QDateTime timestamp;
};

struct BudgetEntry {
    ContextSource source;
    qsizetype available = 0;
    double weight = 0;
};

int effectiveLimit(std::optional<int> limit) {
    return std::clamp(limit.value_or(kMaximumLimit), 1, kMaximumLimit);
}

QString normalizedKey(const QString& value) {
    return text::lowerRoot(ContextEngine::cleaned(value));
}

bool isInWindow(const ContextScope& item, const ContextScope& snapshot) {
    return item.windowID && snapshot.windowID && item.bundleID == snapshot.bundleID &&
           *item.windowID == *snapshot.windowID;
}

bool isInApplication(const ContextScope& item, const ContextScope& snapshot) {
    return item.bundleID && snapshot.bundleID && *item.bundleID == *snapshot.bundleID;
}

double relevance(const ContextEngine::StoredItem& item, const ContextSnapshot& snapshot,
                 const QDateTime& now) {
    const double scopeFactor = isInWindow(item.scope, snapshot.scope)
                                   ? 1.0
                                   : (isInApplication(item.scope, snapshot.scope) ? 0.65 : 0.3);
    const double age = std::max(0.0, static_cast<double>(item.timestamp.msecsTo(now)) / 1000.0);
    return scopeFactor / (age / halfLifeSeconds(item.source) + 1.0);
}

/// Pieces between line feeds and sentence-final marks, cleaned; the cleaned whole when none is left.
QStringList naturalChunks(const QString& value) {
    static const QString separators = QStringLiteral("\n\u3002\uFF01\uFF1F!?\uFF1B;");
    QStringList chunks;
    QString piece;
    const auto flush = [&] {
        const auto chunk = ContextEngine::cleaned(piece);
        if (!chunk.isEmpty()) {
            chunks.append(chunk);
        }
        piece.clear();
    };
    for (const QChar c : value) {
        if (separators.contains(c)) {
            flush();
        } else {
            piece.append(c);
        }
    }
    flush();
    if (chunks.isEmpty()) {
        chunks.append(ContextEngine::cleaned(value));
    }
    return chunks;
}

std::optional<Candidate> combinedCandidate(QList<ContextEngine::StoredItem> items, ContextSource source,
                                           const ContextSnapshot& snapshot, const QDateTime& now) {
    if (items.isEmpty()) {
        return std::nullopt;
    }
    std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
        const double ra = relevance(a, snapshot, now);
        const double rb = relevance(b, snapshot, now);
        return ra != rb ? ra > rb : a.timestamp > b.timestamp;
    });
    QStringList pieces;
    for (const auto& item : std::as_const(items)) {
        if (source == ContextSource::clipboard) {
            pieces.append(naturalChunks(item.text));
        } else {
            pieces.append(item.text);
        }
    }
    const QString joined = pieces.join(u'\n');
    if (joined.isEmpty()) {
        return std::nullopt;
    }
    const auto& first = items.first();
    return Candidate{source, joined, weight(source) * relevance(first, snapshot, now), first.timestamp};
}

QString aroundCursor(const QString& prefix, const QString& suffix, int limit) {
    if (limit < 1) {
        return {};
    }
    if (suffix.isEmpty()) {
        return text::graphemeSuffix(prefix, limit);
    }
    if (prefix.isEmpty()) {
        return text::graphemePrefix(suffix, limit);
    }
    if (limit <= kCursorMarkerLength) {
        return text::graphemeSuffix(prefix, limit);
    }
    const int room = limit - kCursorMarkerLength;
    const int before = std::max(static_cast<int>(room * 0.7), 1);
    const QString head = text::graphemeSuffix(prefix, before);
    const auto after = room - text::graphemeCount(head);
    return head + kCursorMarker + (after < 1 ? QString() : text::graphemePrefix(suffix, after));
}

/// Shares `budget` characters among the entries by weight, pass after pass, in list order.
std::map<ContextSource, qsizetype> allocate(int budget, const QList<BudgetEntry>& sources) {
    QList<BudgetEntry> entries;
    for (const auto& entry : sources) {
        if (entry.available > 0 && entry.weight > 0) {
            entries.append(entry);
        }
    }
    std::map<ContextSource, qsizetype> allocation;
    qsizetype remaining = budget;
    if (budget < 1) {
        return allocation;
    }
    while (!entries.isEmpty()) {
        double sum = 0;
        for (const auto& entry : std::as_const(entries)) {
            sum += entry.weight;
        }
        qsizetype spent = 0;
        for (const auto& entry : std::as_const(entries)) {
            if (spent >= remaining) {
                break;
            }
            const qsizetype given = allocation[entry.source];
            const qsizetype room = entry.available - given;
            if (room < 1) {
                continue;
            }
            const auto share = std::max<qsizetype>(
                static_cast<qsizetype>(std::floor(entry.weight * static_cast<double>(remaining) / sum)), 1);
            const qsizetype take = std::min({share, room, remaining - spent});
            allocation[entry.source] = given + take;
            spent += take;
        }
        if (spent < 1) {
            break;
        }
        entries.removeIf(
            [&](const BudgetEntry& entry) { return allocation[entry.source] >= entry.available; });
        remaining -= spent;
        if (remaining < 1) {
            break;
        }
    }
    return allocation;
}

QString metadataText(const ContextScope& scope) {
    const std::pair<QString, std::optional<QString>> fields[] = {
        {QStringLiteral("app_name"), scope.appName},
        {QStringLiteral("bundle_id"), scope.bundleID},
        {QStringLiteral("window_title"), scope.windowTitle},
    };
    QStringList parts;
    for (const auto& [key, value] : fields) {
        const QString trimmedValue = value ? text::trimmed(*value) : QString();
        if (!trimmedValue.isEmpty()) {
            parts.append(key + QStringLiteral(": ") + trimmedValue);
        }
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

ContextSelection ContextEngine::select(const ContextSnapshot& snapshot, ContextRoute route,
                                       const QString& taskText, std::optional<int> limit,
                                       const QDateTime& now) const {
    const int effective = effectiveLimit(limit);
    if (snapshot.isSensitive) {
        return {route, {}, effective};
    }
    const auto& bundleID = snapshot.scope.bundleID;
    const QString taskKey = normalizedKey(taskText);
    const QString prefix = snapshot.prefix.value_or(QString());
    const QString suffix = snapshot.suffix.value_or(QString());

    QList<Candidate> candidates;
    if (const auto excerpt = aroundCursor(prefix, suffix, effective);
        !ContextSafetyPolicy::shouldExclude(excerpt, bundleID)) {
        candidates.append({ContextSource::currentField, excerpt, weight(ContextSource::currentField), now});
    }
    QList<StoredItem> inWindow;
    QList<StoredItem> elsewhere;
    QList<StoredItem> clipboard;
    for (const auto& item : m_items) {
        if (item.source == ContextSource::currentWindowHistory) {
            (isInWindow(item.scope, snapshot.scope) ? inWindow : elsewhere).append(item);
        } else if (item.source == ContextSource::clipboard) {
            clipboard.append(item);
        }
    }
    for (auto candidate : {combinedCandidate(inWindow, ContextSource::currentWindowHistory, snapshot, now),
                           combinedCandidate(elsewhere, ContextSource::otherWindowHistory, snapshot, now),
                           combinedCandidate(clipboard, ContextSource::clipboard, snapshot, now)}) {
        if (candidate) {
            candidates.append(*candidate);
        }
    }
    if (const auto metadata = metadataText(snapshot.scope);
        !ContextSafetyPolicy::shouldExclude(metadata, bundleID)) {
        candidates.append({ContextSource::metadata, metadata, weight(ContextSource::metadata), now});
    }

    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.source != b.source) {
            return weight(a.source) > weight(b.source);
        }
        return a.timestamp > b.timestamp;
    });

    QList<Candidate> kept;
    QStringList keptKeys;
    const auto isContainedIn = [](const QString& key, const QString& other) {
        return key == other || (text::graphemeCount(key) >= 12 && other.contains(key));
    };
    for (const auto& candidate : std::as_const(candidates)) {
        const QString key = normalizedKey(candidate.text);
        if (key.isEmpty() || (!taskKey.isEmpty() && isContainedIn(key, taskKey)) ||
            std::any_of(keptKeys.cbegin(), keptKeys.cend(),
                        [&](const QString& other) { return isContainedIn(key, other); })) {
            continue;
        }
        kept.append(candidate);
        keptKeys.append(key);
    }

    QList<BudgetEntry> entries;
    for (const auto& candidate : std::as_const(kept)) {
        entries.append({candidate.source, text::graphemeCount(candidate.text), candidate.effectiveWeight});
    }
    const auto allocation = allocate(effective, entries);

    QList<ContextBlock> blocks;
    for (const auto& candidate : std::as_const(kept)) {
        const auto it = allocation.find(candidate.source);
        if (it == allocation.end() || it->second < 1) {
            continue;
        }
        const auto share = static_cast<int>(it->second);
        const QString blockText = candidate.source == ContextSource::currentField
                                      ? aroundCursor(prefix, suffix, share)
                                      : text::graphemePrefix(candidate.text, share);
        if (!blockText.isEmpty()) {
            blocks.append({candidate.source, blockText});
        }
    }
    std::stable_sort(blocks.begin(), blocks.end(), [](const ContextBlock& a, const ContextBlock& b) {
        return blockOrderKey(a.source) < blockOrderKey(b.source);
    });
    return {route, blocks, effective};
}

ContextSelection ContextEngine::selectMetadata(const ContextSnapshot& snapshot, ContextRoute route,
                                               std::optional<int> limit) const {
    const int effective = effectiveLimit(limit);
    if (snapshot.isSensitive) {
        return {route, {}, effective};
    }
    const QString metadata = metadataText(snapshot.scope);
    if (ContextSafetyPolicy::shouldExclude(metadata, snapshot.scope.bundleID)) {
        return {route, {}, effective};
    }
    const QString blockText = text::graphemePrefix(metadata, effective);
    if (blockText.isEmpty()) {
        return {route, {}, effective};
    }
    return {route, {{ContextSource::metadata, blockText}}, effective};
}

} // namespace quill
