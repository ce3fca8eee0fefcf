/*
 * Checks the translation rules as plain functions, with no client, network or clock: token
 * budgets, prompt hashing, header parsing, compose-reply validation and the user-visible error
 * texts. Most tests walk a table of inputs and expected results and label each check with its
 * input, so a failure names the row. The revision gate is the exception: it keeps state, so its
 * calls form one sequence in which each expectation depends on the calls before it.
 */
#include "translation/ChatRoundTripRules.h"
#include "translation/CreditHeaders.h"
#include "translation/CreditRevisionGateStore.h"
#include "translation/TranslationErrorMessages.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace ChatRoundTripRules;

// One input with its expected budget for a plain and for a bilingual reply.
struct BudgetCase {
    QString text;
    int plain;
    int bilingual;
};

// The rows sit on both sides of the steps: 40 characters give 160 and 41 give 320, while 120 still
// give 320 and 121 give 402. Above 120 the plain numbers fit 2n + 160 with a ceiling of 900 (121
// gives 402, 400 would give 960), and the bilingual ones fit 4n + 240 with a ceiling of 2400 (400
// gives 1840, 600 would give 2640).
TEST(TranslationRulesTest, OutputTokenBudgetFollowsTheCharacterCount) {
    // Forty of these are 160 UTF-16 units yet must get the same budget as forty letters, so a
    // count based on QString::size() would fail these rows.
    const QString emoji = QStringLiteral("👍🏽"); // one grapheme cluster, four UTF-16 units
    const std::vector<BudgetCase> cases{
        {QString(40, u'a'), 160, 240},  {QString(41, u'a'), 320, 560},   {QString(120, u'中'), 320, 560},
        {QString(121, u'a'), 402, 724}, {QString(400, u'a'), 900, 1840}, {QString(600, u'a'), 900, 2400},
        {emoji.repeated(40), 160, 240}, {emoji.repeated(41), 320, 560},
    };
    for (const auto& [text, plain, bilingual] : cases) {
        // The trace shows UTF-16 units, so the 40-emoji row appears as 160, not 40.
        SCOPED_TRACE(text.size());
        EXPECT_EQ(outputTokenBudget(text, false), plain);
        EXPECT_EQ(outputTokenBudget(text, true), bilingual);
    }
}

// The first list has no system message and still has to yield a hash. In the second, the system
// message comes after a user message, so taking the first message regardless of role would not do.
TEST(TranslationRulesTest, PromptHashAndUpstreamFallbackFlag) {
    EXPECT_EQ(systemPromptHash({Message{QStringLiteral("user"), QStringLiteral("hi"), std::nullopt}}),
              QStringLiteral("e3b0c44298fc1c14"));
    EXPECT_EQ(systemPromptHash({Message{QStringLiteral("user"), QStringLiteral("x"), std::nullopt},
                                Message{QStringLiteral("system"), QStringLiteral("abc"), std::nullopt}}),
              QStringLiteral("ba7816bf8f01cfea"));

    // The flag has three states: a missing header and an unrecognised word both give nullopt
    // rather than false. Letter case is ignored, but spaces are not trimmed, so " true" is not
    // recognised.
    const std::vector<std::pair<std::optional<QByteArray>, std::optional<bool>>> flags{
        {QByteArray("TRUE"), true},   {QByteArray("yes"), true},
        {QByteArray("1"), true},      {QByteArray("No"), false},
        {QByteArray("0"), false},     {QByteArray(" true"), std::nullopt},
        {std::nullopt, std::nullopt}, {QByteArray("maybe"), std::nullopt},
    };
    for (const auto& [header, expected] : flags) {
        EXPECT_EQ(upstreamFallbackFlag(header), expected) << header.value_or("<none>").constData();
    }
}

// Text is cleaned before it is judged: CRLF becomes LF and the ends are trimmed, so an "ok" reply
// holding nothing but blanks is rejected. "unchanged" and "abstain" are accepted with empty text,
// while an unknown status or input that is not JSON gives no result.
TEST(TranslationRulesTest, ComposeReplyCheck) {
    // The raw string keeps \r and \n as JSON escapes, so they turn into control characters when
    // the JSON is parsed.
    const auto ok = normalizeComposeReply(QStringLiteral(R"({"status":"ok","text":"  Hello\r\nthere\r "})"));
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(ok && ok->isOk());
    EXPECT_EQ(ok->output()->text, QStringLiteral("Hello\nthere"));
    EXPECT_FALSE(normalizeComposeReply(QStringLiteral(R"({"status":"ok","text":" \n\r\n "})")));
    EXPECT_TRUE(normalizeComposeReply(QStringLiteral(R"({"status":"unchanged","text":""})"))->isUnchanged());
    EXPECT_EQ(normalizeComposeReply(QStringLiteral(R"({"status":"abstain","text":""})"))->abstainReason(),
              TranslationAbstainReason::unreliableOutput);
    EXPECT_FALSE(normalizeComposeReply(QStringLiteral(R"({"status":"done","text":"x"})")));
    EXPECT_FALSE(normalizeComposeReply(QStringLiteral("no json here")));
}

// Surrounding whitespace and one leading sign are allowed; a fraction, an inner space, a sign
// alone or a non-ASCII digit is not. The qint64 limits themselves parse, and one past the maximum
// gives nullopt instead of wrapping or clamping.
TEST(TranslationRulesTest, CreditHeadersParseSignedDecimalsOnly) {
    const std::vector<std::pair<QByteArray, std::optional<qint64>>> cases{
        {"57", 57},
        {" +7 \r\n", 7},
        {"-3", -3},
        {"5.0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1 2", std::nullopt},
        {"９", std::nullopt}, // full-width digit
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(CreditHeaders::parseInteger(value), expected) << value.constData();
    }
    HTTPResponse response;
    response.statusCode = 200;
    // One name is in lower case and one in capitals, and both must be found. The revision is
    // present but not a number, which reads the same as a missing one.
    response.headers = {{"x-credits-remaining", "42"}, {"X-CREDITS-BONUS", "5"}, {"x-credit-revision", "x"}};
    EXPECT_EQ(CreditHeaders::creditsRemaining(response), 42);
    EXPECT_EQ(CreditHeaders::creditsBonus(response), 5);
    EXPECT_EQ(CreditHeaders::creditRevision(response), std::nullopt);
}

// The third argument makes the given identity the active one; with false, an identity that is not
// active is refused whatever its revision.
TEST(TranslationRulesTest, RevisionGateFollowsTheActiveIdentity) {
    CreditRevisionGateStore store;
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    EXPECT_FALSE(store.accepts(1, a, false)) << "no active identity yet";
    EXPECT_TRUE(store.accepts(std::nullopt, a, true)) << "no revision, none accepted yet";
    // With A active, 5 is accepted twice because an equal revision passes, then 4 is refused as
    // older and 6 raises the mark. A missing revision was accepted before any number had been
    // seen, but is refused from then on.
    const std::vector<std::pair<std::optional<qint64>, bool>> sequence{
        {5, true}, {5, true}, {4, false}, {6, true}, {std::nullopt, false}, {-1, false}};
    for (const auto& [revision, accepted] : sequence) {
        EXPECT_EQ(store.accepts(revision, a, false), accepted) << revision.value_or(-99);
    }
    EXPECT_EQ(store.gates.at(a).highestRevision, 6);
    // A refused call must leave no trace: B gets no gate here, although 7 is higher than anything
    // A has seen.
    EXPECT_FALSE(store.accepts(7, b, false));
    EXPECT_EQ(store.gates.count(b), 0U);
    // 2 is below A's highest of 6 and still passes, because revisions are compared within one
    // identity.
    EXPECT_TRUE(store.accepts(2, b, true)) << "activating B gives it its own gate";
    // 7 would be new for A, but B is the active identity now.
    EXPECT_FALSE(store.accepts(7, a, false));
}

TEST(TranslationRulesTest, ErrorTextTables) {
    using TranslationErrorMessages::httpErrorMessage;
    // Rows around the range ends matter most: 500 and 599 share one text, while 499 and 600 fall
    // back to the text that 402 also gets. Status 0 reads as having no network.
    const std::vector<std::pair<int, QString>> statuses{
        {400, QStringLiteral("翻译失败 (E11)")},
        {401, QStringLiteral("API Key 无效，请在设置中更新")},
        {403, QStringLiteral("API Key 无效，请在设置中更新")},
        {402, QStringLiteral("翻译失败 (E31)")},
        {429, QStringLiteral("请求太快，请稍等片刻")},
        {499, QStringLiteral("翻译失败 (E31)")},
        {500, QStringLiteral("翻译失败 (E30)")},
        {599, QStringLiteral("翻译失败 (E30)")},
        {600, QStringLiteral("翻译失败 (E31)")},
        {0, QStringLiteral("无网络连接")},
    };
    for (const auto& [status, text] : statuses) {
        EXPECT_EQ(httpErrorMessage(status), text) << status;
    }

    using Kind = OfficialSessionError::Kind;
    // Several kinds may share a text: a server failure and a keychain failure read the same to the
    // user.
    const std::vector<std::pair<OfficialSessionError, QString>> sessionErrors{
        {OfficialSessionError::of(Kind::cancelled), QStringLiteral("已取消")},
        {OfficialSessionError::of(Kind::installationRefused), QStringLiteral("官方会话已失效，请重试")},
        {OfficialSessionError::of(Kind::rateLimited), QStringLiteral("请求过于频繁，请稍后重试")},
        {OfficialSessionError::of(Kind::timedOut), QStringLiteral("连接超时，请重试")},
        {OfficialSessionError::of(Kind::offline), QStringLiteral("网络已断开")},
        {OfficialSessionError::of(Kind::cannotConnect), QStringLiteral("无法连接服务器，请检查网络")},
        {OfficialSessionError::of(Kind::redirected), QStringLiteral("官方服务地址发生跳转，请稍后重试")},
        {OfficialSessionError::server(503), QStringLiteral("官方服务暂不可用，请稍后重试")},
        {OfficialSessionError::of(Kind::keychain), QStringLiteral("官方服务暂不可用，请稍后重试")},
    };
    for (const auto& [error, text] : sessionErrors) {
        EXPECT_EQ(TranslationErrorMessages::officialSessionErrorMessage(error), text);
    }

    // Host lookup and refused connections point the user to the Base URL, unlike the official
    // session's texts above, which do not mention it.
    const std::vector<std::pair<QNetworkReply::NetworkError, QString>> transport{
        {QNetworkReply::TimeoutError, QStringLiteral("连接超时，请重试")},
        {QNetworkReply::OperationCanceledError, QStringLiteral("已取消")},
        {QNetworkReply::RemoteHostClosedError, QStringLiteral("网络已断开")},
        {QNetworkReply::HostNotFoundError, QStringLiteral("无法连接服务器，请检查 Base URL")},
        {QNetworkReply::ConnectionRefusedError, QStringLiteral("无法连接服务器，请检查 Base URL")},
        {QNetworkReply::SslHandshakeFailedError, QStringLiteral("翻译失败 (E32)")},
    };
    for (const auto& [code, text] : transport) {
        EXPECT_EQ(TranslationErrorMessages::transportErrorMessage(code), text) << code;
    }
}

} // namespace
} // namespace quill
