/*
 * Checks how typed tokens are sorted into English, pinyin, too short or neither, for full pinyin
 * and for shuangpin, and the parsers underneath. A detector over the fixture word list serves the
 * fixture's tests; those that need other dictionary words build their own. The same token can fare
 * differently by path: evaluating "data" finds the English word, while syllabifying it gives da'ta
 * without regard to the dictionary. The last tests call the static parsers directly, with no
 * detector.
 */
#include "pinyin/PinyinDetector.h"

#include "pinyin/support/PinyinFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Mode = PinyinDetector::Mode;
using Verdict = PinyinDetector::Verdict;

// Reads the pieces as Latin-1, which is enough because syllables here are plain ASCII letters.
QStringList syllables(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* s : list)
        result << QString::fromLatin1(s);
    return result;
}

class PinyinDetectorTest : public ::testing::Test {
protected:
    // The first argument takes extra words and is empty here. GoogleTest builds a new fixture for
    // each test, so no state passes between them.
    const PinyinDetector detector{{}, test::pinyinFixtureWordList()};
};

TEST_F(PinyinDetectorTest, DictionaryTakesLowerCaseTrimmedLinesAndBuiltInWords) {
    const auto& words = detector.dictionary();
    EXPECT_TRUE(words.contains(QStringLiteral("alice")));
    EXPECT_FALSE(words.contains(QStringLiteral("Alice")));
    // The evaluation test relies on this absence: if "xian" were in the dictionary, it would come
    // out as English and not as pinyin.
    EXPECT_FALSE(words.contains(QStringLiteral("xian")));
    EXPECT_TRUE(words.contains(QStringLiteral("tree"))); // "  tree\t"
    EXPECT_FALSE(words.contains(QString()));
    EXPECT_TRUE(words.contains(QStringLiteral("zoom"))); // common words
    EXPECT_TRUE(words.contains(QStringLiteral("bro")));  // technical request words
    // Texts from different sources meet in NFC: a decomposed token finds the composed list entry.
    EXPECT_TRUE(detector.isCommandTranslationEnglishWord(QStringLiteral("Cafe\u0301")));

    // A word list that cannot be found does not stop construction; the built-in words and the
    // words passed in remain, and "GitHub" is stored in lower case.
    const PinyinDetector withoutList({QStringLiteral("GitHub")}, QStringLiteral("/nonexistent/words"));
    EXPECT_TRUE(withoutList.dictionary().contains(QStringLiteral("github")));
    EXPECT_TRUE(withoutList.dictionary().contains(QStringLiteral("data")));
    EXPECT_FALSE(withoutList.dictionary().contains(QStringLiteral("alice")));
    // Comes to 487, where the last 1 is "github". Adding or removing a built-in word changes this
    // sum.
    EXPECT_EQ(withoutList.dictionary().size(), 456 + 39 - 9 + 1); // the lists share 9 words
}

// Length is judged first, so "Hao" is too short although it is a syllable. The dictionary comes
// next, in any letter case, and the parse last. Shuangpin spends two keys on a syllable: "nihc"
// splits into ni and hc, and hc reads as hao; as full pinyin the same letters do not parse.
TEST_F(PinyinDetectorTest, Evaluate) {
    const struct {
        const char* token;
        Mode mode;
        Verdict verdict;
    } cases[] = {
        {"Hao", Mode::fullPinyin, Verdict::tooShort()},
        {"hen", Mode::fullPinyin, Verdict::tooShort()}, // a three-letter word is still too short
        {"data", Mode::fullPinyin, Verdict::english()}, // although da'ta parses
        {"DATA", Mode::shuangpin, Verdict::english()},
        {"nihao", Mode::fullPinyin, Verdict::pinyin(syllables({"ni", "hao"}))},
        {"NiHao", Mode::fullPinyin, Verdict::pinyin(syllables({"ni", "hao"}))},
        {"xian", Mode::fullPinyin, Verdict::pinyin(syllables({"xian"}))},
        {"qwrt", Mode::fullPinyin, Verdict::notPinyin()},
        {"nihc", Mode::shuangpin, Verdict::pinyin(syllables({"ni", "hao"}))},
        {"nihc", Mode::fullPinyin, Verdict::notPinyin()},
        {"bvbv", Mode::shuangpin, Verdict::notPinyin()}, // bui is no syllable
    };
    for (const auto& c : cases)
        EXPECT_EQ(detector.evaluate(QString::fromLatin1(c.token), c.mode), c.verdict) << c.token;
}

// Endings are stripped only from longer words: "making" gives "mak", which needs its e back, and
// "running" gives "runn", which loses one n. "zzzing" is long enough, but no form of its stem is a
// word.
TEST_F(PinyinDetectorTest, CommandTranslationEnglishWord) {
    const struct {
        const char* word;
        bool english;
    } cases[] = {
        {"Pinyin", true},  {"hello", true},   {"testing", true}, // stem
        {"making", true},                                        // stem + e
        {"running", true},                                       // undoubled stem
        {"doing", false},                                        // five letters: dictionary only
        {"nihao", false},  {"zzzing", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(detector.isCommandTranslationEnglishWord(QString::fromLatin1(c.word)), c.english) << c.word;
}

// A missing reading means the token is not forced into translation. Full pinyin returns the token
// itself, while shuangpin returns the decoded syllables with spaces: "pbyb" becomes "pin yin".
// Being a dictionary word blocks "data" but not the three-letter "hen".
TEST_F(PinyinDetectorTest, ForcedTranslationToken) {
    const PinyinDetector extra({QStringLiteral("pbyb")}, test::pinyinFixtureWordList());
    const struct {
        const PinyinDetector* detector;
        const char* token;
        bool shuangpin;
        std::optional<QString> reading;
    } cases[] = {
        {&detector, "hen", false, QStringLiteral("hen")}, // short dictionary word that parses
        {&detector, "data", false, std::nullopt},
        {&detector, "nihao", false, QStringLiteral("nihao")},
        {&detector, "NiHao", false, std::nullopt}, // the full-pinyin parse takes the token as typed
        {&detector, "nihc", true, QStringLiteral("ni hao")},
        {&detector, "qwrt", true, std::nullopt},
        {&extra, "pbyb", true, QStringLiteral("pin yin")}, // dictionary word whose reading is a phrase
        {&detector, "tade", true, QStringLiteral("ta de")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.detector->forcedTranslationToken(QString::fromLatin1(c.token), c.shuangpin), c.reading)
            << c.token;

    // A dictionary word whose Xiaohe reading is no exact phrase has no forced reading.
    const PinyinDetector tade({QStringLiteral("tade")}, test::pinyinFixtureWordList());
    // The table above reads the same token as "ta de" with the shared detector, so the dictionary
    // entry alone makes the difference.
    EXPECT_EQ(tade.forcedTranslationToken(QStringLiteral("tade"), true), std::nullopt);
}

TEST_F(PinyinDetectorTest, Syllabify) {
    // Runs of spaces shrink to one and the ends are trimmed; a word that does not parse, like
    // "world", is kept.
    EXPECT_EQ(detector.syllabify(QStringLiteral("  nihao   world "), Mode::fullPinyin),
              QStringLiteral("ni'hao world"));
    // Tokens that parse come back in lower case, while "Zzz" keeps the case it was typed in.
    EXPECT_EQ(detector.syllabify(QStringLiteral("data NiHao Zzz"), Mode::fullPinyin),
              QStringLiteral("da'ta ni'hao Zzz"));
    // A tab does not separate tokens as a space does, so the text comes back as typed, tab
    // included.
    EXPECT_EQ(detector.syllabify(QStringLiteral("nihc\tok"), Mode::shuangpin), QStringLiteral("nihc\tok"));
    EXPECT_EQ(detector.syllabify(QStringLiteral("NIHC ok"), Mode::shuangpin), QStringLiteral("ni'hao ok"));
}

// The longest syllable is taken first, so "xian" is one piece and not xi and an. A single vowel
// may follow another syllable, as in "hea", but "ea" and "aba", which begin with one, have no
// parse. Capitals are not folded here, so callers must lower the case first. Empty input gives no
// result instead of an empty list.
TEST(PinyinDetectorParseTest, GreedyParse) {
    const auto& valid = PinyinDetector::validSyllables();
    const struct {
        const char* token;
        std::optional<QStringList> pieces;
    } cases[] = {
        {"xian", syllables({"xian"})},
        {"hea", syllables({"he", "a"})},
        {"ea", std::nullopt},
        {"aba", std::nullopt},
        {"Ni", std::nullopt},
        {"", std::nullopt},
        {"zhongguo", syllables({"zhong", "guo"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinyinDetector::greedyParse(QString::fromLatin1(c.token), valid), c.pieces) << c.token;
    EXPECT_EQ(PinyinDetector::greedyParse(QStringLiteral("ni"), {}), std::nullopt);
}

TEST(PinyinDetectorParseTest, FallbackSyllablesWithoutDecoderTables) {
    EXPECT_EQ(PinyinDetector::fallbackSyllables().size(), 61);
    // An empty set stands for a decoder without tables and selects the built-in fallback.
    const auto fallback = PinyinDetector::syllablesOrFallback({});
    EXPECT_EQ(fallback, PinyinDetector::fallbackSyllables());
    // The fallback is small: it cannot cover "nihao", though it is enough for "baba" below.
    EXPECT_EQ(PinyinDetector::greedyParse(QStringLiteral("nihao"), fallback), std::nullopt);
    EXPECT_EQ(PinyinDetector::greedyParse(QStringLiteral("baba"), fallback), syllables({"ba", "ba"}));
    // With decoder tables, their syllables are used.
    EXPECT_TRUE(PinyinDetector::validSyllables().contains(QStringLiteral("ni")));
}

// Unlike the greedy parser, this one accepts capitals. "bv" forms a pair but yields no valid
// syllable, and "b" leaves a key without its partner.
TEST(PinyinDetectorParseTest, ParseShuangpinNeedsValidSyllables) {
    EXPECT_EQ(PinyinDetector::parseShuangpin(QStringLiteral("NIHC")), syllables({"ni", "hao"}));
    EXPECT_EQ(PinyinDetector::parseShuangpin(QStringLiteral("bv")), std::nullopt);
    EXPECT_EQ(PinyinDetector::parseShuangpin(QStringLiteral("b")), std::nullopt);
}

} // namespace
} // namespace quill
