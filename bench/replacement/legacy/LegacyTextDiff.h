#pragma once

#include "replacement/TextDiffRun.h"

#include <QList>
#include <QString>

namespace quill::legacy {

/// The text diff as it was, with a capped table; kept only for the benchmarks to run beside the
/// current one.
/// Word-level comparison of a text with its corrected version. Texts are cut into chunks (runs of
/// whitespace, of word characters, of everything else) and compared by their longest common
/// subsequence. Pure functions, callable from any thread.
class LegacyTextDiff {
public:
    /// Above this many table cells the comparison keeps the common first and last chunks and reports
    /// the middle as one deletion and one insertion.
    static constexpr qsizetype kMaximumTableCells = 1'000'000;

    /// The full diff of `oldText` against `newText`: no empty run, no two neighbours of the same style,
    /// a deletion directly before its insertion; unchanged + deleted rebuild the old text, unchanged +
    /// inserted the new one (up to canonical equivalence of the unchanged runs).
    [[nodiscard]] static QList<quill::TextDiffRun> runs(const QString& oldText, const QString& newText);

    /// The diff shortened for display: long changes keep 80 characters at each end, unchanged context
    /// keeps `contextLimit` characters next to the changes. A diff without changes comes back whole.
    [[nodiscard]] static QList<quill::TextDiffRun>
    feedbackRuns(const QString& oldText, const QString& newText, qsizetype contextLimit);

    /// A short Chinese sentence naming up to three changes; empty without changes.
    [[nodiscard]] static QString accessibilitySummary(const QList<quill::TextDiffRun>& runs);

private:
    [[nodiscard]] static QStringList chunks(const QString& text);
};

} // namespace quill::legacy
