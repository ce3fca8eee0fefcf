/*
 * Tests first-run registration in two layers on a virtual clock. The first fixture runs single
 * attempts through a real preset store with a scripted session, and checks the outcome, the credit
 * figures and the log. The second replaces the attempt with a scripted function and checks only
 * the coordinator: joining, retrying, cutting a wait short and cancelling. No real time passes, so
 * start times and durations are compared exactly.
 */
#include "FakeKeychain.h"
#include "FakeOfficialSession.h"
#include "core/async/Sleep.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "presets/FirstRunRegistrationCoordinator.h"
#include "presets/PresetStore.h"
#include "settings/QtPrinters.h"
#include "settings/ServiceURLs.h"
#include "support/CapturingLogger.h"

#include <deque>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using Failure = AutomaticRegistrationFailure;
using Outcome = AutomaticRegistrationOutcome;
using Kind = OfficialSessionError::Kind;

class RegistrationAttemptTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::CapturingLogger log{clock};
    DefaultsStore defaults;
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{clock};
    // Built from the members above, so it has to be declared after them; it is also destroyed
    // before them.
    PresetStore store{PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}}};

    // Runs one attempt to its end. The task waits on the virtual clock, so nothing scripted with a
    // delay completes until time is advanced; 10 s is more than the longest delay used here, 1.5
    // s.
    Outcome attempt(const QString& baseURL) {
        auto task = TaskHandle<Outcome>::spawn(
            [&](std::stop_token) { return store.prepareAutomaticRegistration(baseURL); });
        clock.advance(10s);
        EXPECT_TRUE(task.isFinished());
        return *task.result();
    }

    // Takes the newest line, so a test that makes several attempts on one log sees the context of
    // the latest. Without such a line the object is empty and the comparisons fail.
    QJsonObject completedContext() const {
        const auto lines = log.entries(QStringLiteral("auto-register completed"));
        return lines.isEmpty() ? QJsonObject() : lines.last().value(QStringLiteral("ctx")).toObject();
    }
};

TEST_F(RegistrationAttemptTest, AnotherBaseURLIsRefusedWithoutARequest) {
    EXPECT_EQ(attempt(QStringLiteral("https://api.example.com")),
              Outcome::failed(Failure::invalidConfiguration));
    // The refusal comes before the session is asked and before the check is logged, which is why
    // the source below is local and not network.
    EXPECT_TRUE(session.sessionBaseURLs.isEmpty());
    EXPECT_TRUE(log.entries(QStringLiteral("auto-register check")).isEmpty());
    const QJsonObject context = completedContext();
    EXPECT_EQ(context.value(QStringLiteral("source")).toString(), QStringLiteral("local"));
    EXPECT_EQ(context.value(QStringLiteral("reason")).toString(), QStringLiteral("invalid_configuration"));
    EXPECT_EQ(log.entries(QStringLiteral("auto-register completed"))
                  .first()
                  .value(QStringLiteral("level"))
                  .toString(),
              QStringLiteral("WARN"));
}

TEST_F(RegistrationAttemptTest, ReadyAttemptTakesTheSessionFigures) {
    // The session reports 130 credits, above the limit of 100, and a bonus of 6: the store keeps
    // 100 and 6.
    session.scriptSession(
        OfficialAuthSession{QStringLiteral("id-0000000000000001"), QStringLiteral("qx2_t"), 130, 6}, 1500ms);
    // The path and the trailing slash are accepted as the same service, and the session is asked
    // with the plain base URL.
    EXPECT_EQ(attempt(service::officialBaseURL() + QStringLiteral("/v1/")), Outcome::ready());
    EXPECT_EQ(session.sessionBaseURLs, QStringList{service::officialBaseURL()});
    EXPECT_EQ(store.creditsRemaining(), 100);
    EXPECT_EQ(store.creditsBonus(), 6);
    EXPECT_EQ(log.entries(QStringLiteral("auto-register check")).size(), 1);
    const QJsonObject context = completedContext();
    EXPECT_EQ(context.value(QStringLiteral("outcome")).toString(), QStringLiteral("ready"));
    EXPECT_EQ(context.value(QStringLiteral("source")).toString(), QStringLiteral("network"));
    // Measured on the virtual clock up to the answer, so it is the scripted 1500 ms and not the 10
    // s that attempt advances.
    EXPECT_EQ(context.value(QStringLiteral("elapsed_ms")).toInt(), 1500);
}

TEST_F(RegistrationAttemptTest, SessionErrorsMapToFailures) {
    // Several causes share one failure: a refused installation and a rate limit count as server, a
    // keychain fault and a redirect as network. Cancellation depends on its form: the session's
    // own cancelled kind stays cancelled, but a bare CancellationError is reported as network.
    const std::vector<std::pair<RequestError, Failure>> cases = {
        {OfficialSessionError::server(500), Failure::server},
        {OfficialSessionError::of(Kind::installationRefused), Failure::server},
        {OfficialSessionError::of(Kind::rateLimited), Failure::server},
        {OfficialSessionError::of(Kind::keychain), Failure::network},
        {OfficialSessionError::of(Kind::redirected), Failure::network},
        {OfficialSessionError::of(Kind::invalidResponse), Failure::invalidResponse},
        {OfficialSessionError::of(Kind::invalidConfiguration), Failure::invalidConfiguration},
        {OfficialSessionError::of(Kind::offline), Failure::offline},
        {OfficialSessionError::of(Kind::timedOut), Failure::timedOut},
        {OfficialSessionError::of(Kind::cannotConnect), Failure::cannotConnect},
        {OfficialSessionError::of(Kind::cancelled), Failure::cancelled},
        {TransportError{QNetworkReply::ConnectionRefusedError, QStringLiteral("refused")}, Failure::network},
        {CancellationError{}, Failure::network},
    };
    // One store runs all the cases in turn, so a failure must not keep the next attempt from
    // starting.
    for (const auto& [error, failure] : cases) {
        SCOPED_TRACE(rawValue(failure).toStdString());
        session.scriptSession(fail(error));
        EXPECT_EQ(attempt(service::officialBaseURL()), Outcome::failed(failure));
        EXPECT_EQ(completedContext().value(QStringLiteral("reason")).toString(), rawValue(failure));
    }
    // After all these failures there is still no figure, rather than a zero that would read as
    // used-up credit.
    EXPECT_EQ(store.creditsRemaining(), std::nullopt);
}

/// A registration attempt function scripted with outcomes, each after a delay.
class ScriptedAttempts {
public:
    explicit ScriptedAttempts(Clock& clock)
        : m_clock(clock) {}

    std::deque<Outcome> outcomes;
    Nanoseconds delay = 1s;
    int calls = 0;
    std::vector<Nanoseconds> startedAt;

    // The returned function keeps a pointer to this object, which therefore has to outlive the
    // coordinator that calls it.
    FirstRunRegistrationCoordinator::Attempt function() {
        return [this](std::stop_token) -> QCoro::Task<Outcome> {
            // Counted on entry, before the wait, so an attempt that is still running or was
            // cancelled is included.
            ++calls;
            startedAt.push_back(m_clock.uptime());
            // The stop token is ignored: a cancelled attempt still runs its full delay and returns
            // its outcome. CancelSuppressesReadyAndRetry relies on this.
            co_await sleepFor(m_clock, delay);
            // The outcome is picked after the wait, and an empty queue means ready. Two scripted
            // failures thus make the third attempt succeed.
            Outcome next = outcomes.empty() ? Outcome::ready() : outcomes.front();
            if (!outcomes.empty()) {
                outcomes.pop_front();
            }
            co_return next;
        };
    }

private:
    Clock& m_clock;
};

class CoordinatorTest : public ::testing::Test {
protected:
    VirtualClock clock;
    ScriptedAttempts attempts{clock};
    int readyCalls = 0;
    // Uses the clock, the attempts and the counter, so it comes after them. The 10 s is the wait
    // between a failed attempt and its retry.
    FirstRunRegistrationCoordinator coordinator{clock, 10s, attempts.function(), [this] { ++readyCalls; }};

    TaskHandle<Outcome> prepare() {
        return TaskHandle<Outcome>::spawn([this](std::stop_token) { return coordinator.prepare(); });
    }
};

TEST_F(CoordinatorTest, StartRequestsJoinTheAttemptInFlight) {
    coordinator.prewarm();
    auto tutorial = prepare();
    // Three requests arrive before the first attempt ends at 1 s; all share that attempt, and
    // ready is reported once for the three.
    coordinator.prewarm();
    clock.advance(2s);
    EXPECT_EQ(attempts.calls, 1);
    ASSERT_TRUE(tutorial.isFinished());
    EXPECT_EQ(*tutorial.result(), Outcome::ready());
    EXPECT_EQ(readyCalls, 1);
    EXPECT_FALSE(coordinator.isAttempting());

    coordinator.prewarm(); // done: a later request runs a new attempt
    clock.advance(2s);
    EXPECT_EQ(attempts.calls, 2);
    EXPECT_EQ(readyCalls, 2);
}

TEST_F(CoordinatorTest, TransientFailuresAreRetriedEveryTenSeconds) {
    attempts.outcomes = {Outcome::failed(Failure::network), Outcome::failed(Failure::server)};
    const Nanoseconds start = clock.uptime();
    coordinator.prewarm();
    // The attempts start at 0 s, 11 s and 22 s and the last ends at 23 s, so 30 s covers the
    // series with time to spare.
    clock.advance(30s);
    EXPECT_EQ(attempts.calls, 3);
    ASSERT_EQ(attempts.startedAt.size(), 3u);
    EXPECT_EQ(attempts.startedAt[1] - start, 11s); // 1 s attempt + 10 s wait
    EXPECT_EQ(attempts.startedAt[2] - start, 22s);
    EXPECT_EQ(readyCalls, 1);
    EXPECT_FALSE(coordinator.isWaitingToRetry());
    // Long enough for several more retries, had the success not ended the series.
    clock.advance(60s);
    EXPECT_EQ(attempts.calls, 3);
}

TEST_F(CoordinatorTest, HopelessFailuresAreNotRetried) {
    for (const auto failure : {Failure::invalidConfiguration, Failure::cancelled}) {
        SCOPED_TRACE(rawValue(failure).toStdString());
        // The coordinator is shared by both cases, so the count starts again while the coordinator
        // carries over from the earlier failure.
        attempts.calls = 0;
        attempts.outcomes = {Outcome::failed(failure)};
        auto tutorial = prepare();
        clock.advance(60s);
        EXPECT_EQ(attempts.calls, 1);
        EXPECT_EQ(*tutorial.result(), Outcome::failed(failure));
        EXPECT_FALSE(coordinator.isWaitingToRetry());
    }
    EXPECT_EQ(readyCalls, 0);
}

TEST_F(CoordinatorTest, PrepareCutsAPendingRetryShort) {
    attempts.outcomes = {Outcome::failed(Failure::offline)};
    coordinator.prewarm();
    // The attempt failed at 1 s and its retry is due at 11 s; now, at 3 s, the coordinator is
    // waiting.
    clock.advance(3s);
    EXPECT_TRUE(coordinator.isWaitingToRetry());
    auto tutorial = prepare();
    // The new attempt starts at 3 s without waiting for 11 s and ends at 4 s, just before the
    // clock stops at 4.001 s.
    clock.advance(1s + 1ms);
    EXPECT_EQ(attempts.calls, 2);
    ASSERT_TRUE(tutorial.isFinished());
    EXPECT_EQ(*tutorial.result(), Outcome::ready());
    clock.advance(30s);
    EXPECT_EQ(attempts.calls, 2); // the cancelled retry never fires
}

TEST_F(CoordinatorTest, CancelSuppressesReadyAndRetry) {
    auto tutorial = prepare();
    clock.advance(500ms);
    // Cancelled halfway through the 1 s attempt, which still runs to its end.
    coordinator.cancel();
    clock.advance(30s);
    ASSERT_TRUE(tutorial.isFinished());
    EXPECT_EQ(*tutorial.result(), Outcome::ready()); // the waiting caller still gets the outcome
    EXPECT_EQ(readyCalls, 0);

    // The same with a failure: it would normally be retried after 10 s, but the cancelled attempt
    // schedules nothing. The two calls counted below are one from each half.
    attempts.outcomes = {Outcome::failed(Failure::network)};
    coordinator.prewarm();
    clock.advance(500ms);
    coordinator.cancel();
    clock.advance(30s);
    EXPECT_EQ(attempts.calls, 2);
    EXPECT_FALSE(coordinator.isWaitingToRetry());
}

} // namespace
} // namespace quill
