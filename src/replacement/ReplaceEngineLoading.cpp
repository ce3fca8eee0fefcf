#include "core/async/PauseCadence.h"
#include "core/async/Sleep.h"
#include "diagnostics/Logger.h"
#include "input/EventTapService.h"
#include "replacement/FieldLagPolicy.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ReplaceEngineShared.h"
#include "replacement/SyntheticTextTimingPolicy.h"

#include <algorithm>

// The loading loop (type the mark, hold, erase, pause, again) and its hand-over to what follows.
namespace quill {

using namespace replace_engine;

void ReplaceEngine::typeLoadingLoop(InlineLoadingArtifact artifact, bool sentenceExclusive,
                                    SyntheticTextTransport transport, LoadingFieldCheck validating) {
    const Task previousCurrent = m_currentTask;
    m_currentTask.cancel();
    m_currentTask = {};
    const Task previousLoading = m_loadingTask;
    const Generation previousGeneration = m_loadingGeneration;
    m_loadingTask.cancel();
    const Operation operation = beginOperation();
    m_sentenceMarks = sentenceExclusive;
    // A new loading may be in another field: its echo is learned afresh.
    m_echoSeen = false;
    m_slowestEcho = Nanoseconds::zero();
    m_echoWaitLimit = kMaximumEchoWait;
    if (sentenceExclusive) {
        m_eventTap.setExclusiveSentenceReplay(true);
        m_eventTap.setSentenceReplayInterruptionPending(false);
        m_exclusiveOwner = operation;
    }
    m_loadingTask = Task::spawn([weak = weak_from_this(), artifact = std::move(artifact), sentenceExclusive,
                                 transport, validating = std::move(validating), previousCurrent,
                                 previousLoading, previousGeneration, operation](std::stop_token stop) {
        return loadingTask(weak, artifact, sentenceExclusive, transport, validating, previousCurrent,
                           previousLoading, previousGeneration, operation, std::move(stop));
    });
}

QCoro::Task<void> ReplaceEngine::loadingTask(std::weak_ptr<ReplaceEngine> weak,
                                             InlineLoadingArtifact artifact, bool sentenceExclusive,
                                             SyntheticTextTransport transport, LoadingFieldCheck validating,
                                             Task previousCurrent, Task previousLoading,
                                             Generation previousGeneration, Operation operation,
                                             std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, previousGeneration, stop);
    if (!self) {
        co_return;
    }
    if (!co_await self->eraseTracked(previousGeneration, self->loadingCheck(validating), operation, stop) ||
        stop.stop_requested() || self->m_loadingGeneration != previousGeneration) {
        co_return;
    }
    const Generation generation = previousGeneration + 1;
    self->m_loadingGeneration = generation;
    self->m_failedLoadingGeneration.reset();
    self->m_isInLoadingPhase = true;
    co_await self->doLoadingLoop(artifact, sentenceExclusive, generation, transport, validating, operation,
                                 stop);
    if (self->m_loadingGeneration == generation) {
        self->m_isInLoadingPhase = false;
    }
}

QCoro::Task<void> ReplaceEngine::doLoadingLoop(const InlineLoadingArtifact& artifact, bool sentenceExclusive,
                                               Generation generation, SyntheticTextTransport transport,
                                               const LoadingFieldCheck& validating, Operation operation,
                                               std::stop_token stop) {
    const auto isCurrent = [&] { return !stop.stop_requested() && m_loadingGeneration == generation; };
    const FieldCheck check = loadingCheck(validating);
    const auto fail = [&](const QString& phase, const QString& reason) {
        logRejected(phase, reason, true);
        m_failedLoadingGeneration = generation;
        m_marks.giveUp();
        releaseEventTap(operation);
    };
    const auto count = artifact.characters.size();

    if (!sentenceExclusive) {
        m_eventTap.setReplacing(true);
    }
    m_marks.clearOnScreen();
    const auto cadence = newCadence();
    [[maybe_unused]] bool slept = co_await sleepFor(m_clock, kBeforeDeleting, stop);

    while (!stop.stop_requested()) {
        for (qsizetype i = 0; i < count; ++i) {
            if (!isCurrent()) {
                co_return;
            }
            if (!check()) {
                fail(QStringLiteral("loading_type"), QStringLiteral("target_validation_failed"));
                co_return;
            }
            if (!co_await typeTrackedLoadingCharacter(artifact.characters[i], generation, transport,
                                                      operation, cadence)) {
                co_return;
            }
            // Our own character must show before the loop goes on; a late echo is waited for.
            if (!co_await waitForExactHostState(check, stop)) {
                if (!isCurrent()) {
                    co_return; // stopped while waiting: whoever stopped it owns the tracked characters
                }
                fail(QStringLiteral("loading_type"), QStringLiteral("target_validation_failed"));
                co_return;
            }
            if (i + 1 < count) {
                slept = co_await sleepFor(m_clock, Policy::loadingTypingInterval, stop);
            }
        }
        if (!isCurrent()) {
            co_return;
        }
        slept = co_await sleepFor(m_clock, Policy::loadingHoldDuration, stop);
        if (!isCurrent()) {
            co_return;
        }
        for (qsizetype j = 0; j < count; ++j) {
            if (!isCurrent()) {
                co_return;
            }
            if (!check()) {
                fail(QStringLiteral("loading_erase"), QStringLiteral("target_validation_failed"));
                co_return;
            }
            // The answer is not used: the check after the press catches a lost key.
            const PressNumber pressesBefore = m_keyEventSink.latestPress();
            m_marks.beginErasing();
            [[maybe_unused]] const bool posted = co_await postKeyDownUp(
                keys::kDelete, j + 1 < count ? Policy::loadingErasingInterval : Nanoseconds::zero(), stop,
                cadence);
            m_marks.endErasing();
            if (m_loadingGeneration != generation) {
                m_marks.giveUp();
                releaseEventTap(operation);
                co_return;
            }
            const QString erased = m_marks.takeLast();
            if (!co_await waitForExactHostState(check, stop)) {
                // A backspace the desktop withheld (the focus moved away) left its character on screen:
                // whoever erases what is left later must find it.
                if (!erased.isEmpty() && withheldSince(pressesBefore)) {
                    m_marks.putBack(erased);
                }
                if (!isCurrent()) {
                    co_return; // stopped in the pause after the backspace: the rest stays tracked
                }
                fail(QStringLiteral("loading_erase_postcondition"),
                     QStringLiteral("snapshot_did_not_settle"));
                co_return;
            }
        }
        slept = co_await sleepFor(m_clock, Policy::loadingPauseDuration, stop);
    }
}

QCoro::Task<bool> ReplaceEngine::typeTrackedLoadingCharacter(QString character, Generation generation,
                                                             SyntheticTextTransport transport,
                                                             Operation operation,
                                                             std::shared_ptr<PauseCadence> cadence) {
    m_marks.beginTyping(character);
    const bool posted = co_await typeCharacter(character, transport, std::move(cadence));
    m_marks.endTyping();
    if (posted && m_loadingGeneration == generation) {
        m_marks.track(character);
        co_return true;
    }
    if (posted) {
        m_marks.giveUp();
        releaseEventTap(operation);
        co_return false;
    }
    m_logger.write(LogLevel::Warn, QStringLiteral("[inline-feedback] synthetic character post failed"),
                   {{QStringLiteral("phase"), QStringLiteral("loading_type")}});
    m_failedLoadingGeneration = generation;
    releaseEventTap(operation);
    co_return false;
}

QCoro::Task<bool> ReplaceEngine::stopLoading(int validationAttempts, LoadingFieldCheck validating,
                                             std::stop_token stop) {
    co_return co_await stopLoadingFor(validationAttempts, validating, m_operation, stop);
}

QCoro::Task<bool> ReplaceEngine::stopLoadingFor(int validationAttempts, const LoadingFieldCheck& validating,
                                                Operation operation, std::stop_token stop) {
    const Nanoseconds start = m_clock.uptime();
    const bool handedOver = co_await handOverLoading(validationAttempts, validating, operation, stop);
    logTiming(QStringLiteral("loading_handoff"), start,
              {{QStringLiteral("handed_over"), handedOver},
               {QStringLiteral("loading_chars"), static_cast<qlonglong>(m_marks.count())}});
    co_return handedOver;
}

QCoro::Task<bool> ReplaceEngine::handOverLoading(int validationAttempts, const LoadingFieldCheck& validating,
                                                 Operation operation, std::stop_token stop) {
    const Task task = m_loadingTask;
    const Generation generation = m_loadingGeneration;
    if (task.isValid()) {
        m_loadingTask.cancel();
        m_loadingTask = {};
        co_await task;
        if (m_loadingGeneration != generation) {
            co_return false;
        }
    }
    m_isInLoadingPhase = false;
    if (m_failedLoadingGeneration == generation) {
        logRejected(QStringLiteral("loading_handoff"), QStringLiteral("loading_transaction_failed"), false);
        releaseEventTap(operation);
        co_return false;
    }
    const FieldCheck check = loadingCheck(validating);
    const int minimumAttempts = std::max(validationAttempts, 1);
    // The field still focused shows the sentence and only the first of our marks: the rest is on its way.
    const auto behind = [&] {
        const QStringList& marks = m_marks.onScreen();
        for (qsizetype shown = marks.size() - 1; shown >= 0; --shown) {
            if (validating && validating(marks.mid(0, shown).join(QString()))) {
                return true;
            }
        }
        return false;
    };
    // Keys posted just before the stop may still be on their way: waited for like any echo, and longer
    // while the field shows only some of them (a field slowed by a busy machine).
    int attempts = 0;
    while (true) {
        if (m_loadingGeneration != generation) {
            co_return false;
        }
        attempts += 1;
        if (check()) {
            co_return true;
        }
        const Nanoseconds sincePosted =
            m_lastKeyPostedAt ? m_clock.uptime() - *m_lastKeyPostedAt : Nanoseconds::max();
        const bool echoPending =
            minimumAttempts > 1 &&
            (sincePosted < m_echoWaitLimit || (sincePosted < kFieldLag.marksBehindWait && behind()));
        if (attempts >= minimumAttempts && !echoPending) {
            break;
        }
        if (!co_await sleepFor(m_clock, kHostStateInterval, stop)) {
            break;
        }
    }
    m_logger.write(LogLevel::Info, kRejected,
                   {{QStringLiteral("phase"), QStringLiteral("loading_handoff")},
                    {QStringLiteral("reason"), QStringLiteral("snapshot_did_not_settle")},
                    {QStringLiteral("attempts"), attempts},
                    {QStringLiteral("loading_chars"), static_cast<qlonglong>(m_marks.count())}});
    m_marks.giveUp();
    releaseEventTap(operation);
    co_return false;
}

} // namespace quill
