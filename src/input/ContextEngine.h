#pragma once

#include "input/ContextScope.h"
#include "input/ContextSelection.h"
#include "input/ContextSnapshot.h"
#include "input/ContextSource.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace quill {

/// In-memory store of short snippets the user recently produced or copied, each with its application,
/// window and time, and the selection of reference context for one prompt. Lengths count characters
/// (grapheme clusters). Never persisted. Main thread.
class ContextEngine {
public:
    static constexpr int kDefaultMaxContextCharacters = 1000;

    struct StoredItem {
        QString text; ///< cleaned, at most the maximum length
        ContextSource source = ContextSource::currentWindowHistory;
        ContextScope scope;
        QDateTime timestamp;
        friend bool operator==(const StoredItem&, const StoredItem&) = default;
    };

    explicit ContextEngine(int maxContextCharacters = kDefaultMaxContextCharacters);

    /// Cleans, filters (privacy), cuts, de-duplicates by source rank, appends and trims. Excluded text is
    /// dropped without a word.
    void insert(const QString& text, ContextSource source, const ContextScope& scope, const QDateTime& at);

    /// Reference context for `taskText` around the snapshot, within `limit` characters (1000 when
    /// absent, clamped to 1…1000). A sensitive snapshot gives no blocks.
    [[nodiscard]] ContextSelection select(const ContextSnapshot& snapshot, ContextRoute route,
                                          const QString& taskText, std::optional<int> limit,
                                          const QDateTime& now) const;
    /// Only the application and window metadata.
    [[nodiscard]] ContextSelection selectMetadata(const ContextSnapshot& snapshot, ContextRoute route,
                                                  std::optional<int> limit) const;

    /// NFC, runs of tabs and spaces to one space, three or more line feeds to two, trimmed.
    [[nodiscard]] static QString cleaned(const QString& text);
    /// The first 60 % and the last 40 % of `limit` characters around a "\n…\n" marker.
    [[nodiscard]] static QString takeHeadAndTail(const QString& text, int limit);

    [[nodiscard]] const QList<StoredItem>& items() const { return m_items; }
    [[nodiscard]] int maxContextCharacters() const { return m_maxContextCharacters; }

private:
    void trimStore(const QDateTime& now);

    int m_maxContextCharacters;
    QList<StoredItem> m_items;
};

} // namespace quill
