/*
 * Checks two steps applied to translated text. The guard turns an ok outcome into an abstention
 * when a pinyin fragment survives in it, and case restoration puts back the letter case the user
 * typed. Both run from tables of rows, one test per row. The plain tests between them cover
 * outcomes that are not ok, lists of several fragments, and how the fragment list grows out of
 * protected pinyin and phrase hints.
 */
#include "pinyin/ExistingCaseRestoration.h"
#include "pinyin/UntranslatedPinyinGuard.h"
#include "pinyin/support/PlanningFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace core = CommandTranslationCore;

// Decodes as UTF-8 because the literals hold Han characters and accents; a Latin-1 conversion
// would turn each Han character into several wrong ones.
QString str(const char* s) {
    return QString::fromUtf8(s);
}

// Fills in the text alone and leaves the other fields empty, so cases built with it differ in
// nothing but their text.
TranslationOutcome okWith(const char* text) {
    return TranslationOutcome::ok(TranslationOutput{str(text), std::nullopt, std::nullopt, std::nullopt, {}});
}

struct GuardCase {
    // Becomes part of the test name, so GoogleTest needs it unique within the suite and made of
    // letters, digits and underscores.
    const char* name;
    PinyinGuardFragment fragment;
    const char* output;
    bool abstains;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class PinyinGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(PinyinGuard, AbstainsWhenTheFragmentSurvives) {
    const GuardCase& c = GetParam();
    // One fragment per row, so an abstention can come from no other fragment.
    const TranslationOutcome outcome = core::protectAgainstUntranslatedPinyin(okWith(c.output), {c.fragment});
    if (c.abstains) {
        EXPECT_EQ(outcome.abstainReason(), TranslationAbstainReason::unreliableOutput);
    } else {
        // Must stop the test here, since the next line dereferences the output, which only an ok
        // outcome is sure to have.
        ASSERT_TRUE(outcome.isOk());
        EXPECT_EQ(outcome.output()->text, str(c.output));
    }
}

// The rows below pass bare booleans: the first is case sensitivity, the second re-segmentation.
PinyinGuardFragment fragment(const char* text, bool caseSensitive, bool resegmented) {
    return PinyinGuardFragment{str(text), caseSensitive, resegmented};
}

// Plain fragments match word by word in any case: "ni hao" hits "Ni Hao" but not "nihao". A
// re-segmented fragment also matches when split, so "nihao" hits "ni hao" and "Ni-Hao". The loan
// word "pinyin" may stay whole, but "pin yin" abstains. Case-sensitive "Wo" misses "wo is me", yet
// an output that is nothing but "WO" still hits. A fragment without words, such as "--", matches
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Guards, PinyinGuard,
    ::testing::Values(
        GuardCase{"WordsSurvive", fragment("ni hao", false, false), "I said ni hao to him", true},
        GuardCase{"WordsInOtherCase", fragment("ni hao", false, false), "I said Ni Hao.", true},
        GuardCase{"JoinedWordsDoNotMatchWords", fragment("ni hao", false, false), "I said nihao", false},
        GuardCase{"ResegmentedSpaced", fragment("nihao", false, true), "say ni hao", true},
        GuardCase{"ResegmentedHyphenated", fragment("nihao", false, true), "say Ni-Hao", true},
        GuardCase{"EnglishLoanTolerated", fragment("pinyin", false, true), "type pinyin here", false},
        GuardCase{"LoanSplitIsNotTolerated", fragment("pinyin", false, true), "type pin yin", true},
        GuardCase{"CaseSensitiveMatch", fragment("Wo", true, false), "Wo is me", true},
        GuardCase{"CaseSensitiveMiss", fragment("Wo", true, false), "wo is me", false},
        GuardCase{"WholeOutputInAnyCase", fragment("Wo", true, false), "WO", true},
        GuardCase{"EmptyOutputWords", fragment("ni hao", false, false), "!!!", false},
        GuardCase{"EmptyFragmentWords", fragment("--", false, false), "-- hi --", false}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST(UntranslatedPinyinGuardTest, OtherOutcomesPassAndFirstHitDecides) {
    const QList<PinyinGuardFragment> guards{fragment("zzz", false, false), fragment("nihao", false, true)};
    EXPECT_TRUE(
        core::protectAgainstUntranslatedPinyin(TranslationOutcome::unchanged(), guards).isUnchanged());
    // The reason here differs from the guard's own, so an abstention that the guard had rewritten
    // would show.
    EXPECT_EQ(core::protectAgainstUntranslatedPinyin(
                  TranslationOutcome::abstain(TranslationAbstainReason::ambiguousPinyin), guards)
                  .abstainReason(),
              TranslationAbstainReason::ambiguousPinyin);
    EXPECT_TRUE(core::protectAgainstUntranslatedPinyin(okWith("Hello"), guards).isOk());
    // The first fragment, "zzz", misses this text, so the guard has to go on to the second one to
    // abstain.
    EXPECT_TRUE(core::protectAgainstUntranslatedPinyin(okWith("nihao"), guards).isAbstain());
}

// The result lists the protected pinyin first and then the confirmed hints in their given order;
// comparing whole lists checks that order too.
TEST(UntranslatedPinyinGuardTest, OutputGuardsFromConfirmedPhraseHints) {
    const QList<PinyinGuardFragment> protectedPinyin{fragment("uiji", true, false)};
    const QList<FullPinyinPhraseHint> hints{{QStringLiteral("hen shu fu"), {str("很舒服"), str("舒服")}},
                                            {QStringLiteral("xi huan"), {str("西欢")}},
                                            {QStringLiteral("shou fan"), {str("舒")}}};
    // English input or no interpretation: nothing added.
    EXPECT_EQ(core::outputGuardFragments(protectedPinyin, hints, QStringLiteral("English"), str("很舒服")),
              protectedPinyin);
    EXPECT_EQ(core::outputGuardFragments(protectedPinyin, hints, QStringLiteral("mixed"), std::nullopt),
              protectedPinyin);
    // "hen shu fu" is an exact phrase whose reading the interpretation holds: re-segmented. "xi huan" is not
    // confirmed. "shou fan" is confirmed by its candidate but is no exact phrase: words only.
    EXPECT_EQ(core::outputGuardFragments(protectedPinyin, hints, QStringLiteral("mixed"), str("这个很舒服")),
              (QList<PinyinGuardFragment>{fragment("uiji", true, false), fragment("hen shu fu", false, true),
                                          fragment("shou fan", false, false)}));
    // An unknown input language still adds hints, unlike English. The shorter interpretation
    // confirms "hen shu fu" through its second candidate, but no longer holds the full phrase, so
    // the fragment is not re-segmented this time.
    EXPECT_EQ(core::outputGuardFragments(protectedPinyin, hints, std::nullopt, str("舒服")),
              (QList<PinyinGuardFragment>{fragment("uiji", true, false), fragment("hen shu fu", false, false),
                                          fragment("shou fan", false, false)}));
}

struct CaseRestoreCase {
    const char* name;
    const char* source;
    const char* output;
    // The expected text; where it equals the output, the row shows a case in which nothing may be
    // changed.
    const char* restored;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CaseRestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class CaseRestoration : public ::testing::TestWithParam<CaseRestoreCase> {};

TEST_P(CaseRestoration, RestoresUnambiguousSpellings) {
    const CaseRestoreCase& c = GetParam();
    EXPECT_EQ(core::restoringUnambiguousExistingCase(str(c.source), str(c.output)), str(c.restored));
}

// A source word gives a spelling only if it is typed in one way, so "iPhone and IPHONE" changes
// nothing. At a sentence start the capital stays and the rest follows the source: "IPHONE rocks"
// with source "iphone" becomes "Iphone rocks". Elsewhere the whole word follows: "JSON" becomes
// "json" and "api" becomes "API". Latin letters joined to Han, or words with accents, neither give
// a spelling nor take one in these rows.
INSTANTIATE_TEST_SUITE_P(
    Spellings, CaseRestoration,
    ::testing::Values(
        CaseRestoreCase{"TwoSpellingsLeaveTheWord", "iPhone and IPHONE", "I like iphone", "I like iphone"},
        CaseRestoreCase{"LatinJoinedToHanGivesNoSpelling", "用iPhone", "Use IPHONE", "Use IPHONE"},
        CaseRestoreCase{"AccentedWordGivesNoSpelling", "café", "Cafe", "Cafe"},
        CaseRestoreCase{"MidSentenceWordsTakeTheUsersCase", "please fix the API and the json",
                        "Please fix the api and the JSON", "Please fix the API and the json"},
        CaseRestoreCase{"SentenceStartKeepsItsCapital", "ta he wo qu le", "He and I went.", "He and I went."},
        CaseRestoreCase{"EverySentenceStartKeepsItsCapital", "wo he ta. he is ok", "He and I. He is OK",
                        "He and I. He is ok"},
        CaseRestoreCase{"SentenceStartRestoresTheRestOfTheWord", "iphone rocks", "IPHONE rocks",
                        "Iphone rocks"},
        CaseRestoreCase{"LowerCaseSentenceStartFollowsTheUser", "i love iphone", "I love iPhone",
                        "I love iphone"},
        CaseRestoreCase{"NonAsciiOutputRunStays", "resume", "Résumé resume", "Résumé resume"},
        CaseRestoreCase{"EmptySource", "", "Hello", "Hello"}),
    [](const ::testing::TestParamInfo<CaseRestoreCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill
