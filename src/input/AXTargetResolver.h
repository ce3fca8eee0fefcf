#pragma once

#include "core/async/Clock.h"
#include "input/AXBackendExecutor.h"
#include "input/AXProcessGeneration.h"
#include "input/AXTargetPreparation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <unordered_set>

namespace quill {

class AXTargetResolverBackend;
class Logger;

/// Makes an application that exposes no editable focused element reachable, escalating once per
/// application instance through a role prewarm, manual accessibility and the enhanced user interface.
/// Remembers what it tried for the 128 most recently touched instances. Main thread; the backend calls
/// run on the executor (off the main thread by default), and the operations interleave at those calls
/// and at their waits: records are read again after each, and flags are only ever set.
class AXTargetResolver {
public:
    /// Suspends for the given time; returns early (without error) once the stop token is set.
    using Sleep = std::function<QCoro::Task<void>(Nanoseconds, std::stop_token)>;

    static constexpr std::size_t kMaximumGenerations = 128;
    static constexpr Nanoseconds kManualWait = std::chrono::milliseconds(120);
    static constexpr Nanoseconds kEnhancedWait = std::chrono::milliseconds(2250);
    static constexpr Nanoseconds kEnhancedAlreadyOnWait = std::chrono::milliseconds(180);
    static constexpr Nanoseconds kRetryWait = std::chrono::milliseconds(80);
    /// How long a backend call may take to answer, queue included, before the operation goes on without
    /// it: each call has a time-out of its own, but the calls queued behind one the application does not
    /// answer wait for it.
    static constexpr Nanoseconds kCallLimit = std::chrono::seconds(1);
    /// How long an application that did not tell its focus within a read's time-out is given to tell it
    /// before anything else is tried: a long document keeps Writer busy for seconds after a switch.
    static constexpr Nanoseconds kFocusWait = std::chrono::seconds(3);

    /// Sleeps on `clock`. The backend, logger and clock must outlive the resolver.
    AXTargetResolver(AXTargetResolverBackend& backend, Logger& logger, Clock& clock,
                     AXBackendExecutor executor = AXBackendExecutor::offMainThread());
    AXTargetResolver(AXTargetResolverBackend& backend, Logger& logger, Sleep sleep,
                     AXBackendExecutor executor = AXBackendExecutor::offMainThread());
    AXTargetResolver(const AXTargetResolver&) = delete;
    AXTargetResolver& operator=(const AXTargetResolver&) = delete;

    /// Reads the application's role once per generation, ahead of need; returns at once.
    void prewarm(const AXProcessGeneration& generation);
    /// Whether the role of `generation` has been read already (a prewarm would do nothing).
    [[nodiscard]] bool isRolePrewarmed(const AXProcessGeneration& generation) const {
        return state(generation).rolePrewarmed;
    }
    /// Whether a prewarm of `generation` would start anything: its role is not read yet and no prewarm
    /// of it is under way.
    [[nodiscard]] bool needsPrewarm(const AXProcessGeneration& generation) const {
        return !m_prewarming.contains(generation) && !isRolePrewarmed(generation);
    }
    /// The next step for a generation whose focused text was unavailable.
    [[nodiscard]] QCoro::Task<AXTargetPreparation> prepare(AXProcessGeneration generation,
                                                           std::stop_token stop = {});
    /// After `enhancedRequested` or `enhancedAlreadyEnabled`: waits for the interface to come up and
    /// answers whether an editable focused element became reachable.
    [[nodiscard]] QCoro::Task<bool> finishEnhancedPreparation(AXProcessGeneration generation,
                                                              std::stop_token stop = {});

    /// Whether the last preparation of process `processID` found its accessibility off: the application
    /// publishes nothing below its windows, and no switch of ours turned it on.
    [[nodiscard]] bool accessibilityOff(std::int64_t processID) const;

    /// Generations with a record, oldest store first.
    [[nodiscard]] const QList<AXProcessGeneration>& processRecency() const { return m_processRecency; }

private:
    struct ProcessState {
        bool rolePrewarmed = false;
        bool manualAttempted = false;
        bool manualRequested = false;
        bool enhancedAttempted = false;
        bool enhancedRequested = false;
        bool enhancedWasAlreadyEnabled = false;
        bool enhancedWaitCompleted = false;
        bool accessibilityOff = false;
    };

    [[nodiscard]] ProcessState state(const AXProcessGeneration& generation) const;
    void store(const ProcessState& state, const AXProcessGeneration& generation);
    /// Sets flags on the current record (another operation may have set others meanwhile).
    void mark(const AXProcessGeneration& generation, const std::function<void(ProcessState&)>& set);
    /// One backend call to process `processID` on the executor; the caller resumes on the main thread.
    /// Nothing when it has not answered within `limit`.
    template <typename T>
    QCoro::Task<std::optional<T>> ask(std::int32_t processID, std::function<T(AXTargetResolverBackend&)> call,
                                      Nanoseconds limit = kCallLimit);
    /// The application's own answer about its focus, waited for up to `kFocusWait`; notes an application
    /// whose accessibility is off. Whether an editable focused element is reachable.
    [[nodiscard]] QCoro::Task<bool> awaitFocus(AXProcessGeneration generation);
    /// Logs that the application did not answer in time.
    void logUnanswered(const AXProcessGeneration& generation);
    void discardOlderGeneration(const AXProcessGeneration& generation);
    void log(const QString& message, const AXProcessGeneration& generation, const QString& mode = {});
    [[nodiscard]] QCoro::Task<AXTargetPreparation> enhancedStep(AXProcessGeneration generation);

    AXTargetResolverBackend& m_backend;
    Logger& m_logger;
    Sleep m_sleep;
    AXBackendExecutor m_executor;
    std::unordered_map<AXProcessGeneration, ProcessState> m_states;
    std::unordered_set<AXProcessGeneration> m_prewarming; // asked of the backend, not answered yet
    QList<AXProcessGeneration> m_processRecency;
    /// Lets a suspended operation notice that the resolver is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace quill
