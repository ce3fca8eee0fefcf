/*
 * Runs the session transport against real HTTP exchanges with two local stub servers, where the
 * second one stands for a foreign origin. Each request starts at /start on the first server, and
 * the replies queued there decide whether a redirect, a slow body or a large body follows. The
 * redirect tests read the servers' request logs as well as the reply, so they show what was sent
 * and not only what came back. The deadline test moves a virtual clock instead of waiting, and the
 * last test checks the origin rule alone, with no network.
 */
#include "providers/OfficialSessionTransport.h"

#include "AsyncTestSupport.h"
#include "core/async/VirtualClock.h"
#include "providers/CustomAPI.h"
#include "providers/CustomAPITransport.h"
#include "stub-service/StubService.h"

#include <QNetworkProxy>
#include <gtest/gtest.h>

namespace quill {
namespace {

using stub::StubReply;
using stub::StubRequest;
using stub::StubService;

class OfficialSessionTransportTest : public testing::Test {
protected:
    void SetUp() override {
        // The setting is application-wide and keeps a proxy configured on the machine from
        // catching the loopback requests.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(stub.start().ok());
        ASSERT_TRUE(other.start().ok());
        // Both servers get the same routes, so a redirect wrongly followed to the other origin
        // would reach a route there and show up in its request log. The target takes GET and POST
        // because the redirect status decides which of the two arrives.
        for (StubService* service : {&stub, &other}) {
            service->addRoute({QStringLiteral("start"), "POST", QStringLiteral("/start"), {}});
            for (const QByteArray method : {"GET", "POST"}) {
                service->addRoute({QStringLiteral("target"), method, QStringLiteral("/target"), {}});
            }
        }
    }

    // Sends the POST and blocks in the event loop until the transport answers. If no result
    // arrives, the expectation fails and a cancellation error is returned, so the caller's own
    // check on ok() stops the test instead of an empty optional being dereferenced.
    Result<HTTPReply, RequestError> send(OfficialSessionTransport::RedirectGuard guard = {}) {
        HTTPRequest request;
        request.method = "POST";
        request.request.setUrl(QUrl(stub.baseURL() + QStringLiteral("/start")));
        request.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.body = R"({"a":1})";
        auto result = test::awaitInLoop(transport.send(std::move(request), std::move(guard)));
        EXPECT_TRUE(result.has_value());
        return result ? *std::move(result)
                      : Result<HTTPReply, RequestError>(fail(RequestError{CancellationError{}}));
    }

    StubService stub;
    StubService other; // another origin: same host, another port
    OfficialSessionTransport transport;
};

TEST_F(OfficialSessionTransportTest, RedirectsWithinTheOriginAreFollowedWithTheUsualMethodRewrite) {
    struct Case {
        int status;
        QByteArray method;
        bool keepsBody;
    };
    for (const Case& c : {Case{301, "GET", false}, Case{302, "GET", false}, Case{303, "GET", false},
                          Case{307, "POST", true}, Case{308, "POST", true}}) {
        SCOPED_TRACE(c.status);
        // The log is shared by all five cases; without clearing it, the count of one request to
        // the target would fail from the second case on.
        stub.clearRequests();
        stub.enqueue(QStringLiteral("start"), StubReply::redirect(c.status, "/target"));
        stub.enqueue(QStringLiteral("target"), StubReply::json(R"({"done":true})"));
        const auto reply = send();
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply.value().response.statusCode, 200);
        EXPECT_EQ(reply.value().response.url, QUrl(stub.baseURL() + QStringLiteral("/target")));
        const auto followed = stub.requests(QStringLiteral("target"));
        ASSERT_EQ(followed.size(), 1);
        // With 301, 302 and 303 the POST becomes a GET and loses its body. With 307 and 308 the
        // method and the bytes {"a":1} must arrive unchanged.
        EXPECT_EQ(followed[0].method, c.method);
        EXPECT_EQ(followed[0].body, c.keepsBody ? QByteArray(R"({"a":1})") : QByteArray());
    }
}

TEST_F(OfficialSessionTransportTest, OtherRedirectsComeBackAsTheReply) {
    struct Case {
        const char* name;
        QByteArray location;
        bool guardAllows;
    };
    // The location is absolute and the guard accepts it, which shows that the guard can only
    // narrow the origin rule and not widen it.
    const QByteArray foreign = (other.baseURL() + QStringLiteral("/target")).toUtf8();
    for (const Case& c :
         {Case{"another origin", foreign, true}, Case{"refused by the guard", "/target", false}}) {
        SCOPED_TRACE(c.name);
        stub.clearRequests();
        stub.enqueue(QStringLiteral("start"), StubReply::redirect(307, c.location));
        const auto reply = send([&](const QUrl&) { return c.guardAllows; });
        // A redirect that isn't followed is a successful result carrying status 307, not an error.
        // The one logged request is the one to /start.
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply.value().response.statusCode, 307);
        EXPECT_EQ(stub.requests().size(), 1);
        EXPECT_TRUE(other.requests().isEmpty());
    }
}

TEST_F(OfficialSessionTransportTest, TheRequestsDeadlineAndTheOneMebibyteCapBoundTheReply) {
    using namespace std::chrono_literals;
    VirtualClock clock;
    // The deadline is computed from the clock's present uptime at each call, so later requests
    // again get a full 20 s although the clock has already been advanced.
    const auto start = [&](StubReply reply) {
        stub.enqueue(QStringLiteral("start"), std::move(reply));
        HTTPRequest request;
        request.method = "POST";
        request.request.setUrl(QUrl(stub.baseURL() + QStringLiteral("/start")));
        request.deadline = HTTPRequest::Deadline{&clock, clock.uptime() + 20s};
        return test::collect(transport.send(std::move(request), {}));
    };

    // One byte every 100 ms would take far longer than the 20 s allowed.
    auto trickling = start(StubReply::sized(100'000).withTrickle(1, std::chrono::milliseconds(100)));
    // The request must have reached the server before time moves, so that the deadline strikes
    // during the reply and not before the request is out.
    ASSERT_TRUE(test::waitUntil([&] { return stub.requests().size() == 1; }));
    // 19 s leaves the request one second short. The next advance lands exactly on 20 s, so
    // reaching the deadline is enough to end it.
    clock.advance(19s);
    EXPECT_FALSE(trickling->has_value());
    clock.advance(1s);
    ASSERT_TRUE(test::waitUntil([&] { return trickling->has_value(); }));
    ASSERT_FALSE((*trickling)->ok());
    const auto* timedOut = std::get_if<TransportError>(&(*trickling)->error());
    ASSERT_NE(timedOut, nullptr);
    EXPECT_EQ(timedOut->code, QNetworkReply::TimeoutError);

    // This body and the one below sit on either side of the limit: one byte over is refused,
    // exactly the limit is delivered whole.
    auto huge = start(StubReply::sized(CustomAPI::kMaxReplyBytes + 1));
    ASSERT_TRUE(test::waitUntil([&] { return huge->has_value(); }));
    ASSERT_FALSE((*huge)->ok());
    // The two limits use different error types: the deadline gives a TransportError, the size cap
    // a CustomAPIError with the message shared with the custom transport.
    const auto* tooLong = std::get_if<CustomAPIError>(&(*huge)->error());
    ASSERT_NE(tooLong, nullptr);
    EXPECT_EQ(tooLong->message, CustomAPITransport::kTooLongMessage);

    auto whole = start(StubReply::sized(CustomAPI::kMaxReplyBytes));
    ASSERT_TRUE(test::waitUntil([&] { return whole->has_value(); }));
    ASSERT_TRUE((*whole)->ok());
    EXPECT_EQ((*whole)->value().body.size(), CustomAPI::kMaxReplyBytes);
}

TEST(OfficialRedirectPolicy, ComparesSchemeHostAndEffectivePort) {
    const QUrl from(QStringLiteral("https://api.example.com/v1/a"));
    // The host is compared without regard to case, and a written 443 equals the port that https
    // implies. The paths differ in these pairs and play no part.
    EXPECT_TRUE(OfficialSessionTransport::allowsRedirect(
        from, QUrl(QStringLiteral("https://API.example.com:443/b"))));
    EXPECT_FALSE(
        OfficialSessionTransport::allowsRedirect(from, QUrl(QStringLiteral("http://api.example.com/b"))));
    EXPECT_FALSE(OfficialSessionTransport::allowsRedirect(
        from, QUrl(QStringLiteral("https://api.example.com:8443/b"))));
    EXPECT_FALSE(
        OfficialSessionTransport::allowsRedirect(from, QUrl(QStringLiteral("https://cdn.example.com/b"))));
    EXPECT_TRUE(OfficialSessionTransport::allowsRedirect(QUrl(QStringLiteral("http://h/a")),
                                                         QUrl(QStringLiteral("http://h:80/b"))));
}

} // namespace
} // namespace quill
