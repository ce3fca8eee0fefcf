/*
 * Checks how the translation client runs work inside an invocation, which carries its owning
 * client, a connection and a deadline from the entry call down to the chat request. The fixture's
 * operation() enters through runOperation and sends one request with sendChat; tests that nest
 * operations or use up time call runOperation themselves. Replies for the custom route are queued
 * in the harness's sender, and effects are read from the returned result, the sent requests and
 * the recorded custom results. The connection and the timeout are set before build(), and a reply
 * is queued before the call that consumes it.
 */
#include "TranslationTestSupport.h"
#include "translation/CustomConnectionTester.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using test::ClientHarness;
using test::commandAnswer;
using test::httpReply;
using test::openAIReply;

class InvocationTest : public testing::Test {
protected:
    /// Answers the custom route's next request with a command-translation reply.
    void answerCustom(const QString& answer) {
        h.sender->replies.push_back(httpReply(200, openAIReply(answer)));
    }

    /// A public operation that sends one command request through the entry rule.
    QCoro::Task<TranslationResult> operation(const TranslationInvocation* within, std::stop_token stop = {}) {
        TranslationClient& client = h.client();
        return client.runOperation(within, std::move(stop),
                                   [&client](const TranslationInvocation& invocation) {
                                       // Passes on the invocation that runOperation supplies, not
                                       // the within pointer, which may be null or belong to
                                       // another client.
                                       return client.sendChat(&invocation, ClientHarness::commandRequest());
                                   });
    }

    ClientHarness h;
};

// sendChat does not create an invocation of its own: a null one and one without this client as
// owner end in the same error, before anything is sent.
TEST_F(InvocationTest, RoundTripOutsideAnInvocationOfThisClientFails) {
    h.build();
    const TranslationResult bare = h.run(h.client().sendChat(nullptr, ClientHarness::commandRequest()));
    ASSERT_FALSE(bare.ok());
    EXPECT_EQ(bare.error(), TranslationError::withMessage(QStringLiteral("无法读取翻译配置")));

    // The connection and the 20 second deadline are usable, so the null owner is what causes the
    // refusal.
    const TranslationInvocation foreign{
        nullptr, test::customConnection(), h.clock.uptime() + std::chrono::seconds(20), {}};
    const TranslationResult other = h.run(h.client().sendChat(&foreign, ClientHarness::commandRequest()));
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().message, QStringLiteral("无法读取翻译配置"));
    EXPECT_TRUE(h.sender->sent.isEmpty());
}

// Three levels of runOperation end in one request. The nested calls must reuse the outer
// invocation; otherwise the connection would be fetched again and the deadline would move.
TEST_F(InvocationTest, NestedOperationsShareOneInvocation) {
    h.connection = test::customConnection();
    h.build();
    answerCustom(commandAnswer(QStringLiteral("ok"), QStringLiteral("I am learning English."),
                               QStringLiteral("chinese"), QStringLiteral("我在学习英语。")));
    // Keeps copies, so the invocations can be compared after the operation has ended.
    std::vector<TranslationInvocation> seen;
    TranslationClient& client = h.client();
    const TranslationResult result = h.run(client.runOperation(
        nullptr, {},
        [this, &client, &seen](const TranslationInvocation& outer) -> QCoro::Task<TranslationResult> {
            seen.push_back(outer);
            return client.runOperation(&outer, {}, [this, &seen](const TranslationInvocation& inner) {
                seen.push_back(inner);
                return operation(&inner);
            });
        }));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].deadline, seen[1].deadline);
    EXPECT_EQ(seen[0].connection, seen[1].connection);
    // The clock has not moved since the call, so the current uptime still equals the start time
    // and the default budget of 20 seconds can be checked exactly.
    EXPECT_EQ(seen[0].deadline, h.clock.uptime() + std::chrono::seconds(20));
    EXPECT_EQ(h.connectionCalls, 1);
    EXPECT_EQ(h.routeCalls + h.apiKeyCalls, 0) << "the connection callback is the only source";
    // The result passes through three nested operations but is reported once.
    EXPECT_EQ(h.customResults.size(), 1);
    ASSERT_EQ(h.sender->sent.size(), 1);
    EXPECT_EQ(h.sender->sent[0].deadline, seen[0].deadline);

    // An invocation of another client does not count: a new one is built.
    ClientHarness other;
    other.build();
    // Differs from this client's own invocation in owner, connection and deadline. Had it been
    // reused, the request would have gone to the official route and the connection count would
    // have stayed at one.
    const TranslationInvocation foreign{
        &other.client(), test::officialConnection(), std::chrono::seconds(1), {}};
    answerCustom(commandAnswer(QStringLiteral("unchanged"), QStringLiteral("x"), QStringLiteral("english")));
    const TranslationResult own = h.run(operation(&foreign));
    ASSERT_TRUE(own.ok());
    EXPECT_EQ(h.connectionCalls, 2);
    EXPECT_EQ(h.sender->sent.size(), 2) << "sent on this client's custom connection, not the foreign one";
}

// The snapshot is put together from the current settings, route and key. On the custom route the
// base address is normalised for the provider: a trailing slash goes, a full chat completions
// address is cut back to its base, and a bare Anthropic host gains /v1. The official route keeps
// the stored text as it is, trailing slash included, and carries no key.
TEST_F(InvocationTest, FallbackSnapshotComesFromTheSettings) {
    struct Case {
        ProviderAdapter::Route route;
        LLMProvider provider;
        QString storedBase;
        QString expectedBase;
        QString expectedKey;
    };
    const std::vector<Case> cases{
        {ProviderAdapter::Route::custom, LLMProvider::gemini, QStringLiteral("https://g.example/v1beta/"),
         QStringLiteral("https://g.example/v1beta"), QStringLiteral("key-1")},
        {ProviderAdapter::Route::custom, LLMProvider::openai,
         QStringLiteral("https://o.example/v1/chat/completions"), QStringLiteral("https://o.example/v1"),
         QStringLiteral("key-1")},
        {ProviderAdapter::Route::custom, LLMProvider::anthropic, QStringLiteral("https://a.example"),
         QStringLiteral("https://a.example/v1"), QStringLiteral("key-1")},
        {ProviderAdapter::Route::official, LLMProvider::openai, QStringLiteral("https://o.example/v1/"),
         QStringLiteral("https://o.example/v1/"), QString()},
    };
    // The key is present for the official case too, so the empty key expected there shows that the
    // route leaves it out.
    h.apiKey = QStringLiteral("key-1");
    h.build();
    for (const Case& c : cases) {
        h.route = c.route;
        // Settings change after build(), so a snapshot taken once at construction would fail from
        // the first case on.
        EXPECT_TRUE(h.settingsStore
                        .update([&c](AppSettings& settings) {
                            settings.provider = c.provider;
                            settings.baseURL = c.storedBase;
                            settings.modelName = QStringLiteral("model-x");
                        })
                        .ok());
        const LLMConnectionSnapshot snapshot = h.client().fallbackConnection();
        EXPECT_EQ(snapshot.route, c.route);
        EXPECT_EQ(snapshot.baseURL, c.expectedBase) << c.storedBase.toStdString();
        EXPECT_EQ(snapshot.apiKey, c.expectedKey);
        EXPECT_EQ(snapshot.modelName, QStringLiteral("model-x"));
        EXPECT_EQ(snapshot.provider, c.provider);
        EXPECT_TRUE(snapshot.presetID.isEmpty());
        EXPECT_EQ(snapshot.revision, 0);
    }
    h.apiKey.reset();
    h.route = ProviderAdapter::Route::custom;
    // A null and an empty QString compare equal, so this holds for either form of a missing key.
    EXPECT_EQ(h.client().fallbackConnection().apiKey, QString());
}

TEST_F(InvocationTest, CustomTextLimitCountsUTF16Units) {
    h.connection = test::customConnection();
    h.build();
    const QString emoji = QStringLiteral("😀"); // two UTF-16 units
    struct Case {
        QString text;
        bool kept;
    };
    // The limit is 10,000 units inclusive. 9,998 letters plus the emoji make exactly 10,000 and
    // are kept; 9,999 plus the emoji make 10,001 and are refused, although that is only 10,000
    // code points.
    const std::vector<Case> cases{
        {QString(10'000, u'a'), true},
        {QString(10'001, u'a'), false},
        {QString(9'998, u'a') + emoji, true},
        {QString(9'999, u'a') + emoji, false},
    };
    for (const Case& c : cases) {
        answerCustom(
            commandAnswer(QStringLiteral("ok"), c.text, QStringLiteral("chinese"), QStringLiteral("中")));
        const TranslationResult result = h.run(operation(nullptr));
        ASSERT_EQ(result.ok(), c.kept) << c.text.size();
        if (!c.kept) {
            EXPECT_EQ(result.error(), TranslationError::withMessage(QStringLiteral("译文过长，已保留原文")));
        }
        ASSERT_FALSE(h.customResults.isEmpty());
        // The second member is the success flag. An over-long answer is recorded as a failure even
        // though the HTTP reply was a 200.
        EXPECT_EQ(h.customResults.last().second, c.kept) << "reported after the limit applied";
    }

    // The official route applies no such limit.
    h.connection = test::officialConnection();
    h.build();
    h.session.script(
        QStringLiteral("/v1/chat/completions"),
        httpReply(200, openAIReply(commandAnswer(QStringLiteral("ok"), QString(10'001, u'a'),
                                                 QStringLiteral("chinese"), QStringLiteral("中")))));
    const TranslationResult official = h.run(operation(nullptr));
    ASSERT_TRUE(official.ok());
    // The same length that the custom route refused comes through uncut.
    EXPECT_EQ(official.value().output()->text.size(), 10'001);
}

TEST_F(InvocationTest, CancellationAndOutcomesOnTheCustomRoute) {
    h.connection = test::customConnection();
    h.build();

    // Cancelled while the request was out: the reply arrives, the call still ends cancelled, unreported.
    std::stop_source stop;
    // Requests the stop from inside the send, so the checks before sending have already passed and
    // the cancellation can be noticed only afterwards.
    h.sender->onSend = [&stop](const HTTPRequest&) { stop.request_stop(); };
    answerCustom(commandAnswer(QStringLiteral("ok"), QStringLiteral("Hi."), QStringLiteral("chinese"),
                               QStringLiteral("你好")));
    const TranslationResult cancelled = h.run(operation(nullptr, stop.get_token()));
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error().message, QStringLiteral("已取消"));
    EXPECT_TRUE(h.customResults.isEmpty());
    // The hook holds the local stop source by reference and would fire on each later request, so
    // it is removed once this case is done.
    h.sender->onSend = nullptr;

    // Cancelled before anything was sent.
    const TranslationResult early = h.run(operation(nullptr, stop.get_token()));
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().message, QStringLiteral("已取消"));
    // A stop source cannot be reset, so the same token arrives already stopped. The one request
    // counted belongs to the first call.
    EXPECT_EQ(h.sender->sent.size(), 1);

    // Abstain and unchanged are successes for the preset's status.
    answerCustom(commandAnswer(QStringLiteral("abstain"), QString(), QStringLiteral("uncertain")));
    // Both replies are queued up front and used in order, one by each of the two operations below.
    answerCustom(commandAnswer(QStringLiteral("unchanged"), QString(), QStringLiteral("english")));
    EXPECT_TRUE(h.run(operation(nullptr)).value().isAbstain());
    EXPECT_TRUE(h.run(operation(nullptr)).value().isUnchanged());
    ASSERT_EQ(h.customResults.size(), 2);
    EXPECT_TRUE(h.customResults[0].second && h.customResults[1].second);
    EXPECT_EQ(h.customResults[0].first, test::customConnection());
}

// Cleaning happens between the model's answer and the returned output. Tabs and line breaks become
// a space, with CR LF counting as one break; other control characters and direction marks are
// dropped; ordinary Unicode text is kept.
TEST_F(InvocationTest, TheEnglishLeavesWithoutControlOrDirectionCharacters) {
    using namespace std::string_view_literals;
    struct Row {
        std::u16string_view english;
        std::u16string_view typed;
    };
    // The sv suffix keeps the full length of a literal that contains a NUL. In the C1 row, \x85 is
    // a line break and becomes a space, while \x9b is dropped and leaves 2J as plain text. That
    // literal is split because the 2 would otherwise be read as part of the hex escape.
    const Row rows[] = {
        {u"Line one\nline two"sv, u"Line one line two"sv},
        {u"A\r\nB\rC\u2028D"sv, u"A B C D"sv},
        {u"Tab\there"sv, u"Tab here"sv},
        {u"Colour\x1b[31m red\x07\x00!"sv, u"Colour[31m red!"sv},
        {u"C1\x85next\x9b"
         u"2J"sv,
         u"C1 next2J"sv},
        {u"Safe \u202egnp.exe\u202c and \u2066x\u2069"sv, u"Safe gnp.exe and x"sv},
        {u"Plain café – “quotes” 😀"sv, u"Plain café – “quotes” 😀"sv},
    };
    h.connection = test::customConnection();
    h.build();
    for (const auto& row : rows) {
        // The length is passed explicitly, since without it the conversion would stop at the
        // embedded NUL.
        const auto english =
            QString::fromUtf16(row.english.data(), static_cast<qsizetype>(row.english.size()));
        SCOPED_TRACE(english.toStdString());
        answerCustom(
            commandAnswer(QStringLiteral("ok"), english, QStringLiteral("chinese"), QStringLiteral("你好")));
        const TranslationResult result = h.run(operation(nullptr));
        ASSERT_TRUE(result.ok() && result.value().output());
        EXPECT_EQ(result.value().output()->text,
                  QString::fromUtf16(row.typed.data(), static_cast<qsizetype>(row.typed.size())));
    }
}

TEST_F(InvocationTest, DeadlineIsFixedAtTheStartAndInjectable) {
    // Replaces the default budget of 20 seconds, which the nested operations test relies on.
    h.invocationTimeout = std::chrono::seconds(2);
    h.connection = test::customConnection();
    h.build();
    TranslationClient& client = h.client();
    const TranslationResult result = h.run(client.runOperation(
        nullptr, {},
        [this, &client](const TranslationInvocation& invocation) -> QCoro::Task<TranslationResult> {
            h.clock.advance(std::chrono::seconds(2)); // a slow first step used the whole budget
            // The deadline was set when runOperation began, so after exactly two seconds the clock
            // stands on it. Reaching the deadline already counts as a timeout, and the request is
            // not sent.
            return client.sendChat(&invocation, ClientHarness::commandRequest());
        }));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, QStringLiteral("翻译超时，请重试或选择响应更快的模型"));
    EXPECT_TRUE(h.sender->sent.isEmpty());
}

TEST_F(InvocationTest, ConnectionTestUsesTheGivenDraftAndReportsNothing) {
    h.connection = test::officialConnection(); // the active preset is the official one
    h.build();
    QStringList probes;
    TranslationClient& client = h.client();
    // The tester makes the invocation and the probe text, and this callback does the sending. It
    // refers to client and probes, which therefore have to outlive the tester.
    CustomConnectionTester tester(client, [&client, &probes](const TranslationInvocation& invocation,
                                                             QString text, QString interactionID) {
        probes.append(text);
        ChatRequest request = ClientHarness::commandRequest(text);
        // Carries the tester's interaction ID into the request in place of the one from the
        // helper.
        request.interactionID = interactionID;
        return client.sendChat(&invocation, request);
    });

    const TranslationResult refused = h.run(tester.test(test::officialConnection()));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), TranslationError::withMessage(QStringLiteral("请选择自定义配置")));
    // An official connection is turned down before the callback runs.
    EXPECT_TRUE(probes.isEmpty());

    // Given its own model name and base address, so the URL and model checked below can come only
    // from the draft and not from the active connection.
    LLMConnectionSnapshot draft = test::customConnection(QStringLiteral("draft-model"));
    draft.baseURL = QStringLiteral("http://localhost:8080/draft/v1");
    answerCustom(commandAnswer(QStringLiteral("unchanged"), QString(), QStringLiteral("english")));
    const TranslationResult probed = h.run(tester.test(draft));
    ASSERT_TRUE(probed.ok());
    EXPECT_TRUE(probed.value().isUnchanged());
    EXPECT_EQ(probes, QStringList{QStringLiteral("我在学习英语。")});
    ASSERT_EQ(h.sender->sent.size(), 1);
    EXPECT_EQ(h.sender->sent[0].request.url().toString(),
              QStringLiteral("http://localhost:8080/draft/v1/chat/completions"));
    EXPECT_EQ(test::bodyOf(h.sender->sent[0].request).value(QStringLiteral("model")).toString(),
              QStringLiteral("draft-model"));
    // The draft is used directly, without asking for the active connection, and even a successful
    // probe leaves no custom result behind.
    EXPECT_EQ(h.connectionCalls, 0);
    EXPECT_TRUE(h.customResults.isEmpty());
    EXPECT_TRUE(h.session.sent.isEmpty());
}

} // namespace
} // namespace quill
