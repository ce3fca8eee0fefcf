/*
 * Checks reply parsing, request encoding, HTTP error mapping and text redaction in CustomAPI by
 * calling its functions directly on literal input, with no network or event loop. Reply parsing is
 * table driven: ReplyCase rows, grouped by provider, all run through one parameterised test body.
 * The remaining tests call the functions with their own input and mostly compare whole strings, so
 * a changed character in a user-facing message or an encoded body fails here.
 */
#include "providers/CustomAPI.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Expected when the JSON does not have the shape of the chosen provider's reply: a non-object
// root, an empty choices or candidates list, a choice that is not an object, or an error object
// beside valid choices.
const QString F = QStringLiteral("返回格式与所选协议不兼容");
// Expected when generation did not end in a plain answer, either cut off by a length limit or
// turned into a tool or function call. Any partial text is discarded.
const QString U = QStringLiteral("模型未完整结束生成，请检查模型或接口");
// Expected when the reply ended normally but holds no visible text: null, blank, or thinking
// alone.
const QString N = QStringLiteral("服务已响应，但未返回最终正文");
// Expected for refusals and safety stops, even when the reply also carries text.
const QString R = QStringLiteral("模型拒绝了这次请求，或内容被安全策略拦截");

// One reply and its outcome. An empty expectedError selects the success branch, so a row with both
// strings empty would demand a successful, empty text.
struct ReplyCase {
    // Shown through PrintTo when a case fails. It is not part of the gtest test name, so different
    // suites can reuse names such as "truncated".
    const char* name;
    LLMProvider provider;
    // Converted to QByteArray as a NUL-terminated string, so a body cannot contain a zero byte.
    const char* body;
    QString expectedText; ///< empty when `expectedError` applies
    QString expectedError;
};

// gtest finds this by argument-dependent lookup, so it must stay in the same namespace as
// ReplyCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class CustomReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(CustomReplyTest, ReadsFinalTextStrictly) {
    const ReplyCase& c = GetParam();
    const auto text = CustomAPI::extractText(QByteArray(c.body), c.provider);
    if (c.expectedError.isEmpty()) {
        // ASSERT rather than EXPECT, because value() on the next line needs a successful result.
        // The streamed error() is evaluated only when the assertion fails.
        ASSERT_TRUE(text.ok()) << text.error().message.toStdString();
        EXPECT_EQ(text.value(), c.expectedText);
    } else {
        ASSERT_FALSE(text.ok()) << text.value().toStdString();
        // Compares the whole error, so the stage must be response and no details may be attached.
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(text.error(),
                  (CustomAPIError{CustomAPIError::Stage::response, c.expectedError, std::nullopt}));
    }
}

constexpr auto openai = LLMProvider::openai;
constexpr auto anthropic = LLMProvider::anthropic;
constexpr auto gemini = LLMProvider::gemini;

// The bodies are raw strings, so \n reaches the JSON parser as an escape, and the first row shows
// that surrounding whitespace survives. Some rows fix which rule wins: a tool call with null
// content gives U, not N, and a bad second choice spoils a good first one.
INSTANTIATE_TEST_SUITE_P(
    OpenAI, CustomReplyTest,
    testing::Values(
        ReplyCase{
            "complete_untrimmed",
            openai,
            R"({"choices":[{"message":{"role":"assistant","content":" Hi\n","reasoning_content":"r"},"finish_reason":"stop"}]})",
            QStringLiteral(" Hi\n"),
            {}},
        ReplyCase{
            "empty_tool_calls_and_null_refusal",
            openai,
            R"({"choices":[{"message":{"content":"ok","tool_calls":[],"refusal":null,"function_call":null},"finish_reason":"stop"}]})",
            QStringLiteral("ok"),
            {}},
        ReplyCase{"truncated",
                  openai,
                  R"({"choices":[{"message":{"content":"partial"},"finish_reason":"length"}]})",
                  {},
                  U},
        ReplyCase{"refusal",
                  openai,
                  R"({"choices":[{"message":{"content":"x","refusal":"I can't"},"finish_reason":"stop"}]})",
                  {},
                  R},
        ReplyCase{"content_filter",
                  openai,
                  R"({"choices":[{"message":{"content":"x"},"finish_reason":"content_filter"}]})",
                  {},
                  R},
        ReplyCase{
            "tool_call",
            openai,
            R"({"choices":[{"message":{"content":null,"tool_calls":[{"id":"1"}]},"finish_reason":"stop"}]})",
            {},
            U},
        ReplyCase{"function_call",
                  openai,
                  R"({"choices":[{"message":{"content":"x","function_call":{}},"finish_reason":"stop"}]})",
                  {},
                  U},
        ReplyCase{"null_content",
                  openai,
                  R"({"choices":[{"message":{"content":null},"finish_reason":"stop"}]})",
                  {},
                  N},
        ReplyCase{"blank_content",
                  openai,
                  R"({"choices":[{"message":{"content":" \n "},"finish_reason":"stop"}]})",
                  {},
                  N},
        ReplyCase{"no_choices", openai, R"({"choices":[]})", {}, F},
        ReplyCase{"choice_not_object",
                  openai,
                  R"({"choices":[{"message":{"content":"x"},"finish_reason":"stop"},1]})",
                  {},
                  F},
        ReplyCase{
            "error_object_in_2xx",
            openai,
            R"({"error":{"message":"x"},"choices":[{"message":{"content":"x"},"finish_reason":"stop"}]})",
            {},
            F},
        ReplyCase{"not_an_object", openai, R"([1])", {}, F}));

// Text blocks are joined in order and thinking blocks skipped: "Hel", a text block with no text
// field, then "lo " give "Hello ". A tool_use block yields U even though text is present and
// stop_reason is end_turn.
INSTANTIATE_TEST_SUITE_P(
    Anthropic, CustomReplyTest,
    testing::Values(
        ReplyCase{
            "text_after_thinking",
            anthropic,
            R"({"type":"message","content":[{"type":"thinking","thinking":"t"},{"type":"redacted_thinking","data":"d"},{"type":"text","text":"Hel"},{"type":"text"},{"type":"text","text":"lo "}],"stop_reason":"end_turn"})",
            QStringLiteral("Hello "),
            {}},
        ReplyCase{"truncated",
                  anthropic,
                  R"({"type":"message","content":[{"type":"text","text":"x"}],"stop_reason":"max_tokens"})",
                  {},
                  U},
        ReplyCase{"refusal",
                  anthropic,
                  R"({"type":"message","content":[{"type":"text","text":"x"}],"stop_reason":"refusal"})",
                  {},
                  R},
        ReplyCase{
            "tool_call",
            anthropic,
            R"({"type":"message","content":[{"type":"text","text":"x"},{"type":"tool_use","id":"t"}],"stop_reason":"end_turn"})",
            {},
            U},
        ReplyCase{
            "only_thinking",
            anthropic,
            R"({"type":"message","content":[{"type":"thinking","thinking":"t"}],"stop_reason":"end_turn"})",
            {},
            N},
        ReplyCase{
            "not_a_message", anthropic, R"({"type":"error","content":[],"stop_reason":"end_turn"})", {}, F}));

// Parts marked as thought are dropped and the others joined, so "An" and "swer" give "Answer". A
// missing candidates list with a blockReason is a refusal (R), while an empty list without one is
// a format error (F). RECITATION counts as a refusal even with no content.
INSTANTIATE_TEST_SUITE_P(
    Gemini, CustomReplyTest,
    testing::Values(
        ReplyCase{
            "answer_after_thought",
            gemini,
            R"({"candidates":[{"content":{"parts":[{"text":"thinking…","thought":true},{"text":"An"},{"text":"swer"}]},"finishReason":"STOP"}]})",
            QStringLiteral("Answer"),
            {}},
        ReplyCase{
            "only_thought_has_text",
            gemini,
            R"({"candidates":[{"content":{"parts":[{"text":"t","thought":true},{"text":""}]},"finishReason":"STOP"}]})",
            {},
            N},
        ReplyCase{"truncated",
                  gemini,
                  R"({"candidates":[{"content":{"parts":[{"text":"x"}]},"finishReason":"MAX_TOKENS"}]})",
                  {},
                  U},
        ReplyCase{"refusal",
                  gemini,
                  R"({"candidates":[{"content":{"parts":[{"text":"x"}]},"finishReason":"SAFETY"}]})",
                  {},
                  R},
        ReplyCase{
            "recitation_without_content", gemini, R"({"candidates":[{"finishReason":"RECITATION"}]})", {}, R},
        ReplyCase{
            "tool_call",
            gemini,
            R"({"candidates":[{"content":{"parts":[{"text":"x"},{"functionCall":{"name":"f"}}]},"finishReason":"STOP"}]})",
            {},
            U},
        ReplyCase{"blocked_prompt", gemini, R"({"promptFeedback":{"blockReason":"SAFETY"}})", {}, R},
        ReplyCase{"no_candidates", gemini, R"({"candidates":[]})", {}, F},
        ReplyCase{"content_without_parts",
                  gemini,
                  R"({"candidates":[{"content":{},"finishReason":"STOP"}]})",
                  {},
                  N}));

TEST(CustomReplySizeTest, AcceptsExactlyTheLimitAndRefusesOneByteMore) {
    QByteArray body = R"({"choices":[{"message":{"content":"ok"},"finish_reason":"stop"}]})";
    // Spaces after the opening brace are legal JSON whitespace, so the body grows without changing
    // meaning. The unpadded body is 65 bytes, so kMaxReplyBytes - 65 spaces are added, which
    // requires the limit to be at least 65.
    body.insert(1, QByteArray(CustomAPI::kMaxReplyBytes - body.size(), ' '));
    ASSERT_EQ(body.size(), CustomAPI::kMaxReplyBytes);
    EXPECT_EQ(CustomAPI::extractText(body, LLMProvider::openai).value(), QStringLiteral("ok"));

    // One more space leaves the JSON valid, so the refusal below can come only from the length.
    body.insert(1, ' ');
    const auto refused = CustomAPI::extractText(body, LLMProvider::openai);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, QStringLiteral("服务返回的内容过长，已停止接收"));
}

// Input chosen to exercise the encoders: two system messages to be joined, a slash, quotes and
// non-ASCII text to be escaped or kept, and a third field whose "never sent" must not appear in
// any body.
QList<Message> sampleMessages() {
    return {{QStringLiteral("system"), QStringLiteral("Be brief."), std::nullopt},
            {QStringLiteral("system"), QStringLiteral("Paths like a/b stay."), std::nullopt},
            {QStringLiteral("user"), QStringLiteral("翻译 \"你好\""), QStringLiteral("never sent")},
            {QStringLiteral("assistant"), QStringLiteral("Hello"), std::nullopt}};
}

// Exact bytes are compared, so key order matters: keys are alphabetical at each level. Slashes are
// written as \/ and Chinese text stays unescaped.
TEST(CustomRequestBodyTest, GoldenBytesPerDialect) {
    const auto messages = sampleMessages();
    // System messages stay in the list as separate entries, the model name keeps its spaces, and
    // the limit of 240 is not sent.
    EXPECT_EQ(
        CustomAPI::encodeRequest(QStringLiteral(" gpt-4o "), messages, LLMProvider::openai, 240).value(),
        QByteArray(R"({"messages":[{"content":"Be brief.","role":"system"},)"
                   R"({"content":"Paths like a\/b stay.","role":"system"},)"
                   R"({"content":"翻译 \"你好\"","role":"user"},{"content":"Hello","role":"assistant"}],)"
                   R"("model":" gpt-4o ","stream":false})"));
    // System messages leave the list and are joined by a blank line into "system"; 240 becomes
    // max_tokens.
    EXPECT_EQ(
        CustomAPI::encodeRequest(QStringLiteral("claude-x"), messages, LLMProvider::anthropic, 240).value(),
        QByteArray(R"({"max_tokens":240,"messages":[{"content":"翻译 \"你好\"","role":"user"},)"
                   R"({"content":"Hello","role":"assistant"}],"model":"claude-x","stream":false,)"
                   R"("system":"Be brief.\n\nPaths like a\/b stay."})"));
    // The assistant role is renamed to "model", and the body carries neither the model name, the
    // limit nor a stream flag.
    EXPECT_EQ(
        CustomAPI::encodeRequest(QStringLiteral("gemini-x"), messages, LLMProvider::gemini, 240).value(),
        QByteArray(R"({"contents":[{"parts":[{"text":"翻译 \"你好\""}],"role":"user"},)"
                   R"({"parts":[{"text":"Hello"}],"role":"model"}],)"
                   R"("systemInstruction":{"parts":[{"text":"Be brief.\n\nPaths like a\/b stay."}]}})"));
}

// Without system messages the "system" or "systemInstruction" key must be absent, not present with
// an empty value.
TEST(CustomRequestBodyTest, LeavesOutEmptySystemText) {
    const QList<Message> messages{{QStringLiteral("user"), QStringLiteral("hi"), std::nullopt}};
    EXPECT_EQ(
        CustomAPI::encodeRequest(QStringLiteral("c"), messages, LLMProvider::anthropic, 8).value(),
        QByteArray(
            R"({"max_tokens":8,"messages":[{"content":"hi","role":"user"}],"model":"c","stream":false})"));
    EXPECT_EQ(CustomAPI::encodeRequest(QStringLiteral("g"), messages, LLMProvider::gemini, 8).value(),
              QByteArray(R"({"contents":[{"parts":[{"text":"hi"}],"role":"user"}]})"));
}

TEST(CustomRequestBodyTest, ReportsUnserialisableText) {
    // U+D800 is a lone high surrogate, which has no valid UTF-8 form. Encoding must fail rather
    // than send altered text.
    const QList<Message> messages{{QStringLiteral("user"), QString(QChar(0xD800)), std::nullopt}};
    EXPECT_FALSE(CustomAPI::encodeRequest(QStringLiteral("m"), messages, LLMProvider::openai, 8).ok());
}

struct StatusCase {
    int status;
    QString message;
};

// 500 and 599 mark both ends of the server-error range; 600 lies just outside and gets the general
// message, as does the unlisted client error 418.
TEST(HttpErrorTest, MessageByStatus) {
    const std::vector<StatusCase> cases{
        {301, QStringLiteral("接口发生重定向，请填写最终服务的 Base URL")},
        {307, QStringLiteral("接口发生重定向，请填写最终服务的 Base URL")},
        {400, QStringLiteral("服务拒绝了请求参数，请检查协议或模型")},
        {422, QStringLiteral("服务拒绝了请求参数，请检查协议或模型")},
        {401, QStringLiteral("认证失败，请检查 API Key")},
        {402, QStringLiteral("服务商额度不足，请检查账户")},
        {403, QStringLiteral("服务拒绝访问，请检查账号或模型权限")},
        {404, QStringLiteral("接口或模型不存在，请检查 Base URL 和模型 ID")},
        {429, QStringLiteral("服务限流或额度受限，请稍后重试")},
        {500, QStringLiteral("服务暂时不可用，请稍后重试")},
        {599, QStringLiteral("服务暂时不可用，请稍后重试")},
        {418, QStringLiteral("接口请求失败，请查看错误详情")},
        {600, QStringLiteral("接口请求失败，请查看错误详情")},
    };
    for (const StatusCase& c : cases) {
        // A body that is not JSON adds no server code or message, so the details hold just the
        // stage and status lines.
        const CustomAPIError error = CustomAPI::httpError(c.status, "not json", {}, {});
        EXPECT_EQ(error, (CustomAPIError{CustomAPIError::Stage::http, c.message,
                                         QStringLiteral("阶段：HTTP\nHTTP：%1").arg(c.status)}))
            << c.status;
    }
}

TEST(HttpErrorTest, AnInvalidGeminiKeyIsAnAuthenticationFailure) {
    const QByteArray body =
        R"({"error":{"code":400,"message":"API key not valid. Please pass a valid API key.","status":"INVALID_ARGUMENT",)"
        R"("details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo","reason":"API_KEY_INVALID"}]}})";
    EXPECT_EQ(CustomAPI::httpError(400, body, {}, {}).message, QStringLiteral("认证失败，请检查 API Key"));
    // Has the same HTTP status, code and INVALID_ARGUMENT as the body above, so none of these may
    // be what turns a 400 into an authentication failure.
    const QByteArray otherBadRequest =
        R"({"error":{"code":400,"message":"bad field","status":"INVALID_ARGUMENT"}})";
    EXPECT_EQ(CustomAPI::httpError(400, otherBadRequest, {}, {}).message,
              QStringLiteral("服务拒绝了请求参数，请检查协议或模型"));
}

LLMConnectionSnapshot connectionWithKey(const QString& key) {
    LLMConnectionSnapshot connection;
    connection.route = ProviderAdapter::Route::custom;
    connection.apiKey = key;
    return connection;
}

// Two sources of redaction are covered: the key held by the connection and the texts passed in the
// last argument. The server's error code stays readable.
TEST(HttpErrorTest, DetailsCarryRedactedServerCodeAndMessage) {
    const QByteArray body =
        R"({"error":{"code":"invalid_api_key","message":"Incorrect API key provided: k-123456. Text: 你好"}})";
    const CustomAPIError error = CustomAPI::httpError(
        401, body, connectionWithKey(QStringLiteral("k-123456")), {QStringLiteral("你好")});
    EXPECT_EQ(error.message, QStringLiteral("认证失败，请检查 API Key"));
    EXPECT_EQ(error.details,
              QStringLiteral("阶段：HTTP\nHTTP：401\n服务端错误码：invalid_api_key\n"
                             "服务端信息：Incorrect API key provided: [已隐藏]. Text: [已隐藏]"));
}

TEST(HttpErrorTest, ReadsTopLevelObjectAndDescribesAnyCode) {
    const auto details = [](const char* body) {
        return CustomAPI::httpError(500, body, {}, {}).details.value_or(QString());
    };
    const QString head = QStringLiteral("阶段：HTTP\nHTTP：500");
    EXPECT_EQ(details(R"({"code":1234,"message":"down"})"),
              head + QStringLiteral("\n服务端错误码：1234\n服务端信息：down"));
    // A null code is still printed, as "null", whereas a message that is not a string is left out.
    EXPECT_EQ(details(R"({"error":{"code":null,"message":7}})"),
              head + QStringLiteral("\n服务端错误码：null"));
    // Here "error" is a string, not an object, so the fields are read from the top level instead.
    EXPECT_EQ(details(R"({"error":"overloaded","message":"busy"})"),
              head + QStringLiteral("\n服务端信息：busy"));
    // A structured code is printed as compact JSON with its keys sorted.
    EXPECT_EQ(details(R"({"error":{"code":{"b":1,"a":[2]}}})"),
              head + QStringLiteral("\n服务端错误码：{\"a\":[2],\"b\":1}"));
    EXPECT_EQ(details(R"(["code"])"), head);
}

TEST(SanitizedSummaryTest, HidesSecretsTokensAndFigures) {
    const QStringList none;
    struct Case {
        QString text;
        QStringList secrets;
        QString expected;
    };
    // In the first row the shorter secret is listed first, yet the longer must be replaced before
    // it, or "xx" would remain on both sides of the marker. The empty secret must be ignored.
    // Later rows show that token and balance figures are hidden while an error number and line
    // number stay, and that control characters are removed except the line feed.
    const std::vector<Case> cases{
        {QStringLiteral("key xxabcxx and abc"),
         {QStringLiteral("abc"), QStringLiteral("xxabcxx"), QString()},
         QStringLiteral("key [已隐藏] and [已隐藏]")},
        {QStringLiteral("Authorization: BEARER abc.def next"), none,
         QStringLiteral("Authorization: [已隐藏] next")},
        {QStringLiteral("keys sk-proj_AB-12. and aizaSyX_9"), none,
         QStringLiteral("keys [已隐藏]. and [已隐藏]")},
        {QStringLiteral("Max Tokens 4,096 exceeded by 12.5"), none,
         QStringLiteral("Max Tokens [已隐藏] exceeded by [已隐藏]")},
        {QStringLiteral("余额不足 0.01 元"), none, QStringLiteral("余额不足 [已隐藏] 元")},
        {QStringLiteral("Error 42 at line 7"), none, QStringLiteral("Error 42 at line 7")},
        {QStringLiteral("a\tb\r\nc\u0007d\u007f"), none, QStringLiteral("ab\ncd")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomAPI::sanitizedSummary(c.text, c.secrets), c.expected) << c.text.toStdString();
}

TEST(SanitizedSummaryTest, KeepsFirstFiveHundredCharacters) {
    // One visible character built from five code points, or eight UTF-16 units. A limit counted in
    // QChars would stop after 62 and a half families, so 500 whole ones prove that the cut counts
    // user-perceived characters and adds no ellipsis.
    const QString family = QStringLiteral("👨‍👩‍👧");
    const QString summary = CustomAPI::sanitizedSummary(family.repeated(600), {});
    EXPECT_EQ(summary, family.repeated(500));
}

} // namespace
} // namespace quill
