/*
 * Checks how requests are encoded and replies read for the OpenAI, Anthropic and Gemini dialects,
 * without any network. Request options come from an explicit argument, from a cache filled by
 * updateCache, or from defaults chosen by model name, and they decide which fields an OpenAI body
 * carries. Most tests are tables of inputs and expected values, compared as parsed JSON where key
 * order shouldn't matter. The cache is shared state that outlives a single test, so a test that
 * writes to it needs a model name of its own.
 */
#include "providers/ProviderAdapter.h"

#include "core/json/JsonReader.h"
#include "providers/CustomAPI.h"

#include <QNetworkRequest>
#include <gtest/gtest.h>

namespace quill {
namespace {

using ProviderAdapter::RequestOptions;
using ProviderAdapter::UsageMetrics;

// The flags work in this order, as the body tests below show: the first writes the limit as
// max_completion_tokens instead of max_tokens, the second adds reasoning_effort "none", and the
// third, when false, adds the fields that switch thinking off.
constexpr RequestOptions kThinkingOff{false, false, false};
constexpr RequestOptions kPlain{false, false, true};

// The third member of the user message is filled on purpose: the expected bodies don't hold that
// text, so a leak into the request breaks their comparison.
QList<Message> systemAndUser() {
    return {{QStringLiteral("system"), QStringLiteral("S"), std::nullopt},
            {QStringLiteral("user"), QStringLiteral("U"), QStringLiteral("never sent")}};
}

// A missing or unreadable body turns into an empty object, so the caller's comparison fails with a
// readable difference instead of an exception.
QJsonObject parsed(const std::optional<QByteArray>& body) {
    EXPECT_TRUE(body.has_value());
    return json::parseJsonObject(body.value_or(QByteArray())).value_or(QJsonObject());
}

// Without options the encoder falls back to what cachedOptions holds for the model, which is how
// the cache and the family defaults get tested through the body.
QJsonObject openAIBody(const QString& model, std::optional<RequestOptions> options = std::nullopt) {
    return parsed(
        ProviderAdapter::encodeRequest(model, 0.1, 240, systemAndUser(), LLMProvider::openai, options));
}

TEST(ProviderOptionsTest, DefaultsByModelFamily) {
    struct Case {
        const char* model;
        RequestOptions expected;
    };
    // The family is found regardless of case and also inside a name, as in "xiaomi-MiMo-7b". Names
    // of no listed family get the plain options.
    for (const Case& c : std::vector<Case>{{"DeepSeek-Chat", kThinkingOff},
                                           {"qwen3-32b", kThinkingOff},
                                           {"QwQ-plus", kThinkingOff},
                                           {"xiaomi-MiMo-7b", kThinkingOff},
                                           {"carr1age", kThinkingOff},
                                           {"gpt-4o-mini", kPlain},
                                           {"claude-sonnet", kPlain}})
        EXPECT_EQ(ProviderAdapter::cachedOptions(QString::fromUtf8(c.model)), c.expected) << c.model;
}

TEST(ProviderOptionsTest, CacheKeepsExactNamesApart) {
    // The entry isn't removed afterwards, so the model name must stay one that no other test here
    // relies on.
    ProviderAdapter::updateCache(QStringLiteral("cache-Test-Model"), {true, false, true});
    // Unlike the family match, the cache lookup is case-sensitive: the lower-case spelling misses
    // the entry and gets the defaults.
    EXPECT_EQ(ProviderAdapter::cachedOptions(QStringLiteral("cache-test-model")), kPlain);
    EXPECT_EQ(ProviderAdapter::cachedOptions(QStringLiteral("cache-Test-Model")),
              (RequestOptions{true, false, true}));
    EXPECT_TRUE(
        openAIBody(QStringLiteral("cache-Test-Model")).contains(QStringLiteral("max_completion_tokens")));
}

TEST(ProviderOptionsTest, LearnsFromRejectedRequestBody) {
    struct Case {
        QByteArray body;
        std::optional<RequestOptions> expected;
    };
    // The body needn't be JSON, and field names are found in any case. In the first row the
    // upper-case name sets the first flag, and "unsupported" next to enable_thinking sets the
    // third, so the field is no longer sent. The bare word "thinking" in prose teaches nothing,
    // and neither does a body that isn't valid UTF-8, even though the last row contains a known
    // field name. An empty optional means that there is nothing to retry with.
    const std::vector<Case> cases{
        {R"({"error":"Use 'MAX_COMPLETION_TOKENS'; enable_thinking unsupported"})",
         RequestOptions{true, false, true}},
        {R"(unknown field reasoning_effort)", kPlain},
        {R"({"error":"enable_thinking must be false"})", kThinkingOff},
        {R"({"error":{"message":"Unknown parameter","param":"thinking"}})", kThinkingOff},
        {R"(thinking is not supported)", std::nullopt},
        {QByteArray(), std::nullopt},
        {QByteArray("\xff max_completion_tokens"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProviderAdapter::parseRetryOptions(c.body), c.expected) << c.body.toStdString();
}

TEST(ProviderRequestBodyTest, OpenAIBodyFollowsModelSwitches) {
    const QJsonArray messages{QJsonObject{{"role", "system"}, {"content", "S"}},
                              QJsonObject{{"role", "user"}, {"content", "U"}}};
    // Holds what the expected bodies share. Inserting "model" again further down replaces the
    // value, since keys in a QJsonObject are unique.
    const QJsonObject common{{"model", "deepseek-flash"}, {"temperature", 0.1}, {"messages", messages}};

    QJsonObject deepseek = common;
    deepseek.insert("max_tokens", 240);
    deepseek.insert("thinking", QJsonObject{{"type", "disabled"}});
    EXPECT_EQ(openAIBody(QStringLiteral("deepseek-flash")), deepseek);

    QJsonObject qwen = common;
    qwen.insert("model", "Qwen3-8B");
    qwen.insert("max_tokens", 240);
    // This family gets the switch twice, at the top level and inside chat_template_kwargs, and
    // both must be present.
    qwen.insert("enable_thinking", false);
    qwen.insert("chat_template_kwargs", QJsonObject{{"enable_thinking", false}});
    EXPECT_EQ(openAIBody(QStringLiteral("Qwen3-8B")), qwen);

    QJsonObject gpt = common;
    gpt.insert("model", "gpt-4o");
    gpt.insert("max_tokens", 240);
    EXPECT_EQ(openAIBody(QStringLiteral("gpt-4o")), gpt);

    QJsonObject explicitOptions = gpt;
    // The two limit fields exclude each other, so the old one has to go before the new one is
    // added. The third flag is true here, so no thinking field is expected.
    explicitOptions.remove("max_tokens");
    explicitOptions.insert("max_completion_tokens", 240);
    explicitOptions.insert("reasoning_effort", "none");
    EXPECT_EQ(openAIBody(QStringLiteral("gpt-4o"), RequestOptions{true, true, true}), explicitOptions);
}

TEST(ProviderRequestBodyTest, WritesTemperatureAndLimitAsNumbers) {
    // Looks at the raw bytes because parsing would hide the spelling: 0 and 0.0 read back as equal
    // numbers. The options are passed in, so the cache has no influence.
    const auto body = ProviderAdapter::encodeRequest(QStringLiteral("gpt-4o"), 0, 4, systemAndUser(),
                                                     LLMProvider::openai, kPlain);
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->contains(R"("temperature":0)"));
    EXPECT_TRUE(body->contains(R"("max_tokens":4)"));
}

TEST(ProviderRequestBodyTest, GeminiBodyAlwaysCarriesOneSystemInstruction) {
    const auto gemini = [](const QList<Message>& messages) {
        return parsed(ProviderAdapter::encodeRequest(QStringLiteral("gemini-x"), 0.1, 240, messages,
                                                     LLMProvider::gemini));
    };
    const Message user{QStringLiteral("user"), QStringLiteral("U"), std::nullopt};
    const auto instruction = [](const char* text) {
        return QJsonObject{{"parts", QJsonArray{QJsonObject{{"text", text}}}}};
    };
    const QJsonObject config{{"temperature", 0.1}, {"maxOutputTokens", 240}};
    const QJsonArray userContents{
        QJsonObject{{"role", "user"}, {"parts", QJsonArray{QJsonObject{{"text", "U"}}}}}};

    // Without a system message the instruction is still written, with an empty text.
    EXPECT_EQ(gemini({user}), (QJsonObject{{"contents", userContents},
                                           {"systemInstruction", instruction("")},
                                           {"generationConfig", config}}));
    // With several system messages the first one wins. The second is dropped and doesn't move into
    // the contents, which hold the user message alone.
    EXPECT_EQ(gemini({{QStringLiteral("system"), QStringLiteral("first"), std::nullopt},
                      user,
                      {QStringLiteral("system"), QStringLiteral("second"), std::nullopt}}),
              (QJsonObject{{"contents", userContents},
                           {"systemInstruction", instruction("first")},
                           {"generationConfig", config}}));
}

TEST(ProviderRequestBodyTest, AnthropicBodyIsTheCustomOne) {
    // Compares the encoded bytes, not parsed objects, so both encoders must also agree on key
    // order. The temperature of 0.1 is given only to the adapter and must leave no trace in its
    // body.
    EXPECT_EQ(
        ProviderAdapter::encodeRequest(QStringLiteral("claude-x"), 0.1, 240, systemAndUser(),
                                       LLMProvider::anthropic),
        CustomAPI::encodeRequest(QStringLiteral("claude-x"), systemAndUser(), LLMProvider::anthropic, 240)
            .value());
}

TEST(ProviderAuthorizationTest, SetsOnlyTheDialectCredential) {
    struct Case {
        LLMProvider provider;
        QString key;
        QList<std::pair<QByteArray, QByteArray>> expected;
    };
    // Keys are trimmed, so " k1 \n" is sent as "Bearer k1". A key that is blank after trimming
    // yields no credential header at all, but the Anthropic version header is set even then. The
    // expected pairs have to be listed in sorted order.
    const std::vector<Case> cases{
        {LLMProvider::openai, QStringLiteral(" k1 \n"), {{"Authorization", "Bearer k1"}}},
        {LLMProvider::anthropic,
         QStringLiteral("k2"),
         {{"anthropic-version", "2023-06-01"}, {"x-api-key", "k2"}}},
        {LLMProvider::gemini, QStringLiteral("k3"), {{"x-goog-api-key", "k3"}}},
        {LLMProvider::openai, QStringLiteral("  "), {}},
        {LLMProvider::anthropic, QStringLiteral("\t"), {{"anthropic-version", "2023-06-01"}}},
        {LLMProvider::gemini, QString(), {}},
    };
    for (const Case& c : cases) {
        QNetworkRequest request;
        request.setRawHeader("Content-Type", "application/json");
        // Each request starts with leftover credentials of all the dialects, in mixed case.
        // Whatever the chosen dialect doesn't set itself must be gone afterwards, or a key could
        // travel to the wrong service.
        for (const char* stale :
             {"authorization", "X-App-Secret", "X-API-KEY", "x-goog-api-key", "anthropic-version"})
            request.setRawHeader(stale, "stale");
        ProviderAdapter::authorizeCustomRequest(request, c.key, c.provider);
        QList<std::pair<QByteArray, QByteArray>> headers;
        for (const QByteArray& name : request.rawHeaderList()) {
            if (name != "Content-Type")
                headers.append({name, request.rawHeader(name)});
        }
        // Sorting makes the comparison independent of the order in which the headers were set.
        std::sort(headers.begin(), headers.end());
        EXPECT_EQ(headers, c.expected)
            << rawValue(c.provider).toStdString() << " key '" << c.key.toStdString() << "'";
    }
}

TEST(ProviderUsageTest, ReadsEachDialect) {
    struct Case {
        const char* name;
        LLMProvider provider;
        QByteArray body;
        UsageMetrics expected;
    };
    // The expected values are input, output, total, reasoning, cached and uncached tokens. In the
    // first row the uncached count is derived as 100 - 30 = 70; in the second the reported 61 wins
    // over 100 - 40 = 60; in the third 40 cached of 10 would be negative, so it stays unset. A
    // wrong type voids the whole OpenAI or Gemini result, while Anthropic loses just the bad
    // field. Anthropic's total is a sum, 10 + 3 = 13, and needs both parts.
    const std::vector<Case> cases{
        {"openai_cache_hit",
         LLMProvider::openai,
         R"({"usage":{"prompt_tokens":100,"completion_tokens":20,"total_tokens":120,"prompt_cache_hit_tokens":30,"completion_tokens_details":{"reasoning_tokens":5}}})",
         {100, 20, 120, 5, 30, 70}},
        {"openai_details_and_miss",
         LLMProvider::openai,
         R"({"usage":{"prompt_tokens":100,"prompt_tokens_details":{"cached_tokens":40},"prompt_cache_miss_tokens":61}})",
         {100, {}, {}, {}, 40, 61}},
        {"openai_cached_above_prompt",
         LLMProvider::openai,
         R"({"usage":{"prompt_tokens":10,"prompt_tokens_details":{"cached_tokens":40}}})",
         {10, {}, {}, {}, 40, {}}},
        {"openai_wrong_type",
         LLMProvider::openai,
         R"({"usage":{"prompt_tokens":"100","completion_tokens":2}})",
         {}},
        {"openai_nested_wrong_type",
         LLMProvider::openai,
         R"({"usage":{"prompt_tokens":1,"completion_tokens_details":{"reasoning_tokens":1.5}}})",
         {}},
        {"anthropic_input_only",
         LLMProvider::anthropic,
         R"({"usage":{"input_tokens":10}})",
         {10, {}, {}, {}, {}, {}}},
        {"anthropic_full",
         LLMProvider::anthropic,
         R"({"usage":{"input_tokens":10,"output_tokens":"x","cache_read_input_tokens":4}})",
         {10, {}, {}, {}, 4, {}}},
        {"anthropic_sum",
         LLMProvider::anthropic,
         R"({"usage":{"input_tokens":10,"output_tokens":3}})",
         {10, 3, 13, {}, {}, {}}},
        {"gemini_full",
         LLMProvider::gemini,
         R"({"usageMetadata":{"promptTokenCount":50,"candidatesTokenCount":7,"totalTokenCount":80,"cachedContentTokenCount":20,"thoughtsTokenCount":23}})",
         {50, 7, 80, 23, 20, 30}},
        {"gemini_wrong_type", LLMProvider::gemini, R"({"usageMetadata":{"promptTokenCount":true}})", {}},
        {"not_json", LLMProvider::openai, "<html>", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProviderAdapter::extractUsage(c.body, c.provider), c.expected) << c.name;
    // Index 5 is the row "anthropic_input_only", so rows added before it shift this check. A
    // single known count is enough to make the metrics available.
    EXPECT_TRUE(ProviderAdapter::extractUsage(cases[5].body, LLMProvider::anthropic).isAvailable());
    EXPECT_FALSE(UsageMetrics{}.isAvailable());
}

TEST(ProviderOfficialTextTest, ReadsReplyTextLeniently) {
    struct Case {
        const char* name;
        LLMProvider provider;
        QByteArray body;
        std::optional<QString> expected;
    };
    // A 255-byte head followed by a three-byte character cut at byte 256: the HTML test is skipped.
    QByteArray cutHead = R"({"choices":[{"message":{"role":"assistant","content":"<html> )";
    // The padding fills the head to 255 bytes, so the character's first byte is the 256th and its
    // other two fall outside the head. The text then closes the JSON with five bytes, which the
    // expected value below cuts off again.
    cutHead.append(QByteArray(255 - cutHead.size(), 'x')).append("中\"}}]}");
    // Leniency differs by dialect: Gemini text cut off by MAX_TOKENS is still returned, while an
    // Anthropic reply stopped by max_tokens gives nothing. One malformed element spoils the whole
    // reply, be it a later OpenAI choice without content or a Gemini part without text. Empty
    // OpenAI content counts as no answer, and the reasoning text never takes its place.
    const std::vector<Case> cases{
        {"openai_reasoning_is_never_the_answer", LLMProvider::openai,
         R"({"choices":[{"message":{"role":"assistant","content":"","reasoning_content":"why"},"finish_reason":"length"}]})",
         std::nullopt},
        {"openai_content", LLMProvider::openai, R"({"choices":[{"message":{"role":"a","content":"hi"}}]})",
         QStringLiteral("hi")},
        {"openai_null_content", LLMProvider::openai,
         R"({"choices":[{"message":{"role":"a","content":null}}]})", std::nullopt},
        {"openai_bad_later_choice", LLMProvider::openai,
         R"({"choices":[{"message":{"role":"a","content":"hi"}},{"message":{"role":"a"}}]})", std::nullopt},
        {"openai_no_choice", LLMProvider::openai, R"({"choices":[]})", std::nullopt},
        {"html_in_capitals", LLMProvider::openai,
         "<!DOCTYPE HTML><p>"
         R"({"choices":[{"message":{"role":"a","content":"hi"}}]})",
         std::nullopt},
        {"html_test_skipped_for_cut_character", LLMProvider::openai, cutHead,
         QString::fromUtf8(
             cutHead.mid(cutHead.indexOf("<html>"), cutHead.size() - cutHead.indexOf("<html>") - 5))},
        {"gemini_thought_parts_skipped_and_text_parts_joined", LLMProvider::gemini,
         R"({"candidates":[{"content":{"parts":[{"text":"plan","thought":true},{"text":"an"},{"text":"swer"}]},"finishReason":"MAX_TOKENS"}]})",
         QStringLiteral("answer")},
        {"gemini_part_without_text", LLMProvider::gemini,
         R"({"candidates":[{"content":{"parts":[{"text":"a"},{"functionCall":{}}]}}]})", std::nullopt},
        {"gemini_no_candidates", LLMProvider::gemini, R"({"usageMetadata":{}})", std::nullopt},
        {"anthropic_complete", LLMProvider::anthropic,
         R"({"type":"message","content":[{"type":"text","text":"ok"}],"stop_reason":"end_turn"})",
         QStringLiteral("ok")},
        {"anthropic_truncated", LLMProvider::anthropic,
         R"({"type":"message","content":[{"type":"text","text":"ok"}],"stop_reason":"max_tokens"})",
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProviderAdapter::extractText(c.body, c.provider), c.expected) << c.name;
}

} // namespace
} // namespace quill
