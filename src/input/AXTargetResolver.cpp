#include "input/AXTargetResolver.h"

#include "core/async/Sleep.h"
#include "diagnostics/Logger.h"
#include "input/AXTargetResolverBackend.h"
#include "platform/AXAttribute.h"

namespace quill {

namespace {

QCoro::Task<void> sleepOn(Clock& clock, Nanoseconds delay, std::stop_token stop) {
    (void)co_await sleepFor(clock, delay, std::move(stop));
}

} // namespace

AXTargetResolver::AXTargetResolver(AXTargetResolverBackend& backend, Logger& logger, Clock& clock)
    : AXTargetResolver(backend, logger, [&clock](Nanoseconds delay, std::stop_token stop) {
        return sleepOn(clock, delay, std::move(stop));
    }) {}

AXTargetResolver::AXTargetResolver(AXTargetResolverBackend& backend, Logger& logger, Sleep sleep)
    : m_backend(backend)
    , m_logger(logger)
    , m_sleep(std::move(sleep)) {}

AXTargetResolver::ProcessState AXTargetResolver::state(const AXProcessGeneration& generation) const {
    const auto it = m_states.find(generation);
    return it == m_states.end() ? ProcessState{} : it->second;
}

void AXTargetResolver::store(const ProcessState& state, const AXProcessGeneration& generation) {
    m_states[generation] = state;
    m_processRecency.removeAll(generation);
    m_processRecency.append(generation);
    while (static_cast<std::size_t>(m_processRecency.size()) > kMaximumGenerations) {
        m_states.erase(m_processRecency.takeFirst());
    }
}

void AXTargetResolver::discardOlderGeneration(const AXProcessGeneration& generation) {
    const auto isOlder = [&](const AXProcessGeneration& other) {
        return other.processID == generation.processID && other != generation;
    };
    std::erase_if(m_states, [&](const auto& entry) { return isOlder(entry.first); });
    m_processRecency.removeIf(isOlder);
}

void AXTargetResolver::log(const QString& message, const AXProcessGeneration& generation,
                           const QString& mode) {
    LogContext context{
        {QStringLiteral("front_app_bundle"), generation.bundleID.value_or(QStringLiteral("unknown"))},
        {QStringLiteral("front_process_id"), generation.processID}};
    if (!mode.isEmpty()) {
        context.insert(QStringLiteral("mode"), mode);
    }
    m_logger.write(LogLevel::Info, message, context, true);
}

void AXTargetResolver::prewarm(const AXProcessGeneration& generation) {
    auto flags = state(generation);
    if (flags.rolePrewarmed) {
        return;
    }
    m_backend.prewarmRole(generation.processID);
    flags.rolePrewarmed = true;
    store(flags, generation);
    log(QStringLiteral("[ax-resolver] role prewarmed"), generation);
}

QCoro::Task<AXTargetPreparation> AXTargetResolver::prepare(AXProcessGeneration generation,
                                                           std::stop_token stop) {
    const QString available = QStringLiteral("[ax-resolver] target available");
    const auto pid = generation.processID;
    discardOlderGeneration(generation);
    if (m_backend.focusedElementAvailable(pid)) {
        log(available, generation, QStringLiteral("role"));
        co_return AXTargetPreparation::available;
    }
    auto flags = state(generation);
    if (!flags.rolePrewarmed) {
        m_backend.prewarmRole(pid);
        flags.rolePrewarmed = true;
        store(flags, generation);
        if (m_backend.focusedElementAvailable(pid)) {
            log(available, generation, QStringLiteral("role"));
            co_return AXTargetPreparation::available;
        }
    }
    if (!flags.manualAttempted) {
        flags.rolePrewarmed = true;
        flags.manualAttempted = true;
        store(flags, generation);
        if (m_backend.booleanAttribute(pid, ax::kManualAccessibility) == true) {
            flags.manualRequested = true;
            store(flags, generation);
        } else if (m_backend.isAttributeSettable(pid, ax::kManualAccessibility)) {
            flags.manualRequested = true;
            store(flags, generation);
            if (m_backend.setBooleanAttribute(pid, ax::kManualAccessibility, true)) {
                const std::weak_ptr<int> alive = m_alive;
                co_await m_sleep(kManualWait, stop);
                if (alive.expired() || stop.stop_requested()) {
                    co_return AXTargetPreparation::unavailable;
                }
                if (m_backend.focusedElementAvailable(pid)) {
                    log(available, generation, QStringLiteral("manual"));
                    co_return AXTargetPreparation::available;
                }
            }
        }
    }
    co_return enhancedStep(generation);
}

AXTargetPreparation AXTargetResolver::enhancedStep(const AXProcessGeneration& generation) {
    auto flags = state(generation);
    if (flags.enhancedRequested) {
        if (flags.enhancedWaitCompleted) {
            return AXTargetPreparation::unavailable;
        }
        return flags.enhancedWasAlreadyEnabled ? AXTargetPreparation::enhancedAlreadyEnabled
                                               : AXTargetPreparation::enhancedRequested;
    }
    if (flags.enhancedAttempted) {
        return AXTargetPreparation::unavailable;
    }
    flags.enhancedAttempted = true;
    store(flags, generation);
    const auto pid = generation.processID;
    if (m_backend.booleanAttribute(pid, ax::kEnhancedUserInterface) == true) {
        flags.enhancedRequested = true;
        flags.enhancedWasAlreadyEnabled = true;
        store(flags, generation);
        log(QStringLiteral("[ax-resolver] enhanced already enabled"), generation);
        return AXTargetPreparation::enhancedAlreadyEnabled;
    }
    if (m_backend.isAttributeSettable(pid, ax::kEnhancedUserInterface) &&
        m_backend.setBooleanAttribute(pid, ax::kEnhancedUserInterface, true)) {
        flags.enhancedRequested = true;
        store(flags, generation);
        log(QStringLiteral("[ax-resolver] enhanced requested"), generation);
        return AXTargetPreparation::enhancedRequested;
    }
    return AXTargetPreparation::unavailable;
}

QCoro::Task<bool> AXTargetResolver::finishEnhancedPreparation(AXProcessGeneration generation,
                                                              std::stop_token stop) {
    const QString available = QStringLiteral("[ax-resolver] target available");
    const std::weak_ptr<int> alive = m_alive;
    auto flags = state(generation);
    if (!flags.enhancedRequested) {
        co_return false;
    }
    if (!flags.enhancedWaitCompleted) {
        co_await m_sleep(flags.enhancedWasAlreadyEnabled ? kEnhancedAlreadyOnWait : kEnhancedWait, stop);
        if (alive.expired() || stop.stop_requested()) {
            co_return false;
        }
        flags = state(generation);
        flags.enhancedWaitCompleted = true;
        store(flags, generation);
    }
    if (m_backend.focusedElementAvailable(generation.processID)) {
        log(available, generation, QStringLiteral("enhanced"));
        co_return true;
    }
    co_await m_sleep(kRetryWait, stop);
    if (alive.expired() || stop.stop_requested()) {
        co_return false;
    }
    if (m_backend.focusedElementAvailable(generation.processID)) {
        log(available, generation, QStringLiteral("enhanced"));
        co_return true;
    }
    log(QStringLiteral("[ax-resolver] target still unavailable"), generation);
    co_return false;
}

} // namespace quill
