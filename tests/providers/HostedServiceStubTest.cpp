/*
 * Sends HTTPS requests from `OfficialSessionClient` through `OfficialSessionTransport` to a stub
 * server on loopback, so token handling, TLS trust and the service's status codes are checked
 * together. `SetUp` starts the stub, makes its certificate trusted and builds the client on an
 * in-memory keychain; `send()` and `statusOf()` run one request to its end in the event loop.
 * Tests steer the service through `hosted`, then look at the replies, the stub's request log and
 * the keychain.
 */
#include "AsyncTestSupport.h"
#include "platform/secret/InMemorySecrets.h"
#include "providers/DeviceProfile.h"
#include "providers/OfficialSessionClient.h"
#include "settings/SystemKeychainAccessor.h"
#include "stub-service/DialectReplies.h"
#include "stub-service/StubService.h"

#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <gtest/gtest.h>

namespace quill {
namespace {

using stub::HostedService;
using stub::StubService;
using ReplyResult = Result<HTTPReply, RequestError>;

/// The session client and its transport against the stub's hosted service over TLS on loopback; the
/// stub's own certificate is the one extra authority trusted.
class HostedServiceStubTest : public testing::Test {
protected:
    void SetUp() override {
        if (!QSslSocket::supportsSsl()) {
            GTEST_SKIP() << "no TLS backend";
        }
        // Keeps a proxy configured on the machine from taking the loopback requests.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(stub.start().ok());
        hosted = &stub.enableHostedService();
        savedTls = QSslConfiguration::defaultConfiguration();
        // The certificate is added to a copy, so `savedTls` keeps the earlier state for
        // `TearDown`. The default configuration is shared by the whole process and new TLS sockets
        // start from it, so it has to be set before a test sends its first request.
        QSslConfiguration trusting = savedTls;
        trusting.addCaCertificates(QSslCertificate::fromData(stub.certificatePem()));
        QSslConfiguration::setDefaultConfiguration(trusting);
        client = std::make_unique<OfficialSessionClient>(
            stub.baseURL(), std::make_shared<SystemKeychainAccessor>(secrets),
            [this](HTTPRequest request, OfficialSessionClient::RedirectGuard guard, std::stop_token stop) {
                return transport.send(std::move(request), std::move(guard), std::move(stop));
            },
            [] { return QString(64, u'0'); });
    }

    void TearDown() override { QSslConfiguration::setDefaultConfiguration(savedTls); }

    ReplyResult send(const QString& path, QByteArray method = "POST", QByteArray body = "{}") {
        HTTPRequest request;
        request.method = std::move(method);
        request.request.setUrl(QUrl(stub.baseURL() + path));
        // `body` has to be looked at before it is moved into the request below. An empty one, as
        // for GET, goes out without a Content-Type.
        if (!body.isEmpty()) {
            request.request.setHeader(QNetworkRequest::ContentTypeHeader,
                                      QByteArrayLiteral("application/json"));
        }
        request.body = std::move(body);
        auto result = test::awaitInLoop(client->data(std::move(request), stub.baseURL()));
        EXPECT_TRUE(result.has_value());
        // When the wait gives no value, the check above records the failure and a cancellation
        // error takes the reply's place, so callers get an ordinary failed result.
        return result ? *std::move(result) : ReplyResult(fail(RequestError{CancellationError{}}));
    }

    // A 402 or 503 is still an ok result here, since the service did reply. A failed request
    // returns 0, which matches no status the tests expect.
    int statusOf(const QString& path, QByteArray method = "POST", QByteArray body = "{}") {
        const ReplyResult result = send(path, std::move(method), std::move(body));
        EXPECT_TRUE(result.ok());
        return result.ok() ? result.value().response.statusCode.value_or(0) : 0;
    }

    secret::InMemorySecrets secrets;
    QSslConfiguration savedTls;
    StubService stub{StubService::Scheme::https};
    HostedService* hosted = nullptr;
    OfficialSessionTransport transport; // after the stub: its connections close first
    // Declared last, so destroyed first, while the transport that its send function reaches
    // through `this` and the `secrets` behind its accessor still exist.
    std::unique_ptr<OfficialSessionClient> client;
};

TEST_F(HostedServiceStubTest, BootstrapsSendsWithItsTokenAndRotatesItAfterA401) {
    stub.setModelText(QStringLiteral("Hello"));
    const ReplyResult first = send(QStringLiteral("/v1/chat/completions"));
    ASSERT_TRUE(first.ok());
    const HTTPResponse& response = first.value().response;
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(first.value().body, stub::openAIChatBody(QStringLiteral("Hello")));
    EXPECT_EQ(response.header("x-credits-remaining"), "100");
    EXPECT_EQ(response.header("X-Credit-Settlement"), "stl-1");
    EXPECT_TRUE(response.header("X-Credit-Revision").has_value());
    EXPECT_TRUE(response.header("X-Upstream-Provider").has_value());

    const auto session = test::awaitInLoop(client->currentSession());
    ASSERT_TRUE(session && *session);
    const QString id = (*session)->installationId;
    const auto chats = stub.requests(HostedService::kChatCompletions);
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0].header("Authorization"), "Bearer " + hosted->tokenOf(id)->toUtf8());

    // The service drops the token but the client still holds it, so the next send meets a 401,
    // bootstraps a second time and sends again; the caller sees only the 200.
    hosted->revoke(id);
    EXPECT_EQ(statusOf(QStringLiteral("/v1/chat/completions")), 200);
    EXPECT_EQ(stub.requests(HostedService::kBootstrap).size(), 2);
    const auto rotated = hosted->tokenOf(id);
    ASSERT_TRUE(rotated.has_value());
    EXPECT_NE(*rotated, (*session)->installationToken);
    EXPECT_EQ(secrets.peek(OfficialSessionClient::kInstallationTokenKey), rotated->toUtf8());
    for (const auto& request : stub.requests()) {
        EXPECT_FALSE(request.hasHeader("X-App-Secret"));
    }
}

TEST_F(HostedServiceStubTest, CreditsSettlementsAndDeviceProfilesAnswerAsTheServiceDoes) {
    // `{}` is an empty byte array here, not the default two-character JSON body, so the GET
    // carries no Content-Type.
    EXPECT_EQ(statusOf(QStringLiteral("/v1/credits/status"), "GET", {}), 200);
    hosted->setExhausted(true);
    EXPECT_EQ(statusOf(QStringLiteral("/v1/credits/status"), "GET", {}), 402);
    EXPECT_EQ(statusOf(QStringLiteral("/v1/messages")), 402);
    hosted->setExhausted(false);

    const QString id = hosted->openSettlement();
    const auto settle = [&](const QString& settlement, const char* outcome) {
        return statusOf(QStringLiteral("/v1/credits/settle"), "POST",
                        QStringLiteral(R"({"settlementId":"%1","outcome":"%2"})")
                            .arg(settlement, QLatin1String(outcome))
                            .toUtf8());
    };
    // One failure is armed: the first confirm gets 503 and leaves the settlement open, so the same
    // confirm can succeed on retry. The later cancel also gets 200 but changes nothing: the first
    // accepted outcome stands.
    hosted->failSettlements(1);
    EXPECT_EQ(settle(id, "confirm"), 503);
    EXPECT_EQ(settle(id, "confirm"), 200);
    EXPECT_EQ(settle(id, "cancel"), 200);
    EXPECT_EQ(hosted->settlements().at(id), QStringLiteral("confirm"));
    EXPECT_EQ(settle(QStringLiteral("stl-unknown"), "confirm"), 404);

    DeviceProfile profile;
    profile.modelIdentifier = QStringLiteral("Model");
    // The limit hits one request only: the next post gets 200 at once, without waiting the 3
    // seconds.
    hosted->rateLimitDeviceProfile(3);
    const ReplyResult limited = send(QStringLiteral("/v1/device-profile"), "POST", *profile.encode());
    ASSERT_TRUE(limited.ok());
    EXPECT_EQ(limited.value().response.statusCode, 429);
    EXPECT_EQ(limited.value().response.header("Retry-After"), "3");
    EXPECT_EQ(statusOf(QStringLiteral("/v1/device-profile"), "POST", *profile.encode()), 200);
}

} // namespace
} // namespace quill
