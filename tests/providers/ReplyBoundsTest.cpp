/*
 * Puts the hosted and the custom transport through the same hostile replies and checks that both
 * stay within their size, memory and time limits. A FaultServer sends bodies that are huge,
 * stalled, cut short or undecodable, in each of three framings. The fixture starts a request on
 * either route, and classify maps the routes' differing errors to one Outcome, so a single
 * expectation serves both. Time is virtual: a deadline passes only when a test advances the clock,
 * after the server has reached the wanted state.
 */
#include "AsyncTestSupport.h"
#include "core/async/VirtualClock.h"
#include "providers/CustomAPI.h"
#include "providers/CustomAPITransport.h"
#include "providers/OfficialSessionTransport.h"
#include "stub-service/FaultServer.h"

#include <QFile>
#include <QNetworkProxy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill {
namespace {

using stub::BodyFraming;
using stub::FaultReply;
using stub::FaultServer;
using Reply = Result<HTTPReply, RequestError>;

constexpr qint64 kMiB = 1024 * 1024;

/// Peak resident memory of this process since the last `reset`, in bytes (Linux: VmHWM).
struct PeakMemory {
    // Writing 5 makes the kernel drop the recorded peak to the present resident size. If the file
    // can't be opened, the older peak stays, which can only make the measured growth look larger.
    static void reset() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) {
            clear.write("5");
        }
    }
    // The field name includes its colon, since the rest of the line is parsed right after it. The
    // result is -1 if the file or the field isn't there.
    static qint64 current(const char* field = "VmHWM:") {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const auto& line : status.readAll().split('\n')) {
            if (line.startsWith(field)) {
                // The kernel reports kB after some padding: "VmHWM:    2048 kB" is trimmed to
                // "2048 kB", the first word is taken, and 2048 * 1024 gives 2097152 bytes.
                return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
            }
        }
        return -1;
    }
};

enum class Route { hosted, custom };

const char* name(Route route) {
    return route == Route::hosted ? "hosted" : "custom";
}

const char* name(BodyFraming framing) {
    switch (framing) {
    case BodyFraming::contentLength:
        return "Content-Length";
    case BodyFraming::chunked:
        return "chunked";
    case BodyFraming::closeDelimited:
        return "close-delimited";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new framing isn't handled.
    return "?";
}

/// What a route made of a reply, in the terms both routes share.
enum class Outcome { reply, tooLong, timedOut, transportFailure, other };

// A timeout can arrive in two forms, as a CustomAPIError recognised by its message or as a
// TransportError with Qt's timeout code. Both become timedOut. The messages are compared with the
// transport's own constants, so a changed wording doesn't break the tests.
Outcome classify(const Reply& result) {
    if (result.ok()) {
        return Outcome::reply;
    }
    if (const auto* custom = std::get_if<CustomAPIError>(&result.error())) {
        if (custom->message == CustomAPITransport::kTooLongMessage) {
            return Outcome::tooLong;
        }
        return custom->message == CustomAPITransport::kTimeoutMessage ? Outcome::timedOut : Outcome::other;
    }
    if (const auto* transport = std::get_if<TransportError>(&result.error())) {
        return transport->code == QNetworkReply::TimeoutError ? Outcome::timedOut : Outcome::transportFailure;
    }
    return Outcome::other;
}

std::ostream& operator<<(std::ostream& out, Outcome outcome) {
    // Indexed by the enumerator's value, so the names must keep the order of Outcome and grow with
    // it.
    static constexpr const char* kNames[] = {"reply", "too long", "timed out", "transport failure", "other"};
    return out << kNames[static_cast<int>(outcome)];
}

class ReplyBoundsTest : public testing::Test {
protected:
    void SetUp() override { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    /// Starts one request on `route` with a deadline 10 s ahead on the virtual clock.
    test::Collected<Reply> start(Route route, const FaultServer& server) {
        HTTPRequest request;
        request.method = "POST";
        request.request.setUrl(QUrl(server.baseURL() + QStringLiteral("/v1/chat/completions")));
        request.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.body = "{}";
        // Both routes get the same point on the same clock but take it differently: the hosted one
        // inside the request, the custom one as an argument.
        const auto deadline = clock.uptime() + 10s;
        if (route == Route::hosted) {
            request.deadline = HTTPRequest::Deadline{&clock, deadline};
            return test::collect(hosted.send(std::move(request), {}));
        }
        return test::collect(custom.data(std::move(request), deadline));
    }

    /// Runs one request to its end, before its deadline: the clock never moves here.
    std::optional<Reply> run(Route route, const FaultServer& server) {
        auto result = start(route, server);
        // The outcome of the wait isn't checked here. If it gives up, the returned optional is
        // empty and the caller's assertion reports it.
        test::waitUntil([&] { return result->has_value(); });
        return *result;
    }

    // Must be declared before the custom transport, which is constructed with it; members are
    // built in this order and destroyed in reverse.
    VirtualClock clock;
    OfficialSessionTransport hosted;
    CustomAPITransport custom{clock};
};

constexpr BodyFraming kFramings[] = {BodyFraming::contentLength, BodyFraming::chunked,
                                     BodyFraming::closeDelimited};

TEST_F(ReplyBoundsTest, AHugeBodyStopsAtTheCapWithoutBeingBuffered) {
    // Far above the 64 MiB allowed below, so a transport that buffered the whole body couldn't
    // pass.
    constexpr qint64 kBody = 500 * kMiB;
    const QByteArray bomb = FaultReply::deflatedZeros(512 * kMiB); // about 0.5 MB on the wire
    for (const Route route : {Route::hosted, Route::custom}) {
        for (const BodyFraming framing : kFramings) {
            for (const bool deflated : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << name(route) << ", " << name(framing) << (deflated ? ", deflate bomb" : ""));
                FaultReply reply;
                reply.framing = framing;
                if (deflated) {
                    reply.prefix = bomb;
                    reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "deflate"));
                } else {
                    reply.prefix = "{\"pad\":\"";
                    reply.fillBytes = kBody;
                }
                FaultServer server(reply);
                ASSERT_TRUE(server.start().ok());
                // Read once the compressed data exists and the server is running, so their memory
                // belongs to the baseline. The peak is reset after that, or the high mark of an
                // earlier round would count as growth in this one.
                const qint64 before = PeakMemory::current("VmRSS:");
                PeakMemory::reset();
                const auto result = run(route, server);
                const qint64 growth = PeakMemory::current() - before;
                ASSERT_TRUE(result.has_value()) << "no outcome before the deadline";
                // A plain body runs into the size cap and is reported as too long. The compressed
                // one, small on the wire, fails as a transport error instead.
                EXPECT_EQ(classify(*result), deflated ? Outcome::transportFailure : Outcome::tooLong);
                // The bound is much wider than the reply cap to leave room for buffers and the
                // allocator, yet a fraction of the 500 or 512 MiB a full body would take.
                EXPECT_LT(growth, 64 * kMiB) << "peak growth " << growth / kMiB << " MiB";
                // Reading stopped at the cap: the server could not hand on more than the socket buffers hold.
                EXPECT_LT(server.bodyBytesWritten(), 64 * kMiB);
            }
        }
    }
}

TEST_F(ReplyBoundsTest, TheDeadlineEndsABodyThatStallsOrNeverEnds) {
    for (const Route route : {Route::hosted, Route::custom}) {
        for (const BodyFraming framing : kFramings) {
            SCOPED_TRACE(testing::Message() << name(route) << ", " << name(framing));
            FaultReply reply;
            reply.framing = framing;
            // The server promises or prepares 200,000 bytes and stops halfway. That is below the
            // size cap, so only the deadline can end the request.
            reply.fillBytes = 200'000;
            reply.stallAfter = 100'000; // under the cap, then nothing more, the connection kept open
            FaultServer server(reply);
            ASSERT_TRUE(server.start().ok());
            auto result = start(route, server);
            // Waits until the server has written everything before the stall. Otherwise the
            // deadline could pass while the body is still flowing, and the stall wouldn't be
            // tested.
            ASSERT_TRUE(test::waitUntil([&] { return server.bodyBytesWritten() >= 100'000; }));
            // The deadline lies 10 s after the start: at 9 s the request must still be pending,
            // and the last second ends it. The clock keeps running on through the rounds, which is
            // fine because start counts from its present time.
            clock.advance(9s);
            EXPECT_FALSE(result->has_value());
            clock.advance(1s);
            ASSERT_TRUE(test::waitUntil([&] { return result->has_value(); }));
            EXPECT_EQ(classify(**result), Outcome::timedOut);
        }
    }
}

TEST_F(ReplyBoundsTest, BodiesThatDoNotDecodeOrEndEarlyAreTransportFailures) {
    struct Case {
        const char* name;
        FaultReply reply;
        Outcome expected;
    };
    // The edit runs last, so a case can replace the default framing or body, as the bomb does with
    // its prefix.
    const auto with = [](BodyFraming framing, std::function<void(FaultReply&)> edit) {
        FaultReply reply;
        reply.framing = framing;
        reply.prefix = "{\"a\":1}";
        edit(reply);
        return reply;
    };
    const auto bomb = FaultReply::deflatedZeros(64 * kMiB); // about 64 KB on the wire
    // Each of the three framings adds three cases, and two of them add two more for cut bodies, so
    // 3 * 3 + 2 * 2 = 13 cases run on each route.
    std::vector<Case> cases;
    for (const BodyFraming framing : kFramings) {
        const std::string f = name(framing);
        // The control case: it shows that the plain reply gets through in this framing, so the
        // failures of the others come from their edits.
        cases.push_back({"whole body", with(framing, [](FaultReply&) {}), Outcome::reply});
        cases.push_back({"deflate bomb",
                         with(framing,
                              [&bomb](FaultReply& r) {
                                  r.prefix = bomb;
                                  r.headers.append(
                                      std::pair<QByteArray, QByteArray>("Content-Encoding", "deflate"));
                              }),
                         Outcome::transportFailure});
        cases.push_back({"gzip that does not decode",
                         with(framing,
                              [](FaultReply& r) {
                                  // Only the header changes. The body is still the plain {"a":1},
                                  // which isn't gzip data.
                                  r.headers.append(
                                      std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
                              }),
                         Outcome::transportFailure});
        // In a close-delimited body the closing of the connection is the regular end, so a cut
        // there can't be told from a complete reply. The other two framings announce their end and
        // reveal a missing rest.
        if (framing != BodyFraming::closeDelimited) {
            for (const bool reset : {false, true}) {
                cases.push_back({reset ? "reset mid-body" : "closed mid-body",
                                 with(framing,
                                      [reset](FaultReply& r) {
                                          // The cut comes at half of the 300,000 bytes, all of it
                                          // below the size cap, so the early end is the only
                                          // possible cause of failure.
                                          r.fillBytes = 300'000;
                                          r.cutAfter = 150'000;
                                          r.reset = reset;
                                      }),
                                 Outcome::transportFailure});
            }
        }
    }
    for (const Route route : {Route::hosted, Route::custom}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << name(route) << ", " << name(c.reply.framing) << ", " << c.name);
            // A cut body reads as complete only by chance of timing: ask several times.
            for (int attempt = 0; attempt < (c.reply.cutAfter ? 20 : 1); ++attempt) {
                // Each attempt gets a server of its own, so no connection or state is left over
                // from the previous one.
                FaultServer server(c.reply);
                ASSERT_TRUE(server.start().ok());
                const auto result = run(route, server);
                ASSERT_TRUE(result.has_value());
                const auto outcome = classify(*result);
                if (outcome == c.expected) {
                    continue;
                }
                // Records the failure without leaving the test, and the break then drops this
                // case's remaining attempts, so the other cases still run. The first 40 bytes of
                // the body show what was wrongly accepted.
                ADD_FAILURE() << "got " << outcome << "attempt " << attempt << ", body "
                              << (result->ok() ? result->value().body.left(40).toStdString() : std::string());
                break;
            }
        }
    }
}

} // namespace
} // namespace quill
