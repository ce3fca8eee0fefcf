/*
 * Takes the decoder from raw table text to ranked Chinese candidates. An exact phrase is answered
 * straight from the word table; otherwise a search joins words, then single characters, with a
 * middle dot where a syllable is unknown. Expected words, order and frequencies come from the
 * pinyin fixture tables, so editing those can move results in several tests. The shared-decoder
 * tests use process-wide state and count on the fixture tables already being in place there.
 */
#include "pinyin/FullPinyinDecoder.h"

#include "pinyin/support/PinyinFixtures.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <thread>

namespace quill {
namespace {

using Source = FullPinyinDecoder::CandidateSource;
using Word = FullPinyinDecoder::WordCandidate;

class FullPinyinDecoderTest : public ::testing::Test {
protected:
    const std::shared_ptr<const FullPinyinDecoder> decoder = test::pinyinFixtureDecoder();
};

TEST_F(FullPinyinDecoderTest, CharacterTableSkipsMalformedLinesAndKeepsCrLfTogether) {
    const auto& chars = decoder->charTable();
    EXPECT_EQ(decoder->characterCandidates(QStringLiteral("ni")),
              (QStringList{QStringLiteral("你"), QStringLiteral("泥")}));
    EXPECT_FALSE(chars.contains(QStringLiteral("lou")));  // no TAB
    EXPECT_FALSE(chars.contains(QString()));              // empty syllable
    EXPECT_FALSE(chars.contains(QStringLiteral("kong"))); // nothing after the TAB
    // A CR before LF does not end the line: the next line becomes candidates of this one.
    EXPECT_FALSE(chars.contains(QStringLiteral("chuang")));
    // The CR LF pair stays one two-unit candidate, and the line after it is split into characters
    // as well. The list therefore runs from 装 through the CR LF pair and the chuang line, whose
    // TAB is a candidate too, to 床.
    const QStringList zhuang = decoder->characterCandidates(QStringLiteral("zhuang"));
    ASSERT_GE(zhuang.size(), 3);
    EXPECT_EQ(zhuang.at(0), QStringLiteral("装"));
    EXPECT_EQ(zhuang.at(1), QStringLiteral("\r\n"));
    EXPECT_EQ(zhuang.constLast(), QStringLiteral("床"));
    EXPECT_TRUE(zhuang.contains(QStringLiteral("\t")));
    EXPECT_EQ(decoder->validSyllables().size(), chars.size());
}

TEST_F(FullPinyinDecoderTest, WordTableParsesEntriesFrequenciesAndReplacements) {
    const auto& words = decoder->wordTable();
    // Missing, unparsable, zero and negative frequencies are kept as read (scored as 1 later).
    EXPECT_EQ(decoder->wordCandidates(QStringLiteral("ta'men")),
              (QList<Word>{
                  {QStringLiteral("它们"), 0}, {QStringLiteral("她们"), -5}, {QStringLiteral("他们"), 1}}));
    EXPECT_EQ(decoder->wordCandidates(QStringLiteral("wo'men")),
              (QList<Word>{{QStringLiteral("我们"), 322329}}));
    EXPECT_FALSE(words.contains(QStringLiteral("ma'ma"))); // only empty entries
    EXPECT_FALSE(words.contains(QStringLiteral("no tab here")));
    EXPECT_EQ(decoder->wordCandidates(QStringLiteral("ren'jian")),
              (QList<Word>{{QStringLiteral("人间"), 1}}));
    EXPECT_FALSE(words.contains(QStringLiteral("shu'chi")));

    // Tables are read in NFC (U+F900 is canonically U+8C48).
    EXPECT_EQ(FullPinyinDecoder::parseWordTable(QStringLiteral("qi'li\t\uF900\u91CC 2"))
                  .value(QStringLiteral("qi'li")),
              (QList<Word>{{QStringLiteral("\u8C48\u91CC"), 2}}));

    // Leading blanks are dropped, so "  a 5" gives a with 5. A lone b has no number and gets 1,
    // the doubled space in "c  7" loses the 7 and gives 1, "9x" is no whole number and gives 1,
    // and "+3" is accepted as 3.
    const auto parsed = FullPinyinDecoder::parseWordTable(QStringLiteral("k\t  a 5| b|c  7|d 9x|e +3"));
    EXPECT_EQ(parsed.value(QStringLiteral("k")), (QList<Word>{{QStringLiteral("a"), 5},
                                                              {QStringLiteral("b"), 1},
                                                              {QStringLiteral("c"), 1},
                                                              {QStringLiteral("d"), 1},
                                                              {QStringLiteral("e"), 3}}));
}

TEST_F(FullPinyinDecoderTest, OverridesGoFirstAndReplaceBaseEntriesOfTheSameText) {
    // Order is not by frequency: in the second lookup 中國 with 10 stands ahead of 中国 with 106588.
    // Where an override and a base entry share a text, a single entry remains.
    EXPECT_EQ(decoder->wordCandidates(QStringLiteral("ni'hao")), (QList<Word>{{QStringLiteral("你好"), 90000},
                                                                              {QStringLiteral("拟好"), 35},
                                                                              {QStringLiteral("你号"), 1}}));
    EXPECT_EQ(decoder->wordCandidates(QStringLiteral("zhong'guo")),
              (QList<Word>{{QStringLiteral("中國"), 10}, {QStringLiteral("中国"), 106588}}));
}

TEST_F(FullPinyinDecoderTest, NoAnalysisForZeroKOrNoSyllables) {
    // Separators alone make no syllables, so they end in the same default result as empty input or
    // a k of 0. The first element names std::pair because the list's type could not be deduced
    // from the braced ones.
    for (const auto& [input, k] :
         {std::pair{QStringLiteral("ni'hao"), 0}, {QStringLiteral("  ' '' "), 8}, {QString(), 8}}) {
        const auto analysis = decoder->analyze(input, k);
        EXPECT_EQ(analysis, FullPinyinDecoder::CandidateAnalysis{}) << input.toStdString();
    }
}

TEST_F(FullPinyinDecoderTest, ExactPhraseKeepsListOrderAndIgnoresSpaces) {
    // The word list passes through in its own order. An apostrophe separates syllables without
    // being a soft boundary, hence the count of 0.
    const auto joined = decoder->analyze(QStringLiteral("zhong'guo"), 2);
    EXPECT_EQ(joined.candidates, (QStringList{QStringLiteral("中國"), QStringLiteral("中国")}));
    EXPECT_EQ(joined.source, Source::exactPhrase);
    EXPECT_EQ(joined.softBoundaryCount, 0);

    // Upper case is folded and the space is ignored for the lookup, so the ni'hao entry is found.
    // The space still counts as one soft boundary, but an exact phrase that covers it is not
    // reported as crossing.
    const auto spaced = decoder->analyze(QStringLiteral("NI hao"), 8);
    EXPECT_EQ(spaced.candidates,
              (QStringList{QStringLiteral("你好"), QStringLiteral("拟好"), QStringLiteral("你号")}));
    EXPECT_EQ(spaced.softBoundaryCount, 1);
    EXPECT_FALSE(spaced.crossedSoftBoundaries);
    EXPECT_EQ(spaced.wordCoveredSyllables, 2);
    EXPECT_EQ(spaced.syllableCount, 2);
    EXPECT_TRUE(spaced.hasReliableWordEvidence());
}

TEST_F(FullPinyinDecoderTest, ExactPhraseCandidatesAreTheExactAnalysisWithoutASearch) {
    // Hits are mixed with misses such as ta'de, which is answered from single characters, and with
    // edge cases: zero k, doubled apostrophes, a TAB and a tone mark. Both calls must normalise
    // input alike or they would disagree here.
    for (const auto& [input, k] : {std::pair{QStringLiteral("zhong'guo"), 1},
                                   {QStringLiteral("NI hao"), 8},
                                   {QStringLiteral("ni'hao"), 2},
                                   {QStringLiteral("ni'hao shi'jie"), 3},
                                   {QStringLiteral("ta'de"), 2},
                                   {QStringLiteral("ni'hao"), 0},
                                   {QStringLiteral(" 'Ni''HAO' "), 3},
                                   {QStringLiteral("ni\thao"), 3},
                                   {QStringLiteral("zhōng'guo"), 3},
                                   {QStringLiteral(" ' "), 4}}) {
        const auto analysis = decoder->analyze(input, k);
        const QStringList expected =
            analysis.source == Source::exactPhrase ? analysis.candidates : QStringList();
        EXPECT_EQ(decoder->exactPhraseCandidates(input, k), expected) << input.toStdString() << " k=" << k;
    }
}

TEST_F(FullPinyinDecoderTest, TwoTypedWordsResolveToWordsWithASpace) {
    // With no entry for the whole input, the search joins 你好 and 世界. The typed space lies exactly
    // between the two words, so it is kept in the text and not crossed.
    const auto analysis = decoder->analyze(QStringLiteral("ni'hao shi'jie"), 3);
    ASSERT_FALSE(analysis.candidates.isEmpty());
    EXPECT_EQ(analysis.candidates.constFirst(), QStringLiteral("你好 世界"));
    EXPECT_EQ(analysis.source, Source::segmentedWords);
    EXPECT_EQ(analysis.wordCoveredSyllables, 4);
    EXPECT_EQ(analysis.syllableCount, 4);
    EXPECT_EQ(analysis.softBoundaryCount, 1);
    EXPECT_FALSE(analysis.crossedSoftBoundaries);
    EXPECT_TRUE(analysis.hasReliableWordEvidence());
    EXPECT_TRUE(decoder->hasWordCandidates(QStringLiteral("ni'hao shi'jie")));
}

TEST_F(FullPinyinDecoderTest, SegmentationInsideOneTypedWordIsNotReliable) {
    // The same two words are found, but no typed space confirms the split between them. The
    // evidence is therefore unreliable although the source is still segmentedWords.
    const auto single = decoder->analyze(QStringLiteral("ni'hao'shi'jie"), 1);
    EXPECT_EQ(single.candidates, QStringList{QStringLiteral("你好世界")});
    EXPECT_EQ(single.source, Source::segmentedWords);
    EXPECT_FALSE(single.hasReliableWordEvidence());
    EXPECT_FALSE(decoder->hasWordCandidates(QStringLiteral("ni'hao'shi'jie")));

    // Words spanning the typed-word boundaries cross them.
    const auto crossing = decoder->analyze(QStringLiteral("ni hao'shi jie"), 1);
    // The typed words are ni, hao'shi and jie. 你好 runs over the first space and 世界 over the
    // second, while the join between them falls inside hao'shi, so the text gets no space.
    EXPECT_EQ(crossing.candidates, QStringList{QStringLiteral("你好世界")});
    EXPECT_TRUE(crossing.crossedSoftBoundaries);
    EXPECT_FALSE(crossing.hasReliableWordEvidence());
}

TEST_F(FullPinyinDecoderTest, SourcesOfMixedAndCharacterPaths) {
    // 我们 comes from the word table and 的 from the character table, so words cover 2 of the 3
    // syllables.
    const auto mixed = decoder->analyze(QStringLiteral("wo'men'de"), 1);
    EXPECT_EQ(mixed.candidates, QStringList{QStringLiteral("我们的")});
    EXPECT_EQ(mixed.source, Source::mixedWordCharacter);
    EXPECT_EQ(mixed.wordCoveredSyllables, 2);
    EXPECT_FALSE(mixed.hasReliableWordEvidence());

    // One candidate comes back for a k of 2: k is an upper limit, not a promised count.
    const auto chars = decoder->analyze(QStringLiteral("ta'de"), 2);
    EXPECT_EQ(chars.candidates, QStringList{QStringLiteral("他的")});
    EXPECT_EQ(chars.source, Source::characterOnly);
    EXPECT_EQ(chars.wordCoveredSyllables, 0);
}

TEST_F(FullPinyinDecoderTest, LowFrequenciesScoreAlikeAndTiesOrderByText) {
    // 它们 (0), 她们 (-5) and 他们 (unparsable) all score as frequency 1; equal scores order by text
    // (U+4ED6 < U+5979 < U+5B83), not by list order.
    const auto analysis = decoder->analyze(QStringLiteral("ta'men'de"), 3);
    EXPECT_EQ(analysis.candidates,
              (QStringList{QStringLiteral("他们的"), QStringLiteral("她们的"), QStringLiteral("它们的")}));
}

TEST_F(FullPinyinDecoderTest, UnknownSyllablesBecomeMiddleDots) {
    // A syllable missing from the tables does not fail the analysis; one U+00B7 holds its place
    // and it is counted as unknown.
    const auto analysis = decoder->analyze(QStringLiteral("ni'qqq"), 1);
    EXPECT_EQ(analysis.candidates, QStringList{QStringLiteral("你\u00B7")});
    EXPECT_EQ(analysis.unknownSyllables, 1);
    EXPECT_FALSE(analysis.hasReliableWordEvidence());

    // Without tables both syllables are unknown, yet the typed space is kept and the source is
    // characterOnly, not none.
    const FullPinyinDecoder empty;
    const auto blank = empty.analyze(QStringLiteral("ni hao"), 4);
    EXPECT_EQ(blank.candidates, QStringList{QStringLiteral("\u00B7 \u00B7")});
    EXPECT_EQ(blank.unknownSyllables, 2);
    EXPECT_EQ(blank.source, Source::characterOnly);
}

TEST_F(FullPinyinDecoderTest, BestPathWinsOverCharactersAndCandidatesAreUnique) {
    // A word plus a character and a run of single characters can spell the same text, so
    // duplicates have to be merged. The large k lets the check reach the lower ranks.
    const auto analysis = decoder->analyze(QStringLiteral("ni'hao'ma"), 32);
    ASSERT_GE(analysis.candidates.size(), 8);
    EXPECT_EQ(analysis.candidates.constFirst(), QStringLiteral("你好吗"));
    EXPECT_EQ(QSet<QString>(analysis.candidates.cbegin(), analysis.candidates.cend()).size(),
              analysis.candidates.size());
    EXPECT_LE(analysis.candidates.size(), 32);
}

TEST(TopUniquePathsTest, OrdersByScoreThenTextAndKeepsTheFirstOfEachText) {
    using Path = FullPinyinDecoder::SearchPath;
    // The third field labels each path so that the survivor of a duplicate text can be recognised.
    // Seven paths hold five texts; b leads with 2.0, then a and c tie at 1.0. U+20000 is stored as
    // a surrogate pair starting with 0xD840, below 0xFF21, which is why UTF-16 order would differ.
    const QList<Path> paths{
        {QStringLiteral("b"), 1.0, 1, false},      {QStringLiteral("a"), 1.0, 0, false},
        {QStringLiteral("b"), 2.0, 2, false},      {QStringLiteral("c"), 1.0, 3, false},
        {QStringLiteral("c"), 1.0, 4, true},       {QStringLiteral("\U00020000"), 0.5, 0, false},
        {QStringLiteral("\uFF21"), 0.5, 0, false},
    };
    const auto top = FullPinyinDecoder::topUniquePaths(paths, 10);
    QStringList texts;
    for (const auto& path : top)
        texts << path.text;
    // Scalar order puts U+FF21 before U+20000 (UTF-16 order would not).
    EXPECT_EQ(texts, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"),
                                  QStringLiteral("\uFF21"), QStringLiteral("\U00020000")}));
    EXPECT_EQ(top.at(0).wordCoveredSyllables, 2); // the better-scored "b"
    EXPECT_EQ(top.at(2).wordCoveredSyllables, 3); // equal "c" paths: the first appended survives
    EXPECT_EQ(FullPinyinDecoder::topUniquePaths(paths, 2).size(), 2);
}

TEST(CandidateSourceTest, RawValuesRoundTrip) {
    // Both directions are checked against literal strings, so a changed raw value fails here even
    // if both conversions change together.
    for (const auto& [source, raw] : {std::pair{Source::exactPhrase, "exact_phrase"},
                                      {Source::segmentedWords, "segmented_words"},
                                      {Source::mixedWordCharacter, "mixed_word_character"},
                                      {Source::characterOnly, "character_only"},
                                      {Source::none, "none"}}) {
        EXPECT_EQ(FullPinyinDecoder::rawValue(source), QLatin1String(raw));
        EXPECT_EQ(FullPinyinDecoder::candidateSourceFromRaw(QLatin1String(raw)), source);
    }
    EXPECT_EQ(FullPinyinDecoder::candidateSourceFromRaw(QStringLiteral("Exact_Phrase")), std::nullopt);
}

TEST(FullPinyinDecoderSharedTest, InstallingIsRefusedOnceTheSharedDecoderWasUsed) {
    // shared() has to be called before installShared(), because an earlier use is what makes the
    // install fail. The address check then shows that the earlier reference still names the
    // decoder in use.
    const auto& shared = FullPinyinDecoder::shared();
    EXPECT_TRUE(shared.validSyllables().contains(QStringLiteral("ni"))); // the fixture tables
    EXPECT_FALSE(FullPinyinDecoder::installShared(std::make_shared<const FullPinyinDecoder>()));
    EXPECT_EQ(&FullPinyinDecoder::shared(), &shared);
}

TEST(FullPinyinDecoderSharedTest, PreloadingHandsOutTheOneSharedDecoder) {
    FullPinyinDecoder::preloadShared();
    FullPinyinDecoder::preloadShared();
    const FullPinyinDecoder* seen[2] = {};
    // The two threads write different array elements, so no lock is needed, but join() must come
    // before seen[0] is read.
    std::thread other([&seen] { seen[0] = &FullPinyinDecoder::shared(); });
    seen[1] = &FullPinyinDecoder::shared();
    other.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_TRUE(seen[1]->validSyllables().contains(QStringLiteral("ni"))); // the fixture tables
}

TEST(FullPinyinDecoderFilesTest, MissingOrUndecodableFilesGiveEmptyTables) {
    const FullPinyinDecoder missing(FullPinyinDecoder::directoryLocator(QStringLiteral("/nonexistent")));
    EXPECT_TRUE(missing.charTable().isEmpty());
    EXPECT_TRUE(missing.wordTable().isEmpty());

    const FullPinyinDecoder nothing(FullPinyinDecoder::ResourceLocator{});
    EXPECT_TRUE(nothing.validSyllables().isEmpty());

    QTemporaryFile bad;
    ASSERT_TRUE(bad.open());
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, and the well-formed start of the line does
    // not save the file.
    bad.write("ni\t\xff\xfe\n");
    // close() flushes the bytes for readTableFile(); the file itself stays on disk until bad is
    // destroyed.
    bad.close();
    EXPECT_EQ(FullPinyinDecoder::readTableFile(bad.fileName()), std::nullopt);
}

} // namespace
} // namespace quill
