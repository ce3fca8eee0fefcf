#include "core/async/PauseCadence.h"
#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "input/EventTapService.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ReplaceEngineShared.h"
#include "replacement/SyntheticTextTimingPolicy.h"

#include <algorithm>
#include <coroutine>

// The replacement: backspaces, then the new text, then the wait for the application to take the keys.
namespace quill {

using namespace replace_engine;

namespace {

/// Hands a completion's answer to one awaiting coroutine.
struct CompletionState {
    std::optional<bool> value;
    std::coroutine_handle<> waiter;

    void complete(bool answer) {
        value = answer;
        if (auto handle = std::exchange(waiter, {})) {
            handle.resume();
        }
    }
};
struct CompletionAwaiter {
    std::shared_ptr<CompletionState> state;
    bool await_ready() const noexcept { return state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    bool await_resume() const { return *state->value; }
};

/// The time the field checks took, taken off the pauses of the rhythm. A check runs inside the pause
/// before its key; one slower than that pause (a browser busy with the keys just typed) is made up over
/// the pauses after it, so that the keys keep the cadence's pace however unevenly the field answers.
class CheckTimeOwed {
public:
    explicit CheckTimeOwed(Nanoseconds owed)
        : m_owed(owed) {}

    void checked(Nanoseconds took) { m_owed += took; }
    /// `pause`, less what the checks are still owed.
    [[nodiscard]] Nanoseconds pause(Nanoseconds pause) {
        const Nanoseconds paid = std::min(m_owed, pause);
        m_owed -= paid;
        return pause - paid;
    }

private:
    Nanoseconds m_owed;
};

} // namespace

void ReplaceEngine::replace(ReplaceRequest request, std::function<void(bool)> completion) {
    const Task previousCurrent = m_currentTask;
    m_currentTask.cancel();
    const Task previousLoading = m_loadingTask;
    m_loadingTask.cancel();
    m_loadingTask = {};
    const Generation generation = m_loadingGeneration;
    const Operation operation = beginOperation();
    m_progress = ReplaceProgress{.replacement = operation,
                                 .toDelete = std::max(request.deleteCount, 0),
                                 .toType = static_cast<int>(text::graphemeCount(request.newToken))};
    m_eventTap.setExclusiveSentenceReplay(request.sentenceExclusive);
    m_eventTap.setSentenceReplayInterruptionPending(false);
    m_exclusiveOwner = operation;
    m_currentTask = Task::spawn([weak = weak_from_this(), request = std::move(request),
                                 completion = std::move(completion), previousCurrent, previousLoading,
                                 generation, operation](std::stop_token stop) {
        return replaceTask(weak, request, completion, previousCurrent, previousLoading, generation, operation,
                           std::move(stop));
    });
}

QCoro::Task<bool> ReplaceEngine::replaceAndWait(ReplaceRequest request) {
    auto state = std::make_shared<CompletionState>();
    replace(std::move(request), [state](bool answer) { state->complete(answer); });
    // A named awaiter: GCC 12 destroys a braced temporary awaiter twice.
    CompletionAwaiter awaiter{state};
    co_return co_await awaiter;
}

QCoro::Task<void> ReplaceEngine::replaceTask(std::weak_ptr<ReplaceEngine> weak, ReplaceRequest request,
                                             std::function<void(bool)> completion, Task previousCurrent,
                                             Task previousLoading, Generation generation, Operation operation,
                                             std::stop_token stop) {
    const auto complete = [&completion](bool answer) {
        if (completion) {
            completion(answer);
        }
    };
    const auto self = weak.lock();
    if (!self) {
        complete(false);
        co_return;
    }
    co_await previousCurrent;
    co_await previousLoading;
    complete(co_await self->doReplace(request, generation, operation, stop));
}

QCoro::Task<bool> ReplaceEngine::doReplace(const ReplaceRequest& request, Generation generation,
                                           Operation operation, std::stop_token stop) {
    if (stop.stop_requested() || m_loadingGeneration != generation) {
        co_return false; // superseded before it began: the newer operation owns the flags
    }
    const Nanoseconds start = m_clock.uptime();
    if (!request.sentenceExclusive) {
        m_eventTap.setReplacing(true);
    }
    if (!co_await eraseTracked(generation, request.validating, operation, stop)) {
        co_return false;
    }
    const int deleteCount = std::max(request.deleteCount, 0);
    const QStringList characters = text::graphemes(request.newToken);
    const auto count = characters.size();
    if (count > 0 && m_keyEventSink.expectText) {
        // Keys for the characters the layout lacks are prepared for the whole text at once.
        m_keyEventSink.expectText(request.newToken);
    }
    // A check comes before every key, inside the pause before it (the last check before this run
    // foretells the first one's time).
    CheckTimeOwed owed(m_checkDuration);
    const auto beforeKey = [&](Nanoseconds pause) { return owed.pause(pause); };

    // One cadence from the first pause to the last: timers that fire late do not add up over the run.
    const auto cadence = newCadence();
    [[maybe_unused]] bool slept =
        co_await cadence->pause(deleteCount > 0 ? beforeKey(kBeforeDeleting) : kBeforeDeleting, stop);
    const PressNumber pressesBefore = m_keyEventSink.latestPress();
    if (operation == m_progress.replacement) {
        m_progress.pressesBefore = pressesBefore;
    }

    // Time spent in the field checks, for the timing line.
    Nanoseconds checking{0};
    const auto checked = [&] {
        // A key the desktop withheld because the focus moved means the focus left, whatever the
        // field check may still say.
        if (keysWithheldSince(pressesBefore, operation)) {
            return false;
        }
        const bool held = timedCheck(request.validating);
        checking += m_checkDuration;
        owed.checked(m_checkDuration);
        return held;
    };
    const auto deletionFailed = [&] {
        m_logger.write(LogLevel::Warn, kRejected,
                       {{QStringLiteral("phase"), QStringLiteral("content_delete")},
                        {QStringLiteral("reason"), QStringLiteral("key_event_post_failed")}});
        releaseEventTap(operation);
    };
    const bool burst = request.deleteInOneBurst && deleteCount > 0;
    if (burst && (stop.stop_requested() || !checked())) {
        releaseEventTap(operation);
        co_return false;
    }
    for (int i = 0; i < deleteCount; ++i) {
        if (burst) {
            // Nothing yields until the last backspace is posted: the one check covers them all.
            if (!postBackspaceInBurst()) {
                deletionFailed();
                co_return false;
            }
        } else {
            if (stop.stop_requested() || !checked()) {
                releaseEventTap(operation);
                co_return false;
            }
            const Nanoseconds interval = Policy::bodyDeletionInterval(i, deleteCount);
            if (!co_await postKeyDownUp(keys::kDelete, i + 1 < deleteCount ? beforeKey(interval) : interval,
                                        stop, cadence)) {
                deletionFailed();
                co_return false;
            }
        }
        if (operation == m_progress.replacement) {
            m_progress.deleted += 1;
        }
    }
    slept = co_await cadence->pause(count > 0 ? beforeKey(kBeforeTyping) : kBeforeTyping, stop);

    for (qsizetype i = 0; i < count; ++i) {
        if (stop.stop_requested() || !checked()) {
            releaseEventTap(operation);
            co_return false;
        }
        if (!co_await typeCharacter(characters[i], request.transport, cadence)) {
            releaseEventTap(operation);
            co_return false;
        }
        if (operation == m_progress.replacement) {
            m_progress.typed += 1;
        }
        if (i == request.firstResultCharacterIndex) {
            logTiming(QStringLiteral("replacement_first_character"), start,
                      {{QStringLiteral("deleted"), deleteCount},
                       {QStringLiteral("checks_ms"),
                        static_cast<double>(
                            std::chrono::duration_cast<std::chrono::microseconds>(checking).count() / 100) /
                            10.0}});
            if (request.onFirstOutputCharacter) {
                request.onFirstOutputCharacter();
            }
        }
        if (const auto pause = Policy::bodyTypingInterval(i, count); pause > Nanoseconds::zero()) {
            slept = co_await cadence->pause(beforeKey(pause), stop);
        }
    }

    // Over only once the application has every key: a field that cannot be read (a terminal) shows
    // nothing else, and a key the user presses once we say so must come after ours.
    const bool taken = co_await keysTaken(stop);
    if (request.sentenceExclusive) {
        slept = co_await cadence->pause(Policy::settleInterval, stop);
        releaseEventTap(operation);
    } else {
        releaseReplacingLater(Policy::settleInterval, operation);
    }
    if (keysWithheldSince(pressesBefore, operation)) {
        co_return false;
    }
    if (!taken) {
        logRejected(QStringLiteral("replacement_key"), QStringLiteral("keys_not_taken"), false);
        co_return false;
    }
    m_logger.write(LogLevel::Info, QStringLiteral("realtime replace"),
                   {{QStringLiteral("deleteCount"), deleteCount},
                    {QStringLiteral("newChars"), static_cast<qlonglong>(count)}});
    co_return true;
}

bool ReplaceEngine::withheldSince(PressNumber before) {
    return m_keyEventSink.firstWithheldAfter(before).has_value();
}

ReplaceEngine::ReplaceProgress ReplaceEngine::withheldTakenBack(ReplaceProgress progress) const {
    if (!progress.touched()) {
        return progress;
    }
    const auto sentAhead = PostedPresses{.before = progress.pressesBefore}.sentAheadOf(
        m_keyEventSink.firstWithheldAfter(progress.pressesBefore));
    if (!sentAhead) {
        return progress;
    }
    // One press per backspace, then one per character, in that order: none from the withheld one on (a
    // press withheld after its keys, another operation's, takes nothing back).
    const auto sent = static_cast<int>(std::min<PressNumber>(*sentAhead, INT32_MAX));
    progress.deleted = std::min(progress.deleted, sent);
    progress.typed = std::min(progress.typed, std::max(sent - progress.toDelete, 0));
    return progress;
}

bool ReplaceEngine::keysWithheldSince(PressNumber before, Operation operation) {
    if (!withheldSince(before)) {
        return false;
    }
    if (operation == m_progress.replacement) {
        m_progress = withheldTakenBack(m_progress);
    }
    logRejected(QStringLiteral("replacement_key"), QStringLiteral("focus_moved_before_key"), false);
    return true;
}

QCoro::Task<bool> ReplaceEngine::keysTaken(std::stop_token stop) {
    if (!m_keyEventSink.confirmTaken || !m_keyEventSink.lastPressTaken || !m_keyEventSink.lastPress) {
        co_return true;
    }
    const PressNumber last = m_keyEventSink.lastPress();
    if (m_keyEventSink.lastPressTaken() >= last) {
        co_return true;
    }
    m_keyEventSink.confirmTaken();
    const Nanoseconds start = m_clock.uptime();
    while (m_keyEventSink.lastPressTaken() < last) {
        if (m_clock.uptime() - start >= kKeysTakenWait || !co_await sleepFor(m_clock, kKeysTakenPoll, stop)) {
            co_return m_keyEventSink.lastPressTaken() >= last;
        }
    }
    co_return true;
}

} // namespace quill
