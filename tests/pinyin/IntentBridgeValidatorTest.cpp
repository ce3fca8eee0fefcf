/*
 * Feeds raw JSON replies and a policy to validateIntentBridge() and checks the verdict, which
 * holds either a reason code or a translation outcome. The policy decides which input types are
 * allowed, whether a Chinese translation is required, whether the interpreted text must match a
 * candidate and how an abstain is explained. Two parameterised suites cover refused and accepted
 * replies, so a new rule usually means a new row rather than a new test body.
 */
#include "pinyin/IntentBridgeValidator.h"

#include "pinyin/support/PlanningFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace core = CommandTranslationCore;

QString str(const char* s) {
    return QString::fromUtf8(s);
}

// The first flag makes chinese_translation mandatory in an ok reply; without it a translation that
// arrives anyway is dropped. The second flag turns the reason for an uncertain abstain from
// unreliableOutput into ambiguousPinyin.
const IntentBridgePolicy kCommand = IntentBridgePolicy::commandTranslation(false, false);
const IntentBridgePolicy kCommandWithChinese = IntentBridgePolicy::commandTranslation(true, false);
const IntentBridgePolicy kCommandWithEvidence = IntentBridgePolicy::commandTranslation(false, true);
// These two policies carry a candidate list, and interpreted_chinese has to match one of its
// entries: 喜欢 passes, 西安 does not. The command policies have no list and skip that check.
const IntentBridgePolicy kRealtime = IntentBridgePolicy::realtime({str("喜欢"), str("西欢")});
const IntentBridgePolicy kOpen = IntentBridgePolicy::openPinyinIntent({str("喜欢"), str("西欢")}, false);

struct InvalidCase {
    // Serves both as the expected code and as the test name, so it must be unique within the suite
    // and hold just ASCII letters, digits and underscores.
    const char* reason;
    const char* reply;
    IntentBridgePolicy policy;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.reason;
}

class InvalidReplies : public ::testing::TestWithParam<InvalidCase> {};

// Validation stops at the first broken rule, so a row should break its own rule and satisfy those
// checked earlier. The policy matters as much as the reply: an ok reply of type english is refused
// for its type under kRealtime, but under kCommandWithChinese for its lacking translation.
TEST_P(InvalidReplies, GiveTheFirstBrokenRule) {
    const InvalidCase& c = GetParam();
    const auto verdict = core::validateIntentBridge(str(c.reply), c.policy);
    EXPECT_FALSE(verdict.isValid());
    EXPECT_EQ(verdict.reason(), QString::fromLatin1(c.reason));
}

// Status is matched by exact case, so "OK" is unknown. A key with an empty string counts as
// present, which is why an empty interpreted_chinese is refused for english, while null counts as
// absent: the last row gets past two null fields and an extra key before chinese_translation trips
// it. Text made of blanks and line breaks counts as empty. Candidate indexes start at 1, so 0 is
// refused.
INSTANTIATE_TEST_SUITE_P(
    ReasonCodes, InvalidReplies,
    ::testing::Values(
        InvalidCase{"payload_json_decode_failed", "no json here", kCommand},
        InvalidCase{"unknown_status", R"({"status":"OK","text":"Hi","input_type":"english"})", kCommand},
        InvalidCase{"ok_but_invalid_input_type", R"({"status":"ok","text":"Hi","input_type":"english"})",
                    kRealtime},
        InvalidCase{"ok_english_but_interpreted_chinese_present",
                    R"({"status":"ok","text":"Hi","input_type":"english","interpreted_chinese":""})",
                    kCommand},
        InvalidCase{"ok_but_interpreted_chinese_missing",
                    R"({"status":"ok","text":"Hi","input_type":"pinyin"})", kCommand},
        InvalidCase{"ok_but_interpreted_chinese_empty",
                    R"({"status":"ok","text":"Hi","input_type":"mixed","interpreted_chinese":" \n "})",
                    kCommand},
        InvalidCase{"ok_but_interpreted_chinese_not_han",
                    R"({"status":"ok","text":"Hi","input_type":"chinese","interpreted_chinese":"nihao"})",
                    kCommand},
        InvalidCase{
            "candidate_index_non_positive",
            R"({"status":"ok","text":"Like","input_type":"pinyin","interpreted_chinese":"喜欢","candidate_index":0})",
            kOpen},
        InvalidCase{
            "candidate_mismatch",
            R"({"status":"ok","text":"Xi'an","input_type":"pinyin","interpreted_chinese":"西安","candidate_index":1})",
            kRealtime},
        InvalidCase{"ok_but_text_empty",
                    R"({"status":"ok","text":" \r\n ","input_type":"pinyin","interpreted_chinese":"喜欢"})",
                    kCommand},
        InvalidCase{
            "ok_but_text_has_han",
            R"({"status":"ok","text":"I 喜欢 it","input_type":"pinyin","interpreted_chinese":"喜欢"})",
            kCommand},
        InvalidCase{"ok_but_chinese_translation_missing",
                    R"({"status":"ok","text":"Hi","input_type":"english"})", kCommandWithChinese},
        InvalidCase{"ok_but_chinese_translation_empty",
                    R"({"status":"ok","text":"Hi","input_type":"english","chinese_translation":"  "})",
                    kCommandWithChinese},
        InvalidCase{"ok_but_chinese_translation_not_han",
                    R"({"status":"ok","text":"Hi","input_type":"english","chinese_translation":"OK"})",
                    kCommandWithChinese},
        InvalidCase{"unchanged_but_invalid_input_type",
                    R"({"status":"unchanged","text":"hi","input_type":"pinyin"})", kCommand},
        InvalidCase{"unchanged_but_interpreted_chinese_present",
                    R"({"status":"unchanged","text":"hi","input_type":"english","interpreted_chinese":"嗨"})",
                    kCommand},
        InvalidCase{"unchanged_but_candidate_index_present",
                    R"({"status":"unchanged","text":"hi","input_type":"english","candidate_index":1})",
                    kCommand},
        InvalidCase{"unchanged_but_chinese_translation_present",
                    R"({"status":"unchanged","text":"hi","input_type":"english","chinese_translation":""})",
                    kCommand},
        InvalidCase{"abstain_but_invalid_input_type",
                    R"({"status":"abstain","text":"","input_type":"pinyin"})", kRealtime},
        InvalidCase{"abstain_but_interpreted_chinese_present",
                    R"({"status":"abstain","text":"","input_type":"uncertain","interpreted_chinese":"嗯"})",
                    kCommand},
        InvalidCase{"abstain_but_candidate_index_present",
                    R"({"status":"abstain","text":"","input_type":"uncertain","candidate_index":2})", kOpen},
        InvalidCase{"abstain_but_chinese_translation_present",
                    R"({"status":"abstain","text":"","input_type":"uncertain","interpreted_chinese":null,)"
                    R"("candidate_index":null,"extra":1,"chinese_translation":"嗯"})",
                    kCommand}),
    [](const ::testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.reason); });

struct ValidCase {
    const char* name;
    const char* reply;
    IntentBridgePolicy policy;
    TranslationOutcome::Kind kind;
    // May stay null in unchanged and abstain rows, since it is compared just when the outcome has
    // an output.
    const char* text = nullptr;               ///< ok: the output text
    const char* chineseTranslation = nullptr; ///< ok: the kept translation, if any
    // Compared for each row, so ok and unchanged rows also assert that no abstain reason is set.
    std::optional<TranslationAbstainReason> reason = std::nullopt;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ValidCase& c, std::ostream* os) {
    *os << c.name;
}

class ValidReplies : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidReplies, GiveTheOutcome) {
    const ValidCase& c = GetParam();
    const auto verdict = core::validateIntentBridge(str(c.reply), c.policy);
    // Must be an ASSERT, because the outcome is dereferenced next. The streamed reason is
    // evaluated on failure alone, when there is one to read.
    ASSERT_TRUE(verdict.isValid()) << verdict.reason()->toStdString();
    const TranslationOutcome& outcome = *verdict.outcome();
    EXPECT_EQ(outcome.kind(), c.kind);
    EXPECT_EQ(outcome.abstainReason(), c.reason);
    if (const TranslationOutput* output = outcome.output()) {
        // A null pointer becomes nullopt rather than an empty string, so a dropped translation is
        // told apart from an empty one.
        const std::optional<QString> translation =
            c.chineseTranslation ? std::optional(str(c.chineseTranslation)) : std::nullopt;
        EXPECT_EQ(*output, (TranslationOutput{str(c.text), translation, std::nullopt, std::nullopt, {}}));
    }
}

using Kind = TranslationOutcome::Kind;
using Reason = TranslationAbstainReason;

// In the first row CR LF and a lone CR become LF and the ends are trimmed, leaving "Hello\nthere".
// The index is a weak hint: 2 passes although 喜欢 is the first candidate, 5 passes with a list of
// two, and the command policy even lets -3 through. What counts is the text, compared after
// trimming and variant folding, so 謝謝 matches 谢谢. Input types are accepted in mixed case, unlike
// the status.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ValidReplies,
    ::testing::Values(
        ValidCase{
            "TextLineBreaksNormalisedAndTranslationDropped",
            R"({"status":"ok","text":" \r\nHello\r\nthere\r ","input_type":"english","chinese_translation":"你好"})",
            kCommand, Kind::ok, "Hello\nthere"},
        ValidCase{
            "RequiredTranslationTrimmed",
            R"({"status":"ok","text":"Very comfortable","input_type":"Mixed","interpreted_chinese":"很舒服",)"
            R"("chinese_translation":" 很舒服 \n"})",
            kCommandWithChinese, Kind::ok, "Very comfortable", "很舒服"},
        ValidCase{
            "CommandIgnoresCandidateIndex",
            R"({"status":"ok","text":"Hi","input_type":"pinyin","interpreted_chinese":"你好","candidate_index":-3})",
            kCommand, Kind::ok, "Hi"},
        ValidCase{
            "MatchesAnotherCandidate",
            R"({"status":"ok","text":"Like","input_type":"Pinyin","interpreted_chinese":"喜欢","candidate_index":2})",
            kOpen, Kind::ok, "Like"},
        ValidCase{
            "IndexBeyondTheList",
            R"({"status":"ok","text":"Like","input_type":"pinyin","interpreted_chinese":" 喜欢 ","candidate_index":5})",
            kRealtime, Kind::ok, "Like"},
        ValidCase{
            "TraditionalVariantMatches",
            R"({"status":"ok","text":"Thanks","input_type":"pinyin","interpreted_chinese":"謝謝","candidate_index":1})",
            IntentBridgePolicy::openPinyinIntent({str("谢谢")}, false), Kind::ok, "Thanks"},
        ValidCase{"UnchangedWithNullIndex",
                  R"({"status":"unchanged","text":"ok","input_type":"ENGLISH","candidate_index":null})",
                  kRealtime, Kind::unchanged},
        ValidCase{"CommandAbstainWithTypeIsUnreliable",
                  R"({"status":"abstain","text":"","input_type":"pinyin"})", kCommandWithEvidence,
                  Kind::abstain, nullptr, nullptr, Reason::unreliableOutput},
        ValidCase{"CommandUncertainWithEvidenceIsAmbiguous",
                  R"({"status":"abstain","text":"","input_type":"uncertain"})", kCommandWithEvidence,
                  Kind::abstain, nullptr, nullptr, Reason::ambiguousPinyin},
        ValidCase{"CommandUncertainWithoutEvidenceIsUnreliable",
                  R"({"status":"abstain","text":"","input_type":"uncertain"})", kCommand, Kind::abstain,
                  nullptr, nullptr, Reason::unreliableOutput},
        ValidCase{"RealtimeAbstainIsAmbiguous", R"({"status":"abstain","text":"x","input_type":"Uncertain"})",
                  kRealtime, Kind::abstain, nullptr, nullptr, Reason::ambiguousPinyin}),
    [](const ::testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

TEST(IntentBridgeValidatorTest, CanonicalizesTheVariantTable) {
    EXPECT_EQ(core::canonicalizeHanVariants(str("無於裡爲說請問話語誰謝讓認記許論課調談議")),
              str("无于里为说请问话语谁谢让认记许论课调谈议"));
    // The table is a short list, not a full conversion: 語 is folded, but 國 is not in it and stays.
    // A comparison built on this folding alone therefore keeps 國 and 国 apart. The last character
    // lies outside the BMP and must survive as a whole surrogate pair.
    EXPECT_EQ(core::canonicalizeHanVariants(str("國語 abc 𠀀")), str("國语 abc 𠀀"));
}

} // namespace
} // namespace quill
