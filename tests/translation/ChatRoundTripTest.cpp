/*
 * Sends chat requests through a ClientHarness that answers with scripted replies, then checks the
 * TranslationResult along with its side effects: requests sent, credit reports, settlements and
 * log lines. Official-route tests queue a reply with `h.session.script` and call sendOfficial;
 * custom-route tests push onto `h.sender->replies` and call sendCustom. A reply has to be queued
 * before the send that consumes it. The routes record their traffic apart, in `h.session.sent` and
 * `h.sender->sent`. These records grow for the length of a test, so a test with several phases
 * either clears them or counts on from the earlier total.
 */
#include "TranslationTestSupport.h"
#include "providers/ProviderAdapter.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::ClientHarness;
using test::commandAnswer;
using test::httpReply;
using test::openAIReply;

// Serves both as the key under which replies are scripted and as the path expected after the
// official base URL, so the two cannot drift apart.
const QString kChat = QStringLiteral("/v1/chat/completions");

// The default text is the one the success test compares with. Callers pass another text when the
// wording itself decides the outcome, as the guarded pinyin case does.
QString okAnswer(const QString& text = QStringLiteral("I am learning English.")) {
    return commandAnswer(QStringLiteral("ok"), text, QStringLiteral("chinese"),
                         QStringLiteral("我在学习英语"));
}

/// An official chat reply with credit figures and a settlement.
test::ReplyResult officialReply(const QString& answer, QByteArray settlement = "stl-7",
                                QByteArray revision = "3") {
    // The figures 64 and 2 come back as CreditReport{64, 2, ok} in the tests. Revision and
    // settlement are parameters because the revision gate and the cancellation tests vary them.
    // The fallback flag is in capitals on purpose of the log check, which expects a JSON true from
    // it.
    return httpReply(200, openAIReply(answer),
                     {{"X-Credits-Remaining", "64"},
                      {"X-Credits-Bonus", "2"},
                      {"X-Credit-Revision", revision},
                      {"X-Credit-Settlement", settlement},
                      {"X-Upstream-Provider", "up-1"},
                      {"X-Upstream-Fallback", "TRUE"}});
}

// GoogleTest makes a new fixture object for each test, so scripted replies, credit reports and log
// lines do not carry over. Options learned by ProviderAdapter are read through a static call keyed
// by model name, so they do not belong to the fixture.
class ChatRoundTripTest : public testing::Test {
protected:
    void SetUp() override { h.build(); }

    // The request is taken by value and moved on, so a caller can hand in the same ChatRequest
    // again. Default arguments are evaluated at each call, which gives every plain sendOfficial()
    // a new request and connection.
    TranslationResult sendOfficial(ChatRequest request = ClientHarness::commandRequest(),
                                   LLMConnectionSnapshot connection = test::officialConnection()) {
        return h.sendChat(connection, std::move(request));
    }
    // Also takes a copy, which the span contract test relies on when it sends one request object
    // several times with a changed retry count.
    TranslationResult sendCustom(ChatRequest request = ClientHarness::commandRequest()) {
        return h.sendChat(test::customConnection(), std::move(request));
    }

    ClientHarness h;
};

TEST_F(ChatRoundTripTest, OfficialSuccessCarriesItsSettlementAndReportsCredits) {
    h.session.script(kChat, officialReply(okAnswer()));
    const TranslationResult result = sendOfficial();
    // A fatal assertion, because value() is read on the next line and needs a successful result.
    ASSERT_TRUE(result.ok());
    const TranslationOutput* output = result.value().output();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->text, QStringLiteral("I am learning English."));
    // The settlement header travels with the output instead of being settled during the send; the
    // empty settlements list checked further down is the other half of this rule.
    EXPECT_EQ(output->settlementIDs, QStringList{QStringLiteral("stl-7")});

    ASSERT_EQ(h.session.sent.size(), 1);
    const auto& sent = h.session.sent[0];
    EXPECT_EQ(sent.request.url().toString(), ClientHarness::kOfficialBase + kChat);
    EXPECT_EQ(sent.baseURL, ClientHarness::kOfficialBase);
    EXPECT_EQ(sent.request.method, "POST");
    // The official route uses 7000 ms here, while the custom route is checked for 20,000 ms in
    // CustomBadRequestIsNeverResent.
    EXPECT_EQ(sent.request.request.transferTimeout(), 7000);
    EXPECT_FALSE(sent.request.request.hasRawHeader("Authorization")) << "the session authorises";
    EXPECT_EQ(test::bodyOf(sent.request).value(QStringLiteral("max_tokens")).toInt(), 160);

    EXPECT_EQ(h.creditReports, (QList<CreditReport>{{64, 2, CreditReport::Status::ok}}));
    EXPECT_EQ(h.readySessions.size(), 1);
    EXPECT_TRUE(h.session.settlements().isEmpty());
    const auto response = h.logLines(QStringLiteral("llm response"));
    ASSERT_EQ(response.size(), 1);
    const QJsonObject ctx = response[0].value(QStringLiteral("ctx")).toObject();
    // toBool(false) yields false for a missing key or a string, so this passes only if the header
    // text was turned into a real JSON boolean before logging.
    EXPECT_EQ(ctx.value(QStringLiteral("fallback")).toBool(false), true);
    EXPECT_EQ(ctx.value(QStringLiteral("attempt")).toInt(), 1);
    // Compares the whole list, so an extra, missing or reordered log message on the success path
    // fails here.
    EXPECT_EQ(h.logMessages(),
              (QStringList{QStringLiteral("llm request"), QStringLiteral("llm response"),
                           QStringLiteral("intent bridge"), QStringLiteral("llm normalized")}));
}

TEST_F(ChatRoundTripTest, OfficialEndpointsPerDialect) {
    const std::vector<std::pair<LLMProvider, QString>> cases{
        {LLMProvider::anthropic, ClientHarness::kOfficialBase + QStringLiteral("/v1/messages")},
        {LLMProvider::gemini,
         ClientHarness::kOfficialBase + QStringLiteral("/v1beta/models/house-model:generateContent?key=")},
    };
    // Gemini carries the model name in the URL path, while the Anthropic path is fixed. The answer
    // is ignored because no reply is scripted in this test; the address is what counts.
    for (const auto& [provider, url] : cases) {
        // Without the clear, index 0 would still be the request of the previous dialect and the
        // size check would see two entries.
        h.session.sent.clear();
        [[maybe_unused]] const auto ignored =
            sendOfficial(ClientHarness::commandRequest(), test::officialConnection(provider));
        ASSERT_EQ(h.session.sent.size(), 1);
        // Compares the encoded form, so escaping in the path or query is part of the expectation.
        EXPECT_EQ(h.session.sent[0].request.url().toString(QUrl::FullyEncoded), url);
    }
    // A model name with a space ends in error E10 for the dialect that puts the name into its URL
    // path.
    const TranslationResult unbuildable = sendOfficial(
        ClientHarness::commandRequest(), test::officialConnection(LLMProvider::gemini, "bad model"));
    ASSERT_FALSE(unbuildable.ok());
    EXPECT_EQ(unbuildable.error().message, QStringLiteral("翻译失败 (E10)"));
}

TEST_F(ChatRoundTripTest, OfficialBadRequestIsCorrectedOnce) {
    const QByteArray rejected =
        R"({"error":{"message":"Unsupported parameter: 'max_tokens'. Use 'max_completion_tokens' instead."}})";
    // The corrected parameter is remembered per model name, so this test uses names of its own. A
    // shared name could start out with max_completion_tokens already set and never meet the
    // rejection.
    const LLMConnectionSnapshot connection = test::officialConnection(LLMProvider::openai, "learning-model");
    h.session.script(kChat, httpReply(400, rejected));
    h.session.script(kChat, officialReply(okAnswer()));
    const TranslationResult corrected = sendOfficial(ClientHarness::commandRequest(), connection);
    ASSERT_TRUE(corrected.ok());
    // Fatal, since the next line indexes the second request.
    ASSERT_EQ(h.session.sentTo(kChat).size(), 2);
    const QJsonObject resent = test::bodyOf(h.session.sentTo(kChat)[1].request);
    // The resend has to swap the parameter: the new name is present and the old one gone, not both
    // side by side.
    EXPECT_TRUE(resent.contains(QStringLiteral("max_completion_tokens")));
    EXPECT_FALSE(resent.contains(QStringLiteral("max_tokens")));
    // The lesson outlives the request, so the option can be looked up afterwards under the same
    // model name.
    EXPECT_TRUE(ProviderAdapter::cachedOptions(QStringLiteral("learning-model")).useMaxCompletionTokens);
    const auto requests = h.logLines(QStringLiteral("llm request"));
    ASSERT_EQ(requests.size(), 2);
    // The attempt number is counted per translation: the first request logs 1 and the corrected
    // one 2.
    EXPECT_EQ(requests[1].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("attempt")).toInt(),
              2);
    EXPECT_EQ(h.logLines(QStringLiteral("llm param retry")).size(), 1);

    // A second 400 on the resend is final.
    h.creditReports.clear();
    // A different model is needed here, because the first phase has stored the corrected option
    // for learning-model.
    const LLMConnectionSnapshot again = test::officialConnection(LLMProvider::openai, "stubborn-model");
    h.session.script(kChat, httpReply(400, rejected));
    h.session.script(kChat, httpReply(400, rejected));
    const TranslationResult refused = sendOfficial(ClientHarness::commandRequest(), again);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), TranslationError::withMessage(QStringLiteral("翻译失败 (E11)")));
    // The sent list was not cleared: two requests from the corrected translation plus two from the
    // refused one make 4.
    EXPECT_EQ(h.session.sentTo(kChat).size(), 4);
    // Two 400 replies give one failed report, so the rejection that leads to a resend reports
    // nothing by itself.
    EXPECT_EQ(h.creditReports,
              (QList<CreditReport>{{std::nullopt, std::nullopt, CreditReport::Status::fail}}));
}

TEST_F(ChatRoundTripTest, CustomBadRequestIsNeverResent) {
    // The message names the same parameter that triggers a correction on the official route, so
    // the single request counted below comes from the route and not from the wording.
    h.sender->replies.push_back(httpReply(400, R"({"error":{"message":"use max_completion_tokens"}})"));
    const TranslationResult result = sendCustom();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(h.sender->sent.size(), 1);
    EXPECT_TRUE(result.error().details.has_value()) << "the custom endpoint's report is kept";
    const auto& sent = h.sender->sent[0].request;
    EXPECT_EQ(sent.request.rawHeader("Authorization"), "Bearer sk-test-key") << "trimmed key";
    EXPECT_EQ(sent.request.transferTimeout(), 20'000);
}

TEST_F(ChatRoundTripTest, RepliesWithoutUsableText) {
    struct Case {
        QByteArray body;
        QString message;
    };
    // All three bodies arrive with status 200. An HTML marker at the start is read as a wrong base
    // URL, but the same kind of page behind 500 spaces gets the general E20, as does a JSON reply
    // with no choices.
    const std::vector<Case> cases{
        {"<!DOCTYPE HTML>\n<html><body>gateway</body></html>",
         QStringLiteral("API 配置异常，请检查 Base URL")},
        {QByteArray(500, ' ') + "<html>late marker</html>", QStringLiteral("翻译失败 (E20)")},
        {R"({"choices":[]})", QStringLiteral("翻译失败 (E20)")},
    };
    for (const Case& c : cases) {
        // A settlement header is attached although the body is useless, so the failure has a
        // delivery to cancel.
        h.session.script(kChat, httpReply(200, c.body, {{"X-Credit-Settlement", "stl-html"}}));
        const TranslationResult result = sendOfficial();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, c.message) << c.body.left(20).constData();
    }
    // The count-and-value constructor builds three equal entries, one cancel for each case in the
    // loop.
    EXPECT_EQ(h.session.settlements(), (QList<std::pair<QString, QString>>(
                                           3, {QStringLiteral("stl-html"), QStringLiteral("cancel")})));
}

TEST_F(ChatRoundTripTest, SpanContractRetriesAsOftenAsAllowed) {
    ChatRequest request = ClientHarness::commandRequest(QStringLiteral("wo xiang qu"));
    // One ambiguous span with two candidates means the model has to return a decision for "xiang"
    // next to the translation.
    request.ambiguitySpans = {AmbiguousPinyinSpan{
        QStringLiteral("xiang"), QStringLiteral("xiang"), {QStringLiteral("想"), QStringLiteral("像")}}};
    // Valid JSON with usable text, but its decisions list is empty while the request has one span.
    // It therefore breaks the contract and not the parser.
    const QString broken =
        QStringLiteral(R"({"decisions":[],"text":"I want to go","chinese_translation":null})");
    for (const int retries : {0, 1}) {
        h.sender->sent.clear();
        request.ambiguityContractRetries = retries;
        // Two replies are queued in both rounds, so an unwanted second request would be answered
        // and show up in the count. With 0 retries one reply is left over, which is why the queue
        // is emptied at the end of the round.
        h.sender->replies.push_back(httpReply(200, openAIReply(broken)));
        h.sender->replies.push_back(httpReply(200, openAIReply(broken)));
        const TranslationResult result = sendCustom(request);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, QStringLiteral("翻译失败 (E20)"));
        // With 0 retries one request is sent, with 1 retry two.
        EXPECT_EQ(h.sender->sent.size(), retries + 1);
        h.sender->replies.clear();
    }
    // Log lines add up over both rounds. Only the round with one retry allowed logs a retry.
    EXPECT_EQ(h.logLines(QStringLiteral("ambiguity contract retry")).size(), 1);
    const auto rejected = h.logLines(QStringLiteral("llm normalize rejected"));
    // One rejection from the first round and two from the second make 3.
    ASSERT_EQ(rejected.size(), 3);
    EXPECT_EQ(rejected[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("ambiguity_output_contract_rejected"));

    // A good decision reply on the retry is taken.
    request.ambiguityContractRetries = 1;
    // The first reply is broken again, so the good one behind it can be reached only through the
    // retry.
    h.sender->replies.push_back(httpReply(200, openAIReply(broken)));
    h.sender->replies.push_back(httpReply(
        200,
        openAIReply(QStringLiteral(
            R"({"decisions":[{"source":"xiang","choice":"想"}],"text":"I want to go","chinese_translation":null})"))));
    const TranslationResult taken = sendCustom(request);
    ASSERT_TRUE(taken.ok());
    // The choice 想 is one of the span's candidates and its source matches the span, so the
    // contract is met.
    EXPECT_TRUE(taken.value().isOk());
}

TEST_F(ChatRoundTripTest, SettlementOfAnUndeliveredOutcomeIsCancelled) {
    // Replies are consumed in the order they are scripted, so the three sends below must keep this
    // order for the settlement names to match.
    h.session.script(
        kChat, officialReply(commandAnswer(QStringLiteral("abstain"), QString(), QStringLiteral("uncertain")),
                             "stl-abstain"));
    h.session.script(
        kChat, officialReply(commandAnswer(QStringLiteral("unchanged"), QString(), QStringLiteral("english")),
                             "stl-unchanged"));
    // An ok that still holds guarded pinyin becomes an abstain too.
    ChatRequest guarded = ClientHarness::commandRequest(QStringLiteral("wo ai ni"));
    guarded.protectedPinyin = {PinyinGuardFragment{QStringLiteral("ni"), true, false}};
    h.session.script(kChat, officialReply(okAnswer(QStringLiteral("I love ni")), "stl-guarded"));

    EXPECT_TRUE(sendOfficial().value().isAbstain());
    EXPECT_TRUE(sendOfficial().value().isUnchanged());
    EXPECT_TRUE(sendOfficial(guarded).value().isAbstain());
    // The cancels are expected in the order of the sends. All three replies were valid HTTP
    // successes, so cancelling depends on the outcome and not on the status code.
    EXPECT_EQ(h.session.settlements(), (QList<std::pair<QString, QString>>{
                                           {QStringLiteral("stl-abstain"), QStringLiteral("cancel")},
                                           {QStringLiteral("stl-unchanged"), QStringLiteral("cancel")},
                                           {QStringLiteral("stl-guarded"), QStringLiteral("cancel")}}));
}

TEST_F(ChatRoundTripTest, OfficialFailuresAndTheirCreditReports) {
    using Kind = OfficialSessionError::Kind;
    // An empty report means that the failure must not produce a credit report at all, which
    // differs from a report with status fail.
    struct Case {
        test::ReplyResult reply;
        QString message;
        std::optional<CreditReport> report;
    };
    const CreditReport failed{std::nullopt, std::nullopt, CreditReport::Status::fail};
    std::vector<Case> cases;
    // Running out of credit is a known balance, so it reports 0 and 0 with status ok; the failures
    // below that do report have no figures to show.
    cases.push_back({httpReply(402, "{}", {{"X-Credit-Revision", "9"}}), QStringLiteral("翻译额度已用完"),
                     CreditReport{0, 0, CreditReport::Status::ok}});
    cases.push_back({httpReply(429), QStringLiteral("请求太快，请稍等片刻"), failed});
    cases.push_back({httpReply(503), QStringLiteral("翻译失败 (E30)"), failed});
    cases.push_back({test::nonHTTPReply(), QStringLiteral("无网络连接"), failed});
    cases.push_back({test::requestError(OfficialSessionError::of(Kind::unauthorized)),
                     QStringLiteral("官方会话已失效，请重试"), failed});
    // A timeout and a cancellation tell nothing about the balance and expect no report, unlike the
    // unauthorised session and the non-HTTP reply above.
    cases.push_back({test::requestError(TransportError{QNetworkReply::TimeoutError, {}}),
                     QStringLiteral("连接超时，请重试"), std::nullopt});
    cases.push_back({test::requestError(CancellationError{}), QStringLiteral("已取消"), std::nullopt});
    for (Case& c : cases) {
        h.creditReports.clear();
        // The reply is moved out of the case, which is why the loop takes a non-const reference.
        // Message and report stay usable for the checks below.
        h.session.script(kChat, std::move(c.reply));
        const TranslationResult result = sendOfficial();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), TranslationError::withMessage(c.message));
        EXPECT_EQ(h.creditReports.size(), c.report ? 1 : 0) << c.message.toStdString();
        // The size check above is not fatal, so the list is tested again before it is indexed.
        if (c.report && !h.creditReports.isEmpty()) {
            EXPECT_EQ(h.creditReports[0], *c.report);
        }
    }

    // While the path monitor reports no network nothing is sent; the custom route still tries.
    h.session.sent.clear();
    h.monitor->report(false);
    const TranslationResult offline = sendOfficial();
    ASSERT_FALSE(offline.ok());
    EXPECT_EQ(offline.error().message, QStringLiteral("无网络连接"));
    EXPECT_TRUE(h.session.sent.isEmpty());
    // Queued after the monitor went offline, so a success shows that the custom route does not
    // consult that state before sending.
    h.sender->replies.push_back(httpReply(200, openAIReply(okAnswer())));
    EXPECT_TRUE(sendCustom().ok());
    // The list covers the whole test, so the failed sends in the loop added no network status of
    // their own.
    EXPECT_EQ(h.networkStatuses, QList<bool>{false});
}

TEST_F(ChatRoundTripTest, CreditFiguresPassTheRevisionGate) {
    // Sending activates the identity; an older revision is then dropped, a newer one shown.
    for (const QByteArray& revision : {QByteArray("5"), QByteArray("4"), QByteArray("6")}) {
        h.session.script(kChat, officialReply(okAnswer(), "stl", revision));
        ASSERT_TRUE(sendOfficial().ok());
    }
    // Revision 5 is shown, 4 is older and dropped, 6 is newer and shown, which gives two reports.
    // The translations themselves succeed in all three cases.
    EXPECT_EQ(h.creditReports.size(), 2);

    // Without a credit identity every reply's figures are shown.
    h.session.session.reset();
    h.creditReports.clear();
    // Revision 1 is lower than the 6 seen before, so the gate would have dropped these figures had
    // it still applied.
    h.session.script(kChat, officialReply(okAnswer(), "stl", "1"));
    ASSERT_TRUE(sendOfficial().ok());
    EXPECT_EQ(h.creditReports.size(), 1);
}

TEST_F(ChatRoundTripTest, CustomRouteFailuresBeforeAndAfterSending) {
    // A configuration issue stored in the connection ends the call before sending, and its text
    // becomes the error message unchanged.
    LLMConnectionSnapshot broken = test::customConnection();
    broken.configurationIssue = QStringLiteral("API Key 读取失败");
    const TranslationResult issue = h.sendChat(broken, ClientHarness::commandRequest());
    ASSERT_FALSE(issue.ok());
    EXPECT_EQ(issue.error(), TranslationError::withMessage(QStringLiteral("API Key 读取失败")));
    EXPECT_TRUE(h.sender->sent.isEmpty());

    h.sender->replies.push_back(
        test::requestError(TransportError{QNetworkReply::ConnectionRefusedError, {}}));
    const TranslationResult refused = sendCustom();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, QStringLiteral("无法连接服务器，请检查 Base URL"));
    const auto failed = h.logLines(QStringLiteral("llm response failed"));
    // The count also covers the configuration issue above, which logged no failed response because
    // no request went out.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].value(QStringLiteral("ctx")).toObject().contains(QStringLiteral("error")));

    const CustomAPIError tooLong{CustomAPIError::Stage::response,
                                 QStringLiteral("服务返回的内容过长，已停止接收"), std::nullopt};
    h.sender->replies.push_back(test::requestError(tooLong));
    const TranslationResult oversize = sendCustom();
    ASSERT_FALSE(oversize.ok());
    // The equality check means that the error consists of the message alone; the route does not
    // replace it with a general code.
    EXPECT_EQ(oversize.error(), TranslationError::withMessage(tooLong.message));
}

} // namespace
} // namespace quill
