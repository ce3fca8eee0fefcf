/*
 * Checks the diff between an old and a new text, its spoken summary and its shortened form for
 * feedback. Fixed cases compare runs written out as strings; random ones check that the runs
 * rebuild both texts. For small inputs the runs must equal those of a plain
 * longest-common-subsequence walk written here. Above the table cap they need only keep as many
 * chunks unchanged as that walk does. The random generators have fixed seeds, so a failing round
 * comes back on the next run.
 */
#include "replacement/TextDiff.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace quill;

namespace {

using S = TextDiffStyle;

// Writes each run as a mark and its text, `=` unchanged, `+` inserted, `-` deleted. The quotes
// make spaces, tabs and line breaks at a run's edges visible when a comparison fails.
QString render(const QList<TextDiffRun>& runs) {
    QStringList parts;
    for (const auto& run : runs) {
        const char* mark = run.style == S::unchanged ? "=" : run.style == S::inserted ? "+" : "-";
        parts << QStringLiteral("%1‹%2›").arg(QLatin1String(mark), run.text);
    }
    return parts.join(QLatin1Char(' '));
}

TEST(TextDiff, RunsAndSummaries) {
    struct Case {
        QString oldText;
        QString newText;
        QString runs;
        QString summary;
    };
    // Words are compared whole, apostrophe included, and an unbroken stretch of Chinese counts as
    // one word: 我喜欢苹果 is replaced entirely although it shares three characters with the new text.
    // The summary joins a deletion and the insertion right after it into one 将…改为… entry. White
    // space is spoken by name, so one space turned into two reads 空格 on both sides.
    const Case cases[] = {
        {"same text", "same text", "=‹same text›", ""},
        {"", "", "", ""},
        {"", "abc", "+‹abc›", "添加 abc"},
        {"abc", "", "-‹abc›", "删除 abc"},
        {"i has a apple", "I have an apple", "-‹i› +‹I› =‹ › -‹has› +‹have› =‹ › -‹a› +‹an› =‹ apple›",
         "将 i 改为 I，将 has 改为 have，将 a 改为 an"},
        {"don't stop", "do not stop", "-‹don't› +‹do› =‹ › +‹not › =‹stop›", "将 don't 改为 do，添加 not"},
        {"我喜欢苹果", "我喜欢香蕉", "-‹我喜欢苹果› +‹我喜欢香蕉›", "将 我喜欢苹果 改为 我喜欢香蕉"},
        {"hello world", "hello  world", "=‹hello› -‹ › +‹  › =‹world›", "将 空格 改为 空格"},
        {"a\nb", "a b", "=‹a› -‹\n› +‹ › =‹b›", "将 换行 改为 空格"},
        {"a\tb", "a b", "=‹a› -‹\t› +‹ › =‹b›", "将 制表符 改为 空格"},
        {"x,y", "x;y", "=‹x› -‹,› +‹;› =‹y›", "将 , 改为 ;"},
        {"a b c d e", "v b w d x", "-‹a› +‹v› =‹ b › -‹c› +‹w› =‹ d › -‹e› +‹x›",
         "将 a 改为 v，将 c 改为 w，将 e 改为 x"},
        {"one two", "one", "=‹one› -‹ two›", "删除 two"},
        {"café’s", "cafe\u0301’s", "=‹café’s›", ""}, // canonically equivalent; the old text's characters
    };
    for (const auto& c : cases) {
        const auto runs = TextDiff::runs(c.oldText, c.newText);
        EXPECT_EQ(render(runs), c.runs) << c.oldText.toStdString() << " → " << c.newText.toStdString();
        EXPECT_EQ(TextDiff::accessibilitySummary(runs), c.summary) << c.oldText.toStdString();
    }
}

TEST(TextDiff, SummaryNamesAtMostThreeChanges) {
    // All five words differ and only the spaces between them match, which makes five changes; the
    // last two are left out of the summary.
    const auto runs = TextDiff::runs(QStringLiteral("a b c d e"), QStringLiteral("v w x y z"));
    EXPECT_EQ(TextDiff::accessibilitySummary(runs), QStringLiteral("将 a 改为 v，将 b 改为 w，将 c 改为 x"));
}

TEST(TextDiff, FeedbackRunsTrimContextAndLongChanges) {
    const QString sentence =
        QStringLiteral("The quick brown fox jumps over the lazy dog and then runs far away from here");
    QString changed = sentence;
    changed.replace(QStringLiteral("jumps"), QStringLiteral("leaps"));
    // An unchanged run at the start keeps its last 10 characters, `brown fox ` with its space, and
    // one at the end keeps its first 10, ` over the `. The ellipsis marks the side that was cut.
    EXPECT_EQ(render(TextDiff::feedbackRuns(sentence, changed, 10)),
              QStringLiteral("=‹…brown fox › -‹jumps› +‹leaps› =‹ over the …›"));

    struct Case {
        qsizetype limit;
        QString expected;
    };
    const QString oldText = QStringLiteral("x bb cccc dddd eeee y");
    const QString newText = QStringLiteral("X bb cccc dddd eeee Y");
    // Between two changes the limit is split over both ends of the run. Of the 19 characters here,
    // 10 keeps ` bb c` and `eeee `, five each; 3 keeps one each. 0 also keeps one each, so both
    // changes still have a neighbouring character.
    for (const auto& c : {Case{10, "-‹x› +‹X› =‹ bb c … eeee › -‹y› +‹Y›"},
                          Case{3, "-‹x› +‹X› =‹  …  › -‹y› +‹Y›"}, Case{0, "-‹x› +‹X› =‹  …  › -‹y› +‹Y›"}}) {
        EXPECT_EQ(render(TextDiff::feedbackRuns(oldText, newText, c.limit)), c.expected) << c.limit;
    }
    // At the edges of the text a limit of 0 keeps no character of the unchanged run, just the
    // ellipsis.
    EXPECT_EQ(render(TextDiff::feedbackRuns(QStringLiteral("keep a"), QStringLiteral("keep b"), 0)),
              QStringLiteral("=‹…› -‹a› +‹b›"));
    EXPECT_EQ(render(TextDiff::feedbackRuns(QStringLiteral("a keep"), QStringLiteral("b keep"), 0)),
              QStringLiteral("-‹a› +‹b› =‹…›"));

    const QString longSame(200, QLatin1Char('s'));
    // With no change there is nothing to give context to, so the text comes back whole even though
    // it is far over the limit.
    EXPECT_EQ(TextDiff::feedbackRuns(longSame, longSame, 10), TextDiff::runs(longSame, longSame));

    const QString deleted200 = QString(200, QLatin1Char('d'));
    // Changed runs have a bound of their own, independent of the context limit of 48: 200
    // characters keep 80 at each end, while 160 stay whole.
    const auto trimmed = TextDiff::feedbackRuns(deleted200, QString(), 48);
    ASSERT_EQ(trimmed.size(), 1);
    EXPECT_EQ(trimmed[0].text,
              QString(80, QLatin1Char('d')) + QStringLiteral(" … ") + QString(80, QLatin1Char('d')));
    const QString deleted160 = QString(160, QLatin1Char('d'));
    EXPECT_EQ(TextDiff::feedbackRuns(deleted160, QString(), 48)[0].text, deleted160);
}

/// Checks the shape every diff must have, and that it rebuilds both texts.
void expectWellFormed(const QList<TextDiffRun>& runs, const QString& oldText, const QString& newText) {
    QString rebuiltOld;
    QString rebuiltNew;
    for (qsizetype k = 0; k < runs.size(); ++k) {
        ASSERT_FALSE(runs[k].text.isEmpty());
        if (k > 0) {
            // Neighbours of equal style would mean a run was split for no reason. The next check
            // fixes the order inside a change: the deletion comes first, so text never has to be
            // looked up on both sides.
            ASSERT_NE(runs[k].style, runs[k - 1].style);
            ASSERT_FALSE(runs[k - 1].style == S::inserted && runs[k].style == S::deleted);
        }
        // Unchanged text goes into both rebuilt strings, deleted text into the old one and
        // inserted text into the new one, so a lost, doubled or misplaced piece shows up in at
        // least one of them.
        if (runs[k].style != S::inserted) {
            rebuiltOld += runs[k].text;
        }
        if (runs[k].style != S::deleted) {
            rebuiltNew += runs[k].text;
        }
    }
    ASSERT_EQ(rebuiltOld, oldText);
    ASSERT_EQ(rebuiltNew, newText); // the pieces here are NFC, so equivalence is equality
}

TEST(TextDiff, RandomEditsAlwaysRebuildBothTexts) {
    const QStringList pieces{"the", "cat", "don't", "我们", "苹果", " ", "  ",
                             "\n",  ",",   "…",     "😀",    "42",   "a", "b"};
    QRandomGenerator random(20240601);
    const auto randomText = [&](int maxPieces) {
        QString text;
        const int n = static_cast<int>(random.bounded(maxPieces + 1));
        for (int k = 0; k < n; ++k) {
            text += pieces[static_cast<qsizetype>(random.bounded(pieces.size()))];
        }
        return text;
    };
    for (int round = 0; round < 400; ++round) {
        const QString oldText = randomText(12);
        QString newText = oldText;
        for (int edits = static_cast<int>(random.bounded(4)); edits > 0; --edits) {
            // One more than the size, so the insertion can also land at the very end, and position
            // 0 is valid for an empty text.
            const auto at = static_cast<qsizetype>(random.bounded(static_cast<int>(newText.size()) + 1));
            newText.insert(at, randomText(2));
            if (random.bounded(2) == 0 && !newText.isEmpty()) {
                newText.remove(static_cast<qsizetype>(random.bounded(static_cast<int>(newText.size()))), 1);
            }
        }
        // Removing single UTF-16 units may split an emoji; keep the texts valid.
        newText.remove(QChar(0xD83D)).remove(QChar(0xDE00));
        SCOPED_TRACE(render(TextDiff::runs(oldText, newText)).toStdString());
        expectWellFormed(TextDiff::runs(oldText, newText), oldText, newText);
    }
}

/// ASCII chunks: runs of white space, of letters, digits and apostrophes, of everything else.
QStringList asciiChunks(const QString& text) {
    // For `don't,` followed by a line break and `42` the kinds are 1, 2, 0 and 1, giving four
    // chunks. The apostrophe counts as a letter, or `don't` would fall into three.
    const auto kind = [](QChar c) { return c.isSpace() ? 0 : (c.isLetterOrNumber() || c == u'\'') ? 1 : 2; };
    QStringList chunks;
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (k > 0 && kind(text[k]) == kind(text[k - 1]))
            chunks.last() += text[k];
        else
            chunks.append(QString(text[k]));
    }
    return chunks;
}

/// The table walk, written out plainly over whole chunk texts.
QList<TextDiffRun> referenceRuns(const QString& oldText, const QString& newText) {
    const QStringList a = asciiChunks(oldText);
    const QStringList b = asciiChunks(newText);
    const auto n = a.size();
    const auto m = b.size();
    // `lcs[i][j]` is the number of chunks the rest of `a` from `i` and the rest of `b` from `j`
    // have in common. The extra row and column stay zero and stand for a text that is used up.
    std::vector<std::vector<int>> lcs(size_t(n) + 1, std::vector<int>(size_t(m) + 1, 0));
    // Filled from the end, because each cell reads the one below, the one to the right and the one
    // diagonal to both. The walk can then go forward from 0, 0.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    QList<TextDiffRun> runs;
    const auto add = [&runs](const QString& text, S style) {
        // A gap may hold just a deletion or just an insertion; the empty other half must not
        // become a run.
        if (text.isEmpty())
            return;
        if (!runs.isEmpty() && runs.last().style == style)
            runs.last().text += text;
        else
            runs.append({text, style});
    };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            add(a[i++], S::unchanged);
            ++j;
            continue;
        }
        // Collects the whole gap up to the next match before adding anything, so steps that
        // alternate between the texts still give one deletion followed by one insertion.
        QString deleted;
        QString inserted;
        while (!(i < n && j < m && a[i] == b[j]) && (i < n || j < m)) {
            // A tie goes to the deletion; an insertion needs a strictly longer common rest. From
            // `a b` to `b a` every choice ties, so `a ` is deleted, `b` kept and ` a` inserted.
            // Testing `i == n` first also keeps `lcs[i + 1]` inside the table.
            if (i == n || (j < m && lcs[i + 1][j] < lcs[i][j + 1]))
                inserted += b[j++];
            else
                deleted += a[i++];
        }
        add(deleted, S::deleted);
        add(inserted, S::inserted);
    }
    return runs;
}

QString randomWords(QRandomGenerator& random, int count) {
    // Pieces are ASCII because `asciiChunks` is made for that. Neighbouring pieces of one kind
    // merge: `the` and `cat` form the single chunk `thecat`.
    const QStringList pieces{"the", "cat", "don't", " ", "  ", "\n", ",", "42", "a", "b", "sat"};
    QString text;
    for (int k = 0; k < count; ++k)
        text += pieces[static_cast<qsizetype>(random.bounded(pieces.size()))];
    return text;
}

TEST(TextDiff, BelowTheTableCapRunsAreThoseOfThePlainTableWalk) {
    QRandomGenerator random(20241212);
    for (int round = 0; round < 300; ++round) {
        // A shared start, then independent edits: the walk's path through ties must not move.
        const QString start = randomWords(random, static_cast<int>(random.bounded(6)));
        // At most 5 + 13 = 18 pieces a side, hence no more than 19 by 19 = 361 table cells.
        const QString oldText = start + randomWords(random, static_cast<int>(random.bounded(14)));
        const QString newText = start + randomWords(random, static_cast<int>(random.bounded(14)));
        ASSERT_EQ(render(TextDiff::runs(oldText, newText)), render(referenceRuns(oldText, newText)))
            << oldText.toStdString() << " -> " << newText.toStdString();
    }
}

TEST(TextDiff, BeyondTheTableCapEachChangedWordIsItsOwnChange) {
    QString oldText;
    QString newText;
    for (int k = 0; k < 700; ++k) {
        oldText += QStringLiteral("w%1 ").arg(k);
        // Every fifth word gets a minus sign, which cuts it into three chunks: `w`, `-` and the
        // number. `w0` stays as it is because -0 is 0, so 139 words change. By `asciiChunks` the
        // texts have 1403 and 1681 chunks, or about 2.36 million table cells.
        newText += QStringLiteral("w%1 ").arg(k % 5 == 0 ? -k : k);
    }
    oldText = QStringLiteral("start ") + oldText + QStringLiteral("end");
    newText = QStringLiteral("start ") + newText + QStringLiteral("end");
    const auto runs = TextDiff::runs(oldText, newText);
    expectWellFormed(runs, oldText, newText);
    // One opening run and three for each changed word, 418 in all. As an assertion it also guards
    // the indexing below.
    ASSERT_EQ(runs.size(), 1 + 139 * 3); // w5, w10, ... w695 each: deleted, inserted, unchanged after
    EXPECT_EQ(runs[0], (TextDiffRun{QStringLiteral("start w0 w1 w2 w3 w4 "), S::unchanged}));
    EXPECT_EQ(runs[1], (TextDiffRun{QStringLiteral("w5"), S::deleted}));
    EXPECT_EQ(runs[2], (TextDiffRun{QStringLiteral("w-5"), S::inserted}));
    EXPECT_EQ(runs[3], (TextDiffRun{QStringLiteral(" w6 w7 w8 w9 "), S::unchanged}));
    EXPECT_EQ(runs.last(), (TextDiffRun{QStringLiteral(" w696 w697 w698 w699 end"), S::unchanged}));
}

TEST(TextDiff, BeyondTheTableCapTheCommonPartIsAsLongAsTheTableFinds) {
    QRandomGenerator random(7);
    for (int round = 0; round < 3; ++round) {
        const QString common = randomWords(random, 2000);
        QString oldText;
        QString newText;
        // Interleave common stretches with independent noise so the best alignment is not obvious.
        for (int part = 0; part < 10; ++part) {
            const QString stretch = common.mid(part * common.size() / 10, common.size() / 10);
            // Noise follows the stretch in the old text and precedes it in the new, so equal
            // stretches sit at different offsets.
            oldText += stretch + randomWords(random, 60);
            newText += randomWords(random, 60) + stretch;
        }
        const auto a = asciiChunks(oldText).size();
        const auto b = asciiChunks(newText).size();
        // Makes sure the input really exceeds the cap; otherwise this would test the table again.
        // The added ones are the table's extra row and column.
        ASSERT_GT((a + 1) * (b + 1), TextDiff::kMaximumTableCells);
        const auto runs = TextDiff::runs(oldText, newText);
        expectWellFormed(runs, oldText, newText);
        qsizetype unchangedChunks = 0;
        for (const auto& run : runs)
            unchangedChunks += run.style == S::unchanged ? asciiChunks(run.text).size() : 0;
        // An unchanged run holds consecutive chunks of the old text, so cutting it again counts them.
        qsizetype expected = 0;
        for (const auto& run : referenceRuns(oldText, newText))
            expected += run.style == S::unchanged ? asciiChunks(run.text).size() : 0;
        // Compares the amount kept, not the runs: several alignments can be equally long, and
        // beyond the cap another one may be chosen.
        EXPECT_EQ(unchangedChunks, expected);
    }
}

} // namespace
