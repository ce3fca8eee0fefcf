/*
 * Runs whole command translations through OperationsHarness and checks which model requests each
 * pinyin route sends. A test sets `o.route`, queues model answers in the order they will be
 * consumed, calls translate and then reads back the messages, log contexts and settlements. Routes
 * with ambiguous spans may use a resolver request, a retry, a repair or a second translation step,
 * and some fall back to the direct request. The ambiguity_strategy key in the request context
 * tells these requests from direct ones. Message and context indexes follow the order of sending,
 * so a changed request count shifts them.
 */
#include "OperationsTestSupport.h"
#include "core/json/JsonReader.h"
#include "translation/AmbiguousPinyinResolverPrompt.h"
#include "translation/CommandPromptTexts.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace quill {
namespace {

using test::decisionAnswer;
using test::intentAnswer;
using test::OperationsHarness;
using test::yanChiSpan;

// Breaks the answer contract whatever the request asked for. The resolver path retries once, so
// tests queue it twice to make that path fail for good.
const QString kBroken = QStringLiteral("no JSON here");

// Proofreading defaults to on, which is why an answer that repeats an English source is rejected
// in the last test.
CommandTranslation::Request request(const QString& text, bool proofread = true, bool bilingual = false) {
    CommandTranslation::Request request;
    request.text = text;
    request.proofreadAfterTranslation = proofread;
    request.includeChineseTranslation = bilingual;
    request.interactionID = QStringLiteral("interaction-7");
    return request;
}

// The reference points into the result, so the result must outlive it; the tests keep it in a
// local variable. When there is no ok output, a static empty one is returned and the remaining
// checks can still run without a null access.
const TranslationOutput& okOutput(const TranslationResult& result) {
    static const TranslationOutput none;
    if (!result.ok() || !result.value().isOk()) {
        // Records a failure without ending the test, which a fatal assertion could not do in a
        // function that returns a value.
        ADD_FAILURE() << "not ok: " << (result.ok() ? "an outcome" : result.error().message.toStdString());
        return none;
    }
    return *result.value().output();
}

// A failed result gives std::nullopt, so comparing it with an expected reason fails the check
// instead of reading a value that is not there.
std::optional<TranslationAbstainReason> abstainOf(const TranslationResult& result) {
    return result.ok() ? result.value().abstainReason() : std::nullopt;
}

/// The resolver request JSON of a user message.
QJsonObject resolverJson(const Message& user) {
    // The label has to come first, because the next line cuts off exactly its length and parses
    // the rest as JSON. If parsing fails, the empty object makes later field checks fall back to
    // their defaults.
    EXPECT_TRUE(user.content.startsWith(AmbiguousPinyinResolverPrompt::userLabel()));
    return json::parseJsonObject(user.content.mid(AmbiguousPinyinResolverPrompt::userLabel().size()).toUtf8())
        .value_or(QJsonObject{});
}

// A second span with a single candidate, used beside yanChiSpan where a test needs the number of
// spans to be 2.
AmbiguousPinyinSpan huanHaoSpan() {
    return AmbiguousPinyinSpan{
        QStringLiteral("huan hao"), QStringLiteral("huan hao"), {QStringLiteral("换好")}};
}

TEST(CommandTranslationPathsTest, UnrecoverableLettersAreWithheldWithoutARequest) {
    OperationsHarness o;
    // No answer is queued, because the text must be turned away before routing; both the request
    // list and the routed list stay empty.
    const TranslationResult result = o.translate(request(QStringLiteral("kqxz")));
    EXPECT_EQ(abstainOf(result), TranslationAbstainReason::unreliableOutput);
    EXPECT_TRUE(o.modelRequests().isEmpty());
    EXPECT_TRUE(o.routed.isEmpty());
}

TEST(CommandTranslationPathsTest, DirectRequest) {
    OperationsHarness o;
    o.answer(intentAnswer(QStringLiteral("ok"), QStringLiteral("chinese"),
                          QStringLiteral("I am learning English."), QStringLiteral("我在学习英语")));
    CommandTranslation::Request asked = request(QStringLiteral("我在学习英语。"));
    // The flag has to arrive in three places checked below: the detector mode used for routing,
    // the second line of the user message and the logged context.
    asked.shuangpin = true;
    const TranslationResult result = o.translate(asked);
    EXPECT_EQ(okOutput(result).text, QStringLiteral("I am learning English."));
    // A direct answer has no strategy, which is how callers can tell it from the resolver paths.
    EXPECT_FALSE(okOutput(result).ambiguityStrategy.has_value());

    ASSERT_EQ(o.routed.size(), 1);
    EXPECT_EQ(o.routed[0].text, QStringLiteral("我在学习英语。"));
    EXPECT_EQ(o.routed[0].mode, PinyinDetector::Mode::shuangpin);
    ASSERT_EQ(o.modelRequests().size(), 1);
    const auto messages = o.messages(0);
    ASSERT_EQ(messages.size(), 2);
    // Message 0 holds the standing instructions and message 1 the text to translate. Both checks
    // compare the start alone, so what follows may vary.
    EXPECT_TRUE(messages[0].content.startsWith(CommandPromptTexts::partOnePrompt()));
    EXPECT_TRUE(messages[1].content.startsWith(QStringLiteral("校对：开启\n小鹤双拼：可能出现\n")));
    const QJsonObject ctx = o.requestContexts().at(0);
    for (const char* key :
         {"proofread_after_translation", "shuangpin", "include_chinese_translation", "context_chars",
          "context_sources", "has_app_metadata", "has_expression_preference", "xiaohe_hint",
          "xiaohe_candidate_hints", "xiaohe_word_candidates", "full_pinyin_phrase_hints"}) {
        EXPECT_TRUE(ctx.contains(QLatin1String(key))) << key;
    }
    // The absence matters, since fallback tests use this key to recognise a direct request.
    EXPECT_FALSE(ctx.contains(QStringLiteral("ambiguity_strategy")));
    EXPECT_EQ(ctx.value(QStringLiteral("shuangpin")).toBool(), true);
}

TEST(CommandTranslationPathsTest, DirectAbstainCarriesNoPinyinEvidence) {
    OperationsHarness o;
    // The source is plain Chinese without pinyin, so the abstain keeps the general reason. Where
    // the text holds ambiguous pinyin, the tests below expect ambiguousPinyin for the same kind of
    // answer.
    o.answer(intentAnswer(QStringLiteral("abstain"), QStringLiteral("uncertain"), QString()));
    EXPECT_EQ(abstainOf(o.translate(request(QStringLiteral("我在学习英语。")))),
              TranslationAbstainReason::unreliableOutput);
}

TEST(CommandTranslationPathsTest, LocalOneCallResolvesAndTranslatesInOneRequest) {
    OperationsHarness o;
    o.route = AmbiguousPinyinRoute::localOneCall(yanChiSpan());
    // One reply holds both the decision for the span and the finished translation, so no second
    // request is needed.
    o.answer(decisionAnswer({{QStringLiteral("yan chi"), QStringLiteral("延迟")}},
                            QStringLiteral("it's ok, succeed but latency is high")));
    const TranslationResult result =
        o.translate(request(QStringLiteral("it's ok, succeed but yan chi is high")));
    EXPECT_EQ(okOutput(result).text, QStringLiteral("it's ok, succeed but latency is high"));
    EXPECT_EQ(okOutput(result).ambiguityStrategy, QStringLiteral("local_one_call"));
    // Taken from the decision for the span, so it is 延迟 alone and not a Chinese version of the
    // whole sentence.
    EXPECT_EQ(okOutput(result).interpretedChinese, QStringLiteral("延迟"));

    ASSERT_EQ(o.modelRequests().size(), 1);
    const QJsonObject sent = resolverJson(o.messages(0).at(1));
    EXPECT_EQ(sent.value(QStringLiteral("input")).toString(),
              QStringLiteral("it's ok, succeed but yan chi is high"));
    EXPECT_TRUE(sent.value(QStringLiteral("proofread")).toBool());
    // Qt returns an undefined value for a missing key or index and an empty object from it, so a
    // wrong structure fails the comparison below instead of crashing.
    const QJsonObject evidence = sent.value(QStringLiteral("spans"))
                                     .toArray()
                                     .at(0)
                                     .toObject()
                                     .value(QStringLiteral("candidate_evidence"))
                                     .toObject();
    EXPECT_EQ(evidence.value(QStringLiteral("decoder_source")).toString(), QStringLiteral("exact_phrase"));
    EXPECT_EQ(o.requestContexts().at(0).value(QStringLiteral("ambiguity_spans")).toInt(), 1);
}

TEST(CommandTranslationPathsTest, LocalOneCallFallsBackToTheDirectRequest) {
    OperationsHarness o;
    o.route = AmbiguousPinyinRoute::localOneCall(yanChiSpan());
    o.answer(kBroken);
    o.answer(kBroken); // the one contract retry
    // Third in the queue, so it is consumed by the direct request that follows the two failed
    // resolver attempts.
    o.answer(intentAnswer(QStringLiteral("abstain"), QStringLiteral("uncertain"), QString()));
    const TranslationResult result =
        o.translate(request(QStringLiteral("it's ok, succeed but yan chi is high")));
    EXPECT_EQ(abstainOf(result), TranslationAbstainReason::ambiguousPinyin)
        << "the fallback form has evidence";

    // Two resolver attempts at indexes 0 and 1 and the direct request at index 2 make 3. The
    // context checks below rely on these positions.
    ASSERT_EQ(o.modelRequests().size(), 3);
    EXPECT_TRUE(o.messages(2).at(1).content.startsWith(QStringLiteral("校对：开启")));
    EXPECT_TRUE(o.requestContexts().at(1).contains(QStringLiteral("ambiguity_strategy")));
    EXPECT_FALSE(o.requestContexts().at(2).contains(QStringLiteral("ambiguity_strategy")));
    const auto fallback = o.h.logLines(QStringLiteral("ambiguity route fallback"));
    ASSERT_EQ(fallback.size(), 1);
    // A resolver that gives no usable answer logs "failure"; an abstaining second step logs a
    // different reason in the two-step test.
    EXPECT_EQ(fallback[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("failure"));
}

TEST(CommandTranslationPathsTest, OpenIntentAsksOnceWithItsOwnPrompt) {
    // The span covers the whole input and has no candidates, so there is nothing for a resolver to
    // choose from. Although the route is globalTwoStep, one open-intent request is sent.
    const AmbiguousPinyinSpan whole{QStringLiteral("huanhao"), QStringLiteral("huan'hao"), {}};
    {
        OperationsHarness o;
        o.route = AmbiguousPinyinRoute::globalTwoStep({whole});
        o.answer(intentAnswer(QStringLiteral("ok"), QStringLiteral("pinyin"), QStringLiteral("All set"),
                              QStringLiteral("换好")));
        const TranslationResult result = o.translate(request(QStringLiteral("huanhao")));
        EXPECT_EQ(okOutput(result).text, QStringLiteral("All set"));
        EXPECT_EQ(okOutput(result).ambiguityStrategy, QStringLiteral("global_open_intent"));
        ASSERT_EQ(o.modelRequests().size(), 1);
        // The direct request starts with partOnePrompt, so this check shows that the open-intent
        // request brings different instructions.
        EXPECT_FALSE(o.messages(0).at(0).content.startsWith(CommandPromptTexts::partOnePrompt()));
        EXPECT_EQ(o.requestContexts().at(0).value(QStringLiteral("ambiguity_spans")).toInt(), 1);
    }
    {
        OperationsHarness o;
        o.route = AmbiguousPinyinRoute::globalTwoStep({whole});
        o.answer(intentAnswer(QStringLiteral("abstain"), QStringLiteral("uncertain"), QString()));
        // The abstain is taken as final here, unlike the failed resolver paths, which go on to a
        // direct request.
        EXPECT_EQ(abstainOf(o.translate(request(QStringLiteral("huanhao")))),
                  TranslationAbstainReason::ambiguousPinyin);
        EXPECT_EQ(o.modelRequests().size(), 1) << "no fallback after an open-intent answer";
    }
}

TEST(CommandTranslationPathsTest, AuditedBaselineWithAResidualSpanIsRepaired) {
    // The tests that check settlements construct the harness with true.
    OperationsHarness o(true);
    o.route = AmbiguousPinyinRoute::audit({yanChiSpan()});
    // The baseline still has "yan chi" in its English text. That leftover is what triggers the
    // repair.
    o.answer(
        intentAnswer(QStringLiteral("ok"), QStringLiteral("english"), QStringLiteral("The yan chi is high")),
        "stl-base");
    o.answer(decisionAnswer({{QStringLiteral("yan chi"), QStringLiteral("延迟")}},
                            QStringLiteral("The latency is high")),
             "stl-repair");
    const TranslationResult result = o.translate(request(QStringLiteral("the yan chi is high")));
    EXPECT_EQ(okOutput(result).text, QStringLiteral("The latency is high"));
    EXPECT_EQ(okOutput(result).ambiguityStrategy, QStringLiteral("audit_repair"));
    // The repaired text replaces the baseline, so the output carries the repair's settlement alone
    // and the baseline's is cancelled. Keeping both would tie a discarded answer to the delivered
    // one.
    EXPECT_EQ(okOutput(result).settlementIDs, QStringList{QStringLiteral("stl-repair")});
    EXPECT_EQ(o.settlements(),
              (QList<std::pair<QString, QString>>{{QStringLiteral("stl-base"), QStringLiteral("cancel")}}));

    ASSERT_EQ(o.modelRequests().size(), 2);
    EXPECT_TRUE(o.messages(0).at(1).content.startsWith(QStringLiteral("校对：开启")));
    // The baseline goes out in the direct form and the repair in the resolver form, with just the
    // span that was left over.
    EXPECT_EQ(resolverJson(o.messages(1).at(1)).value(QStringLiteral("spans")).toArray().size(), 1);
    EXPECT_EQ(o.requestContexts().at(1).value(QStringLiteral("ambiguity_triggered_spans")).toInt(), 1);
}

TEST(CommandTranslationPathsTest, AuditedBaselineWithoutResidualSpansIsKept) {
    OperationsHarness o;
    o.route = AmbiguousPinyinRoute::audit({yanChiSpan()});
    // The answer contains no "yan chi" any more, so the audit finds nothing to repair and the
    // baseline is the final answer. A single reply is queued for that reason.
    o.answer(intentAnswer(QStringLiteral("ok"), QStringLiteral("mixed"),
                          QStringLiteral("the latency is high"), QStringLiteral("延迟")));
    const TranslationResult result = o.translate(request(QStringLiteral("the yan chi is high")));
    EXPECT_EQ(okOutput(result).text, QStringLiteral("the latency is high"));
    EXPECT_FALSE(okOutput(result).ambiguityStrategy.has_value());
    EXPECT_EQ(o.modelRequests().size(), 1);
}

TEST(CommandTranslationPathsTest, AuditedUnchangedBaselineRepairsEverySpanAndAFailedRepairAbstains) {
    OperationsHarness o;
    o.route = AmbiguousPinyinRoute::audit({yanChiSpan(), huanHaoSpan()});
    // An unchanged baseline is not searched for leftovers: both spans count as triggered although
    // its text is "x".
    o.answer(intentAnswer(QStringLiteral("unchanged"), QStringLiteral("english"), QStringLiteral("x")));
    o.answer(kBroken);
    o.answer(kBroken);
    const TranslationResult result = o.translate(request(QStringLiteral("the yan chi and huan hao")));
    // A failed repair ends in an abstain. It does not bring back the baseline and sends no further
    // direct request: one baseline and two repair attempts make the 3 requests below.
    EXPECT_EQ(abstainOf(result), TranslationAbstainReason::unreliableOutput);

    ASSERT_EQ(o.modelRequests().size(), 3);
    const QJsonObject repairContext = o.requestContexts().at(1);
    EXPECT_EQ(repairContext.value(QStringLiteral("ambiguity_triggered_spans")).toInt(), 2);
    EXPECT_EQ(repairContext.value(QStringLiteral("ambiguity_spans")).toInt(), 2);
    const auto rejected = o.h.logLines(QStringLiteral("ambiguity repair rejected"));
    ASSERT_EQ(rejected.size(), 1);
    EXPECT_EQ(
        rejected[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("triggered_spans")).toInt(),
        2);
}

TEST(CommandTranslationPathsTest, GlobalTwoStepResolvesThenTranslates) {
    OperationsHarness o(true);
    o.route = AmbiguousPinyinRoute::globalTwoStep({yanChiSpan()});
    // The resolver reply includes a translation as well, but on this route the second request is
    // still sent and its Chinese translation is the one delivered.
    o.answer(
        decisionAnswer({{QStringLiteral("yan chi"), QStringLiteral("延迟")}}, QStringLiteral("Latency!")),
        "stl-resolver");
    o.answer(intentAnswer(QStringLiteral("ok"), QStringLiteral("chinese"), QStringLiteral("Latency!"),
                          QStringLiteral("延迟！"), QStringLiteral("延迟！")),
             "stl-translation");
    CommandTranslation::Request asked = request(QStringLiteral("yan chi!"), true, true);
    // Context is supplied so that the test can show where it goes: into the resolver request and
    // not into the translation request.
    asked.context =
        ContextSelection{ContextRoute::command, {{ContextSource::clipboard, QStringLiteral("ping")}}, 1000};
    const TranslationResult result = o.translate(asked);
    const TranslationOutput& output = okOutput(result);
    EXPECT_EQ(output.text, QStringLiteral("Latency!"));
    EXPECT_EQ(output.chineseTranslation, QStringLiteral("延迟！"));
    // The resolver's decision wins: it says 延迟, while the second reply interprets the text as 延迟！
    // with punctuation.
    EXPECT_EQ(output.interpretedChinese, QStringLiteral("延迟"));
    EXPECT_EQ(output.ambiguityStrategy, QStringLiteral("global_two_step"));
    // Both requests contributed to the delivered answer, so both settlements are kept in sending
    // order and neither is cancelled.
    EXPECT_EQ(output.settlementIDs,
              (QStringList{QStringLiteral("stl-resolver"), QStringLiteral("stl-translation")}));
    EXPECT_TRUE(o.settlements().isEmpty());

    ASSERT_EQ(o.modelRequests().size(), 2);
    const QJsonObject resolver = resolverJson(o.messages(0).at(1));
    // The original request asks for proofreading and a Chinese translation, but both are left to
    // the second step. The default of true makes a missing key fail the check too.
    EXPECT_FALSE(resolver.value(QStringLiteral("proofread")).toBool(true));
    EXPECT_FALSE(resolver.value(QStringLiteral("includeChineseTranslation")).toBool(true));
    EXPECT_TRUE(resolver.contains(QStringLiteral("referenceContext")));
    const QString translationUser = o.messages(1).at(1).content;
    // The second step starts from resolved Chinese, so the double-pinyin line is set to not in
    // use, while proofreading is back on.
    EXPECT_TRUE(translationUser.startsWith(QStringLiteral("校对：开启\n小鹤双拼：不使用")));
    EXPECT_TRUE(translationUser.contains(QStringLiteral("status=ok 时填写")));
    // The source block holds the chosen 延迟 in place of the typed "yan chi", so the second step has
    // no ambiguity left to settle.
    EXPECT_TRUE(translationUser.contains(QStringLiteral("<<<QUILLORANE_SOURCE>>>\n延迟\n")));
    EXPECT_FALSE(translationUser.contains(CommandPromptTexts::contextLabel()))
        << "no context in the second step";
}

TEST(CommandTranslationPathsTest, GlobalTwoStepWithoutAnAnswerFallsBackToTheDirectRequest) {
    OperationsHarness o(true);
    o.route = AmbiguousPinyinRoute::globalTwoStep({yanChiSpan()});
    o.answer(
        decisionAnswer({{QStringLiteral("yan chi"), QStringLiteral("延迟")}}, QStringLiteral("Latency!")),
        "stl-resolver");
    // The resolver succeeds and the second step abstains, which discards the work of both
    // requests.
    o.answer(intentAnswer(QStringLiteral("abstain"), QStringLiteral("uncertain"), QString()),
             "stl-translation");
    o.answer(intentAnswer(QStringLiteral("ok"), QStringLiteral("pinyin"), QStringLiteral("Delay!"),
                          QStringLiteral("延迟")),
             "stl-direct");
    const TranslationResult result = o.translate(request(QStringLiteral("yan chi!")));
    EXPECT_EQ(okOutput(result).text, QStringLiteral("Delay!"));
    EXPECT_EQ(okOutput(result).settlementIDs, QStringList{QStringLiteral("stl-direct")});
    // The translation is cancelled first and the resolver after it, the reverse of the sending
    // order. The direct answer's settlement is missing here because it goes out with the output.
    EXPECT_EQ(o.settlements(), (QList<std::pair<QString, QString>>{
                                   {QStringLiteral("stl-translation"), QStringLiteral("cancel")},
                                   {QStringLiteral("stl-resolver"), QStringLiteral("cancel")}}));
    ASSERT_EQ(o.modelRequests().size(), 3);
    EXPECT_FALSE(o.requestContexts().at(2).contains(QStringLiteral("ambiguity_strategy")));
    const auto fallback = o.h.logLines(QStringLiteral("ambiguity route fallback"));
    ASSERT_EQ(fallback.size(), 1);
    // The reason separates an abstain in the second step from a resolver that gave no valid
    // answer.
    EXPECT_EQ(fallback[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("translation_abstain"));
}

TEST(CommandTranslationPathsTest, GlobalResolverFailureSendsTheDirectRequestWithEvidence) {
    OperationsHarness o;
    o.route = AmbiguousPinyinRoute::globalTwoStep({yanChiSpan()});
    // Both resolver attempts fail, so the translation step is skipped and the third answer goes to
    // the direct request.
    o.answer(kBroken);
    o.answer(kBroken);
    o.answer(intentAnswer(QStringLiteral("abstain"), QStringLiteral("uncertain"), QString()));
    EXPECT_EQ(abstainOf(o.translate(request(QStringLiteral("yan chi!")))),
              TranslationAbstainReason::ambiguousPinyin);
    // Two resolver attempts and one direct request; the abstain of the last one is final.
    EXPECT_EQ(o.modelRequests().size(), 3);
}

TEST(CommandTranslationPathsTest, RejectedAnswerHasItsDeliveryCancelled) {
    OperationsHarness o(true);
    // The model claims ok but returns the source word for word. With proofreading on, finalisation
    // treats that as no edit and abstains.
    o.answer(intentAnswer(QStringLiteral("ok"), QStringLiteral("english"), QStringLiteral("this is fine.")),
             "stl-same");
    EXPECT_EQ(abstainOf(o.translate(request(QStringLiteral("this is fine.")))),
              TranslationAbstainReason::unreliableOutput);
    // The rejection happens after the reply was accepted as valid, so the settlement it brought
    // has to be cancelled at this later point.
    EXPECT_EQ(o.settlements(),
              (QList<std::pair<QString, QString>>{{QStringLiteral("stl-same"), QStringLiteral("cancel")}}));
    EXPECT_EQ(o.h.logLines(QStringLiteral("command translation abstained")).size(), 1);
}

} // namespace
} // namespace quill
