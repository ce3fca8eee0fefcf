/*
 * Computes the expected ranking by brute force and requires the production code to give the same
 * one. The reference search turns dictionary lookups into edges, extends partial paths from left
 * to right, then sorts and removes duplicate texts. The comparison is made at three levels: the
 * whole decoder, the beam search over made-up edges, and the selection of the best unique paths.
 * Random cases use fixed seeds, so a failing round can be repeated.
 */
#include "core/text/Text.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinBeamSearch.h"
#include "pinyin/support/PinyinFixtures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

// The decoder's search skips paths that cannot survive and builds texts lazily; these tests compare it
// with a plain, path-by-path reading of the ranking rules over the shipped tables.
namespace quill {
namespace {

using Path = FullPinyinDecoder::SearchPath;

// Ranks by falling score, then by text, and keeps the first path for each text up to `limit`. For
// example, a at 1, b at 2 and a at 2 with a limit of 2 sort to a at 2, b at 2, a at 1, and the
// last is dropped as a duplicate.
QList<Path> referenceTopUnique(QList<Path> paths, qsizetype limit) {
    // The sort must be stable. Two paths can agree in score and text yet differ in covered
    // syllables or crossed boundaries, and then the one that was added first has to win.
    std::stable_sort(paths.begin(), paths.end(), [](const Path& a, const Path& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return text::compareScalars(a.text, b.text) < 0;
    });
    QList<Path> kept;
    QSet<QString> seen;
    for (const auto& path : paths) {
        if (kept.size() < limit && !seen.contains(path.text)) {
            seen.insert(path.text);
            kept.append(path);
        }
    }
    return kept;
}

// One step from a start position, given by its index in `edgesAt`, to `end`. A path takes an edge
// by appending the text, adding the score and the covered count, and keeping `crosses` once it has
// been set.
struct ReferenceEdge {
    int end;
    QString text;
    double score;
    int covered;
    bool crosses;
};

/// Every path extended by every edge, each step's beam cut to `width`; the best `k` at the end.
QList<Path> referenceRun(int positions, const std::vector<bool>& softBoundary,
                         const std::vector<QList<ReferenceEdge>>& edgesAt, qsizetype width, qsizetype k) {
    // `beams[i]` holds the partial paths that end at position i. The extra slot is the finish, and
    // the empty path at 0 is the seed from which the others grow.
    std::vector<QList<Path>> beams(size_t(positions) + 1);
    beams[0].append(Path{});
    for (int i = 0; i < positions; ++i) {
        // An edge must end after i, because `beams[i]` is not visited again once this step is
        // over. Looping over a copy keeps the iteration apart from the appends below.
        for (const Path& path : QList<Path>(beams[size_t(i)])) {
            for (const ReferenceEdge& edge : edgesAt[size_t(i)]) {
                // The space depends on where the edge starts, not on where it ends, and an empty
                // path gets none, so no text begins with a separator.
                const QString space =
                    softBoundary[size_t(i)] && !path.text.isEmpty() ? QStringLiteral(" ") : QString();
                beams[size_t(edge.end)].append({path.text + space + edge.text, path.score + edge.score,
                                                path.wordCoveredSyllables + edge.covered,
                                                path.crossedSoftBoundaries || edge.crosses});
            }
        }
        // All later beams are checked after each step, which bounds their growth. A beam that is
        // no larger than `width` is left alone, so it may carry the same text twice until a later
        // cut or the final selection.
        for (int j = i + 1; j <= positions; ++j) {
            if (beams[size_t(j)].size() > width)
                beams[size_t(j)] = referenceTopUnique(beams[size_t(j)], width);
        }
    }
    // With zero positions this returns the single empty path. If no edge chain reaches the end, it
    // returns an empty list.
    return referenceTopUnique(beams[size_t(positions)], k);
}

// Builds the edges for each start position from the decoder's own lookups and leaves the search to
// referenceRun. The scoring constants and limits here must match the decoder's, or the comparison
// fails without any error in the search.
QList<Path> referenceSearch(const FullPinyinDecoder& decoder, const QString& input, int k) {
    const auto parsed = FullPinyinDecoder::parseInput(input);
    const auto n = static_cast<int>(parsed.syllables.size());
    // A floor of 32 applies to small k: k=1 and k=2 give 32, k=3 gives 36 and k=32 gives 384.
    const qsizetype width = std::max(12 * k, 32);
    // Caps the words taken for each span and the characters taken for each syllable: 8 for k up to
    // 4, 16 for k=8, 64 for k=32.
    const qsizetype edgeLimit = 2 * std::max(k, 4);
    const QString unknown = QStringLiteral("\u00B7");
    std::vector<bool> softBoundary(static_cast<size_t>(n), false);
    std::vector<QList<ReferenceEdge>> edgesAt(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        softBoundary[size_t(i)] = parsed.softBoundaries.contains(i);
        QList<ReferenceEdge>& edges = edgesAt[size_t(i)];
        for (int j = i + 1; j <= n; ++j) {
            const auto key = parsed.syllables.mid(i, j - i).join(u'\'');
            bool crosses = false;
            // A boundary counts as crossed only when it lies strictly inside the word. With a
            // boundary at 2, a word over 1 to 3 crosses it, and one over 2 to 4 merely starts on
            // it.
            for (const int b : parsed.softBoundaries)
                crosses = crosses || (i < b && b < j);
            const auto words = decoder.wordCandidates(key);
            for (qsizetype e = 0; e < words.size() && e < edgeLimit; ++e) {
                // A frequency below 1 counts as 1, which keeps the logarithm finite. A
                // one-syllable word of frequency 1 scores 4 + ln 2 - 0.5, about 4.19, and each
                // further syllable adds 4.
                const double score =
                    4.0 * (j - i) + std::log(double(std::max<qint64>(words[e].frequency, 1)) + 1.0) - 0.5;
                edges.append({j, words[e].text, score, j - i, crosses});
            }
        }
        const auto chars = decoder.characterCandidates(parsed.syllables[i]);
        // Single characters lose 0.3 per rank, and a further 0.15 after the first syllable. The
        // third character at position 1 scores -8 - 0.6 - 0.15 = -8.75, well below any word edge.
        // They add nothing to the covered count.
        for (qsizetype r = 0; r < chars.size() && r < edgeLimit; ++r)
            edges.append({i + 1, chars[r], -8.0 - 0.3 * double(r) - (i > 0 ? 0.15 : 0.0), 0, false});
        // The placeholder depends on characters alone and is added even if words start here. It
        // gives each position an edge to the next one, so a complete path exists for any input.
        if (chars.isEmpty())
            edges.append({i + 1, unknown, -18.0, 0, false});
    }
    return referenceRun(n, softBoundary, edgesAt, width, k);
}

class BeamSearchReferenceTest : public ::testing::Test {
protected:
    // The tables are loaded on the first call and the decoder is then shared by all tests of the
    // fixture. QUILL_SOURCE_DIR must expand to a string literal, since it is joined to the path by
    // literal concatenation.
    static const FullPinyinDecoder& shipped() {
        static const FullPinyinDecoder decoder(
            FullPinyinDecoder::directoryLocator(QStringLiteral(QUILL_SOURCE_DIR "/resources/pinyin")));
        return decoder;
    }

    // Runs both searches with the same input and k. It returns void because the ASSERT macros need
    // that, and a failed assertion leaves only this helper, so the caller's loop goes on with its
    // next input.
    static void expectSameAsReference(const QString& input, int k) {
        const auto analysis = shipped().analyze(input, k);
        const auto reference = referenceSearch(shipped(), input, k);
        QStringList texts;
        for (const auto& path : reference)
            texts << path.text;
        ASSERT_EQ(analysis.candidates, texts) << input.toStdString() << " k=" << k;
        // Guards the calls to `first()` below. Two empty lists would have passed the comparison
        // above.
        ASSERT_FALSE(reference.isEmpty());
        // The analysis is checked for one covered count and one crossing flag, which belong to the
        // best path, so only the first reference path is used.
        EXPECT_EQ(analysis.wordCoveredSyllables, reference.first().wordCoveredSyllables)
            << input.toStdString();
        EXPECT_EQ(analysis.crossedSoftBoundaries, reference.first().crossedSoftBoundaries)
            << input.toStdString();
    }
};

TEST_F(BeamSearchReferenceTest, TypedSentences) {
    for (const char* input :
         {"jin'tian xia'wu wo'men gong'si kai hui", "wo men shi zhong guo ren", "ni'hao'shi'jie'ni'hao",
          "shi'shi'shi'shi'shi'shi", "zhe ge wen ti hen nan jie jue", "yi'er'san si wu liu qi ba jiu shi",
          "ni hao qqq shi jie"}) {
        // k=1 runs on the minimum beam width, k=3 just above it at 36, and k=8 at 96 with twice as
        // many edges per lookup.
        for (const int k : {1, 3, 8})
            expectSameAsReference(QString::fromLatin1(input), k);
    }
    expectSameAsReference(QStringLiteral("jin'tian xia'wu wo'men gong'si kai hui"), 32);
}

TEST_F(BeamSearchReferenceTest, RandomSyllables) {
    QStringList syllables = shipped().validSyllables().values();
    // Sorting fixes which syllable each index stands for, so the seed yields the same inputs
    // whatever order the values arrive in.
    std::sort(syllables.begin(), syllables.end());
    std::mt19937 random(20240611);
    for (int round = 0; round < 24; ++round) {
        // Gives 2 to 10 syllables. About a third of the separators drawn below are spaces and the
        // rest are apostrophes, so inputs mix both kinds of break.
        const int count = 2 + int(random() % 9);
        QString input;
        for (int s = 0; s < count; ++s) {
            if (s > 0)
                input += random() % 3 == 0 ? u' ' : u'\'';
            input += syllables[qsizetype(random() % quint32(syllables.size()))];
        }
        expectSameAsReference(input, 1 + int(random() % 8));
    }
}

// Wide beams over longer inputs: deep texts that part far from their ends, and many of them to order.
TEST_F(BeamSearchReferenceTest, RandomLongerInputsWithWideBeams) {
    QStringList syllables = shipped().validSyllables().values();
    std::sort(syllables.begin(), syllables.end());
    // Common syllables, so that words span several of them.
    const QStringList common =
        QStringLiteral("ni hao shi jie wo men zhong guo ren de yi ge bu zai you le ta "
                       "jin tian ming zao shang qu ji chang peng gong si kai hui xia wu")
            .split(u' ');
    std::mt19937 random(20261213);
    for (int round = 0; round < 6; ++round) {
        // Gives 12 to 30 syllables.
        const int count = 12 + int(random() % 19);
        QString input;
        for (int s = 0; s < count; ++s) {
            if (s > 0)
                input += random() % 3 == 0 ? u' ' : u'\'';
            // About one syllable in four comes from the full table, which puts rarer ones between
            // the common words.
            const QStringList& from = random() % 4 == 0 ? syllables : common;
            input += from[qsizetype(random() % quint32(from.size()))];
        }
        // Even rounds use a beam of 384 paths. Odd rounds draw k from 8 to 15, for beams of 96 to
        // 180.
        expectSameAsReference(input, round % 2 == 0 ? 32 : 8 + int(random() % 8));
    }
}

// Long inputs grow long shared prefixes and many ties of equal scores between different texts.
TEST_F(BeamSearchReferenceTest, LongSentencesAndRepeats) {
    const QString sentence =
        QStringLiteral("jin'tian xia'wu wo'men gong'si kai hui ming'tian zao'shang qu ji'chang jie peng'you");
    expectSameAsReference(sentence + u' ' + sentence, 8);
    // With one syllable repeated, different paths can add up the same edge scores, which leaves
    // the order to the text comparison. Trimming removes the space that the last repeat leaves
    // behind.
    expectSameAsReference(QStringLiteral("shi ").repeated(24).trimmed(), 8);
    expectSameAsReference(QStringLiteral("yi'yi'yi'yi'yi'yi'yi'yi'yi'yi'yi'yi'yi'yi'yi'yi"), 32);
}

// Edges of uneven lengths (units on both sides of the surrogates) and few distinct scores: parents of
// one score whose texts are prefixes of one another, children ordered against parents of other steps.
TEST(BeamSearchRunReferenceTest, UnevenEdgesWithTiedScoresRankAsTheReference) {
    // "a" followed by "b" spells the same text as "ab", so different edge chains collide and must
    // be merged. U+20000 is stored as a surrogate pair starting with D840, below FF21 as a unit
    // but above it as a code point, so the two possible text orders disagree.
    const QStringList units{QStringLiteral("a"),          QStringLiteral("b"),
                            QStringLiteral("ab"),         QStringLiteral("ba"),
                            QStringLiteral("\uFF21"),     QStringLiteral("\U00020000"),
                            QStringLiteral("a\U00020000")};
    std::mt19937 random(41);
    for (int round = 0; round < 60; ++round) {
        const int positions = 4 + int(random() % 12);
        std::vector<bool> softBoundary(size_t(positions), false);
        // Starts at 1 because a boundary at 0 would change nothing: the path is still empty there.
        for (int i = 1; i < positions; ++i)
            softBoundary[size_t(i)] = random() % 3 == 0;
        std::vector<QList<ReferenceEdge>> edgesAt(static_cast<size_t>(positions));
        for (int i = 0; i < positions; ++i) {
            // At least one edge leaves each position, so the end can be reached in every round.
            for (int e = 1 + int(random() % 6); e > 0; --e) {
                // Edges span one to three positions and stop at the finish. With 5 positions, an
                // edge from 4 that draws the longest span would end at 7 and is cut to 5, the last
                // valid beam index.
                const int end = std::min(positions, i + 1 + int(random() % 3));
                // A braced list evaluates its elements from left to right, so the random draws
                // happen in a fixed order. Scores of 0, 0.5 and 1 add up exactly in binary, so
                // equal totals are true ties and can be compared with plain equality.
                edgesAt[size_t(i)].append({end, units[qsizetype(random() % quint32(units.size()))],
                                           double(random() % 3) * 0.5, int(random() % 3), random() % 5 == 0});
            }
        }
        // Width runs from 2 to 11 and limit from 1 to 6, so the limit can exceed the width. The
        // result then holds no more than `width` paths.
        const qsizetype width = 2 + qsizetype(random() % 10);
        const qsizetype limit = 1 + qsizetype(random() % 6);

        const auto expected = referenceRun(positions, softBoundary, edgesAt, width, limit);

        const auto actual = PinyinBeamSearch::run(
            positions, softBoundary, width, limit, [&](int i, std::vector<PinyinBeamSearch::Edge>& edges) {
                // Edges are handed over in their stored order, because that order decides between
                // paths equal in both score and text.
                for (const ReferenceEdge& edge : edgesAt[size_t(i)])
                    edges.push_back({edge.end, edge.text, edge.score, edge.covered, edge.crosses});
            });
        // Stops before the loop, which indexes `expected` by the size of `actual`.
        ASSERT_EQ(actual.size(), expected.size()) << "round " << round;
        for (qsizetype i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].text, expected[i].text) << "round " << round;
            EXPECT_EQ(actual[i].score, expected[i].score) << "round " << round;
            EXPECT_EQ(actual[i].wordCoveredSyllables, expected[i].wordCoveredSyllables) << "round " << round;
            EXPECT_EQ(actual[i].crossedSoftBoundaries, expected[i].crossedSoftBoundaries)
                << "round " << round;
        }
    }
}

// Up to 300 paths share 7 texts and 5 scores, so at most 35 pairs exist and many paths tie
// completely. The covered count, drawn from 0 to 99, then shows which of the tied paths was kept.
// Limits reach 8, one more than there are distinct texts.
TEST(TopUniquePathsReferenceTest, RandomPathsRankAsTheReference) {
    std::mt19937 random(7);
    const QStringList texts{QStringLiteral("a"),      QStringLiteral("b"),          QStringLiteral("ab"),
                            QStringLiteral("\uFF21"), QStringLiteral("\U00020000"), QStringLiteral("你"),
                            QStringLiteral("你 好")};
    for (int round = 0; round < 50; ++round) {
        QList<Path> paths;
        const int count = 1 + int(random() % 300);
        for (int i = 0; i < count; ++i) {
            paths.append({texts[qsizetype(random() % quint32(texts.size()))], double(random() % 5),
                          int(random() % 100), random() % 2 == 0});
        }
        const qsizetype limit = 1 + qsizetype(random() % 8);
        const auto expected = referenceTopUnique(paths, limit);
        const auto actual = FullPinyinDecoder::topUniquePaths(paths, limit);
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].text, expected[i].text);
            EXPECT_EQ(actual[i].score, expected[i].score);
            EXPECT_EQ(actual[i].wordCoveredSyllables, expected[i].wordCoveredSyllables);
        }
    }
}

TEST(TopUniquePathsReferenceTest, LongTextsSharingPrefixesRankAsTheReference) {
    // Hundreds of units deep and branching anywhere, with units on both sides of the surrogates.
    std::mt19937 random(11);
    const QStringList units{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" "),
                            QStringLiteral("\uFF21"), QStringLiteral("\U00020000")};
    QString base;
    // The base uses only the first two units, "a" and "b", so cutting it at any length below
    // cannot split a surrogate pair.
    for (int i = 0; i < 700; ++i)
        base += units[qsizetype(random() % 2)];
    for (int round = 0; round < 4; ++round) {
        QList<Path> paths;
        for (int i = 0; i < 300; ++i) {
            // Each text is a random prefix of the shared base plus up to seven units, so two texts
            // may agree for hundreds of units before they part.
            QString text = base.left(qsizetype(random() % 700));
            for (int extra = int(random() % 8); extra > 0; --extra)
                text += units[qsizetype(random() % quint32(units.size()))];
            // With only two scores, most of the ordering falls to the text comparison. The loop
            // index serves as the covered count and so identifies the path that survives among
            // duplicates.
            paths.append({text, double(random() % 2), i, false});
        }
        const auto expected = referenceTopUnique(paths, 200);
        const auto actual = FullPinyinDecoder::topUniquePaths(paths, 200);
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].text, expected[i].text);
            EXPECT_EQ(actual[i].wordCoveredSyllables, expected[i].wordCoveredSyllables);
        }
    }
}

} // namespace
} // namespace quill
