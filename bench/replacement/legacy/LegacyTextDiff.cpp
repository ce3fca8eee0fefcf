/*
 * Cuts both texts into chunks, gives each chunk an integer id and compares only the ids. Normally
 * a table of common subsequence lengths is filled from the ends of the texts and then walked from
 * their starts to emit runs; when the table would be too large, only the common ends are matched.
 * The display shortening and the spoken summary work on the finished runs and rely on their order,
 * a deletion directly before its insertion. No state outlives a call.
 */
#include "legacy/LegacyTextDiff.h"

#include "core/text/Text.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <unicode/uchar.h>
#include <vector>

namespace quill::legacy {

namespace {

enum class ChunkKind { whitespace, word, other };

bool isNumber(char32_t c) {
    // Letter numbers such as Ⅳ and other numbers such as ½ count too, so they stay in one chunk
    // with neighbouring letters and digits.
    const int category = text::generalCategory(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

/// A user-perceived character is classified by its first scalar.
ChunkKind kindOf(const QString& grapheme) {
    // An empty string yields 0 here instead of an out-of-range read.
    const char32_t c = QStringView(grapheme).toUcs4().value(0);
    if (text::isWhitespace(c)) {
        return ChunkKind::whitespace;
    }
    // Both apostrophes belong to words, so "don't" is one chunk and not three.
    if (text::isLetter(c) || isNumber(c) || c == U'\'' || c == U'\u2019') {
        return ChunkKind::word;
    }
    return ChunkKind::other;
}

/// Chunks as small integers: equal ids for canonically equivalent texts.
class ChunkIds {
public:
    [[nodiscard]] std::vector<int> idsOf(const QStringList& chunks) {
        std::vector<int> ids;
        ids.reserve(static_cast<std::size_t>(chunks.size()));
        for (const auto& chunk : chunks) {
            // A precomposed é and an e with a combining accent share this key, so a difference in
            // encoding alone is no change.
            const auto key = text::nfc(chunk);
            auto it = m_ids.constFind(key);
            if (it == m_ids.constEnd()) {
                // The size before the insertion is the next free id: 0, 1, 2 and so on. Ids are
                // comparable only within one instance, so both texts must go through the same one.
                it = m_ids.insert(key, static_cast<int>(m_ids.size()));
            }
            ids.push_back(*it);
        }
        return ids;
    }

private:
    QHash<QString, int> m_ids;
};

// Every run is added through here, which is what keeps empty runs and neighbours of equal style
// out of the result.
void append(QList<quill::TextDiffRun>& result, const QString& piece, quill::TextDiffStyle style) {
    if (piece.isEmpty()) {
        return;
    }
    if (!result.isEmpty() && result.last().style == style) {
        result.last().text += piece;
        return;
    }
    result.append(quill::TextDiffRun{piece, style});
}

QString joined(const QStringList& chunks, qsizetype from, qsizetype to) {
    QString out;
    for (qsizetype k = from; k < to; ++k) {
        out += chunks[k];
    }
    return out;
}

/// Beyond the table cap: common first and last chunks stay, the rest is one change.
QList<quill::TextDiffRun> coarseRuns(const QStringList& a, const std::vector<int>& ia, const QStringList& b,
                                     const std::vector<int>& ib) {
    const auto n = a.size();
    const auto m = b.size();
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && ia[prefix] == ib[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix. With old chunks "a", " ", "a" and new chunk "a",
    // the prefix takes the only new chunk, the suffix stays 0 and " a" is deleted.
    while (suffix < n - prefix && suffix < m - prefix && ia[n - 1 - suffix] == ib[m - 1 - suffix]) {
        ++suffix;
    }
    QList<quill::TextDiffRun> result;
    append(result, joined(a, 0, prefix), quill::TextDiffStyle::unchanged);
    append(result, joined(a, prefix, n - suffix), quill::TextDiffStyle::deleted);
    append(result, joined(b, prefix, m - suffix), quill::TextDiffStyle::inserted);
    append(result, joined(a, n - suffix, n), quill::TextDiffStyle::unchanged);
    return result;
}

// A run of white space alone would be silent, so it is named instead; a line break takes
// precedence over a tab, and a tab over a space.
QString spoken(const QString& runText) {
    const auto trimmed = text::trimmed(runText);
    if (!trimmed.isEmpty()) {
        return trimmed;
    }
    if (runText.contains(QLatin1Char('\n')) || runText.contains(QLatin1Char('\r'))) {
        return QStringLiteral("换行");
    }
    if (runText.contains(QLatin1Char('\t'))) {
        return QStringLiteral("制表符");
    }
    return QStringLiteral("空格");
}

bool isChange(const quill::TextDiffRun& run) {
    return run.style != quill::TextDiffStyle::unchanged;
}

} // namespace

QStringList LegacyTextDiff::chunks(const QString& input) {
    QStringList result;
    std::optional<ChunkKind> currentKind;
    for (const auto& grapheme : text::graphemes(input)) {
        const auto kind = kindOf(grapheme);
        // The empty optional equals no kind, so the first grapheme always opens a chunk and last()
        // is never called on an empty list.
        if (currentKind == kind) {
            result.last() += grapheme;
        } else {
            result.append(grapheme);
            currentKind = kind;
        }
    }
    return result;
}

QList<quill::TextDiffRun> LegacyTextDiff::runs(const QString& oldText, const QString& newText) {
    const auto a = chunks(oldText);
    const auto b = chunks(newText);
    ChunkIds interner;
    const auto ia = interner.idsOf(a);
    const auto ib = interner.idsOf(b);
    const auto n = a.size();
    const auto m = b.size();
    // Dividing avoids overflow in the product. With m = 999 the quotient is 1000, so n = 999 still
    // gets a table and n = 1000 does not.
    if ((n + 1) > kMaximumTableCells / (m + 1)) {
        return coarseRuns(a, ia, b, ib);
    }

    // lcs(i, j): length of the longest common subsequence of a[i...] and b[j...].
    const auto width = m + 1;
    // The extra row and column stay 0 and stand for an exhausted text, so the fill below needs no
    // bounds checks.
    std::vector<int> table(static_cast<std::size_t>((n + 1) * width), 0);
    const auto lcs = [&](qsizetype i, qsizetype j) -> int& {
        return table[static_cast<std::size_t>(i * width + j)];
    };
    // Backwards, because each cell reads its neighbours at i + 1 and j + 1.
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j) {
            lcs(i, j) = ia[i] == ib[j] ? lcs(i + 1, j + 1) + 1 : std::max(lcs(i + 1, j), lcs(i, j + 1));
        }
    }

    QList<quill::TextDiffRun> result;
    qsizetype i = 0;
    qsizetype j = 0;
    while (true) {
        while (i < n && j < m && ia[i] == ib[j]) {
            append(result, a[i], quill::TextDiffStyle::unchanged);
            ++i;
            ++j;
        }
        if (i == n && j == m) {
            break;
        }
        // From a mismatch, k and j advance to the next matched pair or to both ends. The skipped
        // chunks are gathered by side, so alternating steps still give one deletion and one
        // insertion.
        const auto i0 = i;
        const auto j0 = j;
        auto k = i;
        while (true) {
            if (k < n && j < m && ia[k] == ib[j]) {
                break;
            }
            if (k == n && j == m) {
                break;
            }
            // The exhausted sides are tested first, since the lookups below would otherwise leave
            // the table or wrap into its next row.
            if (k == n) {
                ++j;
            } else if (j == m) {
                ++k;
            } else if (lcs(k + 1, j) < lcs(k, j + 1)) {
                ++j;
            } else {
                ++k; // ties delete first
            }
        }
        append(result, joined(a, i0, k), quill::TextDiffStyle::deleted);
        append(result, joined(b, j0, j), quill::TextDiffStyle::inserted);
        i = k;
    }
    return result;
}

QList<quill::TextDiffRun> LegacyTextDiff::feedbackRuns(const QString& oldText, const QString& newText,
                                                       qsizetype contextLimit) {
    auto result = runs(oldText, newText);
    if (std::none_of(result.cbegin(), result.cend(), isChange)) {
        return result;
    }
    const auto limit = std::max<qsizetype>(contextLimit, 0);
    const QString middle = QStringLiteral(" … ");
    const QString ellipsis = QStringLiteral("…");
    // Two ends of 80 cover 160 graphemes, so 161 is the first length at which something is left
    // out.
    constexpr qsizetype kLongChange = 161;
    constexpr qsizetype kChangeEnd = 80;

    // Whether any change follows run k; the last entry stays false.
    std::vector<bool> changeAfter(static_cast<std::size_t>(result.size()), false);
    for (qsizetype k = result.size() - 2; k >= 0; --k) {
        changeAfter[static_cast<std::size_t>(k)] =
            changeAfter[static_cast<std::size_t>(k + 1)] || isChange(result[k + 1]);
    }
    bool changeBefore = false;
    for (qsizetype k = 0; k < result.size(); ++k) {
        auto& run = result[k];
        const bool wasChange = isChange(run);
        const auto length = text::graphemeCount(run.text);
        if (wasChange) {
            if (length >= kLongChange) {
                run.text = text::graphemePrefix(run.text, kChangeEnd) + middle +
                           text::graphemeSuffix(run.text, kChangeEnd);
            }
        } else if (length > limit) {
            const bool after = changeAfter[static_cast<std::size_t>(k)];
            if (changeBefore && after) {
                // A limit of 9 keeps 4 graphemes on each side; below 4, one is kept on each.
                const qsizetype half = limit < 4 ? 1 : limit / 2;
                run.text =
                    text::graphemePrefix(run.text, half) + middle + text::graphemeSuffix(run.text, half);
            } else if (after) {
                run.text = ellipsis + text::graphemeSuffix(run.text, limit);
            } else {
                // Some change exists, so with none after this run one lies before it, and the
                // start is the part to keep.
                run.text = text::graphemePrefix(run.text, limit) + ellipsis;
            }
        }
        changeBefore = changeBefore || wasChange;
    }
    return result;
}

QString LegacyTextDiff::accessibilitySummary(const QList<quill::TextDiffRun>& runs) {
    QStringList phrases;
    for (qsizetype k = 0; k < runs.size() && phrases.size() < 3;) {
        const auto& run = runs[k];
        switch (run.style) {
        case quill::TextDiffStyle::unchanged:
            k += 1;
            break;
        case quill::TextDiffStyle::inserted:
            phrases.append(QStringLiteral("添加 ") + spoken(run.text));
            k += 1;
            break;
        case quill::TextDiffStyle::deleted:
            // A replacement counts as one phrase and consumes both runs, so the insertion is not
            // announced again.
            if (k + 1 < runs.size() && runs[k + 1].style == quill::TextDiffStyle::inserted) {
                phrases.append(QStringLiteral("将 ") + spoken(run.text) + QStringLiteral(" 改为 ") +
                               spoken(runs[k + 1].text));
                k += 2;
            } else {
                phrases.append(QStringLiteral("删除 ") + spoken(run.text));
                k += 1;
            }
            break;
        }
    }
    return phrases.join(QStringLiteral("，"));
}

} // namespace quill::legacy
