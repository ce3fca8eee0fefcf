/*
 * Checks the Unicode text helpers and the Regex wrapper against literal expected values. Offsets
 * and lengths count UTF-16 code units, grapheme functions count user-visible characters, and the
 * classifiers take whole code points. Inputs therefore mix one-unit and two-unit characters, so
 * that code confusing these levels gives a wrong number. The tests share no state and can run in
 * any order.
 */
#include "core/text/Text.h"

#include "core/text/Regex.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace quill::text {
namespace {

using namespace Qt::StringLiterals;

struct GraphemeCase {
    const char16_t* text;
    qsizetype count;
};

TEST(Text, CountsExtendedGraphemeClusters) {
    const GraphemeCase cases[] = {
        {u"", 0},
        {u"abc", 3},
        {u"e\u0301", 1},                                    // combining accent
        {u"\U0001F44D\U0001F3FD", 1},                       // emoji with skin tone
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1}, // ZWJ family
        {u"\U0001F1E8\U0001F1F3\U0001F1FA\U0001F1F8", 2},   // two flags
        {u"\r\n", 1},
        {u"中文", 2},
        {u"\u1100\u1161\u11A8", 1}, // conjoining jamo
    };
    for (const auto& c : cases) {
        // fromUtf16 gets no length here, so it reads up to the terminating zero; a row cannot
        // contain U+0000.
        const QString s = QString::fromUtf16(c.text);
        EXPECT_EQ(graphemeCount(s), c.count) << s.toStdString();
        // Joining the pieces must give back the input, so splitting may neither drop nor normalise
        // anything.
        EXPECT_EQ(graphemes(s).join(QString()), s);
        EXPECT_EQ(graphemes(s).size(), c.count);
    }
}

TEST(Text, CutsAtGraphemeBoundaries) {
    const QString s = u"a\U0001F44D\U0001F3FDe\u0301中"_s;
    // Boundaries include both ends: "a" takes 1 unit, the thumb and its skin tone 2 + 2, "e" with
    // its accent 2 and the Han character 1, which gives 0, 1, 5, 7, 8. Four clusters thus have
    // five boundaries, and an empty string still has the single boundary 0.
    EXPECT_EQ(graphemeBoundaries(s), (QList<qsizetype>{0, 1, 5, 7, 8}));
    EXPECT_EQ(graphemes(s), (QStringList{u"a"_s, u"\U0001F44D\U0001F3FD"_s, u"e\u0301"_s, u"中"_s}));
    EXPECT_EQ(graphemePrefix(s, 2), u"a\U0001F44D\U0001F3FD"_s);
    EXPECT_EQ(graphemeSuffix(s, 2), u"e\u0301中"_s);
    EXPECT_EQ(dropLastGraphemes(s, 1), u"a\U0001F44D\U0001F3FDe\u0301"_s);
    // Counts above the four clusters present are clamped: prefix and suffix return the whole
    // string, and dropping returns an empty one.
    EXPECT_EQ(graphemePrefix(s, 10), s);
    EXPECT_EQ(graphemeSuffix(s, 10), s);
    EXPECT_EQ(dropLastGraphemes(s, 10), QString());
    EXPECT_EQ(graphemePrefix(s, 0), QString());
    EXPECT_EQ(dropLastGraphemes(s, 0), s);
    EXPECT_EQ(graphemeBoundaries(QString()), (QList<qsizetype>{0}));
}

TEST(Text, ComposesCanonically) {
    EXPECT_EQ(nfc(u"e\u0301"_s), u"\u00E9"_s);
    // Hangul composes by arithmetic: the three jamo have indexes 18, 0 and 4, and 0xAC00 + (18 *
    // 21 + 0) * 28 + 4 is 0xD55C.
    EXPECT_EQ(nfc(u"\u1112\u1161\u11AB"_s), u"\uD55C"_s);
    // A single character can change too: the angstrom sign becomes U+00C5, so the absence of
    // combining marks does not prove that a text is already composed.
    EXPECT_EQ(nfc(u"\u212B"_s), u"\u00C5"_s);
    EXPECT_EQ(nfc(u"already 中文"_s), u"already 中文"_s);
}

TEST(Text, ConvertsScalarsReplacingLoneSurrogates) {
    QString s = u"a\U0001F600"_s;
    // Half a surrogate pair has no scalar value, so it must come out as U+FFFD instead of being
    // dropped or passed on.
    s.append(QChar(0xD800));
    EXPECT_EQ(scalars(s), (std::u32string{U'a', U'\U0001F600', U'\uFFFD'}));
    EXPECT_EQ(fromScalars(U"x\U0001F600"), u"x\U0001F600"_s);
    // One value is a surrogate and the other lies just past the last code point, 0x10FFFF. Each
    // gets its own replacement character.
    EXPECT_EQ(fromScalars(std::u32string{char32_t{0xDC00}, char32_t{0x110000}}), u"\uFFFD\uFFFD"_s);
}

TEST(Text, ClassifiesScalars) {
    EXPECT_EQ(generalCategory(U'A'), U_UPPERCASE_LETTER);
    // The zero width space is a format character, which is why the white space tests below expect
    // it to be neither white space nor trimmed.
    EXPECT_EQ(generalCategory(U'\u200B'), U_FORMAT_CHAR);
    EXPECT_TRUE(isLetter(U'a'));
    EXPECT_TRUE(isLetter(U'中'));
    EXPECT_FALSE(isLetter(U'1'));
    EXPECT_FALSE(isLetter(U'\u0301'));
    EXPECT_TRUE(isDecimalDigit(U'\u0663'));
    EXPECT_FALSE(isDecimalDigit(U'\u2163')); // Roman numeral: Nl
    EXPECT_TRUE(isPunctuation(U'!'));
    EXPECT_TRUE(isPunctuation(U'\uFF0C'));
    EXPECT_TRUE(isSymbol(U'$'));
    EXPECT_TRUE(isSymbol(U'+'));
    EXPECT_TRUE(isSymbol(U'\U0001F600'));
    EXPECT_FALSE(isSymbol(U'!'));
}

TEST(Text, HanRanges) {
    // Neighbouring values straddle the edges of ranges, for example U+2FD5 in and U+2FD6 out, or
    // U+323AF in and U+323B0 out, so an end that is off by one fails a row. U+3006 is a gap
    // between two accepted neighbours.
    const std::pair<char32_t, bool> cases[] = {
        {U'a', false},         {U'你', true},          {U'\u3005', true},     {U'\u3006', false},
        {U'\u3001', false},    {U'\uFF21', false},     {U'\u2FD5', true},     {U'\u2FD6', false},
        {U'\u3007', true},     {U'\u303B', true},      {U'\u303C', false},    {U'\u31E3', true},
        {U'\U00016FE2', true}, {U'\U00016FE4', false}, {U'\U00020000', true}, {U'\U0002A6E0', false},
        {U'\U0002EE5F', true}, {U'\U0002EE60', false}, {U'\U000323AF', true}, {U'\U000323B0', false},
    };
    for (const auto& [c, han] : cases)
        EXPECT_EQ(isHan(c), han) << std::hex << static_cast<uint32_t>(c);
    EXPECT_FALSE(containsHan(QString()));
    EXPECT_FALSE(containsHan(u"abc\u3006"_s));
    EXPECT_TRUE(containsHan(u"a你"_s));
    // This Han character is a surrogate pair, so a search that tests single UTF-16 units would
    // miss it.
    EXPECT_TRUE(containsHan(u"x\U00020001"_s));
}

TEST(Text, WhiteSpaceAndNewlines) {
    EXPECT_TRUE(isWhitespace(U'\u3000'));
    EXPECT_TRUE(isWhitespace(U'\n'));
    EXPECT_FALSE(isWhitespace(U'\u200B'));
    // Line breaks count as white space but not as inline white space; the two narrower classes
    // must not overlap on these characters.
    for (char32_t c : {U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u2028', U'\u2029'}) {
        EXPECT_TRUE(isNewline(c));
        EXPECT_FALSE(isInlineWhitespace(c));
    }
    for (char32_t c : {U' ', U'\t', U'\u00A0', U'\u3000'})
        EXPECT_TRUE(isInlineWhitespace(c));
    EXPECT_EQ(trimmed(u"\u3000 a b\n\u2029"_s), u"a b"_s);
    EXPECT_EQ(trimmed(u" \t\r\n "_s), QString());
    EXPECT_EQ(trimmed(u"\u200Bx\u200B"_s), u"\u200Bx\u200B"_s);
}

TEST(Text, ComparesByScalarValue) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        int sign;
    } cases[] = {
        {u"a", u"b", -1},
        {u"", u"", 0},
        {u"ab", u"a", 1},
        {u"\uFF01", u"\U0001F600", -1}, // UTF-16 unit order says the opposite
        {u"\U0001F600", u"\uFFFF", 1},
    };
    // The result is compared with the sign itself, so compareScalars has to return exactly -1, 0
    // or 1. In the fourth row U+1F600 starts with the unit 0xD83D, which is below 0xFF01 although
    // the code point is higher.
    for (const auto& c : cases)
        EXPECT_EQ(compareScalars(QString::fromUtf16(c.a), QString::fromUtf16(c.b)), c.sign);
}

TEST(Text, CasesInTheRootLocale) {
    EXPECT_EQ(lowerRoot(u"ISTANBUL"_s), u"istanbul"_s);
    // Case mapping can change the length: this one letter becomes "i" plus a combining dot, and
    // the sharp s below becomes two letters. Callers cannot carry offsets across it.
    EXPECT_EQ(lowerRoot(u"\u0130"_s), u"i\u0307"_s);
    // The same capital sigma gives two results, because the one that ends the word takes the final
    // form; mapping character by character would get this wrong.
    EXPECT_EQ(lowerRoot(u"ΣΑΣ"_s), u"σας"_s);
    EXPECT_EQ(upperRoot(u"straße"_s), u"STRASSE"_s);
}

TEST(Text, SplitsSentences) {
    const QString s = u"Hello world. How are you? 你好。再见！"_s;
    using R = std::pair<qsizetype, qsizetype>;
    // Ranges are half-open and adjoin without gaps. The space after a sentence belongs to it, so
    // "Hello world. " covers 0 to 13.
    EXPECT_EQ(sentenceRanges(s), (QList<R>{{0, 13}, {13, 26}, {26, 29}, {29, 32}}));
    EXPECT_TRUE(sentenceRanges(QString()).isEmpty());
}

TEST(Regex, ReportsGroupsAndUtf16Ranges) {
    const Regex re(u"(\\d+)(x)?-(\\w*)"_s);
    ASSERT_TRUE(re.isValid());
    // The emoji fills units 0 and 1 and the space unit 2, so the digits start at 3 and the match
    // ends at 6.
    const auto m = re.firstMatch(u"\U0001F600 12- "_s);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->start, 3);
    EXPECT_EQ(m->end, 6);
    EXPECT_EQ(m->captured(), u"12-"_s);
    EXPECT_EQ(m->captured(1), u"12"_s);
    // A group that took no part is null and has the range -1, -1; a group that matched nothing is
    // empty but not null, here at 6, 6. Callers can tell the two apart.
    EXPECT_TRUE(m->captured(2).isNull());
    EXPECT_FALSE(m->captured(3).isNull());
    EXPECT_TRUE(m->captured(3).isEmpty());
    using R = std::pair<qsizetype, qsizetype>;
    EXPECT_EQ(m->groupRanges, (QList<R>{{3, 6}, {3, 5}, {-1, -1}, {6, 6}}));
}

TEST(Regex, FindsAllMatchesIncludingEmptyOnes) {
    const auto han = Regex(u"\\p{Han}+"_s).allMatches(u"a中文b汉字"_s);
    ASSERT_EQ(han.size(), 2);
    EXPECT_EQ(han[0].captured(), u"中文"_s);
    EXPECT_EQ(han[1].start, 4);

    const auto empty = Regex(u"x*"_s).allMatches(u"ab"_s);
    // The empty matches lie at 0, 1 and 2, the last at the end of the text. The search has to step
    // forward after each one or it would never finish.
    ASSERT_EQ(empty.size(), 3);
    EXPECT_EQ(empty[2].start, 2);
    EXPECT_EQ(empty[2].length(), 0);
}

TEST(Regex, StartsAtAnOffsetButLooksBehindIt) {
    const Regex x(u"X"_s);
    // The X at 1 lies before the offset and is skipped; the reported start still counts from the
    // beginning of the text, not from the offset. Offsets outside the text yield no match.
    EXPECT_EQ(x.firstMatch(u"aXbX"_s, 2)->start, 3);
    EXPECT_FALSE(x.firstMatch(u"aXbX"_s, 5));
    EXPECT_FALSE(x.firstMatch(u"aXbX"_s, -1));
    // The lookbehind sees the "a" before the offset, so the offset must not be implemented by
    // cutting the text.
    EXPECT_EQ(Regex(u"(?<=a)b"_s).firstMatch(u"ab"_s, 1)->start, 1);
    EXPECT_EQ(Regex(u"(?<=\\$)\\d+"_s).firstMatch(u"cost $42"_s)->captured(), u"42"_s);
}

TEST(Regex, MatchesOnlyAtTheGivenStartSeeingTheTextAroundIt) {
    const Regex key(u"(?<![a-z])k[0-9]+(?![0-9a-z])"_s);
    EXPECT_EQ(key.matchEndAt(u"x k12 y"_s, 2), 5);
    EXPECT_EQ(key.matchEndAt(u"x k12 y"_s, 0), -1); // a match later on is no match here
    EXPECT_EQ(key.matchEndAt(u"xk12 y"_s, 1), -1);  // the letter before it counts
    // Giving back a digit does not rescue the match: after "k1" the lookahead meets the 2, which
    // it also forbids.
    EXPECT_EQ(key.matchEndAt(u"x k12y"_s, 2), -1);  // and the one after it
    EXPECT_EQ(key.matchEndAt(u"k1"_s, 3), -1);
    const QString other = u"k7 and k8"_s; // the same pattern again, on another text
    EXPECT_EQ(key.matchEndAt(other, 7), 9);
}

TEST(Regex, AppliesOptions) {
    EXPECT_TRUE(Regex(u"abc"_s, Regex::CaseInsensitive).matches(u"ABC"_s));
    EXPECT_FALSE(Regex(u"abc"_s).matches(u"ABC"_s));
    EXPECT_TRUE(Regex(u"a.b"_s, Regex::DotMatchesAll).matches(u"a\nb"_s));
    EXPECT_FALSE(Regex(u"a.b"_s).matches(u"a\nb"_s));
    EXPECT_TRUE(Regex(u"^b"_s, Regex::Multiline).containsMatch(u"a\nb"_s));
    EXPECT_FALSE(Regex(u"^b"_s).containsMatch(u"a\nb"_s));
    EXPECT_TRUE(Regex(u"a b # note"_s, Regex::Extended).matches(u"ab"_s));
}

TEST(Regex, WholeMatchAndContainment) {
    const Regex digits(u"\\d+"_s);
    EXPECT_TRUE(digits.matches(u"123"_s));
    EXPECT_FALSE(digits.matches(u"a123"_s));
    EXPECT_TRUE(digits.containsMatch(u"a123"_s));
    EXPECT_FALSE(digits.containsMatch(u"abc"_s));
}

TEST(Regex, ReplacesWithTemplates) {
    const Regex mail(u"(\\w+)@(\\w+)"_s);
    EXPECT_EQ(mail.replaceAll(u"ann@x, bo@y"_s, u"$2 at $1"_s), u"x at ann, y at bo"_s);
    // An escaped dollar is literal text. In the next line a group number the pattern lacks leaves
    // the text as it was, with neither an empty replacement nor a literal "$5".
    EXPECT_EQ(mail.replaceAll(u"ann@x"_s, u"\\$1"_s), u"$1"_s);
    EXPECT_EQ(mail.replaceAll(u"ann@x"_s, u"$5"_s), u"ann@x"_s);
    EXPECT_EQ(mail.replaceAll(u"none"_s, u"$1"_s), u"none"_s);
}

TEST(Regex, InvalidPatternNeverMatches) {
    const Regex bad(u"(a"_s);
    EXPECT_FALSE(bad.isValid());
    EXPECT_FALSE(bad.errorString().isEmpty());
    EXPECT_EQ(bad.pattern(), u"(a"_s);
    // The searched text equals the broken pattern, so falling back to a literal search would show
    // up here.
    EXPECT_FALSE(bad.firstMatch(u"(a"_s));
    EXPECT_TRUE(bad.allMatches(u"(a"_s).isEmpty());
    EXPECT_FALSE(bad.containsMatch(u"(a"_s));
    EXPECT_EQ(bad.replaceAll(u"(a"_s, u"x"_s), u"(a"_s);
}

TEST(Regex, CopiesShareAndMovedFromIsInert) {
    Regex a(u"b+"_s);
    const Regex copy = a;
    const Regex moved = std::move(a);
    EXPECT_TRUE(copy.containsMatch(u"abb"_s));
    EXPECT_TRUE(moved.containsMatch(u"abb"_s));
    EXPECT_FALSE(a.isValid()); // NOLINT(bugprone-use-after-move): moved-from state is defined
    EXPECT_FALSE(a.containsMatch(u"abb"_s));
}

} // namespace
} // namespace quill::text
