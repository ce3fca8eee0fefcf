/*
 * Drives the connection check and the device profile upload of PresetStore against a scripted
 * session and a virtual clock. A test queues replies by path, some with a delay, spawns the
 * operation as a task, moves the clock and then looks at the recorded requests, the status changes
 * and the log. Time passes when the test advances the clock, so limits can be checked to the
 * millisecond. Replies queued for the same path are used up in order.
 */
#include "FakeKeychain.h"
#include "FakeOfficialSession.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "presets/OfficialConnectionProbe.h"
#include "presets/PresetStore.h"
#include "settings/QtPrinters.h"
#include "settings/ServiceURLs.h"
#include "support/CapturingLogger.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using Status = PresetConnectionStatus;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

const QString kCheckPath = QStringLiteral("/v1/chat/completions");
const QString kCreditsPath = QStringLiteral("/v1/credits/status");
const QString kProfilePath = QStringLiteral("/v1/device-profile");

// The store receives this function itself and the upload test calls it again for the expected
// body, so it has to return the same values on each call.
DeviceProfile sampleProfile() {
    DeviceProfile profile;
    profile.modelIdentifier = QStringLiteral("Test Machine");
    profile.processor = QStringLiteral("Test CPU");
    profile.memoryGB = 16;
    profile.macOSVersion = QStringLiteral("6.1.0");
    profile.appVersion = QStringLiteral("1.2.3");
    profile.appBuild = QStringLiteral("42");
    return profile;
}

class ConnectionCheckTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::CapturingLogger log{clock};
    DefaultsStore defaults;
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{clock};
    // Declared after the objects it is built from, because members are constructed in order of
    // declaration and destroyed in reverse.
    PresetStore store{
        PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, sampleProfile}};
    QList<Status> states;

    void SetUp() override {
        // Connected without a context object, so the lambda runs directly inside the signal and
        // reads the status of that moment. Changes made while the store was constructed are not in
        // the list.
        QObject::connect(&store, &PresetStore::connectionStatusChanged,
                         [this] { states.append(store.connectionStatus()); });
    }

    // Wraps the call in a task with a stop token of its own, so a test can run two checks side by
    // side and cancel one of them.
    TaskHandle<> startCheck(bool force) {
        return TaskHandle<>::spawn([this, force](std::stop_token stop) -> QCoro::Task<void> {
            co_await store.checkConnection(force, stop);
        });
    }

    TaskHandle<> startUpload() {
        return TaskHandle<>::spawn([this](std::stop_token stop) -> QCoro::Task<void> {
            co_await store.syncRegisteredDeviceProfile(service::officialBaseURL(), stop);
        });
    }

    static Result<HTTPReply, RequestError> reply(int status, Headers headers = {}) {
        return test::FakeOfficialSession::reply(status, std::move(headers));
    }
};

TEST_F(ConnectionCheckTest, CustomPresetIsNeverCheckedHere) {
    ASSERT_TRUE(store
                    .saveConfiguration(
                        [] {
                            APIPreset p;
                            p.id = QStringLiteral("c");
                            p.baseURL = QStringLiteral("https://c.example.com/v1");
                            p.modelName = QStringLiteral("m");
                            return p;
                        }(),
                        QStringLiteral("k"), true)
                    .ok());
    // Saving may itself have changed the status; from here on the list shows only what the check
    // does.
    states.clear();
    auto check = startCheck(true);
    clock.advance(1s);
    EXPECT_TRUE(check.isFinished());
    EXPECT_TRUE(session.requests.isEmpty());
    EXPECT_TRUE(states.isEmpty());
    // The generation stays at 0 although the check was forced, so a custom preset is turned away
    // before a check is counted as begun.
    EXPECT_EQ(store.connectionCheckGeneration(), 0);
}

TEST_F(ConnectionCheckTest, SuccessfulCheckReadsTheCreditsAndStaysCheckingForAMoment) {
    // Nothing is queued for kCheckPath, so the session's own answer has to count as success for
    // the credit query to follow.
    session.script(kCreditsPath, reply(200, {{"x-credits-remaining", "37"}}));
    auto check = startCheck(false);
    clock.settle();
    EXPECT_EQ(store.connectionStatus(), Status::checking);
    // The replies take no time, yet the checking state is held for 200 ms: still there at 199 ms
    // and gone at 200 ms.
    clock.advance(199ms);
    EXPECT_EQ(store.connectionStatus(), Status::checking);
    clock.advance(1ms);
    EXPECT_TRUE(check.isFinished());
    EXPECT_EQ(states, (QList<Status>{Status::checking, Status::ok}));
    EXPECT_EQ(store.creditsRemaining(), 37);
    // The reply carries just the remaining figure; the total of 100 and the bonus of 0 come from
    // the store.
    EXPECT_EQ(store.creditsTotal(), 100);
    EXPECT_EQ(store.creditsBonus(), 0);

    ASSERT_EQ(session.requestPaths(), (QStringList{kCheckPath, kCreditsPath}));
    const HTTPRequest& probe = session.requests.at(0);
    EXPECT_EQ(probe.method, "POST");
    EXPECT_EQ(probe.url().toString(), service::officialBaseURL() + kCheckPath);
    EXPECT_EQ(probe.request.rawHeader("Content-Type"), "application/json");
    // Qt counts transfer timeouts in milliseconds, so the check gets 15 seconds and the credit
    // query below gets 10.
    EXPECT_EQ(probe.request.transferTimeout(), 15000);
    const QJsonObject body = QJsonDocument::fromJson(probe.body).object();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("deepseek-flash"));
    EXPECT_TRUE(probe.body.contains("ceshi"));
    EXPECT_EQ(session.requests.at(1).method, "GET");
    EXPECT_EQ(session.requests.at(1).request.transferTimeout(), 10000);
    EXPECT_EQ(session.requestBaseURLs.first(), service::officialBaseURL());
}

// A row without a credits reply expects that query not to be sent, which expectedRequests confirms
// with 1 in place of 2.
struct ReplyCase {
    const char* name;
    Result<HTTPReply, RequestError> check;
    std::optional<Result<HTTPReply, RequestError>> credits;
    Status expectedStatus;
    std::optional<qint64> expectedRemaining;
    qint64 expectedBonus;
    int expectedRequests;
};

// The store starts each case knowing 50 % and 3 bonus credits.
TEST_F(ConnectionCheckTest, RepliesDecideStateAndFigures) {
    // A 402 from the credit query is an answer and not a failure: the status is ok and both
    // figures drop to 0. In the failing rows and the unreadable one, the old 50 and 3 stay.
    const std::vector<ReplyCase> cases = {
        {"402 means no credits left", reply(200), reply(402), Status::ok, 0, 0, 2},
        {"unreadable figure keeps the old ones", reply(200), reply(200, {{"X-Credits-Remaining", "lots"}}),
         Status::ok, 50, 3, 2},
        {"bonus is read with the figure", reply(200),
         reply(200, {{"X-Credits-Remaining", "+12"}, {"X-Credits-Bonus", "4"}}), Status::ok, 12, 4, 2},
        {"server error skips the credit query", reply(500), std::nullopt, Status::fail, 50, 3, 1},
        {"credit query failure", reply(200), reply(503), Status::fail, 50, 3, 2},
        {"transport error", fail(RequestError{TransportError{QNetworkReply::HostNotFoundError, "no host"}}),
         std::nullopt, Status::fail, 50, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, and the first one leaves both figures at 0, so they are set
        // again before each check.
        store.updateCreditsDisplay(50, 3);
        session.requests.clear();
        session.script(kCheckPath, c.check);
        if (c.credits) {
            session.script(kCreditsPath, *c.credits);
        }
        // Forced, because the rows follow each other one second apart and an unforced check that
        // soon would be skipped.
        auto check = startCheck(true);
        clock.advance(1s);
        ASSERT_TRUE(check.isFinished());
        EXPECT_EQ(store.connectionStatus(), c.expectedStatus);
        EXPECT_EQ(store.creditsRemaining(), c.expectedRemaining);
        EXPECT_EQ(store.creditsBonus(), c.expectedBonus);
        EXPECT_EQ(session.requests.size(), c.expectedRequests);
    }
    // The 500, the 503 and the transport error log one entry each; the three rows that end in ok
    // log none.
    EXPECT_EQ(log.entries(QStringLiteral("checkConnection error")).size(), 3);
}

TEST_F(ConnectionCheckTest, FailureReasonsForTheLog) {
    const QString base = service::officialBaseURL();
    const auto run = [&](Result<HTTPReply, RequestError> check,
                         std::optional<Result<HTTPReply, RequestError>> credits) {
        session.script(kCheckPath, std::move(check));
        if (credits) {
            session.script(kCreditsPath, std::move(*credits));
        }
        // Calls the probe directly and not through the store, because the reason is read from its
        // result. The clock must advance before the result is taken, or the task would not have
        // finished.
        auto task = TaskHandle<ConnectionCheckResult>::spawn([&](std::stop_token stop) {
            return OfficialConnectionProbe::run(session, *OfficialConnectionProbe::checkRequest(base), base,
                                                stop);
        });
        clock.advance(1s);
        return task.result().value().error;
    };
    // A default-constructed reply has no HTTP response in it, which the probe reports as invalid
    // and not as a status code.
    HTTPReply notHTTP;
    EXPECT_EQ(run(reply(500), std::nullopt), QStringLiteral("upstream_http_500"));
    EXPECT_EQ(run(notHTTP, std::nullopt), QStringLiteral("upstream_invalid_response"));
    // A 204 passes as success, so the probe goes on to the credits. The prefix of the reason tells
    // which of the two requests failed.
    EXPECT_EQ(run(reply(204), reply(401)), QStringLiteral("credits_http_401"));
    EXPECT_EQ(run(reply(200), notHTTP), QStringLiteral("credits_invalid_response"));
    // For a transport error the reason is the transport's own message, without a prefix.
    EXPECT_EQ(run(fail(RequestError{TransportError{QNetworkReply::TimeoutError, "timed out"}}), std::nullopt),
              QStringLiteral("timed out"));
}

TEST_F(ConnectionCheckTest, SecondForcedCheckReplacesTheFirst) {
    session.script(kCheckPath, reply(200), 1s); // abandoned when the second check starts
    session.script(kCheckPath, reply(200), 500ms);
    session.script(kCreditsPath, reply(200, {{"X-Credits-Remaining", "20"}}));
    auto first = startCheck(true);
    clock.advance(100ms);
    auto second = startCheck(true);
    // The second check starts at 100 ms and has its reply at 600 ms. Going on to 2.1 s also passes
    // the 1 s at which the first reply was due, so a late effect of the first check would show.
    clock.advance(2s);
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    // The status was already checking when the second check took over, so there is no second
    // change, and no unknown in between.
    EXPECT_EQ(states, (QList<Status>{Status::checking, Status::ok}));
    EXPECT_EQ(store.creditsRemaining(), 20);
    // Both checks sent their first request, but just one went on to ask for the credits.
    EXPECT_EQ(session.requestPaths(), (QStringList{kCheckPath, kCheckPath, kCreditsPath}));
}

TEST_F(ConnectionCheckTest, UnforcedChecksAreDeduplicated) {
    session.script(kCheckPath, reply(200), 1s);
    auto running = startCheck(false);
    clock.advance(100ms);
    auto joined = startCheck(false); // a check is running: returns at once
    clock.settle();
    EXPECT_TRUE(joined.isFinished());
    EXPECT_FALSE(running.isFinished());
    clock.advance(1s);
    EXPECT_EQ(store.connectionStatus(), Status::ok);
    // One check request and one credit query: the joined call added none.
    EXPECT_EQ(session.requests.size(), 2);

    auto early = startCheck(false); // 1.1 s after the last check started
    clock.settle();
    EXPECT_TRUE(early.isFinished());
    EXPECT_EQ(session.requests.size(), 2);
    EXPECT_EQ(states, (QList<Status>{Status::checking, Status::ok}));

    // Brings the time to 2 s after the first check started. At 1.1 s a new check was still
    // skipped; here it goes through and sends its two requests.
    clock.advance(900ms);
    auto later = startCheck(false);
    clock.advance(1s);
    EXPECT_EQ(session.requests.size(), 4);
    EXPECT_EQ(states, (QList<Status>{Status::checking, Status::ok, Status::checking, Status::ok}));
}

TEST_F(ConnectionCheckTest, AbandonedCheckLeavesTheStateUnknown) {
    // The long delay makes sure the check is still waiting for its reply when it is cancelled one
    // second in.
    session.script(kCheckPath, reply(200), 5s);
    auto check = startCheck(true);
    clock.advance(1s);
    const qint64 generation = store.connectionCheckGeneration();
    check.cancel();
    clock.advance(100ms);
    EXPECT_TRUE(check.isFinished());
    // Cancelling says nothing about the connection, so the status goes to unknown and not to fail.
    EXPECT_EQ(store.connectionStatus(), Status::unknown);
    // Abandoning a check raises the generation by one more, beyond the number the check itself was
    // running under.
    EXPECT_EQ(store.connectionCheckGeneration(), generation + 1);
    EXPECT_EQ(session.requests.size(), 1); // the requests were abandoned too

    // Forced, as only 1.1 s have passed since the first check started. It shows that an abandoned
    // check does not block the next one.
    auto again = startCheck(true);
    clock.advance(1s);
    EXPECT_EQ(store.connectionStatus(), Status::ok);
}

// The number of requests tells whether there was a retry. A failedStatus of none means that no
// failure may be logged.
struct UploadCase {
    const char* name;
    std::vector<Result<HTTPReply, RequestError>> replies;
    int expectedRequests;
    std::optional<int> failedStatus; // "device profile sync failed" with this status
    bool success;
};

TEST_F(ConnectionCheckTest, DeviceProfileUploadRetriesOnceWhenAskedToWait) {
    // A second request follows a 429 with a usable wait, and the second answer is final even if it
    // is another 429. A missing wait, a zero one or 7200 seconds, above the limit of 3600, ends
    // the upload after one request. A reply that is not HTTP is logged with status 0.
    const std::vector<UploadCase> cases = {
        {"accepted", {reply(201)}, 1, std::nullopt, true},
        {"rate limited twice",
         {reply(429, {{"Retry-After", "5"}}), reply(429, {{"Retry-After", "5"}})},
         2,
         429,
         false},
        {"rate limited then accepted",
         {reply(429, {{"Retry-After", "5"}}), reply(200)},
         2,
         std::nullopt,
         true},
        {"no wait given", {reply(429)}, 1, 429, false},
        {"wait too long", {reply(429, {{"Retry-After", "7200"}})}, 1, 429, false},
        {"zero wait", {reply(429, {{"Retry-After", "0"}})}, 1, 429, false},
        {"not HTTP", {HTTPReply{}}, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Log, session and store are new for each row, so the counts below start at zero and no
        // reply is left over from the row before.
        test::CapturingLogger caseLog{clock};
        test::FakeOfficialSession caseSession{clock};
        PresetStore caseStore{PresetStore::Dependencies{defaults, keychain, caseLog.logger(), caseSession,
                                                        clock, sampleProfile}};
        for (const auto& r : c.replies) {
            caseSession.script(kProfilePath, r);
        }
        auto upload = TaskHandle<>::spawn([&](std::stop_token stop) -> QCoro::Task<void> {
            co_await caseStore.syncRegisteredDeviceProfile(
                service::officialBaseURL() + QStringLiteral("/v1/"), stop);
        });
        // With a wait of 5 seconds the retry must not have gone out after 4, and by 6 it must have
        // been sent and answered.
        clock.advance(4s);
        EXPECT_EQ(caseSession.requests.size(), 1);
        clock.advance(2s);
        ASSERT_TRUE(upload.isFinished());
        EXPECT_EQ(caseSession.requests.size(), c.expectedRequests);
        const auto failed = caseLog.entries(QStringLiteral("device profile sync failed"));
        EXPECT_EQ(failed.size(), c.failedStatus ? 1 : 0);
        if (c.failedStatus && !failed.isEmpty()) {
            EXPECT_EQ(failed.first()
                          .value(QStringLiteral("ctx"))
                          .toObject()
                          .value(QStringLiteral("status"))
                          .toInt(),
                      *c.failedStatus);
        }
        EXPECT_EQ(caseLog.entries(QStringLiteral("device profile sync success")).size(), c.success ? 1 : 0);
        // Logged when a retry follows, so its count is the number of requests less one. A 429
        // without a usable wait is logged as failed and not here.
        EXPECT_EQ(caseLog.entries(QStringLiteral("device profile sync rate limited")).size(),
                  c.expectedRequests - 1);
        const HTTPRequest& sent = caseSession.requests.first();
        // The base URL was passed with "/v1/" at its end and the path begins with "/v1" as well,
        // yet the segment may appear just once.
        EXPECT_EQ(sent.url().toString(), service::officialBaseURL() + kProfilePath);
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.body, sampleProfile().encode().value());
        EXPECT_EQ(caseSession.requestBaseURLs.first(), service::officialBaseURL());
    }
}

TEST_F(ConnectionCheckTest, DeviceProfileUploadErrorIsLogged) {
    session.script(kProfilePath,
                   fail(RequestError{OfficialSessionError::of(OfficialSessionError::Kind::redirected)}));
    // An error from the session itself, here a refused redirect, goes to the log under another
    // message than an answer with a bad status, so the two can be told apart.
    auto upload = startUpload();
    clock.advance(1s);
    EXPECT_TRUE(upload.isFinished());
    EXPECT_EQ(log.entries(QStringLiteral("device profile sync error")).size(), 1);
    EXPECT_TRUE(log.entries(QStringLiteral("device profile sync failed")).isEmpty());
}

} // namespace
} // namespace quill
