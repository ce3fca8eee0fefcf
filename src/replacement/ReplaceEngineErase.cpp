#include "core/async/PauseCadence.h"
#include "core/async/Sleep.h"
#include "diagnostics/Logger.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ReplaceEngineShared.h"
#include "replacement/SyntheticTextTimingPolicy.h"

// The erase of loading marks and of what an abandoned run left in the field.
namespace quill {

using namespace replace_engine;

QCoro::Task<bool> ReplaceEngine::eraseTrackedLoading(Generation generation, FieldCheck validating,
                                                     std::stop_token stop) {
    co_return co_await eraseTracked(generation, std::move(validating), m_operation, stop);
}

QCoro::Task<bool> ReplaceEngine::eraseTracked(Generation generation, FieldCheck validating,
                                              Operation operation, std::stop_token stop) {
    if (m_marks.isEmpty()) {
        co_return true;
    }
    const Nanoseconds start = m_clock.uptime();
    const auto count = m_marks.count();
    const bool erased = co_await eraseTrackedCharacters(generation, std::move(validating), operation, stop);
    logTiming(QStringLiteral("loading_erase"), start,
              {{QStringLiteral("erased"), erased},
               {QStringLiteral("loading_chars"), static_cast<qlonglong>(count)}});
    co_return erased;
}

QCoro::Task<bool> ReplaceEngine::eraseTrackedCharacters(Generation generation, FieldCheck validating,
                                                        Operation operation, std::stop_token stop) {
    const auto fail = [&](const QString& phase, const QString& reason) {
        logRejected(phase, reason, true);
        m_failedLoadingGeneration = generation;
        m_marks.giveUp();
        releaseEventTap(operation);
    };
    const auto cadence = newCadence();
    // The check after a backspace, when it passed, is also the check before the next one: nothing
    // yields between them, and its last call read where the focus is.
    bool checkedSinceLastKey = false;
    int withheldRetries = 0;
    while (true) {
        if (m_marks.isEmpty()) {
            co_return true;
        }
        if (m_loadingGeneration != generation) {
            co_return false; // superseded: the newer operation owns tracking and flags
        }
        if (!checkedSinceLastKey && !timedCheck(validating)) {
            fail(QStringLiteral("erase_loading"), QStringLiteral("target_validation_failed"));
            co_return false;
        }
        checkedSinceLastKey = false;
        const PressNumber pressesBefore = m_keyEventSink.latestPress();
        m_marks.beginErasing();
        [[maybe_unused]] const bool posted = co_await postKeyDownUp(
            keys::kDelete, pauseBeforeCheck(Policy::loadingErasingInterval), stop, cadence);
        m_marks.endErasing();
        if (m_loadingGeneration != generation) {
            m_marks.giveUp();
            releaseEventTap(operation);
            co_return false;
        }
        const QString erased = m_marks.takeLast();
        if (!co_await waitForExactHostState(validating, stop)) {
            // A backspace the desktop never sent (the focus was still settling on the way back to the
            // field) left the character where it was: it is tracked again and, once the check before
            // the next backspace finds the field as it was, erased again. A backspace that was sent
            // may only be late: one more could take the user's character.
            if (!erased.isEmpty() && withheldRetries < kWithheldEraseRetries &&
                withheldSince(pressesBefore)) {
                withheldRetries += 1;
                m_marks.putBack(erased);
                m_logger.write(LogLevel::Info,
                               QStringLiteral("[inline-feedback] withheld backspace sent again"),
                               {{QStringLiteral("loading_chars"), static_cast<qlonglong>(m_marks.count())}});
                continue;
            }
            fail(QStringLiteral("erase_loading_postcondition"), QStringLiteral("snapshot_did_not_settle"));
            co_return false;
        }
        m_marks.keysSeen();
        checkedSinceLastKey = true;
    }
}

QCoro::Task<bool> ReplaceEngine::stopAndEraseLoading(int validationAttempts, LoadingFieldCheck validating,
                                                     std::stop_token stop) {
    const Operation operation = m_operation;
    if (!co_await stopLoadingFor(validationAttempts, validating, operation, stop)) {
        co_return false;
    }
    co_return co_await eraseTracked(m_loadingGeneration, loadingCheck(validating), operation, stop);
}

void ReplaceEngine::cancelAndEraseLoading(bool forceAbort, FieldCheck validating) {
    if (forceAbort) {
        cancel();
        return;
    }
    const Succession next = supersedeBoth();
    m_isInLoadingPhase = false;
    m_currentTask = Task::spawn(
        [weak = weak_from_this(), validating = std::move(validating), next](std::stop_token stop) {
            return eraseLoadingTask(weak, validating, next.previousCurrent, next.previousLoading,
                                    next.generation, next.operation, std::move(stop));
        });
}

QCoro::Task<void> ReplaceEngine::eraseLoadingTask(std::weak_ptr<ReplaceEngine> weak, FieldCheck validating,
                                                  Task previousCurrent, Task previousLoading,
                                                  Generation generation, Operation operation,
                                                  std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, generation, stop);
    if (!self) {
        co_return;
    }
    if (co_await self->eraseTracked(generation, validating, operation, stop)) {
        self->releaseEventTap(operation);
    }
}

void ReplaceEngine::cancelAndEraseLoadingWhenSettled(FieldCheck validating, FieldState state,
                                                     Nanoseconds interval) {
    const Succession next = supersedeBoth();
    m_isInLoadingPhase = false;
    m_currentTask = Task::spawn([weak = weak_from_this(), validating = std::move(validating),
                                 state = std::move(state), interval, next](std::stop_token stop) {
        return settledEraseTask(weak, validating, state, interval, next.previousCurrent, next.previousLoading,
                                next.generation, next.operation, std::move(stop));
    });
}

QCoro::Task<void> ReplaceEngine::settledEraseTask(std::weak_ptr<ReplaceEngine> weak, FieldCheck validating,
                                                  FieldState state, Nanoseconds interval,
                                                  Task previousCurrent, Task previousLoading,
                                                  Generation generation, Operation operation,
                                                  std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, generation, stop);
    if (!self) {
        co_return;
    }
    if (self->m_marks.isEmpty()) {
        self->releaseEventTap(operation);
        co_return;
    }
    if (co_await self->eraseTrackedWhenSettled(validating, state, interval, generation, operation, stop)) {
        self->releaseEventTap(operation);
    }
}

QCoro::Task<bool> ReplaceEngine::eraseTrackedWhenSettled(FieldCheck validating, FieldState state,
                                                         Nanoseconds interval, Generation generation,
                                                         Operation operation, std::stop_token stop) {
    // Two reads apart, after any echo still on its way: a key of the user's that shows late changes the
    // field between them, and then nothing is posted.
    bool settled = false;
    const bool shown = co_await waitForExactHostState(validating, stop);
    const QString before = shown && state ? state() : QString();
    if (!before.isEmpty()) {
        const bool slept = co_await sleepFor(m_clock, interval, stop);
        settled = slept && m_loadingGeneration == generation && holds(validating) && state() == before;
    }
    if (!settled) {
        m_marks.giveUp();
        releaseEventTap(operation);
        co_return false;
    }
    co_return co_await eraseTracked(generation, validating, operation, stop);
}

void ReplaceEngine::eraseLeftoverWhenSettled(LeftInField left, FieldCheck validating, FieldState state,
                                             Nanoseconds interval,
                                             std::function<void(std::optional<qsizetype>)> completion) {
    const Succession next = supersedeBoth();
    m_currentTask = Task::spawn([weak = weak_from_this(), left = std::move(left),
                                 validating = std::move(validating), state = std::move(state), interval,
                                 completion = std::move(completion), next](std::stop_token stop) {
        return leftoverEraseTask(weak, left, validating, state, interval, completion, next.previousCurrent,
                                 next.previousLoading, next.generation, next.operation, std::move(stop));
    });
}

QCoro::Task<void> ReplaceEngine::leftoverEraseTask(
    std::weak_ptr<ReplaceEngine> weak, LeftInField left, FieldCheck validating, FieldState state,
    Nanoseconds interval, std::function<void(std::optional<qsizetype>)> completion, Task previousCurrent,
    Task previousLoading, Generation generation, Operation operation, std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, generation, stop);
    // A key of the abandoned run may still be on its way: what it left is known once the desktop sent
    // or withheld it.
    std::optional<QStringList> characters;
    const Nanoseconds waitStart = self ? self->m_clock.uptime() : Nanoseconds::zero();
    while (self && !(characters = self->charactersLanded(left)) &&
           self->m_clock.uptime() - waitStart < kKeysGoingOutWait) {
        if (!co_await sleepFor(self->m_clock, kHostStateInterval, stop)) {
            break;
        }
    }
    if (stop.stop_requested()) {
        characters.reset();
    }
    std::optional<qsizetype> erased;
    if (self && characters && characters->isEmpty()) {
        erased = 0;
    } else if (self && characters) {
        // Taken over only now, once nothing else of ours runs: counted as ours while they are erased.
        self->m_marks.takeOver(*characters);
        if (co_await self->eraseTrackedWhenSettled(validating, state, interval, generation, operation,
                                                   stop)) {
            erased = characters->size();
            self->releaseEventTap(operation);
        } else {
            self->m_marks.forget(); // not ours to count any more
        }
    }
    if (completion) {
        completion(erased);
    }
}

} // namespace quill
