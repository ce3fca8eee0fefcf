#include "pinyin/CommandTranslationPlan.h"
#include "pinyin/IntentBridgeValidation.h"
#include "pinyin/Message.h"
#include "pinyin/TranslationAbstainReason.h"
#include "pinyin/TranslationOutcome.h"
#include "pinyin/TranslationPayload.h"
#include "pinyin/support/PinyinFixtures.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quill {
namespace {

QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(TranslationPayloadTest, DecodesRequiredAndOptionalKeys) {
    const auto minimal = TranslationPayload::decode(R"({"status":"ok","text":"Hello"})");
    ASSERT_TRUE(minimal.ok());
    EXPECT_EQ(minimal.value(),
              (TranslationPayload{QStringLiteral("ok"), QStringLiteral("Hello"), {}, {}, {}, {}}));

    const auto full = TranslationPayload::decode(
        R"({"status":"ok","text":"Hi","input_type":"pinyin","interpreted_chinese":"你好","candidate_index":2,
            "chinese_translation":"嗨","extra":[1]})");
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->inputType, QStringLiteral("pinyin"));
    EXPECT_EQ(full->interpretedChinese, QStringLiteral("你好"));
    EXPECT_EQ(full->candidateIndex, 2);
    EXPECT_EQ(full->chineseTranslation, QStringLiteral("嗨"));

    // Values are not checked, and keys are exact.
    const auto other = TranslationPayload::decode(R"({"status":"maybe","text":"x","inputType":"pinyin"})");
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->status, QStringLiteral("maybe"));
    EXPECT_EQ(other->inputType, std::nullopt);
}

TEST(TranslationPayloadTest, CandidateIndexMustBeAnIntegralNumber) {
    const struct {
        const char* index;
        bool decodes;
        std::optional<qint64> value;
    } cases[] = {
        {"null", true, std::nullopt}, {"3", true, 3},      {"1.0", true, 1}, // integral value: accepted
        {"1e2", true, 100},           {"-1", true, -1},    {"1.5", false, {}},
        {"\"1\"", false, {}},         {"true", false, {}}, {"1e300", false, {}},
    };
    for (const auto& c : cases) {
        const QByteArray json = QByteArray(R"({"status":"ok","text":"t","candidate_index":)") + c.index + "}";
        const auto payload = TranslationPayload::decode(json);
        ASSERT_EQ(payload.ok(), c.decodes) << c.index;
        if (c.decodes) {
            EXPECT_EQ(payload->candidateIndex, c.value) << c.index;
        }
    }
}

TEST(TranslationPayloadTest, UndecodableReplies) {
    for (const char* json :
         {R"({"text":"t"})", R"({"status":null,"text":"t"})", R"({"status":"ok","text":5})",
          R"({"status":"ok","text":"t","input_type":1})", R"(["status"])", "not json", ""}) {
        EXPECT_FALSE(TranslationPayload::decode(json).ok()) << json;
    }
}

TEST(MessageTest, EncodesAndDecodes) {
    EXPECT_EQ((Message{QStringLiteral("user"), QStringLiteral("hi"), {}}).toJson().keys(),
              (QStringList{QStringLiteral("content"), QStringLiteral("role")}));
    const Message withReasoning{QStringLiteral("assistant"), QStringLiteral("x"), QStringLiteral("why")};
    EXPECT_EQ(withReasoning.toJson().value(QStringLiteral("reasoning_content")).toString(),
              QStringLiteral("why"));
    EXPECT_EQ(Message::fromJson(withReasoning.toJson()).value(), withReasoning);

    const auto plain =
        Message::fromJson(object(R"({"role":"user","content":"hi","reasoning_content":null})"));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->reasoning_content, std::nullopt);
    EXPECT_FALSE(Message::fromJson(object(R"({"role":"user","content":null})")).ok());
    EXPECT_FALSE(Message::fromJson(object(R"({"role":"user"})")).ok());
    EXPECT_FALSE(Message::fromJson(object(R"({"role":"user","content":"x","reasoning_content":3})")).ok());
}

TEST(PinyinGuardFragmentTest, EncodesAndDecodes) {
    const auto partial = PinyinGuardFragment::fromJson(object(R"({"text":"nihao","caseSensitive":true})"));
    ASSERT_TRUE(partial.ok());
    EXPECT_EQ(partial.value(), (PinyinGuardFragment{QStringLiteral("nihao"), true, false}));
    EXPECT_FALSE(PinyinGuardFragment::fromJson(object(R"({"text":"nihao"})")).ok());
    EXPECT_FALSE(PinyinGuardFragment::fromJson(object(R"({"text":"x","caseSensitive":"yes"})")).ok());

    const PinyinGuardFragment fragment{QStringLiteral("ni hao"), false, true};
    EXPECT_EQ(fragment.toJson().size(), 3);
    EXPECT_EQ(PinyinGuardFragment::fromJson(fragment.toJson()).value(), fragment);
}

TEST(TranslationAbstainReasonTest, RawValuesAreExact) {
    EXPECT_EQ(rawValue(TranslationAbstainReason::ambiguousPinyin), QStringLiteral("ambiguous_pinyin"));
    EXPECT_EQ(rawValue(TranslationAbstainReason::unreliableOutput), QStringLiteral("unreliable_output"));
    EXPECT_EQ(translationAbstainReasonFromRaw(QStringLiteral("unreliable_output")),
              TranslationAbstainReason::unreliableOutput);
    EXPECT_EQ(translationAbstainReasonFromRaw(QStringLiteral("Ambiguous_Pinyin")), std::nullopt);
    EXPECT_EQ(translationAbstainReasonFromRaw(QString()), std::nullopt);
}

TEST(TranslationOutcomeTest, CarriesItsPayload) {
    const TranslationOutput output{QStringLiteral("Hi"), {}, {}, {}, {QStringLiteral("s1")}};
    const auto ok = TranslationOutcome::ok(output);
    ASSERT_NE(ok.output(), nullptr);
    EXPECT_EQ(*ok.output(), output);
    EXPECT_EQ(ok.abstainReason(), std::nullopt);

    const auto abstain = TranslationOutcome::abstain(TranslationAbstainReason::ambiguousPinyin);
    EXPECT_EQ(abstain.kind(), TranslationOutcome::Kind::abstain);
    EXPECT_EQ(abstain.output(), nullptr);
    EXPECT_EQ(abstain.abstainReason(), TranslationAbstainReason::ambiguousPinyin);
    EXPECT_TRUE(TranslationOutcome::unchanged().isUnchanged());

    const auto invalid = IntentBridgeValidation::invalid(QStringLiteral("unknown_status"));
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.reason(), QStringLiteral("unknown_status"));
    const auto valid = IntentBridgeValidation::valid(TranslationOutcome::unchanged());
    ASSERT_NE(valid.outcome(), nullptr);
    EXPECT_TRUE(valid.outcome()->isUnchanged());
}

TEST(CommandTranslationPlanTest, FallbackGuardsFollowTheRoute) {
    const AmbiguousPinyinSpan first{
        QStringLiteral("nihao"), QStringLiteral("ni'hao"), {QStringLiteral("你好")}};
    const AmbiguousPinyinSpan second{QStringLiteral("shijie"), QStringLiteral("shi'jie"), {}};
    CommandTranslationPlan plan;
    plan.protectedPinyin = {{QStringLiteral("nihc"), true, false}};

    EXPECT_EQ(plan.fallbackPinyinGuards(), plan.protectedPinyin);

    plan.ambiguityRoute = AmbiguousPinyinRoute::audit({first, second});
    EXPECT_EQ(plan.fallbackPinyinGuards(),
              (QList<PinyinGuardFragment>{{QStringLiteral("nihc"), true, false},
                                          {QStringLiteral("nihao"), false, true},
                                          {QStringLiteral("shijie"), false, true}}));

    EXPECT_EQ(AmbiguousPinyinRoute::localOneCall(first).spans(), QList<AmbiguousPinyinSpan>{first});
    EXPECT_NE(AmbiguousPinyinRoute::audit({first}), AmbiguousPinyinRoute::globalTwoStep({first}));
    EXPECT_NE(AmbiguousPinyinRoute::audit({first}), AmbiguousPinyinRoute::audit({second}));
    EXPECT_EQ(AmbiguousPinyinRoute::direct(), AmbiguousPinyinRoute::direct());
}

} // namespace
} // namespace quill
