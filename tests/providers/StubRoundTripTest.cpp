#include "providers/CustomAPI.h"
#include "providers/ProviderAdapter.h"
#include "stub-service/StubService.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace quill {
namespace {

using stub::StubReply;
using stub::StubService;

struct Fetched {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray location;
};

/// Sends one request and waits for its reply in a local event loop; redirects are not followed.
Fetched send(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& body) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer guard; // fails the test instead of hanging it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(30'000);
    loop.exec();
    EXPECT_TRUE(reply->isFinished());
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->error(), reply->rawHeader("Location")};
}

class StubRoundTripTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stub.start().ok());
        network.setProxy(QNetworkProxy::NoProxy);
    }

    Fetched post(const QUrl& url, const QByteArray& body) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return send(network, request, body);
    }

    StubService stub;
    QNetworkAccessManager network; // declared after the stub: its connections close before the stub stops
};

struct DialectCase {
    LLMProvider provider;
    QString route;
    const char* path;
    const char* credentialHeader;
    const char* credential;
};

TEST_F(StubRoundTripTest, EachDialectRoundTrips) {
    const QString text = QStringLiteral("Hello / 你好");
    stub.setModelText(text);
    const QList<Message> messages{{QStringLiteral("system"), QStringLiteral("Translate."), std::nullopt},
                                  {QStringLiteral("user"), QStringLiteral("你好"), std::nullopt}};
    const std::vector<DialectCase> cases{
        {LLMProvider::openai, StubService::kOpenAIChat, "/v1/chat/completions", "Authorization",
         "Bearer key-1"},
        {LLMProvider::anthropic, StubService::kAnthropicMessages, "/v1/messages", "x-api-key", "key-1"},
        {LLMProvider::gemini, StubService::kGeminiGenerate, "/v1/models/gemini%20x:generateContent",
         "x-goog-api-key", "key-1"},
    };
    for (const DialectCase& c : cases) {
        SCOPED_TRACE(rawValue(c.provider).toStdString());
        const QString model =
            c.provider == LLMProvider::gemini ? QStringLiteral("gemini x") : QStringLiteral("m-1");
        const auto url = CustomAPI::requestURL(stub.baseURL() + QStringLiteral("/v1/"), model, c.provider);
        ASSERT_TRUE(url.ok());
        const QByteArray body = CustomAPI::encodeRequest(model, messages, c.provider, 64).value();
        QNetworkRequest request(url.value());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        ProviderAdapter::authorizeCustomRequest(request, QStringLiteral(" key-1 "), c.provider);

        const Fetched reply = send(network, request, body);
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(CustomAPI::extractText(reply.body, c.provider).value(), text);
        EXPECT_TRUE(ProviderAdapter::extractUsage(reply.body, c.provider).isAvailable());

        const auto recorded = stub.requests(c.route);
        ASSERT_EQ(recorded.size(), 1);
        EXPECT_EQ(recorded[0].method, "POST");
        EXPECT_EQ(recorded[0].target, c.path);
        EXPECT_EQ(recorded[0].body, body);
        EXPECT_EQ(recorded[0].header(c.credentialHeader), QByteArray(c.credential));
        EXPECT_EQ(recorded[0].hasHeader("anthropic-version"), c.provider == LLMProvider::anthropic);
    }
}

TEST_F(StubRoundTripTest, ScriptedFaultsReachTheClient) {
    const QUrl url(stub.baseURL() + QStringLiteral("/chat/completions"));
    stub.enqueue(StubService::kOpenAIChat,
                 StubReply::redirect(307, "https://elsewhere.example/chat/completions"));
    stub.enqueue(StubService::kOpenAIChat, StubReply::html(502));
    stub.enqueue(StubService::kOpenAIChat,
                 StubReply::json(R"({"error":{"code":"rate_limited","message":"slow down"}})", 429)
                     .withHeader("Retry-After", "3"));
    stub.enqueue(StubService::kOpenAIChat, StubReply::sized(CustomAPI::kMaxReplyBytes + 1)
                                               .withChunkedEncoding()
                                               .withTrickle(256 * 1024, std::chrono::milliseconds(0)));

    const Fetched redirect = post(url, "{}");
    EXPECT_EQ(redirect.status, 307);
    EXPECT_EQ(redirect.location, "https://elsewhere.example/chat/completions");

    const Fetched html = post(url, "{}");
    EXPECT_EQ(html.status, 502);
    EXPECT_EQ(ProviderAdapter::extractText(html.body, LLMProvider::openai), std::nullopt);

    const Fetched limited = post(url, "{}");
    EXPECT_EQ(CustomAPI::httpError(limited.status, limited.body, {}, {}).details,
              QStringLiteral("阶段：HTTP\nHTTP：429\n服务端错误码：rate_limited\n服务端信息：slow down"));

    const Fetched oversize = post(url, "{}");
    EXPECT_EQ(oversize.body.size(), CustomAPI::kMaxReplyBytes + 1);
    EXPECT_EQ(CustomAPI::extractText(oversize.body, LLMProvider::openai).error().message,
              QStringLiteral("服务返回的内容过长，已停止接收"));

    // The queue is empty again: the route's own complete reply.
    EXPECT_EQ(CustomAPI::extractText(post(url, "{}").body, LLMProvider::openai).value(), stub.modelText());

    const Fetched unknown = post(QUrl(stub.baseURL() + QStringLiteral("/v1/unknown")), "{}");
    EXPECT_EQ(unknown.status, 404);
    ASSERT_EQ(stub.requests().size(), 6);
    EXPECT_TRUE(stub.requests().last().route.isEmpty());
}

} // namespace
} // namespace quill
