/*
 * Tests the steps that make an application's focused element reachable: a role read, the manual
 * accessibility attribute, then the enhanced interface with its longer wait. Scripted backends
 * stand in for the application, and a virtual clock lets the tests stop one millisecond before a
 * deadline. Further tests run the system backend against a simulated desktop and check its
 * time-outs and how it recognises an editable focus. The last group lets backend calls block on
 * another thread, so those tests must run the main event loop to receive answers and must release
 * the backend to let it go on.
 */
#include "input/AXTargetResolver.h"

#include "core/async/MainThread.h"
#include "core/async/VirtualClock.h"
#include "input/AXTargetResolverBackend.h"
#include "input/SystemAXTargetResolverBackend.h"
#include "platform/AXAttribute.h"
#include "platform/sim/SimDesktop.h"
#include "support/CapturingLogger.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace quill;
using namespace std::chrono_literals;
using Readability = sim::SimAccessibility::Readability;

namespace {

// Both parameters are taken by value so that the coroutine frame owns them: the task and the slot
// must outlive the caller's scope while the coroutine is suspended.
template <typename T> QCoro::Task<void> store(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await std::move(task);
}

/// Starts `task`; its result appears in the returned slot when it finishes.
template <typename T> std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    // The coroutine runs at once up to its first suspension, so a task that needs no wait has
    // filled the slot before start returns. Otherwise the slot stays empty until the clock or the
    // event loop resumes it.
    [[maybe_unused]] auto running = store(std::move(task), out);
    return out;
}

/// A scripted application: when its focused element becomes available, and its two attributes.
class FakeBackend final : public AXTargetResolverBackend {
public:
    // Remembers that the role was read, which is what opens the availableAfterPrewarm route below.
    void prewarmRole(std::int32_t) override {
        calls << QStringLiteral("prewarm");
        roleRead = true;
    }
    bool focusedElementAvailable(std::int32_t) override {
        calls << QStringLiteral("available?");
        // Any one of three routes is enough. The manual route looks at the attribute's present
        // value, so it opens after the resolver sets it; an empty optional does not equal true.
        return availableAlways || (availableAfterPrewarm && roleRead) ||
               (availableAfterManual && manual == true);
    }
    std::optional<bool> booleanAttribute(std::int32_t, const QString& name) override {
        calls << QStringLiteral("read ") + name;
        // Every name other than the manual attribute is treated as the enhanced one, here and in
        // the two methods below.
        return name == ax::kManualAccessibility ? manual : enhanced;
    }
    bool isAttributeSettable(std::int32_t, const QString& name) override {
        calls << QStringLiteral("settable ") + name;
        return name == ax::kManualAccessibility ? manualSettable : enhancedSettable;
    }
    // Succeeds whatever the settable flags say; it is the resolver that has to ask first, and the
    // recorded calls show whether it did.
    bool setBooleanAttribute(std::int32_t, const QString& name, bool value) override {
        calls << QStringLiteral("set ") + name;
        (name == ax::kManualAccessibility ? manual : enhanced) = value;
        return true;
    }

    bool availableAlways = false;
    bool availableAfterPrewarm = false;
    bool availableAfterManual = false;
    bool roleRead = false;
    std::optional<bool> manual = false;
    std::optional<bool> enhanced = false;
    bool manualSettable = true;
    bool enhancedSettable = true;
    // Every call in the order it came. Tests clear it between phases so that a comparison covers
    // one phase only.
    QStringList calls;
};

class AXTargetResolverTest : public ::testing::Test {
protected:
    /// Runs `prepare` to its end, advancing the clock through its waits.
    AXTargetPreparation prepare(const AXProcessGeneration& g = kGeneration) {
        // The 5 s are virtual and longer than the waits of a preparation. If the task were still
        // suspended, value() would throw and fail the test.
        auto out = start(resolver.prepare(g));
        clock.advance(5s);
        return out->value();
    }
    bool finish(const AXProcessGeneration& g = kGeneration) {
        auto out = start(resolver.finishEnhancedPreparation(g));
        clock.advance(5s);
        return out->value();
    }
    // The result is grouped by the order of this list, not by time. A message logged without a
    // mode ends in a space, which is why some expected strings below do too.
    QStringList messages() const {
        QStringList out;
        for (const auto& m : {"[ax-resolver] role prewarmed", "[ax-resolver] target available",
                              "[ax-resolver] enhanced requested", "[ax-resolver] enhanced already enabled",
                              "[ax-resolver] target still unavailable"}) {
            for (const auto& ctx : logs.contexts(QString::fromUtf8(m))) {
                out << QString::fromUtf8(m) + QStringLiteral(" ") +
                           ctx.value(QStringLiteral("mode")).toString();
            }
        }
        return out;
    }

    // Static because the default arguments above use it, and a default argument cannot name a
    // non-static member.
    static inline const AXProcessGeneration kGeneration{4242, QStringLiteral("org.chromium.Chromium"),
                                                        700'000'000.0};

    void SetUp() override { logs.logger().setDebugEnabled(true); }

    // The declaration order matters: the logger refers to the clock and the resolver to all three
    // members before it, so each must be constructed earlier and destroyed later.
    VirtualClock clock;
    test::CapturingLogger logs{clock};
    FakeBackend backend;
    // The fake has no lock and these tests run no event loop, so backend calls are made inline.
    // Resolvers created without this argument, further down, call their backend from another
    // thread.
    AXTargetResolver resolver{backend, logs.logger(), clock, AXBackendExecutor::inlineCalls()};
};

TEST_F(AXTargetResolverTest, ReachableAtOnceStoresNothing) {
    backend.availableAlways = true;
    EXPECT_EQ(prepare(), AXTargetPreparation::available);
    // Records exist to remember which steps were tried; an application that answers the first
    // check needs none.
    EXPECT_TRUE(resolver.processRecency().isEmpty());
    EXPECT_EQ(messages(), QStringList{QStringLiteral("[ax-resolver] target available role")});
    const auto ctx = logs.contexts(QStringLiteral("[ax-resolver] target available")).first();
    EXPECT_EQ(ctx.value(QStringLiteral("front_app_bundle")).toString(),
              QStringLiteral("org.chromium.Chromium"));
    EXPECT_EQ(ctx.value(QStringLiteral("front_process_id")).toInt(), 4242);
}

TEST_F(AXTargetResolverTest, RolePrewarmThenManualThenEnhanced) {
    backend.availableAfterPrewarm = true;
    EXPECT_EQ(prepare(), AXTargetPreparation::available);
    // The role read made inside a preparation is not reported as a prewarm. Only the explicit
    // prewarm call below adds that message.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("[ax-resolver] target available role")});

    // Prewarmed already: the manual step sets the attribute and waits 120 ms.
    const AXProcessGeneration second{77, QStringLiteral("b"), 1.0};
    backend.availableAfterPrewarm = false;
    backend.availableAfterManual = true;
    // Marks the role step as done for the second process, so the preparation skips it and the call
    // list below has no "prewarm".
    resolver.prewarm(second);
    backend.calls.clear();
    auto out = start(resolver.prepare(second));
    // 119 ms and then 1 ms pin the wait to exactly 120 ms: a shorter one would fill the slot too
    // early, a longer one would leave it empty.
    clock.advance(119ms);
    EXPECT_FALSE(out->has_value());
    clock.advance(1ms);
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ(**out, AXTargetPreparation::available);
    // One check comes first, then the attribute is read to see whether it is already on, then
    // tested for being settable before it is set. The last check follows the wait.
    EXPECT_EQ(backend.calls,
              (QStringList{"available?", "read AXManualAccessibility", "settable AXManualAccessibility",
                           "set AXManualAccessibility", "available?"}));
    EXPECT_TRUE(messages().contains(QStringLiteral("[ax-resolver] target available manual")));
    EXPECT_TRUE(messages().contains(QStringLiteral("[ax-resolver] role prewarmed ")));
}

TEST_F(AXTargetResolverTest, EnhancedRequestedThenFinished) {
    backend.manual = true; // already on: straight to the enhanced step, no wait
    EXPECT_EQ(prepare(), AXTargetPreparation::enhancedRequested);
    EXPECT_FALSE(backend.calls.contains(QStringLiteral("set AXManualAccessibility")));
    EXPECT_TRUE(backend.calls.contains(QStringLiteral("set AXEnhancedUserInterface")));

    // Before the wait completed: the same answer without touching the application.
    backend.calls.clear();
    // The helper moves the clock on by 5 s, yet the answer stays enhancedRequested: time alone
    // does not complete the enhanced wait, finishEnhancedPreparation does.
    EXPECT_EQ(prepare(), AXTargetPreparation::enhancedRequested);
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("available?")});

    // The 2.25 s wait, then one check and one retry after 80 ms.
    auto out = start(resolver.finishEnhancedPreparation(kGeneration));
    // More than 2.25 s have passed since the request, but the wait is still full length because it
    // is counted from this call.
    clock.advance(2249ms);
    EXPECT_FALSE(out->has_value());
    backend.calls.clear();
    clock.advance(1ms);
    EXPECT_FALSE(out->has_value());
    // Switched on between the first check, which failed at 2250 ms, and the retry at 2330 ms, so
    // success can only come from the retry.
    backend.availableAlways = true;
    clock.advance(80ms);
    ASSERT_TRUE(out->has_value());
    EXPECT_TRUE(**out);
    EXPECT_EQ(backend.calls, (QStringList{"available?", "available?"}));
    EXPECT_TRUE(messages().contains(QStringLiteral("[ax-resolver] target available enhanced")));

    // The wait is done for this generation: nothing more is tried.
    backend.availableAlways = false;
    EXPECT_EQ(prepare(), AXTargetPreparation::unavailable);
}

// The manual attribute cannot be set, so that step is passed over. The enhanced one is found on
// without a request from the resolver, which gives its own result and a shorter wait.
TEST_F(AXTargetResolverTest, EnhancedAlreadyOnWaitsBriefly) {
    backend.manualSettable = false;
    backend.enhanced = true;
    EXPECT_EQ(prepare(), AXTargetPreparation::enhancedAlreadyEnabled);
    EXPECT_TRUE(messages().contains(QStringLiteral("[ax-resolver] enhanced already enabled ")));
    auto out = start(resolver.finishEnhancedPreparation(kGeneration));
    // 180 ms to the first check and 80 ms to the retry. Both fail, so the answer is false after
    // 260 ms.
    clock.advance(180ms + 80ms);
    ASSERT_TRUE(out->has_value());
    EXPECT_FALSE(**out);
    EXPECT_TRUE(messages().contains(QStringLiteral("[ax-resolver] target still unavailable ")));
}

// With neither attribute settable, the first preparation runs out of steps. The second asks for
// availability again, since that may have changed, but repeats no step.
TEST_F(AXTargetResolverTest, NothingIsTriedTwice) {
    backend.manualSettable = false;
    backend.enhancedSettable = false;
    EXPECT_EQ(prepare(), AXTargetPreparation::unavailable);
    backend.calls.clear();
    EXPECT_EQ(prepare(), AXTargetPreparation::unavailable);
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("available?")});

    // A generation that never requested the enhanced interface finishes at once.
    auto out = start(resolver.finishEnhancedPreparation(kGeneration));
    EXPECT_EQ(*out, std::optional(false));
}

TEST_F(AXTargetResolverTest, CancellationDuringTheEnhancedWait) {
    EXPECT_EQ(prepare(), AXTargetPreparation::enhancedRequested);
    std::stop_source stop;
    auto out = start(resolver.finishEnhancedPreparation(kGeneration, stop.get_token()));
    // 1 s into the 2.25 s wait, so the stop arrives while the task is suspended.
    clock.advance(1s);
    stop.request_stop();
    // Lets work that is already due run before time moves; after one more millisecond the
    // cancelled task must have ended with false.
    clock.settle();
    clock.advance(1ms);
    ASSERT_TRUE(out->has_value());
    EXPECT_FALSE(**out);

    backend.availableAlways = true;
    out = start(resolver.finishEnhancedPreparation(kGeneration));
    // The second wait gets no credit for the second already spent: it is empty at 2249 ms and
    // answers at 2250 ms. The first check succeeds, so the 80 ms retry is not needed.
    clock.advance(2249ms);
    EXPECT_FALSE(out->has_value()) << "the wait was not marked complete";
    clock.advance(1ms);
    EXPECT_EQ(*out, std::optional(true));
}

// The limit is 128 records, oldest dropped first: after 129 processes, number 1 is gone and number
// 2 leads the list.
TEST_F(AXTargetResolverTest, RecordsAreBoundedAndReplacedOnPidReuse) {
    for (int pid = 1; pid <= 129; ++pid) {
        resolver.prewarm({pid, std::nullopt, 0});
    }
    EXPECT_EQ(resolver.processRecency().size(), 128);
    EXPECT_EQ(resolver.processRecency().first().processID, 2);
    backend.calls.clear();
    resolver.prewarm({1, std::nullopt, 0});
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("prewarm")}) << "the evicted record is gone";

    // The same process identifier with another launch time is another application, so what was
    // learnt about the earlier one must not be reused.
    const AXProcessGeneration relaunched{5, std::nullopt, 99};
    backend.availableAlways = true;
    EXPECT_EQ(prepare(relaunched), AXTargetPreparation::available);
    // Accepts either no record for process 5 or one for the new launch, as a target reachable at
    // once stores nothing; only the old record is ruled out.
    for (const auto& g : resolver.processRecency()) {
        EXPECT_FALSE(g.processID == 5 && g != relaunched);
    }
}

/// An application slow to tell its focus: nothing at a read's time-out, `look` when given longer.
class SlowToTellBackend final : public AXTargetResolverBackend {
public:
    void prewarmRole(std::int32_t) override {}
    bool focusedElementAvailable(std::int32_t) override { return false; }
    FocusLook awaitFocusedElement(std::int32_t, Nanoseconds timeout) override {
        // Keeps each time-out it was given, so a test can check both how often the resolver waited
        // and how long it was ready to wait.
        waited.append(timeout);
        return look;
    }
    // With both attributes off and not settable, the later steps cannot help, so the outcome of a
    // preparation depends on look.
    std::optional<bool> booleanAttribute(std::int32_t, const QString&) override { return false; }
    bool isAttributeSettable(std::int32_t, const QString&) override { return false; }
    bool setBooleanAttribute(std::int32_t, const QString&, bool) override { return false; }

    FocusLook look = FocusLook::none;
    QList<Nanoseconds> waited;
};

// A focus not told within a read's time-out is waited for, at every preparation, before anything is tried
// on the application; an application that publishes nothing below its windows is noted as having its
// accessibility off, until it tells its focus.
TEST(AXTargetResolverFocusWaitTest, TheApplicationIsGivenLongerToTellItsFocus) {
    using FocusLook = AXTargetResolverBackend::FocusLook;
    VirtualClock clock;
    test::CapturingLogger logs{clock};
    SlowToTellBackend backend;
    AXTargetResolver resolver(backend, logs.logger(), clock, AXBackendExecutor::inlineCalls());
    const AXProcessGeneration generation{4242, QStringLiteral("libreoffice-writer"), 1.0};
    const auto prepare = [&] {
        auto out = start(resolver.prepare(generation));
        clock.advance(5s);
        return out->value();
    };

    backend.look = FocusLook::editable;
    EXPECT_EQ(prepare(), AXTargetPreparation::available);
    EXPECT_EQ(prepare(), AXTargetPreparation::available);
    // Two preparations give two waits: a success is not remembered in place of asking again.
    EXPECT_EQ(backend.waited,
              (QList<Nanoseconds>{AXTargetResolver::kFocusWait, AXTargetResolver::kFocusWait}));
    EXPECT_EQ(logs.contexts(QStringLiteral("[ax-resolver] target available"))
                  .first()
                  .value(QStringLiteral("mode"))
                  .toString(),
              QStringLiteral("focus_wait"));
    EXPECT_FALSE(resolver.accessibilityOff(generation.processID));

    backend.look = FocusLook::switchedOff;
    EXPECT_EQ(prepare(), AXTargetPreparation::unavailable);
    // The mark is kept per process identifier, so another process is not affected.
    EXPECT_TRUE(resolver.accessibilityOff(generation.processID));
    EXPECT_FALSE(resolver.accessibilityOff(4343));
    EXPECT_TRUE(resolver.isRolePrewarmed(generation)) << "the other steps were still tried";

    backend.look = FocusLook::none;
    // A look of none ends without a target as well, but it clears the mark left by switchedOff.
    EXPECT_EQ(prepare(), AXTargetPreparation::unavailable);
    EXPECT_FALSE(resolver.accessibilityOff(generation.processID));
}

// The second argument is the identifier of the running program itself. It gives no generation when
// nothing is in front, nor when the program in front is that same one.
TEST(AXProcessGenerationTest, Current) {
    VirtualClock clock;
    sim::SimDesktop desktop{clock};
    EXPECT_FALSE(AXProcessGeneration::current(desktop, 1));
    const auto app = desktop.launch(QStringLiteral("org.example.App"), QStringLiteral("App"));
    desktop.activate(app.pid);
    const auto generation = AXProcessGeneration::current(desktop, 1);
    ASSERT_TRUE(generation);
    EXPECT_EQ(generation->processID, app.pid);
    EXPECT_EQ(generation->bundleID, QStringLiteral("org.example.App"));
    // The timestamp counts from another origin than Unix time, so the expected value is the
    // launch's whole Unix seconds less a fixed offset.
    EXPECT_DOUBLE_EQ(generation->launchTimestamp,
                     static_cast<double>(app.launchDate.toSecsSinceEpoch()) - 978'307'200.0);
    EXPECT_FALSE(AXProcessGeneration::current(desktop, app.pid)) << "this program in front";
}

TEST(SystemAXTargetResolverBackendTest, EnhancedInterfaceOnTheSimulatedDesktop) {
    VirtualClock clock;
    sim::SimDesktop desktop{clock};
    test::CapturingLogger logs{clock};
    logs.logger().setDebugEnabled(true);
    const auto app = desktop.launch(QStringLiteral("org.chromium.Chromium"), QStringLiteral("Chromium"));
    desktop.activate(app.pid);
    // A reference into the simulation: the settings below change the application itself, and
    // enhancedOn later shows what the resolver wrote to it.
    auto& state = desktop.accessibility().application(app.pid);
    state.readability = Readability::afterEnhancedUserInterface;
    state.manualSupported = false;
    SystemAXTargetResolverBackend backend(desktop.accessibility());
    AXTargetResolver resolver(backend, logs.logger(), clock, AXBackendExecutor::inlineCalls());
    const auto generation = *AXProcessGeneration::current(desktop, 1);

    auto prepared = start(resolver.prepare(generation));
    // Read without moving the clock: with the manual attribute unsupported, the preparation
    // reaches the enhanced request without a timed wait.
    ASSERT_EQ(*prepared, std::optional(AXTargetPreparation::enhancedRequested));
    EXPECT_TRUE(state.enhancedOn);
    auto finished = start(resolver.finishEnhancedPreparation(generation));
    // Covers the 2.25 s wait and the 80 ms retry.
    clock.advance(3s);
    EXPECT_EQ(*finished, std::optional(true));
    for (const auto& call : desktop.accessibility().calls()) {
        // The one long call: the wait for the application's own focus, made off the main thread.
        if (call.attribute == ax::kFocusedUIElement && call.timeout == 3s) {
            continue;
        }
        EXPECT_EQ(call.timeout, 300ms);
    }
}

// The focused element is told editable by its role, its editable state, or a settable value with a readable
// selection; none of those reads hands over its text, however long the document.
TEST(SystemAXTargetResolverBackendTest, AnEditableFocusIsToldWithoutReadingItsText) {
    const struct {
        const char* name;
        const char* role;
        // Empty means the element does not tell whether it is editable, which differs from telling
        // that it is not. The third case leaves it empty and is accepted for its settable value.
        std::optional<bool> editable;
        bool valueSettable;
        bool available;
    } cases[] = {
        {"text field", "AXTextField", std::nullopt, false, true},
        {"editable group", "AXGroup", true, false, true},
        {"settable value", "AXGroup", std::nullopt, true, true},
        {"neither", "AXGroup", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        sim::SimDesktop desktop{clock};
        const auto app = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop.activate(app.pid);
        auto& ax = desktop.accessibility();
        auto& element = ax.element(ax.textField(app.pid));
        element.role = QString::fromUtf8(c.role);
        element.editable = c.editable;
        element.valueSettable = c.valueSettable;
        // Over 100,000 characters, so a read that handed over any of the text would show up in the
        // fetched sum.
        desktop.focusedField().setText(QString(100000, u'a') + QStringLiteral(" wo xiang"));
        SystemAXTargetResolverBackend backend(ax);
        // Forgets the calls made while setting up, so that the sum covers just the two looks
        // below.
        ax.clearCalls();

        EXPECT_EQ(backend.focusedElementAvailable(static_cast<std::int32_t>(app.pid)), c.available);
        // The quick check and the longer wait must agree on every case.
        EXPECT_EQ(backend.awaitFocusedElement(static_cast<std::int32_t>(app.pid), 1s) ==
                      AXTargetResolverBackend::FocusLook::editable,
                  c.available);
        qint64 fetched = 0;
        for (const auto& call : ax.calls()) {
            fetched += call.fetched;
        }
        EXPECT_EQ(fetched, 0);
    }
}

/// A hung application: every call to it blocks its caller until the test lets it answer. Made with a
/// process identifier, only that application hangs; the others answer at once.
class HungBackend final : public AXTargetResolverBackend {
public:
    HungBackend() = default;
    explicit HungBackend(std::int32_t hungProcessID)
        : m_hungProcessID(hungProcessID) {}

    void prewarmRole(std::int32_t processID) override {
        prewarms += 1;
        // The count goes up before the call blocks, so a call that is still held is counted too.
        block(processID);
    }
    bool focusedElementAvailable(std::int32_t processID) override {
        block(processID);
        // Reached after the release, or at once for an application that does not hang, so an
        // answered preparation succeeds at its first check.
        return true;
    }
    std::optional<bool> booleanAttribute(std::int32_t, const QString&) override { return std::nullopt; }
    bool isAttributeSettable(std::int32_t, const QString&) override { return false; }
    bool setBooleanAttribute(std::int32_t, const QString&, bool) override { return false; }

    /// Whether a call is blocked now (waits at most `limit` for one).
    bool waitUntilBlocked(std::chrono::milliseconds limit) {
        // The flag is set by the first blocked call and stays set, so the wait also succeeds if
        // that call came in before this was reached.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_blocked; });
    }
    void release() {
        const std::lock_guard lock(m_mutex);
        // Stays true, so calls made after the release pass through without blocking.
        m_released = true;
        m_changed.notify_all();
    }
    // Atomic because it is raised on the calling thread and read by the test without taking the
    // mutex.
    std::atomic<int> prewarms = 0;

    std::thread::id callThread() {
        const std::lock_guard lock(m_mutex);
        return m_callThread;
    }

private:
    void block(std::int32_t processID) {
        // Zero stands for no particular application, in which case every call blocks.
        if (m_hungProcessID != 0 && processID != m_hungProcessID) {
            return;
        }
        std::unique_lock lock(m_mutex);
        m_blocked = true;
        m_callThread = std::this_thread::get_id();
        m_changed.notify_all();
        // Waiting gives up the mutex, which lets the test's thread read the state and call
        // release. The 10 s are real time and bound the block when a test ends early without a
        // release.
        m_changed.wait_for(lock, 10s, [this] { return m_released; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_blocked = false;
    bool m_released = false;
    std::thread::id m_callThread;
    std::int32_t m_hungProcessID = 0;
};

TEST(AXTargetResolverThreadTest, BackendCallsNeverHoldTheMainThread) {
    VirtualClock clock;
    test::CapturingLogger logs{clock};
    HungBackend backend;
    AXTargetResolver resolver(backend, logs.logger(), clock); // as the application creates it
    const AXProcessGeneration generation{4242, QStringLiteral("org.example.Hung"), 1.0};

    auto prepared = start(resolver.prepare(generation));
    // Holds the main thread until the call has arrived elsewhere. If the resolver called the
    // backend on this thread, start would not have returned yet.
    ASSERT_TRUE(backend.waitUntilBlocked(5s));
    EXPECT_NE(backend.callThread(), std::this_thread::get_id());
    EXPECT_FALSE(prepared->has_value());

    // The key listener shares the main thread: its work runs while the application hangs.
    bool keyHandled = false;
    postToMain([&keyHandled] { keyHandled = true; });
    // Delivers what is already posted without waiting for more, so keyHandled proves that the main
    // thread is free while the backend call is still blocked.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(keyHandled);
    EXPECT_FALSE(prepared->has_value());

    backend.release();
    QElapsedTimer waited;
    waited.start();
    // The answer comes back through the main thread's events, so they must be run here; sleeping
    // would never fill the slot. The limit is in real time.
    while (!prepared->has_value() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(*prepared, std::optional(AXTargetPreparation::available));
}

/// Runs the main thread's events until `done` holds (at most 5 s).
template <typename Condition> void runUntil(Condition done) {
    // Measured in real time, not on the virtual clock. It returns silently when the time is up, so
    // callers check the condition again afterwards.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// An application whose accessibility hangs holds the resolver's calls (its own, or the ones queued behind
// it) past their time-outs: the preparation goes on without an answer after the call limit, and the
// answer that comes in the end changes nothing.
TEST(AXTargetResolverThreadTest, AnUnansweredCallEndsThePreparationAfterTheLimit) {
    VirtualClock clock;
    test::CapturingLogger logs{clock};
    HungBackend backend;
    AXTargetResolver resolver(backend, logs.logger(), clock);
    const AXProcessGeneration generation{4242, QStringLiteral("org.example.Hung"), 1.0};

    auto prepared = start(resolver.prepare(generation));
    ASSERT_TRUE(backend.waitUntilBlocked(5s));
    // The limit runs on the virtual clock, so it passes at once while the backend stays blocked in
    // real time. One millisecond before it, the preparation must still be waiting.
    clock.advance(AXTargetResolver::kCallLimit - 1ms);
    EXPECT_FALSE(prepared->has_value());
    clock.advance(1ms);
    ASSERT_TRUE(prepared->has_value());
    EXPECT_EQ(*prepared, std::optional(AXTargetPreparation::unavailable));

    // Once a call queued behind it is answered, the late answer has come back too.
    backend.release();
    auto again = start(resolver.prepare(generation));
    runUntil([&] { return again->has_value(); });
    ASSERT_TRUE(again->has_value());
    // The late answer would have been available, since the backend returns true once released; the
    // slot must still hold the earlier result.
    EXPECT_EQ(*prepared, std::optional(AXTargetPreparation::unavailable));
    // One entry, for the first preparation. The clock does not move during the second, so that one
    // cannot reach the limit.
    EXPECT_EQ(logs.entries(QStringLiteral("[ax-resolver] no answer in time")).size(), 1);
}

TEST(AXTargetResolverThreadTest, APrewarmAskedAgainWhileTheFirstRunsReadsTheRoleOnce) {
    VirtualClock clock;
    test::CapturingLogger logs{clock};
    HungBackend backend;
    AXTargetResolver resolver(backend, logs.logger(), clock);
    const AXProcessGeneration generation{4242, QStringLiteral("org.example.Slow"), 1.0};
    const AXProcessGeneration other{4343, QStringLiteral("org.example.Other"), 1.0};

    EXPECT_TRUE(resolver.needsPrewarm(generation));
    resolver.prewarm(generation);
    ASSERT_TRUE(backend.waitUntilBlocked(5s));
    // A prewarm that is still running counts as taken care of, although isRolePrewarmed turns true
    // only after its answer has come back.
    EXPECT_FALSE(resolver.needsPrewarm(generation)) << "under way";
    EXPECT_TRUE(resolver.needsPrewarm(other));
    resolver.prewarm(generation); // typing on while the application is slow to answer
    resolver.prewarm(generation);

    backend.release();
    // The mark is set when the answer reaches the main thread, so releasing the backend is not
    // enough; events must run.
    runUntil([&] { return resolver.isRolePrewarmed(generation); });
    ASSERT_TRUE(resolver.isRolePrewarmed(generation));
    // The queue is serial: once this call is answered, any prewarm queued before it has run.
    auto prepared = start(resolver.prepare(generation));
    runUntil([&] { return prepared->has_value(); });
    ASSERT_TRUE(prepared->has_value());
    // Three requests, one role read: the two made during the first were dropped, not queued.
    EXPECT_EQ(backend.prewarms, 1);
    EXPECT_FALSE(resolver.needsPrewarm(generation));
}

// One application hangs while the user converts in another: the other's preparation is answered at once,
// not queued behind the hung calls until the limit gives up on it.
TEST(AXTargetResolverThreadTest, AnApplicationThatHangsHoldsUpOnlyItsOwnCalls) {
    VirtualClock clock;
    test::CapturingLogger logs{clock};
    HungBackend backend{4242};
    AXTargetResolver resolver(backend, logs.logger(), clock);
    const AXProcessGeneration hung{4242, QStringLiteral("org.example.Hung"), 1.0};
    const AXProcessGeneration other{4343, QStringLiteral("org.example.Other"), 1.0};

    // The prewarm occupies the hung application's calls, so its preparation below has to queue
    // behind it.
    resolver.prewarm(hung);
    ASSERT_TRUE(backend.waitUntilBlocked(5s));
    auto stuck = start(resolver.prepare(hung));
    auto prepared = start(resolver.prepare(other));
    runUntil([&] { return prepared->has_value(); });
    // The virtual clock never moves in this test, so the call limit cannot end anything. This
    // result must come from a real answer for the second application.
    EXPECT_EQ(*prepared, std::optional(AXTargetPreparation::available));
    EXPECT_FALSE(stuck->has_value());
    EXPECT_TRUE(logs.entries(QStringLiteral("[ax-resolver] no answer in time")).empty());

    backend.release();
    // Waits for both outcomes, the queued preparation and the prewarm's own mark, before checking
    // either.
    runUntil([&] { return stuck->has_value() && resolver.isRolePrewarmed(hung); });
    EXPECT_EQ(*stuck, std::optional(AXTargetPreparation::available));
    EXPECT_TRUE(resolver.isRolePrewarmed(hung));
}

} // namespace
