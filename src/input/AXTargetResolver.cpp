/*
 * Finds out whether an application has a reachable editable focused element and, if not, tries
 * step by step to make it expose one. prepare looks, waits for focus, prewarms the role, tries the
 * manual accessibility attribute and then the enhanced one; after an enhanced answer the caller
 * goes on with finishEnhancedPreparation. Backend questions pass through ask, which gives up after
 * a time limit. Flags kept per process generation stop later calls from repeating steps. The
 * resolver may be destroyed during an await, so the steps check alive before they touch members
 * again.
 */
#include "input/AXTargetResolver.h"

#include "core/async/OneShotSignal.h"
#include "core/async/Sleep.h"
#include "diagnostics/Logger.h"
#include "input/AXTargetResolverBackend.h"
#include "platform/AXAttribute.h"

#include <algorithm>

namespace quill {

namespace {

// Drops sleepFor's result to fit the Sleep signature, so callers must look at their stop token to
// tell a full wait from a cancelled one.
QCoro::Task<void> sleepOn(Clock& clock, Nanoseconds delay, std::stop_token stop) {
    (void)co_await sleepFor(clock, delay, std::move(stop));
}

// Takes its arguments by value because the coroutine goes on after the call expression that
// started it has ended.
QCoro::Task<void> finishAfter(AXTargetResolver::Sleep sleep, Nanoseconds limit, std::stop_token stop,
                              std::shared_ptr<OneShotSignal> answered) {
    co_await sleep(limit, stop);
    // A stopped sleep means that the answer came first; firing is left to a limit that really ran
    // out.
    if (!stop.stop_requested()) {
        answered->fire(false);
    }
}

} // namespace

// The clock is captured by reference in the sleep function, so it must outlive this resolver and
// the waits it starts.
AXTargetResolver::AXTargetResolver(AXTargetResolverBackend& backend, Logger& logger, Clock& clock,
                                   AXBackendExecutor executor)
    : AXTargetResolver(
          backend, logger,
          [&clock](Nanoseconds delay, std::stop_token stop) {
              return sleepOn(clock, delay, std::move(stop));
          },
          std::move(executor)) {}

AXTargetResolver::AXTargetResolver(AXTargetResolverBackend& backend, Logger& logger, Sleep sleep,
                                   AXBackendExecutor executor)
    : m_backend(backend)
    , m_logger(logger)
    , m_sleep(std::move(sleep))
    , m_executor(std::move(executor)) {}

// Puts one question to the backend through the executor and resumes with its answer, or with
// nullopt once the limit has passed. When T is itself an optional, the outer level means "no
// answer in time" and the inner one is the backend's own lack of a value.
template <typename T>
QCoro::Task<std::optional<T>> AXTargetResolver::ask(std::int32_t processID,
                                                    std::function<T(AXTargetResolverBackend&)> call,
                                                    Nanoseconds limit) {
    // Shared with the posted call, which may write its answer long after the caller has given up
    // and this frame is gone.
    auto answer = std::make_shared<std::optional<T>>();
    // Whichever of the call and its time limit comes first resumes the caller.
    auto race = std::make_shared<OneShotSignal>();
    // The call uses the backend directly, without this object, so the backend must outlive queued
    // calls even when the resolver does not.
    auto& backend = m_backend;
    m_executor.post([call = std::move(call), answer, &backend] { *answer = call(backend); },
                    [race] { race->fire(true); }, processID);
    // With inline calls the signal has fired already, and no timer is started.
    if (!race->fired()) {
        // A call to a hung application may stay unanswered past its own time-out, and calls queued behind
        // it with it: past the limit the caller goes on without an answer, the call finishes unheard.
        std::stop_source timer;
        [[maybe_unused]] auto limiting = finishAfter(m_sleep, limit, timer.get_token(), race);
        OneShotSignal::Awaiter awaiter{race};
        // From here on the code uses locals alone, so resuming is harmless even if the resolver
        // was destroyed meanwhile. The callers do their own alive check.
        const bool answered = co_await awaiter;
        timer.request_stop();
        if (!answered) {
            co_return std::nullopt;
        }
    }
    std::optional<T> value = *answer;
    co_return value;
}

// Returns a copy, with default flags for an unknown generation, and adds no entry. Changes have to
// go through mark or store.
AXTargetResolver::ProcessState AXTargetResolver::state(const AXProcessGeneration& generation) const {
    const auto it = m_states.find(generation);
    return it == m_states.end() ? ProcessState{} : it->second;
}

void AXTargetResolver::store(const ProcessState& state, const AXProcessGeneration& generation) {
    m_states[generation] = state;
    // Removing before appending keeps one entry per generation and moves it to the recent end. The
    // list and m_states hold the same generations; reading a state does not refresh its place.
    m_processRecency.removeAll(generation);
    m_processRecency.append(generation);
    while (static_cast<std::size_t>(m_processRecency.size()) > kMaximumGenerations) {
        // The generation written longest ago loses its flags, so a later prepare for it starts
        // from the first step again.
        m_states.erase(m_processRecency.takeFirst());
    }
}

void AXTargetResolver::mark(const AXProcessGeneration& generation,
                            const std::function<void(ProcessState&)>& set) {
    // Reads the flags afresh instead of reusing a copy from before an await, so flags set by
    // another call in the meantime survive.
    auto flags = state(generation);
    set(flags);
    store(flags, generation);
}

// Forgets other runs under the same process identifier: if 500 was launched at 10.0 and is now
// seen with 90.0, the flags of the first run go. Launch times are compared for equality, not
// order, so whichever generation is passed in is the one kept.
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

void AXTargetResolver::logUnanswered(const AXProcessGeneration& generation) {
    log(QStringLiteral("[ax-resolver] no answer in time"), generation);
}

void AXTargetResolver::prewarm(const AXProcessGeneration& generation) {
    // One read per generation at a time: typing asks on every key while the first read runs.
    if (!needsPrewarm(generation)) {
        return;
    }
    // Must come before the post: an inline executor runs the completion inside it, and inserting
    // afterwards would leave the generation marked as in progress for good.
    m_prewarming.insert(generation);
    const std::weak_ptr<int> alive = m_alive;
    auto& backend = m_backend;
    const auto pid = generation.processID;
    // The call runs off the main thread, so it captures the backend and the process identifier and
    // leaves this object's state to the completion.
    m_executor.post([&backend, pid] { backend.prewarmRole(pid); },
                    [this, alive, generation] {
                        if (alive.expired()) {
                            return;
                        }
                        // Released before the early return below, so the in-progress mark goes
                        // away on either path.
                        m_prewarming.erase(generation);
                        // A prepare may have prewarmed this generation while the read was queued;
                        // then there is nothing left to record or log.
                        if (state(generation).rolePrewarmed) {
                            return;
                        }
                        mark(generation, [](ProcessState& f) { f.rolePrewarmed = true; });
                        log(QStringLiteral("[ax-resolver] role prewarmed"), generation);
                    },
                    pid);
}

// Tries the steps from cheapest to most intrusive and returns at the first that finds an element.
// The stop token takes effect at the wait after the manual attribute is set; the earlier steps are
// bounded by the limits in ask.
QCoro::Task<AXTargetPreparation> AXTargetResolver::prepare(AXProcessGeneration generation,
                                                           std::stop_token stop) {
    using Backend = AXTargetResolverBackend;
    const QString available = QStringLiteral("[ax-resolver] target available");
    const std::weak_ptr<int> alive = m_alive;
    const auto pid = generation.processID;
    const std::function<bool(Backend&)> reachable = [pid](Backend& b) {
        return b.focusedElementAvailable(pid);
    };
    // Comes before any flag is read, so a relaunched application is not judged by its
    // predecessor's attempts.
    discardOlderGeneration(generation);
    const auto atOnce = co_await ask(pid, reachable);
    if (alive.expired()) {
        co_return AXTargetPreparation::unavailable;
    }
    // No answer is different from the answer "no". Further questions would queue behind the stuck
    // one on the same process's lane, so the attempt ends here; no step is marked yet, so a later
    // call may try again.
    if (!atOnce) {
        logUnanswered(generation);
        co_return AXTargetPreparation::unavailable;
    }
    if (*atOnce) {
        log(available, generation, QStringLiteral("role"));
        co_return AXTargetPreparation::available;
    }
    // False can also mean that the resolver is gone, so alive has to be checked before the result
    // leads on to the next step.
    const bool told = co_await awaitFocus(generation);
    if (alive.expired()) {
        co_return AXTargetPreparation::unavailable;
    }
    if (told) {
        log(available, generation, QStringLiteral("focus_wait"));
        co_return AXTargetPreparation::available;
    }
    if (!state(generation).rolePrewarmed) {
        // The returned true carries no finding; it gives ask a value, so that a finished call can
        // be told from one that ran out of time.
        const auto prewarmed = co_await ask(pid, std::function<bool(Backend&)>([pid](Backend& b) {
                                                b.prewarmRole(pid);
                                                return true;
                                            }));
        if (alive.expired()) {
            co_return AXTargetPreparation::unavailable;
        }
        if (!prewarmed) {
            logUnanswered(generation);
            co_return AXTargetPreparation::unavailable;
        }
        mark(generation, [prewarmed = *prewarmed](ProcessState& f) { f.rolePrewarmed = prewarmed; });
        // Looks once more, since the first look came before the role was read.
        const auto afterPrewarm = co_await ask(pid, reachable);
        if (alive.expired()) {
            co_return AXTargetPreparation::unavailable;
        }
        if (!afterPrewarm) {
            logUnanswered(generation);
            co_return AXTargetPreparation::unavailable;
        }
        if (*afterPrewarm) {
            log(available, generation, QStringLiteral("role"));
            co_return AXTargetPreparation::available;
        }
    }
    if (!state(generation).manualAttempted) {
        // Marked before the first question is awaited, so an overlapping or later prepare skips
        // this block. An attempt that ends without an answer counts as well.
        mark(generation, [](ProcessState& f) {
            f.rolePrewarmed = true;
            f.manualAttempted = true;
        });
        const auto on = co_await ask(pid, std::function<std::optional<bool>(Backend&)>([pid](Backend& b) {
                                         return b.booleanAttribute(pid, ax::kManualAccessibility);
                                     }));
        if (alive.expired()) {
            co_return AXTargetPreparation::unavailable;
        }
        if (!on) {
            logUnanswered(generation);
            co_return AXTargetPreparation::unavailable;
        }
        // on holds an optional inside an optional. Comparing the inner one with true sends both
        // false and "no value" to the other branch, where the attribute may still be set. If it is
        // on already, there is nothing to set or wait for and the enhanced step follows.
        if (*on == true) {
            mark(generation, [](ProcessState& f) { f.manualRequested = true; });
        } else {
            const auto settable =
                co_await ask(pid, std::function<bool(Backend&)>([pid](Backend& b) {
                                 return b.isAttributeSettable(pid, ax::kManualAccessibility);
                             }));
            if (alive.expired()) {
                co_return AXTargetPreparation::unavailable;
            }
            if (!settable) {
                logUnanswered(generation);
                co_return AXTargetPreparation::unavailable;
            }
            if (*settable) {
                // Recorded before the setter is asked, so the flag stands even when that call does
                // not answer in time.
                mark(generation, [](ProcessState& f) { f.manualRequested = true; });
                const auto set =
                    co_await ask(pid, std::function<bool(Backend&)>([pid](Backend& b) {
                                     return b.setBooleanAttribute(pid, ax::kManualAccessibility, true);
                                 }));
                if (alive.expired()) {
                    co_return AXTargetPreparation::unavailable;
                }
                if (!set) {
                    logUnanswered(generation);
                    co_return AXTargetPreparation::unavailable;
                }
                if (*set) {
                    co_await m_sleep(kManualWait, stop);
                    // A cancelled sleep returns early, so the token is checked before the
                    // application is asked again.
                    if (alive.expired() || stop.stop_requested()) {
                        co_return AXTargetPreparation::unavailable;
                    }
                    const auto afterManual = co_await ask(pid, reachable);
                    if (alive.expired()) {
                        co_return AXTargetPreparation::unavailable;
                    }
                    if (!afterManual) {
                        logUnanswered(generation);
                        co_return AXTargetPreparation::unavailable;
                    }
                    if (*afterManual) {
                        log(available, generation, QStringLiteral("manual"));
                        co_return AXTargetPreparation::available;
                    }
                }
            }
        }
    }
    // Reached when the manual attribute was tried earlier, was on already, could not be set, or
    // did not bring up an element.
    const AXTargetPreparation answer = co_await enhancedStep(generation);
    co_return answer;
}

// Gives the application some time to report an editable focused element and notes whether
// accessibility is switched off. False covers a destroyed resolver, a missing answer and a
// negative one, and unlike in the other steps a missing answer is not logged.
QCoro::Task<bool> AXTargetResolver::awaitFocus(AXProcessGeneration generation) {
    using Backend = AXTargetResolverBackend;
    const std::weak_ptr<int> alive = m_alive;
    const auto pid = generation.processID;
    const auto look = co_await ask(pid, std::function<Backend::FocusLook(Backend&)>([pid](Backend& b) {
                                       return b.awaitFocusedElement(pid, kFocusWait);
                                   }),
                                   kFocusWait + kCallLimit);
    if (alive.expired() || !look) {
        co_return false;
    }
    const bool off = *look == Backend::FocusLook::switchedOff;
    // Written in both directions, so the flag clears once a later look no longer finds
    // accessibility off. Storing on a change alone leaves the recency order untouched otherwise.
    if (off != state(generation).accessibilityOff) {
        mark(generation, [off](ProcessState& f) { f.accessibilityOff = off; });
    }
    if (off) {
        log(QStringLiteral("[ax-resolver] accessibility off"), generation);
    }
    co_return *look == Backend::FocusLook::editable;
}

// Goes by process identifier alone and so scans the stored generations; an unknown process gives
// false.
bool AXTargetResolver::accessibilityOff(std::int64_t processID) const {
    return std::any_of(m_states.begin(), m_states.end(), [processID](const auto& entry) {
        return entry.first.processID == processID && entry.second.accessibilityOff;
    });
}

// Requests the enhanced interface at most once while the generation's flags are kept. A first
// successful call returns enhancedRequested, a repeat before the follow-up wait returns the same
// from the flags, and a repeat after that wait returns unavailable.
QCoro::Task<AXTargetPreparation> AXTargetResolver::enhancedStep(AXProcessGeneration generation) {
    using Backend = AXTargetResolverBackend;
    const std::weak_ptr<int> alive = m_alive;
    const auto flags = state(generation);
    if (flags.enhancedRequested) {
        if (flags.enhancedWaitCompleted) {
            co_return AXTargetPreparation::unavailable;
        }
        co_return flags.enhancedWasAlreadyEnabled ? AXTargetPreparation::enhancedAlreadyEnabled
                                                  : AXTargetPreparation::enhancedRequested;
    }
    // Attempted but not requested: the earlier try was refused, got no answer or is still under
    // way, and it is not repeated.
    if (flags.enhancedAttempted) {
        co_return AXTargetPreparation::unavailable;
    }
    // Set before the first await, so two overlapping calls cannot both make the request.
    mark(generation, [](ProcessState& f) { f.enhancedAttempted = true; });
    const auto pid = generation.processID;
    const auto on = co_await ask(pid, std::function<std::optional<bool>(Backend&)>([pid](Backend& b) {
                                     return b.booleanAttribute(pid, ax::kEnhancedUserInterface);
                                 }));
    if (alive.expired()) {
        co_return AXTargetPreparation::unavailable;
    }
    if (!on) {
        logUnanswered(generation);
        co_return AXTargetPreparation::unavailable;
    }
    if (*on == true) {
        mark(generation, [](ProcessState& f) {
            f.enhancedRequested = true;
            f.enhancedWasAlreadyEnabled = true;
        });
        log(QStringLiteral("[ax-resolver] enhanced already enabled"), generation);
        co_return AXTargetPreparation::enhancedAlreadyEnabled;
    }
    const auto set = co_await ask(pid, std::function<bool(Backend&)>([pid](Backend& b) {
                                      // Both calls share one question and one time limit, and the
                                      // setter is skipped when the attribute is not settable.
                                      return b.isAttributeSettable(pid, ax::kEnhancedUserInterface) &&
                                             b.setBooleanAttribute(pid, ax::kEnhancedUserInterface, true);
                                  }));
    if (alive.expired()) {
        co_return AXTargetPreparation::unavailable;
    }
    if (!set) {
        logUnanswered(generation);
        co_return AXTargetPreparation::unavailable;
    }
    // Marked after the setter has succeeded, because this flag lets finishEnhancedPreparation go
    // ahead. After a refusal, the attempted flag alone makes later calls return unavailable.
    if (*set) {
        mark(generation, [](ProcessState& f) { f.enhancedRequested = true; });
        log(QStringLiteral("[ax-resolver] enhanced requested"), generation);
        co_return AXTargetPreparation::enhancedRequested;
    }
    co_return AXTargetPreparation::unavailable;
}

// Second half of the enhanced step: waits for the application to react, then looks up to twice. It
// needs the flags left by enhancedStep and returns false without asking anything if no request was
// recorded.
QCoro::Task<bool> AXTargetResolver::finishEnhancedPreparation(AXProcessGeneration generation,
                                                              std::stop_token stop) {
    using Backend = AXTargetResolverBackend;
    const QString available = QStringLiteral("[ax-resolver] target available");
    const std::weak_ptr<int> alive = m_alive;
    const auto pid = generation.processID;
    const std::function<bool(Backend&)> reachable = [pid](Backend& b) {
        return b.focusedElementAvailable(pid);
    };
    const auto flags = state(generation);
    if (!flags.enhancedRequested) {
        co_return false;
    }
    if (!flags.enhancedWaitCompleted) {
        // The wait depends on whether the interface was on before or has just been requested. Once
        // completed, it is skipped by later calls for this generation.
        co_await m_sleep(flags.enhancedWasAlreadyEnabled ? kEnhancedAlreadyOnWait : kEnhancedWait, stop);
        // Returning before the flag is set means that a cancelled wait does not count; the next
        // call waits again in full.
        if (alive.expired() || stop.stop_requested()) {
            co_return false;
        }
        // Set before the looks, so even if they fail or go unanswered, enhancedStep will report
        // unavailable instead of sending the caller here again.
        mark(generation, [](ProcessState& f) { f.enhancedWaitCompleted = true; });
    }
    const auto first = co_await ask(pid, reachable);
    if (alive.expired()) {
        co_return false;
    }
    if (!first) {
        logUnanswered(generation);
        co_return false;
    }
    if (*first) {
        log(available, generation, QStringLiteral("enhanced"));
        co_return true;
    }
    // One more pause and one more look for an application that is slow to build its elements;
    // there is no third try.
    co_await m_sleep(kRetryWait, stop);
    if (alive.expired() || stop.stop_requested()) {
        co_return false;
    }
    const auto second = co_await ask(pid, reachable);
    if (alive.expired()) {
        co_return false;
    }
    if (!second) {
        logUnanswered(generation);
        co_return false;
    }
    if (*second) {
        log(available, generation, QStringLiteral("enhanced"));
        co_return true;
    }
    // Both looks were answered with "no", which the log keeps apart from an application that did
    // not answer.
    log(QStringLiteral("[ax-resolver] target still unavailable"), generation);
    co_return false;
}

} // namespace quill
