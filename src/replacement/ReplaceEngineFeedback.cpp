#include "core/async/PauseCadence.h"
#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "input/EventTapService.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ReplaceEngineShared.h"
#include "replacement/SyntheticTextTimingPolicy.h"

#include <algorithm>

// Marks typed for a moment and taken back: the transient success mark and type-and-erase messages.
namespace quill {

using namespace replace_engine;

QCoro::Task<bool> ReplaceEngine::replaceLoadingWithTransientFeedback(InlineLoadingArtifact artifact,
                                                                     Nanoseconds pause,
                                                                     int loadingHandoffValidationAttempts,
                                                                     LoadingFieldCheck validating) {
    if (!co_await stopLoadingFor(loadingHandoffValidationAttempts, validating, m_operation, {})) {
        co_return false;
    }
    const Task previousCurrent = m_currentTask;
    m_currentTask.cancel();
    const Generation generation = m_loadingGeneration;
    const Operation operation = beginOperation();
    auto answer = std::make_shared<bool>(false);
    const Task task = Task::spawn([weak = weak_from_this(), answer, artifact = std::move(artifact), pause,
                                   validating = std::move(validating), previousCurrent, generation,
                                   operation](std::stop_token stop) {
        return transientFeedbackTask(weak, answer, artifact, pause, validating, previousCurrent, generation,
                                     operation, std::move(stop));
    });
    m_currentTask = task;
    co_await task;
    co_return *answer;
}

QCoro::Task<void> ReplaceEngine::transientFeedbackTask(std::weak_ptr<ReplaceEngine> weak,
                                                       std::shared_ptr<bool> answer,
                                                       InlineLoadingArtifact artifact, Nanoseconds pause,
                                                       LoadingFieldCheck validating, Task previousCurrent,
                                                       Generation generation, Operation operation,
                                                       std::stop_token stop) {
    const Task noLoading; // the loading was stopped before this task was made
    const auto self = co_await takeTurn(weak, previousCurrent, noLoading, generation, stop);
    if (!self) {
        co_return;
    }
    *answer = co_await self->doTransientFeedback(artifact, pause, generation, validating, operation, stop);
}

QCoro::Task<bool> ReplaceEngine::doTransientFeedback(const InlineLoadingArtifact& artifact, Nanoseconds pause,
                                                     Generation generation,
                                                     const LoadingFieldCheck& validating, Operation operation,
                                                     std::stop_token stop) {
    const FieldCheck check = loadingCheck(validating);
    if (!co_await eraseTracked(generation, check, operation, stop)) {
        co_return false;
    }
    const auto count = artifact.characters.size();
    const auto cadence = newCadence();
    for (qsizetype i = 0; i < count; ++i) {
        if (stop.stop_requested() || m_loadingGeneration != generation || !check()) {
            m_marks.giveUp();
            releaseEventTap(operation);
            co_return false;
        }
        // The mark is always typed as Unicode, whatever the gesture's transport.
        if (!co_await typeTrackedLoadingCharacter(artifact.characters[i], generation,
                                                  SyntheticTextTransport::unicode, operation, cadence)) {
            co_return false;
        }
        if (i + 1 < count && !co_await sleepFor(m_clock, Policy::settleInterval, stop)) {
            co_return false; // the mark stays, tracked, for the next operation to erase
        }
    }
    if (!co_await sleepFor(m_clock, pause, stop)) {
        co_return false;
    }
    if (stop.stop_requested() || m_loadingGeneration != generation) {
        co_return false;
    }
    const bool erased = co_await eraseTracked(generation, check, operation, stop);
    if (erased) {
        releaseEventTap(operation);
    }
    co_return erased;
}

void ReplaceEngine::typeAndErase(int deleteCount, QString message, Nanoseconds pause, FieldCheck validating) {
    const Succession next = supersedeBoth();
    m_currentTask = Task::spawn([weak = weak_from_this(), deleteCount, message = std::move(message), pause,
                                 validating = std::move(validating), next](std::stop_token stop) {
        return typeAndEraseTask(weak, deleteCount, message, pause, validating, next.previousCurrent,
                                next.previousLoading, next.generation, next.operation, std::move(stop));
    });
}

QCoro::Task<void> ReplaceEngine::typeAndEraseTask(std::weak_ptr<ReplaceEngine> weak, int deleteCount,
                                                  QString message, Nanoseconds pause, FieldCheck validating,
                                                  Task previousCurrent, Task previousLoading,
                                                  Generation generation, Operation operation,
                                                  std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, generation, stop);
    if (!self) {
        co_return;
    }
    co_await self->doTypeAndErase(deleteCount, message, pause, validating, operation, stop);
}

QCoro::Task<void> ReplaceEngine::doTypeAndErase(int deleteCount, const QString& message, Nanoseconds pause,
                                                const FieldCheck& validating, Operation operation,
                                                std::stop_token stop) {
    const auto stopped = [&] {
        if (stop.stop_requested() || !holds(validating)) {
            releaseEventTap(operation);
            return true;
        }
        return false;
    };
    m_eventTap.setReplacing(true);
    if (!co_await eraseTracked(m_loadingGeneration, validating, operation, stop)) {
        co_return;
    }
    const auto cadence = newCadence();
    [[maybe_unused]] bool slept = co_await cadence->pause(kBeforeDeleting, stop);
    const int deletions = std::max(deleteCount, 0);
    for (int i = 0; i < deletions; ++i) {
        if (stopped()) {
            co_return;
        }
        [[maybe_unused]] const bool posted =
            co_await postKeyDownUp(keys::kDelete, Policy::bodyDeletionInterval(i, deletions), stop, cadence);
    }
    slept = co_await cadence->pause(kBeforeTyping, stop);

    const QStringList characters = text::graphemes(message);
    const auto count = characters.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (stopped()) {
            co_return;
        }
        [[maybe_unused]] const bool typed =
            co_await typeCharacter(characters[i], SyntheticTextTransport::physicalKeyCode, cadence);
        if (i + 1 < count) {
            slept = co_await cadence->pause(Policy::settleInterval, stop);
        }
    }
    slept = co_await cadence->pause(pause, stop);
    if (stop.stop_requested()) {
        releaseEventTap(operation);
        co_return;
    }
    for (qsizetype j = 0; j < count; ++j) {
        if (stopped()) {
            co_return;
        }
        [[maybe_unused]] const bool posted =
            co_await postKeyDownUp(keys::kDelete, Policy::loadingErasingInterval, stop, cadence);
    }
    releaseReplacingLater(kTypeAndEraseRelease, operation);
}

} // namespace quill
