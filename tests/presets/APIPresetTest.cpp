/*
 * Runs the decoders of the presets module over tables of good and bad input: stored presets, the
 * key map, the Retry-After header and signed integers. Preset cases pair a JSON text with the
 * preset it must become, built by small helpers from one base preset and a change. None of these
 * tests needs a session, a clock or a store.
 */
#include "presets/APIPreset.h"

#include "presets/ApiKeyMap.h"
#include "presets/DeviceProfileUploader.h"
#include "presets/OfficialConnectionProbe.h"
#include "settings/QtPrinters.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <vector>

namespace quill {

namespace {

QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The fields not set here keep the defaults of APIPreset. The cases below rely on that, for
// instance on a configurationVersion of 2.
APIPreset preset(QString base, LLMProvider provider = LLMProvider::openai) {
    APIPreset p;
    p.id = QStringLiteral("p1");
    p.name = QStringLiteral("Mine");
    p.provider = provider;
    p.baseURL = std::move(base);
    p.modelName = QStringLiteral("gpt-x");
    return p;
}

// Takes its preset by value, so the caller's object stays as it was and a table row can state its
// difference in place.
template <typename F> APIPreset with(APIPreset p, F change) {
    change(p);
    return p;
}

struct DecodeCase {
    const char* name;
    const char* json;
    std::optional<APIPreset> expected; // none: decoding fails
};

// Stored elements of every age and shape: what decoding keeps, repairs, migrates or refuses.
TEST(APIPreset, DecodesAndMigratesStoredElements) {
    // Expects the rewritten URL together with the URL it was made from. The version is left at 2,
    // so migrating also has to raise the version.
    const auto migrated = [](QString from, QString to, LLMProvider provider = LLMProvider::openai) {
        return with(preset(std::move(to), provider), [&](APIPreset& p) { p.migrationSourceBaseURL = from; });
    };
    const std::vector<DecodeCase> cases = {
        {"required keys only, trailing slash",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"https://api.example.com/","modelName":"gpt-x"})",
         migrated("https://api.example.com/", "https://api.example.com/v1")},
        {"gemini loses its endpoint suffix before the version is added",
         R"({"id":"p1","name":"Mine","provider":"gemini","baseURL":"https://g.example.com/v1beta/models","modelName":"gpt-x"})",
         migrated("https://g.example.com/v1beta/models", "https://g.example.com/v1beta",
                  LLMProvider::gemini)},
        {"blank base URL is left alone",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"  \n","modelName":"gpt-x"})",
         preset(QStringLiteral("  \n"))},
        {"version 2 is never rewritten",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"https://a.com/","modelName":"gpt-x","configurationVersion":2})",
         preset(QStringLiteral("https://a.com/"))},
        {"version 3 is kept and flagged",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"https://a.com","modelName":"gpt-x","configurationVersion":3})",
         with(preset(QStringLiteral("https://a.com")),
              [](APIPreset& p) {
                  // The higher number is kept as stored and the URL gets no "/v1", so a preset
                  // from a newer format is flagged but not altered.
                  p.configurationVersion = 3;
                  p.configurationIssue = preset_issue::newerVersion();
              })},
        {"version 0 migrates like version 1",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"https://a.com","modelName":"gpt-x","configurationVersion":0})",
         migrated("https://a.com", "https://a.com/v1")},
        {"negative version migrates like version 1",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"https://a.com/v1/chat/completions/","modelName":"gpt-x","configurationVersion":-3})",
         migrated("https://a.com/v1/chat/completions/", "https://a.com/v1")},
        {"provider differing in case is unsupported and migrated with /v1",
         R"({"id":"p1","name":"Mine","provider":"Gemini","baseURL":"https://a.com","modelName":"gpt-x"})",
         with(migrated("https://a.com", "https://a.com/v1"),
              [](APIPreset& p) { p.configurationIssue = preset_issue::unsupportedProvider(); })},
        {"newer version outranks the unsupported provider",
         R"({"id":"p1","name":"Mine","provider":"grok","baseURL":"https://a.com","modelName":"gpt-x","configurationVersion":4,"configurationIssue":"old"})",
         with(preset(QStringLiteral("https://a.com")),
              [](APIPreset& p) {
                  // Three issues compete here: the unknown provider, the stored text "old" and the
                  // version, and the version wins. The expected preset also shows that an unknown
                  // provider decodes as openai.
                  p.configurationVersion = 4;
                  p.configurationIssue = preset_issue::newerVersion();
              })},
        {"customName false stays false, revision and issue kept",
         R"({"id":"p1","name":"Mine","customName":false,"provider":"anthropic","baseURL":"https://a.com/v1","modelName":"gpt-x","configurationVersion":2,"revision":7,"configurationIssue":"check"})",
         with(preset(QStringLiteral("https://a.com/v1"), LLMProvider::anthropic),
              [](APIPreset& p) {
                  p.customName = false;
                  p.revision = 7;
                  // The stored issue survives because neither the version nor the provider raises
                  // one of its own.
                  p.configurationIssue = QStringLiteral("check");
              })},
        {"null optionals take their defaults",
         R"({"id":"p1","name":"Mine","customName":null,"builtIn":null,"revision":null,"provider":"openai","baseURL":"https://a.com/v1","modelName":"gpt-x","configurationVersion":2,"migrationSourceBaseURL":null})",
         preset(QStringLiteral("https://a.com/v1"))},
        {"built-in with an old version is not migrated",
         R"({"id":"p1","name":"Mine","builtIn":true,"provider":"openai","baseURL":"https://a.com/","modelName":"gpt-x","configurationVersion":1})",
         with(preset(QStringLiteral("https://a.com/")),
              [](APIPreset& p) {
                  // The built-in flag switches migration off altogether: the version stays 1 and
                  // the trailing slash stays too.
                  p.builtIn = true;
                  p.configurationVersion = 1;
              })},
        {"revision as a string fails",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"https://a.com","modelName":"gpt-x","revision":"3"})",
         std::nullopt},
        {"missing model name fails",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"https://a.com"})", std::nullopt},
        {"fractional version fails",
         R"({"id":"p1","name":"Mine","provider":"openai","baseURL":"https://a.com","modelName":"m","configurationVersion":1.5})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = APIPreset::fromJson(object(c.json));
        // A row that expects failure ends here, since there is no decoded value to compare.
        if (!c.expected) {
            EXPECT_FALSE(decoded.ok());
            continue;
        }
        ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
        const APIPreset& got = decoded.value();
        const APIPreset& want = *c.expected;
        // The fields that migration touches are compared one by one first, so that a failure names
        // the field. The whole comparison at the end covers the others.
        EXPECT_EQ(got.baseURL, want.baseURL);
        EXPECT_EQ(got.migrationSourceBaseURL, want.migrationSourceBaseURL);
        EXPECT_EQ(got.configurationIssue, want.configurationIssue);
        EXPECT_EQ(got.configurationVersion, want.configurationVersion);
        EXPECT_TRUE(got == want);
    }
}

TEST(APIPreset, EncodingLeavesOutAbsentOptionalsAndRoundTrips) {
    const APIPreset plain = preset(QStringLiteral("https://a.com/v1"));
    const QJsonObject json = plain.toJson();
    EXPECT_FALSE(json.contains(QStringLiteral("migrationSourceBaseURL")));
    EXPECT_FALSE(json.contains(QStringLiteral("configurationIssue")));
    EXPECT_EQ(json.value(QStringLiteral("provider")).toString(), QStringLiteral("openai"));
    // The count catches an unexpected key that the two checks above would not name. Nine is the
    // eleven keys used in the decoding table less the two optional ones left out here.
    EXPECT_EQ(json.size(), 9);

    // Gives a value to both optionals and moves customName and revision off their defaults, so a
    // field dropped on either way shows up as a difference.
    const APIPreset full = with(plain, [](APIPreset& p) {
        p.migrationSourceBaseURL = QStringLiteral("https://a.com");
        p.configurationIssue = QStringLiteral("x");
        p.customName = false;
        p.revision = 4;
    });
    for (const auto& original : {plain, full}) {
        const auto decoded = APIPreset::fromJson(original.toJson());
        ASSERT_TRUE(decoded.ok());
        EXPECT_TRUE(decoded.value() == original);
    }
}

TEST(APIPreset, BuiltInPresetIsTheOfficialOne) {
    const APIPreset builtIn = APIPreset::builtInPreset();
    EXPECT_EQ(builtIn.id, QStringLiteral("builtin-quillorane"));
    EXPECT_EQ(builtIn.displayName(), QStringLiteral("内测免费额度"));
    EXPECT_TRUE(builtIn.builtIn);
    EXPECT_EQ(builtIn.modelName, QStringLiteral("deepseek-flash"));
    EXPECT_EQ(builtIn.configurationVersion, 2);
    // With customName false the display name is the model name, although the preset still carries
    // the name "Mine".
    EXPECT_EQ(with(preset(QStringLiteral("x")), [](APIPreset& p) { p.customName = false; }).displayName(),
              QStringLiteral("gpt-x"));
}

TEST(ApiKeyMap, ReadsOnlyObjectsOfStrings) {
    EXPECT_EQ(decodeKeyMap(QStringLiteral("{}")), ApiKeyMap{});
    EXPECT_EQ(decodeKeyMap(QStringLiteral(R"({"a":"sk-1","b":"sk-2"})")),
              (ApiKeyMap{{QStringLiteral("a"), QStringLiteral("sk-1")},
                         {QStringLiteral("b"), QStringLiteral("sk-2")}}));
    // A bare key is not JSON. It gives nullopt and not an empty map, so a caller can tell
    // unreadable text from a map without keys.
    EXPECT_EQ(decodeKeyMap(QStringLiteral("sk-single-old-key")), std::nullopt);
    // One value that is not a string makes the whole map unreadable; the entry is not just
    // skipped.
    EXPECT_EQ(decodeKeyMap(QStringLiteral(R"({"a":1})")), std::nullopt);
    EXPECT_EQ(decodeKeyMap(QStringLiteral(R"(["a"])")), std::nullopt);

    const ApiKeyMap keys{{QStringLiteral("p/1"), QStringLiteral("sk-ü")}};
    const auto text = encodeKeyMap(keys);
    ASSERT_TRUE(text.ok());
    // Compared as exact text: compact, the slash escaped as \/ and the ü written as it is.
    // Decoding turns the escaped slash back.
    EXPECT_EQ(text.value(), QStringLiteral(R"({"p\/1":"sk-ü"})"));
    EXPECT_EQ(decodeKeyMap(text.value()), keys);
    EXPECT_EQ(encodeKeyMap({}).value(), QStringLiteral("{}"));
}

TEST(DeviceProfileUploader, ReadsRetryAfterOnlyFromA429) {
    struct Case {
        int status;
        std::optional<QByteArray> retryAfter;
        std::optional<quint64> expected;
    };
    // Accepted are whole seconds from 1 to 3600 with an optional plus sign, so 3600 passes and
    // 3601 does not. Spaces, units, fractions, HTTP dates and numbers too large for the type give
    // no delay. A 503 gives none even with a valid header.
    const std::vector<Case> cases = {
        {429, "30", 30},
        {429, "3600", 3600},
        {429, "+5", 5},
        {429, "3601", std::nullopt},
        {429, "0", {}},
        {429, "-0", {}},
        {429, "-1", {}},
        {429, " 5", {}},
        {429, "5s", {}},
        {429, "1.5", {}},
        {429, "", {}},
        {429, std::nullopt, {}},
        {429, "99999999999999999999999", {}},
        {429, "Wed, 21 Oct 2015 07:28:00 GMT", {}},
        {503, "30", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retryAfter.value_or("<none>").toStdString());
        HTTPResponse response;
        response.statusCode = c.status;
        // A row without a value sends no header at all, which is a different input from the row
        // with an empty one.
        if (c.retryAfter) {
            // The name is in lower case here, while the upload test in ConnectionCheckTest sends
            // "Retry-After". Both must be found.
            response.headers.append({"retry-after", *c.retryAfter});
        }
        EXPECT_EQ(DeviceProfileUploader::retryDelaySeconds(response), c.expected);
    }
}

TEST(OfficialConnectionProbe, ParsesSignedDecimalIntegersStrictly) {
    EXPECT_EQ(OfficialConnectionProbe::parseSignedInteger("37"), 37);
    EXPECT_EQ(OfficialConnectionProbe::parseSignedInteger("+4"), 4);
    EXPECT_EQ(OfficialConnectionProbe::parseSignedInteger("-4"), -4);
    // The smallest value is the hard case: its digits without the sign exceed the largest qint64,
    // so parsing the digits first and negating afterwards would reject it. The same digits
    // unsigned are among the bad inputs below.
    EXPECT_EQ(OfficialConnectionProbe::parseSignedInteger("-9223372036854775808"),
              std::numeric_limits<qint64>::min());
    // A sign without digits, a leading space and an exponent are refused as a whole; no leading
    // part such as the 3 of "3.5" is used.
    for (const char* bad : {"", "+", "abc", "3.5", " 3", "9223372036854775808", "1e3"}) {
        EXPECT_EQ(OfficialConnectionProbe::parseSignedInteger(bad), std::nullopt) << bad;
    }
}

} // namespace
} // namespace quill
