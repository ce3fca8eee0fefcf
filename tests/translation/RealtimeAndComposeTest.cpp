/*
 * Covers how realtime word requests and compose requests are built and what they do with the
 * model's answers. Some tests call the static request builders and inspect messages, guards and
 * log fields without sending anything. Others run the operation through a harness whose scripted
 * replies are used up in order, so replies have to be queued before the operation starts and in
 * the order of the expected requests. The realtime tests also follow the ambiguity route: a direct
 * route sends one request, while a two-step route asks the resolver first and then translates as a
 * command or falls back.
 */
#include "OperationsTestSupport.h"
#include "translation/CommandPromptTexts.h"
#include "translation/ComposePrompt.h"
#include "translation/RealtimeWordPrompt.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::decisionAnswer;
using test::intentAnswer;
using test::OperationsHarness;

using Source = FullPinyinDecoder::CandidateSource;

// The syllabified form, the fallback and the application text stay the same for every caller, so a
// test varies just the raw keys and the candidate source. The candidate is always filled in, even
// for sources whose candidates are not passed on to the request.
RealtimeWordTranslation::Request word(std::optional<QString> rawInput, Source source = Source::exactPhrase) {
    RealtimeWordTranslation::Request request;
    request.syllabified = QStringLiteral("ni'hao");
    request.rawInput = std::move(rawInput);
    request.fallbackPinyin = QStringLiteral("nihao");
    request.appContext = QStringLiteral("Thanks!");
    request.candidateAnalysis.candidates = {QStringLiteral("你好")};
    request.candidateAnalysis.source = source;
    request.candidateAnalysis.wordCoveredSyllables = 2;
    request.candidateAnalysis.syllableCount = 2;
    request.interactionID = QStringLiteral("word-1");
    return request;
}

// A complete answer for the word above. The interpreted Chinese is given because the input type is
// pinyin.
QString hello() {
    return intentAnswer(QStringLiteral("ok"), QStringLiteral("pinyin"), QStringLiteral("hello"),
                        QStringLiteral("你好"));
}

TEST(RealtimeWordTranslationTest, RawKeysAreRoutedAsFullPinyinOrXiaohe) {
    // An absent mode stands for "the route is never asked", so one field gives both the expected
    // number of routing questions and the mode of that question.
    struct Case {
        const char* name;
        std::optional<QString> rawInput;
        std::optional<PinyinDetector::Mode> mode; // none: not routed
    };
    // The last two rows separate missing keys from keys that are present but empty. Neither is
    // routed, and both still have to produce a translation.
    const QList<Case> cases{
        {"typed as full pinyin", QStringLiteral("nihao"), PinyinDetector::Mode::fullPinyin},
        {"typed as Xiaohe", QStringLiteral("nihk"), PinyinDetector::Mode::shuangpin},
        {"no raw keys", std::nullopt, std::nullopt},
        {"empty raw keys", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperationsHarness o;
        o.answer(hello());
        const TranslationResult result = o.realtime(word(c.rawInput));
        ASSERT_TRUE(result.ok() && result.value().isOk());
        EXPECT_EQ(result.value().output()->text, QStringLiteral("hello"));
        // The size check has to be fatal, since the entries are indexed right after it. The
        // recorded text must be the raw keys, not the syllabified form with its apostrophe.
        ASSERT_EQ(o.routed.size(), c.mode ? 1 : 0);
        if (c.mode) {
            EXPECT_EQ(o.routed[0].text, *c.rawInput);
            EXPECT_EQ(o.routed[0].mode, *c.mode);
        }
        // With the direct route the routing question costs no model call, so the count stays at
        // one whether or not the keys were routed.
        ASSERT_EQ(o.modelRequests().size(), 1) << "one realtime request";
        EXPECT_TRUE(o.messages(0).at(0).content.startsWith(RealtimeWordPrompt::systemPrompt()));
    }
}

TEST(RealtimeWordTranslationTest, SingleRequestShape) {
    // With characterOnly the candidate in the request is withheld: the list below is present but
    // empty and its logged count is 0. With exactPhrase, further down, the same candidate is
    // passed on.
    RealtimeWordTranslation::Request request = word(QStringLiteral("nihao"), Source::characterOnly);
    request.context = ContextSelection{
        ContextRoute::realtime, {{ContextSource::currentField, QStringLiteral("早上好")}}, 1000};
    const ChatRequest chat =
        RealtimeWordTranslation::singleRequest(request, EnglishExpressionPreferenceMode::casualConversation);
    EXPECT_EQ(chat.text, QStringLiteral("nihao"));
    EXPECT_EQ(chat.route, PromptRoute::realtime);
    ASSERT_TRUE(chat.realtimeCandidates.has_value()) << "given even when empty";
    EXPECT_TRUE(chat.realtimeCandidates->isEmpty());
    // Two guards come from one word: "ni'hao" with its apostrophe turned into a space, and the
    // joined "nihao". Their flags differ, so the two spellings are not interchangeable.
    EXPECT_EQ(chat.protectedPinyin, (QList<PinyinGuardFragment>{{QStringLiteral("ni hao"), false, true},
                                                                {QStringLiteral("nihao"), true, false}}));
    // The total is pinned along with the single values, so a new log field has to be added here
    // deliberately.
    EXPECT_EQ(chat.ctxExtras.size(), 10);
    // The context count is in characters, not bytes: 早上好 gives 3. The application text is ignored
    // once a selection is present.
    EXPECT_EQ(chat.ctxExtras.value(QStringLiteral("context_chars")).toInt(), 3);
    EXPECT_EQ(chat.ctxExtras.value(QStringLiteral("context_sources")).toInt(), 1);
    EXPECT_EQ(chat.ctxExtras.value(QStringLiteral("candidates")).toInt(), 0);
    EXPECT_EQ(chat.ctxExtras.value(QStringLiteral("candidate_source")).toString(),
              QStringLiteral("character_only"));
    EXPECT_TRUE(chat.ctxExtras.value(QStringLiteral("has_expression_preference")).toBool());
    // The context is split over both messages: the material goes to the user message, the rules
    // for using it go to the system message. Realtime takes the long rules and leaves out the note
    // meant for command translation.
    EXPECT_TRUE(chat.messages.at(1).content.startsWith(CommandPromptTexts::contextLabel()));
    EXPECT_TRUE(chat.messages.at(0).content.contains(CommandPromptTexts::referenceContextLongSection()));
    EXPECT_FALSE(chat.messages.at(0).content.contains(CommandPromptTexts::styleScopeNote()));

    // Without a context selection the application's recent output is counted; one syllable has no guards.
    RealtimeWordTranslation::Request single = word(QStringLiteral("hao"));
    single.syllabified = QStringLiteral("hao");
    const ChatRequest plain =
        RealtimeWordTranslation::singleRequest(single, EnglishExpressionPreferenceMode::automatic);
    // "Thanks!" has 7 characters. It is counted although the number of sources stays 0, because
    // that number refers to blocks of a selection and there is none.
    EXPECT_EQ(plain.ctxExtras.value(QStringLiteral("context_chars")).toInt(), 7);
    EXPECT_EQ(plain.ctxExtras.value(QStringLiteral("context_sources")).toInt(), 0);
    EXPECT_EQ(plain.realtimeCandidates, QStringList{QStringLiteral("你好")});
    EXPECT_TRUE(plain.protectedPinyin.isEmpty());
}

TEST(RealtimeWordTranslationTest, GlobalRouteResolvesThenRunsACommandTranslation) {
    // The official route is needed here because its replies carry settlement identifiers, and both
    // steps of the translation have to hand theirs on.
    OperationsHarness o(true);
    // The key must equal the raw keys of the request below; any other text would take the
    // harness's direct route and the resolver would never be asked.
    o.routes.emplace(QStringLiteral("yanchi"), AmbiguousPinyinRoute::globalTwoStep({test::yanChiSpan()}));
    // The first reply answers the resolver and the second the command translation that follows. In
    // the other order the resolver would receive an answer without decisions.
    o.answer(decisionAnswer({{QStringLiteral("yan chi"), QStringLiteral("延迟")}}, QStringLiteral("latency")),
             "stl-r");
    o.answer(intentAnswer(QStringLiteral("ok"), QStringLiteral("chinese"), QStringLiteral("latency"),
                          QStringLiteral("延迟")),
             "stl-c");
    RealtimeWordTranslation::Request request = word(QStringLiteral("yanchi"));
    request.context =
        ContextSelection{ContextRoute::realtime, {{ContextSource::clipboard, QStringLiteral("ping")}}, 1000};
    const TranslationResult result = o.realtime(request);
    ASSERT_TRUE(result.ok() && result.value().isOk());
    const TranslationOutput& output = *result.value().output();
    EXPECT_EQ(output.text, QStringLiteral("latency"));
    EXPECT_EQ(output.ambiguityStrategy, QStringLiteral("global_two_step"));
    // The output carries the identifiers of both requests in sending order. Losing the first would
    // leave the resolver's request unsettled when the caller confirms or cancels.
    EXPECT_EQ(output.settlementIDs, (QStringList{QStringLiteral("stl-r"), QStringLiteral("stl-c")}));

    ASSERT_EQ(o.modelRequests().size(), 2);
    const QJsonObject resolverContext = o.requestContexts().at(0);
    EXPECT_EQ(resolverContext.value(QStringLiteral("route")).toString(), QStringLiteral("realtime"));
    EXPECT_EQ(resolverContext.value(QStringLiteral("candidates")).toInt(), 1);
    // The second request is an ordinary command request: proofreading on, Xiaohe off, no display
    // translation. The clipboard text given to the realtime request must not travel into it. In
    // the log the first request counts as realtime and the second as a command translation.
    const QString commandUser = o.messages(1).at(1).content;
    EXPECT_TRUE(commandUser.startsWith(QStringLiteral("校对：开启\n小鹤双拼：不使用")));
    EXPECT_TRUE(commandUser.contains(QStringLiteral("null（仅省略此字段）")));
    EXPECT_FALSE(commandUser.contains(CommandPromptTexts::contextLabel()));
    EXPECT_EQ(o.requestContexts().at(1).value(QStringLiteral("route")).toString(),
              QStringLiteral("command_translation"));
}

TEST(RealtimeWordTranslationTest, GlobalRouteWithoutAReadingSendsTheSingleRequest) {
    OperationsHarness o;
    o.route = AmbiguousPinyinRoute::globalTwoStep({test::yanChiSpan()});
    // Two unreadable resolver answers are used up before the route gives up, and the third reply
    // serves the single realtime request: 2 + 1 = 3 requests. The user still gets a translation,
    // and the log keeps the reason for the fallback.
    o.answer(QStringLiteral("no JSON"));
    o.answer(QStringLiteral("no JSON"));
    o.answer(hello());
    const TranslationResult result = o.realtime(word(QStringLiteral("nihao")));
    ASSERT_TRUE(result.ok() && result.value().isOk());
    EXPECT_EQ(o.modelRequests().size(), 3);
    const auto fallback = o.h.logLines(QStringLiteral("ambiguity route fallback"));
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_EQ(fallback[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("failure"));
}

TEST(ComposeFinalisationTest, RequestShape) {
    const PinyinDetector& detector = test::ClientHarness::detector();
    ComposeFinalisation::Request plain{QStringLiteral("i want to go"), false, std::nullopt,
                                       QStringLiteral("c-1")};
    const ChatRequest chat =
        ComposeFinalisation::chatRequest(plain, detector, EnglishExpressionPreferenceMode::automatic);
    EXPECT_EQ(chat.text, QStringLiteral("i want to go"));
    EXPECT_EQ(chat.route, PromptRoute::captureCompose);
    EXPECT_EQ(chat.messages.at(1).content, QStringLiteral("i want to go"));
    EXPECT_TRUE(chat.messages.at(0).content.startsWith(ComposePrompt::systemPrompt()));
    // The protocol has to stay at the very end of the system text, after the sections that are
    // added between it and the base prompt.
    EXPECT_TRUE(
        chat.messages.at(0).content.endsWith(QStringLiteral("\n\n") + ComposePrompt::outputProtocol()));
    EXPECT_FALSE(chat.messages.at(0).content.contains(CommandPromptTexts::styleScopeNote()));
    EXPECT_FALSE(chat.requiresChineseTranslation);
    EXPECT_TRUE(chat.protectedPinyin.isEmpty());
    // This compares the whole set of log fields in sorted order, so the Xiaohe fields are present
    // even when Shuangpin is off and no hint exists.
    EXPECT_EQ(chat.ctxExtras.keys(),
              (QStringList{QStringLiteral("has_expression_preference"), QStringLiteral("shuangpin"),
                           QStringLiteral("xiaohe_candidate_hints"), QStringLiteral("xiaohe_hint"),
                           QStringLiteral("xiaohe_word_candidates")}));
    EXPECT_FALSE(chat.ctxExtras.value(QStringLiteral("xiaohe_hint")).toBool());

    // Shuangpin on: a code that is not English gets a hint block; English words do not.
    ComposeFinalisation::Request coded{QStringLiteral("hello womf world"), true, std::nullopt,
                                       QStringLiteral("c-2")};
    const ChatRequest hinted =
        ComposeFinalisation::chatRequest(coded, detector, EnglishExpressionPreferenceMode::automatic);
    EXPECT_TRUE(hinted.ctxExtras.value(QStringLiteral("xiaohe_hint")).toBool());
    EXPECT_EQ(hinted.ctxExtras.value(QStringLiteral("xiaohe_candidate_hints")).toInt(), 1);
    // With a hint the input is no longer sent bare: it gets a label, and the hint block follows
    // after an empty line. In the plain request above the user message is exactly the input.
    EXPECT_TRUE(hinted.messages.at(1).content.startsWith(
        QStringLiteral("原始输入：\nhello womf world\n\n小鹤双拼预解码提示")));
    EXPECT_TRUE(hinted.messages.at(1).content.contains(QStringLiteral("womf")));
}

TEST(ComposeFinalisationTest, ResultIsTheRoundTripsUntouched) {
    OperationsHarness o;
    // The spaces in front and the line break behind are removed, but the wrong capital in "Iphone"
    // stays.
    o.answer(QStringLiteral(R"({"status":"ok","text":"  Iphone is great\r\n"})"));
    const TranslationResult result = o.compose(ComposeFinalisation::Request{
        QStringLiteral("iphone is grate"), false, std::nullopt, QStringLiteral("c")});
    ASSERT_TRUE(result.ok() && result.value().isOk());
    EXPECT_EQ(result.value().output()->text, QStringLiteral("Iphone is great")) << "no case restoration here";
    ASSERT_EQ(o.modelRequests().size(), 1);
    EXPECT_EQ(o.requestContexts().at(0).value(QStringLiteral("route")).toString(),
              QStringLiteral("capture_compose"));
}

} // namespace
} // namespace quill
