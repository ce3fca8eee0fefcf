#pragma once

#include "replacement/TextDiffRun.h"

#include <QList>
#include <QString>

namespace quill {

/// Word-level comparison of a text with its corrected version. Texts are cut into chunks (runs of
/// whitespace, of word characters, of everything else) and compared by their longest common
/// subsequence. Pure functions, callable from any thread.
class TextDiff {
public:
    /// Above this many table cells (after the common first chunks) the comparison finds a shortest edit
    /// in linear space instead of walking a table.
    static constexpr qsizetype kMaximumTableCells = 1'000'000;

    /// The full diff of `oldText` against `newText`: no empty run, no two neighbours of the same style,
    /// a deletion directly before its insertion; unchanged + deleted rebuild the old text, unchanged +
    /// inserted the new one (up to canonical equivalence of the unchanged runs).
    [[nodiscard]] static QList<TextDiffRun> runs(const QString& oldText, const QString& newText);

    /// The diff shortened for display: long changes keep 80 characters at each end, unchanged context
    /// keeps `contextLimit` characters next to the changes. A diff without changes comes back whole.
    [[nodiscard]] static QList<TextDiffRun> feedbackRuns(const QString& oldText, const QString& newText,
                                                         qsizetype contextLimit);

    /// A short Chinese sentence naming up to three changes; empty without changes.
    [[nodiscard]] static QString accessibilitySummary(const QList<TextDiffRun>& runs);

private:
    [[nodiscard]] static QStringList chunks(const QString& text);
};

} // namespace quill
