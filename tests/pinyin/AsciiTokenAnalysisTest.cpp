/*
 * Runs the core's text classifiers and normalisers over tables of UTF-8 literals paired with
 * expected results. Each table row is decoded to a QString, passed to one function and compared,
 * with the row's text streamed on failure to tell the rows apart. The last test also needs a
 * PinyinDetector, and hands its English-word check to the function under test as a callback. Rows
 * share no changing state, so they can be added or reordered freely.
 */
#include "pinyin/AsciiTokenAnalysis.h"

#include "pinyin/PinyinDetector.h"
#include "pinyin/support/PinyinFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace core = CommandTranslationCore;

TEST(AsciiTokenAnalysisTest, ContainsHan) {
    // Several rows sit on range edges: U+323AF counts as Han and U+323B0 does not, and U+3005
    // counts while U+3006 does not. Rows above U+FFFF are surrogate pairs in a QString, so a check
    // on single UTF-16 units would miss them.
    const std::pair<const char*, bool> cases[] = {
        {"abc", false},    {"a你", true},        {"\u3005", true},        {"\u3006", false},
        {"\u3001", false}, {"\U00020001", true}, {"\uFF21\uFF42", false}, {"\u2E80", true},
        {"\u31E3", true},  {"\U00016FE2", true}, {"\U000323AF", true},    {"\U000323B0", false},
        {"", false},
    };
    for (const auto& [text, han] : cases)
        EXPECT_EQ(core::containsHan(QString::fromUtf8(text)), han) << text;
}

TEST(AsciiTokenAnalysisTest, LetterTokens) {
    // Tokens come back in lower case. Spaces, commas, hyphens, apostrophes and digits separate
    // them and are dropped, so "ni'hao3" gives "ni" and "hao". Separators alone give an empty
    // list, not a list of empty strings.
    const std::pair<const char*, QStringList> cases[] = {
        {"", {}},
        {" , ,", {}},
        {"\u00C4B cd", {QStringLiteral("\u00E4b"), QStringLiteral("cd")}},
        {"Ni-Hao", {QStringLiteral("ni"), QStringLiteral("hao")}},
        {"ni'hao3", {QStringLiteral("ni"), QStringLiteral("hao")}},
        {"ni你好 ok", {QStringLiteral("ni你好"), QStringLiteral("ok")}},
        {"a\u0304b", {QStringLiteral("a\u0304b")}}, // combining marks stay inside
    };
    for (const auto& [text, tokens] : cases)
        EXPECT_EQ(core::letterTokens(QString::fromUtf8(text)), tokens) << text;
}

TEST(AsciiTokenAnalysisTest, FoldingPinyinToneMarks) {
    // A marked or plain u-diaeresis becomes "v". A capital A with a macron stays as it is, while a
    // small "a" followed by a combining macron loses the mark. The circumflex on e also stays.
    const std::pair<const char*, const char*> cases[] = {
        {"l\u01DC", "lv"},        {"n\u01DA", "nv"}, {"\u0100", "\u0100"},
        {"\u00EA", "\u00EA"},     {"a\u0304", "a"},  {"n\u01D0 h\u01CEo", "ni hao"},
        {"\u1E3F \u01F9", "m n"}, {"\u00FC", "v"},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(core::foldingPinyinToneMarks(QString::fromUtf8(text)), QString::fromUtf8(folded)) << text;
}

TEST(AsciiTokenAnalysisTest, ResegmentedSequences) {
    // Matching works on whole tokens with the gaps ignored: "ni hao" matches "nihao", but
    // "nihaoma" does not. With `loans` set, a fragment that the text already holds as one token is
    // not reported, while the same letters split as "pin yin" are.
    const struct {
        const char* text;
        const char* fragment;
        bool loans;
        bool found;
    } cases[] = {
        {"ni hao", "nihao", false, true},
        {"Ni-Hao", "nihao", false, true},
        {"n\u01D0 h\u01CEo", "nihao", false, true},
        {"nihao", "ni hao", false, true},
        {"ni", "nihao", false, false},
        {"nihaoma", "nihao", false, false},
        {"say ni hao ma", "nihao", true, true},
        {"I type pinyin", "pinyin", true, false},
        {"I type pinyin", "pinyin", false, true},
        {"I type pin yin", "pinyin", true, true},
        {"pinyin", "pin yin", true, false},
        {"anything", "", false, false},
        {"", "nihao", false, false},
        {"l\u01DC se", "lvse", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::containsResegmentedASCIISequence(QString::fromUtf8(c.text),
                                                         QString::fromUtf8(c.fragment), c.loans),
                  c.found)
            << c.text << " / " << c.fragment;
    }
}

TEST(AsciiTokenAnalysisTest, SearchableWords) {
    EXPECT_EQ(core::searchableWords(QStringLiteral("ni-hao!!"), false), QStringLiteral("ni hao"));
    // The one-half sign is kept although it is no letter, while the dash below leaves nothing.
    EXPECT_EQ(core::searchableWords(QStringLiteral("\u00BD"), false), QStringLiteral("\u00BD"));
    EXPECT_EQ(core::searchableWords(QStringLiteral("\u2014"), false), QString());
    EXPECT_EQ(core::searchableWords(QStringLiteral("Hello, World!"), false), QStringLiteral("Hello World"));
    // The second argument only changes case here: the punctuation is dropped with either value.
    EXPECT_EQ(core::searchableWords(QStringLiteral("Hello, World!"), true), QStringLiteral("hello world"));
}

TEST(AsciiTokenAnalysisTest, UnrecoverableAscii) {
    // "ngng" (four letters) and "ng" parse as full pinyin; "xmrf" reads as the Xiaohe phrase xian ren.
    const PinyinDetector detector(
        {QStringLiteral("ngng"), QStringLiteral("ng"), QStringLiteral("xmrf"), QStringLiteral("bcd")},
        test::pinyinFixtureWordList());
    // Asks the detector built above, so the four listed words can count as English and "fgh" does
    // not. The lambda holds a reference and must not outlive `detector`.
    const auto isEnglish = [&detector](const QString& word) {
        return detector.isCommandTranslationEnglishWord(word);
    };
    // Each row that differs in one respect isolates one rule. "jm fgh" is unrecoverable with
    // `shuangpin` off and recoverable with it on, and "ng fgh" differs from "ngng fgh" only in the
    // length of its first word.
    const struct {
        const char* text;
        bool shuangpin;
        bool unrecoverable;
    } cases[] = {
        {"", false, false},
        {"   \n ", false, false},
        {"Bcd fgh", false, false},  // upper case
        {"xyz", false, false},      // has a y
        {"bcd2 fgh", false, false}, // a digit
        {"bcd fgh", false, true},   // vowel-less, no parse, not all English
        {"bcd\nfgh\tkls", false, true},
        {"bcd", false, false},     // every word English
        {"ngng fgh", false, true}, // a long dictionary word with a parse does not stop the test
        {"ng fgh", false, false},  // a short one does
        {"jm fgh", false, true},   // jian only as Xiaohe
        {"jm fgh", true, false},
        {"xmrf fgh", true, false}, // dictionary word read as an exact Xiaohe phrase
        {"xmrf fgh", false, true},
        {"bcd fgh", true, true},      // neither reads as Xiaohe
        {"bcd \u00E7", false, false}, // not ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::isUnrecoverableASCII(QString::fromUtf8(c.text), c.shuangpin, detector, isEnglish),
                  c.unrecoverable)
            << c.text << " shuangpin=" << c.shuangpin;
    }
}

} // namespace
} // namespace quill
