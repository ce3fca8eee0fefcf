#include "providers/CustomAPITransport.h"

#include "AsyncTestSupport.h"
#include "core/async/VirtualClock.h"
#include "providers/CustomAPI.h"
#include "stub-service/StubService.h"

#include <QNetworkProxy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill {
namespace {

using stub::StubReply;
using stub::StubService;
using test::awaitInLoop;
using test::collect;
using test::waitUntil;
using Reply = Result<HTTPReply, RequestError>;

const CustomAPIError kTimeout{CustomAPIError::Stage::network, CustomAPITransport::kTimeoutMessage,
                              std::nullopt};
const CustomAPIError kTooLong{CustomAPIError::Stage::response, CustomAPITransport::kTooLongMessage,
                              std::nullopt};

class CustomAPITransportTest : public testing::Test {
protected:
    void SetUp() override {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(stub.start().ok());
    }

    HTTPRequest request(const QString& path, QByteArray method = "POST") const {
        HTTPRequest prepared;
        prepared.method = std::move(method);
        prepared.request.setUrl(QUrl(stub.baseURL() + path));
        prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        prepared.body = prepared.method == "GET" ? QByteArray() : QByteArrayLiteral("{}");
        return prepared;
    }

    Reply fetch(HTTPRequest prepared) {
        auto result = awaitInLoop(transport->data(std::move(prepared), clock.uptime() + 20s));
        EXPECT_TRUE(result.has_value()) << "no reply within the real-time guard";
        return result ? *std::move(result) : Reply(fail(RequestError{CancellationError{}}));
    }

    StubService stub;
    VirtualClock clock;
    std::unique_ptr<CustomAPITransport> transport = std::make_unique<CustomAPITransport>(clock);
};

TEST_F(CustomAPITransportTest, APassedDeadlineSendsNothing) {
    auto result = awaitInLoop(transport->data(request(QStringLiteral("/chat/completions")), clock.uptime()));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(std::get<CustomAPIError>(result->error()), kTimeout);
    EXPECT_TRUE(stub.requests().isEmpty());
}

TEST_F(CustomAPITransportTest, TheDeadlineEndsABodyThatKeepsTrickling) {
    // Ten bytes every 50 ms: the whole body would take far longer than the deadline allows.
    stub.enqueue(StubService::kOpenAIChat, StubReply::sized(100'000).withTrickle(10, 50ms));
    auto result = collect(transport->data(request(QStringLiteral("/chat/completions")), clock.uptime() + 5s));
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    clock.advance(4s);
    EXPECT_FALSE(result->has_value());
    clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    ASSERT_FALSE((*result)->ok());
    EXPECT_EQ(std::get<CustomAPIError>((*result)->error()), kTimeout);
}

TEST_F(CustomAPITransportTest, BodiesUpToOneMebibyteAreReadWholeAndLongerOnesRefused) {
    struct Case {
        qsizetype bytes;
        bool chunked;
        bool accepted;
    };
    for (const Case& c :
         {Case{CustomAPI::kMaxReplyBytes, false, true}, Case{CustomAPI::kMaxReplyBytes, true, true},
          Case{CustomAPI::kMaxReplyBytes + 1, false, false},
          Case{CustomAPI::kMaxReplyBytes + 1, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.bytes << (c.chunked ? " chunked" : " with length"));
        StubReply reply = StubReply::sized(c.bytes);
        if (c.chunked) {
            reply.withChunkedEncoding().withTrickle(64 * 1024, 0ms);
        }
        stub.enqueue(StubService::kOpenAIChat, reply);
        const Reply result = fetch(request(QStringLiteral("/chat/completions")));
        if (c.accepted) {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.value().body.size(), c.bytes);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(std::get<CustomAPIError>(result.error()), kTooLong);
        }
    }
}

TEST_F(CustomAPITransportTest, ARedirectIsReturnedAndNotFollowed) {
    const QByteArray target = (stub.baseURL() + QStringLiteral("/elsewhere/chat/completions")).toUtf8();
    stub.enqueue(StubService::kOpenAIChat, StubReply::redirect(301, target));
    const Reply result = fetch(request(QStringLiteral("/v1/chat/completions")));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().response.statusCode, 301);
    EXPECT_EQ(result.value().response.header("location"), target);
    EXPECT_EQ(stub.requests().size(), 1);
}

TEST_F(CustomAPITransportTest, ErrorStatusesAreRepliesWithTheirBodies) {
    for (const int status : {400, 401, 404, 418, 429, 500, 503}) {
        SCOPED_TRACE(status);
        const QByteArray body = R"({"error":{"message":"no"}})";
        stub.enqueue(StubService::kOpenAIChat,
                     StubReply::json(body, status).withHeader("WWW-Authenticate", "Bearer"));
        const Reply result = fetch(request(QStringLiteral("/chat/completions")));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value().response.statusCode, status);
        EXPECT_EQ(result.value().body, body);
    }
}

TEST_F(CustomAPITransportTest, CookiesAreNeitherKeptNorSent) {
    stub.addRoute({QStringLiteral("cookie"), "GET", QStringLiteral("/cookie"), [](const stub::StubRequest&) {
                       return StubReply::json("{}").withHeader("Set-Cookie", "session=abc; Path=/");
                   }});
    ASSERT_TRUE(fetch(request(QStringLiteral("/cookie"), "GET")).ok());
    ASSERT_TRUE(fetch(request(QStringLiteral("/cookie"), "GET")).ok());
    const auto recorded = stub.requests(QStringLiteral("cookie"));
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_FALSE(recorded[1].hasHeader("Cookie"));
}

TEST_F(CustomAPITransportTest, AStopRequestAbortsTheExchange) {
    stub.enqueue(StubService::kOpenAIChat, StubReply::json("{}").withDelay(60s));
    std::stop_source stop;
    auto result = collect(transport->data(request(QStringLiteral("/chat/completions")), clock.uptime() + 90s,
                                          stop.get_token()));
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    ASSERT_FALSE((*result)->ok());
    EXPECT_TRUE(std::holds_alternative<CancellationError>((*result)->error()));
}

TEST_F(CustomAPITransportTest, ReleasingTheTransportEndsItsExchanges) {
    stub.enqueue(StubService::kOpenAIChat, StubReply::json("{}").withDelay(60s));
    auto result =
        collect(transport->data(request(QStringLiteral("/chat/completions")), clock.uptime() + 90s));
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    transport.reset();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    ASSERT_FALSE((*result)->ok());
    EXPECT_TRUE(std::holds_alternative<TransportError>((*result)->error()));
}

TEST_F(CustomAPITransportTest, ANetworkFailureIsATransportError) {
    StubService closed;
    ASSERT_TRUE(closed.start().ok());
    const QString url = closed.baseURL() + QStringLiteral("/chat/completions");
    closed.stop();
    HTTPRequest prepared = request(QStringLiteral("/chat/completions"));
    prepared.request.setUrl(QUrl(url));
    const Reply result = fetch(prepared);
    ASSERT_FALSE(result.ok());
    ASSERT_TRUE(std::holds_alternative<TransportError>(result.error()));
    EXPECT_EQ(std::get<TransportError>(result.error()).code, QNetworkReply::ConnectionRefusedError);
}

} // namespace
} // namespace quill
