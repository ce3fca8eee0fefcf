/*
 * Compares two texts chunk by chunk and turns the result into styled runs, a shortened display
 * form and a spoken summary. Each text is cut into chunks, and the chunks become integer ids so
 * that comparing two of them is cheap. After the common first chunks, a table of subsequence
 * lengths or, for large inputs, a linear-space search decides what stays. Both ways emit their
 * pieces through `append`, which keeps the runs merged and non-empty. The display form and the
 * summary work on finished runs, and the summary relies on a deletion standing directly before its
 * insertion.
 */
#include "replacement/TextDiff.h"

#include "core/text/Text.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <unicode/uchar.h>
#include <vector>

namespace quill {

namespace {

enum class ChunkKind { whitespace, word, other };

bool isNumber(char32_t c) {
    const int category = text::generalCategory(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

/// A user-perceived character is classified by its first scalar.
ChunkKind kindOf(QStringView grapheme) {
    // A scalar outside the basic plane takes two UTF-16 units, so a leading surrogate has to be
    // decoded before its category can be looked up.
    const char32_t c =
        grapheme.first().isSurrogate() ? grapheme.toUcs4().value(0) : grapheme.first().unicode();
    if (text::isWhitespace(c)) {
        return ChunkKind::whitespace;
    }
    // Both the straight and the curly apostrophe count as word characters, so "don't" stays one
    // chunk instead of falling into three.
    if (text::isLetter(c) || isNumber(c) || c == U'\'' || c == U'\u2019') {
        return ChunkKind::word;
    }
    return ChunkKind::other;
}

/// Text made only of characters below the combining marks and of CJK unified ideographs, which never
/// compose, reorder or decompose: already in NFC without asking ICU.
bool isPlainlyNfc(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x300 || (u >= 0x4E00 && u <= 0x9FFF);
    });
}

/// Chunks as small integers: equal ids for canonically equivalent texts.
class ChunkIds {
public:
    // Ids are comparable only between calls on the same object, because the map persists from one
    // call to the next.
    [[nodiscard]] std::vector<int> idsOf(const QStringList& chunks) {
        std::vector<int> ids;
        ids.reserve(static_cast<std::size_t>(chunks.size()));
        for (const auto& chunk : chunks) {
            // Without normalization, an "é" stored as one scalar and an "é" stored as "e" plus a
            // combining accent would get different ids and show up as a change.
            const auto key = isPlainlyNfc(chunk) ? chunk : text::nfc(chunk);
            auto it = m_ids.constFind(key);
            if (it == m_ids.constEnd()) {
                // The map's size before the insertion is the new id, so ids run 0, 1, 2 in order
                // of first appearance.
                it = m_ids.insert(key, static_cast<int>(m_ids.size()));
            }
            ids.push_back(*it);
        }
        return ids;
    }

private:
    QHash<QString, int> m_ids;
};

// Merging here lets callers emit one chunk at a time, or an empty range, and still end up with no
// empty run and no two neighbours of the same style.
void append(QList<TextDiffRun>& result, const QString& piece, TextDiffStyle style) {
    if (piece.isEmpty()) {
        return;
    }
    if (!result.isEmpty() && result.last().style == style) {
        result.last().text += piece;
        return;
    }
    result.append(TextDiffRun{piece, style});
}

QString joined(const QStringList& chunks, qsizetype from, qsizetype to) {
    QString out;
    for (qsizetype k = from; k < to; ++k) {
        out += chunks[k];
    }
    return out;
}

/// The longest common subsequence of a[aLo, aHi) and b[bLo, bHi) in linear space (Myers' middle-snake
/// bisection), as matched index pairs in order.
class LinearSpaceMatcher {
public:
    LinearSpaceMatcher(const std::vector<int>& a, const std::vector<int>& b)
        : m_a(a)
        , m_b(b) {}

    // Matches from the given starts to the ends of both vectors. The pairs are absolute indices,
    // and the result is moved out of the member, which the next call clears first.
    [[nodiscard]] std::vector<std::pair<qsizetype, qsizetype>> matches(qsizetype aLo, qsizetype bLo) {
        m_matches.clear();
        compare(aLo, qsizetype(m_a.size()), bLo, qsizetype(m_b.size()));
        return std::move(m_matches);
    }

private:
    // Common ends are matched directly, and only the differing middle goes to `bisect`, which
    // calls back here through `split`. Pairs must be added in ascending order, as the caller reads
    // the gaps between them as changes.
    void compare(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        while (aLo < aHi && bLo < bHi && m_a[size_t(aLo)] == m_b[size_t(bLo)])
            m_matches.emplace_back(aLo++, bLo++);
        qsizetype suffix = 0;
        while (aLo < aHi - suffix && bLo < bHi - suffix &&
               m_a[size_t(aHi - 1 - suffix)] == m_b[size_t(bHi - 1 - suffix)])
            ++suffix;
        if (aLo < aHi - suffix && bLo < bHi - suffix)
            bisect(aLo, aHi - suffix, bLo, bHi - suffix);
        // The suffix was only counted above; its pairs are added now, after those of the middle,
        // and from the lowest index up.
        for (qsizetype k = suffix; k > 0; --k)
            m_matches.emplace_back(aHi - k, bHi - k);
    }

    /// Finds where a shortest edit path crosses its middle, searching from both ends, and compares the
    /// two halves; both ends differ on entry.
    void bisect(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi) {
        const qsizetype n = aHi - aLo;
        const qsizetype m = bHi - bLo;
        // Each search needs at most half of the longest possible edit, rounded up: with n = 3 and
        // m = 4 that is (3 + 4 + 1) / 2 = 4.
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD;
        // Diagonals run from -(maxD - 1) to maxD - 1, and each step reads a neighbour on either
        // side. Shifted by `offset`, those indices stay between 0 and 2 * maxD.
        const qsizetype length = 2 * maxD + 2;
        // Slot `offset + k` holds the furthest x reached on diagonal k = x - y, and -1 marks a
        // diagonal not reached yet. The backward array counts its x from the end of the range.
        m_forward.assign(size_t(length), -1);
        m_backward.assign(size_t(length), -1);
        // Seeds the first round: at d = 0 and k = 0 the search takes the value of diagonal 1, so
        // it starts at x = 0, y = 0.
        m_forward[size_t(offset + 1)] = 0;
        m_backward[size_t(offset + 1)] = 0;
        const qsizetype delta = n - m;
        const bool front = delta % 2 != 0; // odd: the forward search meets the backward one
        // These trims grow when a diagonal runs off the range, so that later rounds skip diagonals
        // that can no longer lead anywhere.
        qsizetype k1start = 0;
        qsizetype k1end = 0;
        qsizetype k2start = 0;
        qsizetype k2end = 0;
        const auto a = [&](qsizetype x) { return m_a[size_t(aLo + x)]; };
        const auto b = [&](qsizetype y) { return m_b[size_t(bLo + y)]; };
        for (qsizetype d = 0; d < maxD; ++d) {
            for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const qsizetype k1Offset = offset + k1;
                // A diagonal is reached from k + 1 by taking a chunk of b, which keeps x, or from
                // k - 1 by dropping a chunk of a, which adds one to x. The neighbour that is
                // further along wins; at the two outermost diagonals only one neighbour exists.
                qsizetype x1 = (k1 == -d || (k1 != d && m_forward[size_t(k1Offset - 1)] <
                                                            m_forward[size_t(k1Offset + 1)]))
                                   ? m_forward[size_t(k1Offset + 1)]
                                   : m_forward[size_t(k1Offset - 1)] + 1;
                qsizetype y1 = x1 - k1;
                // Equal chunks cost no edit, so the path follows them as far as they go before its
                // end is stored.
                while (x1 < n && y1 < m && a(x1) == b(y1)) {
                    ++x1;
                    ++y1;
                }
                m_forward[size_t(k1Offset)] = x1;
                if (x1 > n) {
                    k1end += 2;
                } else if (y1 > m) {
                    k1start += 2;
                } else if (front) {
                    // Forward diagonal k1 is backward diagonal delta - k1, since the backward
                    // search measures from the other corner. With n = 5 and m = 2, delta is 3 and
                    // forward diagonal 1 meets backward diagonal 2.
                    const qsizetype k2Offset = offset + delta - k1;
                    // The searches have met once the forward x reaches or passes the backward one,
                    // converted to a distance from the start as n - x2.
                    if (k2Offset >= 0 && k2Offset < length && m_backward[size_t(k2Offset)] != -1 &&
                        x1 >= n - m_backward[size_t(k2Offset)]) {
                        split(aLo, aHi, bLo, bHi, x1, y1);
                        return;
                    }
                }
            }
            for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const qsizetype k2Offset = offset + k2;
                qsizetype x2 = (k2 == -d || (k2 != d && m_backward[size_t(k2Offset - 1)] <
                                                            m_backward[size_t(k2Offset + 1)]))
                                   ? m_backward[size_t(k2Offset + 1)]
                                   : m_backward[size_t(k2Offset - 1)] + 1;
                qsizetype y2 = x2 - k2;
                // Mirrors the forward search: x2 and y2 count chunks already consumed from the
                // ends, so the comparison indexes backwards.
                while (x2 < n && y2 < m && a(n - x2 - 1) == b(m - y2 - 1)) {
                    ++x2;
                    ++y2;
                }
                m_backward[size_t(k2Offset)] = x2;
                if (x2 > n) {
                    k2end += 2;
                } else if (y2 > m) {
                    k2start += 2;
                } else if (!front) {
                    const qsizetype k1Offset = offset + delta - k2;
                    if (k1Offset >= 0 && k1Offset < length && m_forward[size_t(k1Offset)] != -1) {
                        const qsizetype x1 = m_forward[size_t(k1Offset)];
                        // Recovers y from the stored x: `k1Offset - offset` is the diagonal, and y
                        // = x - k.
                        const qsizetype y1 = offset + x1 - k1Offset;
                        if (x1 >= n - x2) {
                            split(aLo, aHi, bLo, bHi, x1, y1);
                            return;
                        }
                    }
                }
            }
        }
        // Nothing in common: the whole range is one change.
    }

    // x and y are relative to `aLo` and `bLo`. The left part has to be compared first to keep the
    // matches in ascending order.
    void split(qsizetype aLo, qsizetype aHi, qsizetype bLo, qsizetype bHi, qsizetype x, qsizetype y) {
        compare(aLo, aLo + x, bLo, bLo + y);
        compare(aLo + x, aHi, bLo + y, bHi);
    }

    const std::vector<int>& m_a;
    const std::vector<int>& m_b;
    std::vector<qsizetype> m_forward;
    std::vector<qsizetype> m_backward;
    std::vector<std::pair<qsizetype, qsizetype>> m_matches;
};

// A run of nothing but whitespace would leave the listener with silence, so it is named instead. A
// line break outranks a tab, and a tab outranks a space: "\t\n" is read as a line break.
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

bool isChange(const TextDiffRun& run) {
    return run.style != TextDiffStyle::unchanged;
}

} // namespace

// Cuts only at grapheme boundaries and only where the kind changes, so joining the chunks gives
// the input back. "it's ok!" becomes "it's", " ", "ok" and "!"; an empty text gives no chunks.
QStringList TextDiff::chunks(const QString& input) {
    QStringList result;
    const QList<qsizetype> bounds = text::graphemeBoundaries(input);
    std::optional<ChunkKind> currentKind;
    qsizetype chunkStart = 0;
    for (qsizetype g = 0; g + 1 < bounds.size(); ++g) {
        const qsizetype start = bounds[g];
        const qsizetype end = bounds[g + 1];
        if (start >= end) {
            continue;
        }
        const auto kind = kindOf(QStringView(input).sliced(start, end - start));
        // An empty optional differs from every kind, so the first grapheme opens a chunk here
        // without there being one to close.
        if (currentKind != kind) {
            if (currentKind) {
                result.append(input.sliced(chunkStart, start - chunkStart));
            }
            chunkStart = start;
            currentKind = kind;
        }
    }
    // The loop closes a chunk only when the next one begins, which leaves the last one to be added
    // here.
    if (currentKind) {
        result.append(input.sliced(chunkStart));
    }
    return result;
}

QList<TextDiffRun> TextDiff::runs(const QString& oldText, const QString& newText) {
    const auto a = chunks(oldText);
    const auto b = chunks(newText);
    // Both texts must go through the same object, otherwise equal ids would not mean equal chunks.
    ChunkIds interner;
    const auto ia = interner.idsOf(a);
    const auto ib = interner.idsOf(b);
    const auto n = a.size();
    const auto m = b.size();
    QList<TextDiffRun> result;
    // The walk below takes common first chunks as they come; the table is only needed after them.
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && ia[prefix] == ib[prefix]) {
        ++prefix;
    }
    // Unchanged text is taken from the old side, so where the two sides differ only in
    // normalization the old spelling is shown.
    append(result, joined(a, 0, prefix), TextDiffStyle::unchanged);
    const auto rows = n - prefix;
    const auto columns = m - prefix;

    // Dividing the limit avoids the product, which could overflow for huge inputs. 999 rows by 999
    // columns gives 1000 > 1000 and still uses the table; one more row switches to the linear
    // search.
    if ((rows + 1) > kMaximumTableCells / (columns + 1)) {
        // Too large for the table: a shortest edit found in linear space.
        qsizetype i = prefix;
        qsizetype j = prefix;
        for (const auto& [mi, mj] : LinearSpaceMatcher(ia, ib).matches(prefix, prefix)) {
            // Whatever lies between two matched pairs is a change: the skipped chunks of a were
            // deleted, those of b inserted. Either piece may be empty, and `append` then drops it.
            append(result, joined(a, i, mi), TextDiffStyle::deleted);
            append(result, joined(b, j, mj), TextDiffStyle::inserted);
            append(result, a[mi], TextDiffStyle::unchanged);
            i = mi + 1;
            j = mj + 1;
        }
        append(result, joined(a, i, n), TextDiffStyle::deleted);
        append(result, joined(b, j, m), TextDiffStyle::inserted);
        return result;
    }

    // lcs(i, j): length of the longest common subsequence of a[i...] and b[j...], for i, j >= prefix.
    const auto width = columns + 1;
    // The extra row and column stand for an empty remainder on one side and stay 0, which lets the
    // fill below read i + 1 and j + 1 without a bounds check.
    std::vector<int> table(static_cast<std::size_t>((rows + 1) * width), 0);
    const auto lcs = [&](qsizetype i, qsizetype j) -> int& {
        return table[static_cast<std::size_t>((i - prefix) * width + (j - prefix))];
    };
    // Each cell depends on the cells below and to the right of it, so the table is filled from the
    // last chunks back.
    for (qsizetype i = n - 1; i >= prefix; --i) {
        for (qsizetype j = m - 1; j >= prefix; --j) {
            lcs(i, j) = ia[i] == ib[j] ? lcs(i + 1, j + 1) + 1 : std::max(lcs(i + 1, j), lcs(i, j + 1));
        }
    }

    qsizetype i = prefix;
    qsizetype j = prefix;
    while (true) {
        while (i < n && j < m && ia[i] == ib[j]) {
            append(result, a[i], TextDiffStyle::unchanged);
            ++i;
            ++j;
        }
        if (i == n && j == m) {
            break;
        }
        const auto i0 = i;
        const auto j0 = j;
        auto k = i;
        // Walks k and j to the next chunk both sides keep, or to both ends, before anything is
        // emitted. A whole stretch of edits thus comes out as one deletion followed by one
        // insertion, even when the steps alternate.
        while (true) {
            if (k < n && j < m && ia[k] == ib[j]) {
                break;
            }
            if (k == n && j == m) {
                break;
            }
            if (k == n) {
                ++j;
            } else if (j == m) {
                // Steps in b only if that keeps a longer common rest. For "a b" against "b a" both
                // choices keep one chunk, so the old side advances: "a " is deleted, "b" stays, "
                // a" is inserted.
                ++k;
            } else if (lcs(k + 1, j) < lcs(k, j + 1)) {
                ++j;
            } else {
                ++k; // ties delete first
            }
        }
        append(result, joined(a, i0, k), TextDiffStyle::deleted);
        append(result, joined(b, j0, j), TextDiffStyle::inserted);
        // j was advanced in place, so only i has to catch up; both now stand at a common chunk or
        // at their ends.
        i = k;
    }
    return result;
}

QList<TextDiffRun> TextDiff::feedbackRuns(const QString& oldText, const QString& newText,
                                          qsizetype contextLimit) {
    auto result = runs(oldText, newText);
    if (std::none_of(result.cbegin(), result.cend(), isChange)) {
        return result;
    }
    const auto limit = std::max<qsizetype>(contextLimit, 0);
    const QString middle = QStringLiteral(" … ");
    const QString ellipsis = QStringLiteral("…");
    // Two ends of 80 would already cover a run of 160 characters, so 161 is the first length where
    // something can be left out.
    constexpr qsizetype kLongChange = 161;
    constexpr qsizetype kChangeEnd = 80;

    // Entry k tells whether a change follows run k. It is filled from the back, and the last entry
    // stays false because nothing follows it.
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
            // Context is kept on the side that touches a change: both ends between two changes,
            // the tail before the first one, the head after the last.
            const bool after = changeAfter[static_cast<std::size_t>(k)];
            if (changeBefore && after) {
                // The limit is shared between the two ends, so 10 keeps 5 on each side. Below 4
                // each end still keeps one character, even with a limit of 0.
                const qsizetype half = limit < 4 ? 1 : limit / 2;
                run.text =
                    text::graphemePrefix(run.text, half) + middle + text::graphemeSuffix(run.text, half);
            } else if (after) {
                run.text = ellipsis + text::graphemeSuffix(run.text, limit);
            } else {
                // The diff has at least one change, so a run with none after it must have one
                // before it.
                run.text = text::graphemePrefix(run.text, limit) + ellipsis;
            }
        }
        // Updated last, so that during each pass it speaks only of the runs before this one.
        changeBefore = changeBefore || wasChange;
    }
    return result;
}

QString TextDiff::accessibilitySummary(const QList<TextDiffRun>& runs) {
    QStringList phrases;
    // The cases advance k themselves because a replacement uses up two runs. The loop stops after
    // three phrases, and further changes go unmentioned.
    for (qsizetype k = 0; k < runs.size() && phrases.size() < 3;) {
        const auto& run = runs[k];
        switch (run.style) {
        case TextDiffStyle::unchanged:
            k += 1;
            break;
        case TextDiffStyle::inserted:
            phrases.append(QStringLiteral("添加 ") + spoken(run.text));
            k += 1;
            break;
        case TextDiffStyle::deleted:
            // A deletion with an insertion right behind it is read as one replacement: "has" then
            // "have" gives "将 has 改为 have" and counts as a single phrase.
            if (k + 1 < runs.size() && runs[k + 1].style == TextDiffStyle::inserted) {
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

} // namespace quill
