#include "flows/SentenceCommandCoordinator.h"

#include "diagnostics/Logger.h"
#include "flows/ElapsedMilliseconds.h"
#include "flows/FieldStory.h"
#include "flows/InlineSentenceDelivery.h"
#include "flows/InlineSentenceFeedback.h"
#include "flows/MonitoredSentencePreparation.h"
#include "flows/SentenceAcquisition.h"
#include "flows/SentenceCaptureHooks.h"
#include "flows/SentenceCommandToastOwner.h"
#include "flows/SentenceProcessor.h"
#include "flows/SentenceTargetChecks.h"
#include "flows/TriggerSpaceSettlement.h"
#include "input/ContextSafetyPolicy.h"
#include "input/EventTapService.h"
#include "platform/SecureInput.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"

namespace quill {

namespace {
constexpr Nanoseconds kEscapeEraseInterval = std::chrono::milliseconds(100);
/// A run that found no sentence to work on and told the user nothing else.
const QString kNothingRead = QStringLiteral("未能读取当前句，原文未改动");
const QString kSensitiveFocus = QStringLiteral("敏感输入，未读取");
} // namespace

SentenceCommandCoordinator::SentenceCommandCoordinator(Key, const SentenceCommandServices& services)
    : m_services(services)
    , m_ends(services.logger)
    , m_checks(std::make_shared<SentenceTargetChecks>(services))
    , m_story(std::make_shared<FieldStory>(services, m_checks))
    , m_feedback(std::make_unique<InlineSentenceFeedback>(services, m_checks))
    , m_delivery(std::make_unique<InlineSentenceDelivery>(services, m_checks))
    , m_processor(
          std::make_unique<SentenceProcessor>(services, m_checks, *m_feedback, *m_delivery, *this, *m_story))
    , m_settlement(std::make_unique<TriggerSpaceSettlement>(services))
    , m_preparation(std::make_unique<MonitoredSentencePreparation>(services, *m_processor))
    , m_acquisition(std::make_unique<SentenceAcquisition>(services, *m_settlement, *m_preparation,
                                                          *m_processor, *this)) {}

SentenceCommandCoordinator::~SentenceCommandCoordinator() {
    m_task.cancel();
}

void SentenceCommandCoordinator::close() {
    m_task.cancel();
    m_processor->close();
}

std::shared_ptr<SentenceCommandCoordinator>
SentenceCommandCoordinator::create(const SentenceCommandServices& services) {
    return std::make_shared<SentenceCommandCoordinator>(Key{}, services);
}

void SentenceCommandCoordinator::startSentenceCommand(const std::optional<QString>& monitoredText,
                                                      const SentenceCommandToken& token) {
    if (!m_services.eventTap.isCurrentInputSession({token.activitySequence, token.processID})) {
        endBeforeStart(token);
        return;
    }
    m_task.cancel(); // cooperative: the old run notices at its next check; its request is its own to clear
    m_taskToken = token;
    m_story->started(token);
    m_ends.started(token);
    m_task = TaskHandle<void>::spawn([weak = weak_from_this(), monitoredText, token](std::stop_token stop) {
        return runCommand(weak, monitoredText, token, std::move(stop));
    });
}

void SentenceCommandCoordinator::endBeforeStart(const SentenceCommandToken& token) {
    // The gesture was recognised and logged: its command ends once, even when it never runs. Input of the
    // user's own since the gesture stopped it, as any abort; a keyboard held by another program (a
    // password prompt, a menu or combo box popup) or a sensitive application is said so.
    m_ends.started(token);
    const auto front = m_services.workspace.frontmostApplication();
    const bool sensitive = m_services.secureInput.isSecureEventInputEnabled() ||
                           (front && ContextSafetyPolicy::isSensitiveApplication(front->bundleIdentifier));
    if (!sensitive) {
        [[maybe_unused]] const bool ended =
            m_ends.settle(token, SentenceCommandEnds::kAborted,
                          {{QStringLiteral("reason"), QStringLiteral("input_before_start")}});
        return;
    }
    [[maybe_unused]] const bool ended =
        m_ends.settle(token, SentenceCommandEnds::kSkipped,
                      {{QStringLiteral("reason"), QStringLiteral("sensitive_focus")}});
    m_services.toasts.show(kSensitiveFocus, std::nullopt, 2);
}

QCoro::Task<void> SentenceCommandCoordinator::runCommand(std::weak_ptr<SentenceCommandCoordinator> weak,
                                                         std::optional<QString> monitoredText,
                                                         SentenceCommandToken token, std::stop_token stop) {
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    auto& toasts = self->m_services.toasts;
    const auto toastsBefore = toasts.presentationGeneration();
    if (!stop.stop_requested()) {
        co_await self->m_acquisition->handleRecognizedSentence(std::move(monitoredText), token, stop);
    }
    // A run that found no sentence to work on, or was stopped by a newer gesture or the program's end,
    // ends here; one aborted ends with its abort.
    const bool superseded = self->m_taskToken && !(*self->m_taskToken == token);
    const bool stopped = superseded || stop.stop_requested();
    const bool skipped = self->m_ends.runEnded(token, superseded ? QStringLiteral("superseded")
                                                      : stopped  ? QStringLiteral("stopped")
                                                                 : QStringLiteral("no_sentence_read"));
    if (skipped && !stopped && toasts.presentationGeneration() == toastsBefore) {
        // The command stopped on its own and nothing it showed said so.
        toasts.show(kNothingRead, std::nullopt, 2.5);
    }
    if (self->m_taskToken == token) {
        self->m_task = {};
        self->m_taskToken.reset();
    }
}

bool SentenceCommandCoordinator::isStaleSentenceInterruption(
    std::optional<std::uint64_t> beforeActivitySequence) const {
    if (!beforeActivitySequence) {
        return false;
    }
    std::optional<std::uint64_t> gesture;
    if (m_taskToken) {
        gesture = m_taskToken->activitySequence;
    } else if (m_activeRequest) {
        gesture = m_activeRequest->token.activitySequence;
    }
    if (!gesture) {
        return false;
    }
    // Wrap-around difference: the input is stale unless it is newer than the gesture.
    const std::uint64_t difference = *beforeActivitySequence - *gesture;
    return difference == 0 || difference >= (std::uint64_t{1} << 63) - 1;
}

bool SentenceCommandCoordinator::sentenceCommandFocusLeft(const SentenceCommandRequest& request) const {
    return m_checks->focusLeft(request);
}

void SentenceCommandCoordinator::cancelTask() {
    m_task.cancel();
    m_task = {};
    m_taskToken.reset();
}

void SentenceCommandCoordinator::stopFieldWork(const std::optional<SentenceCommandRequest>& request,
                                               SentenceCommandAbortReason reason, bool byUserInput) {
    auto& engine = m_services.engine;
    // Any other input may still be on its way to the field (a key shown late, a click that moved the
    // caret): nothing more is posted, the loading characters stay where they are.
    if (reason != SentenceCommandAbortReason::escape || !request || !request->delivery.accessibility()) {
        // After the user's own input the field is looked at only on a later notice of the focus.
        const bool lookNow = !byUserInput && (reason == SentenceCommandAbortReason::focusChange ||
                                              reason == SentenceCommandAbortReason::fieldUnresponsive);
        if (request) {
            // Handed over untold: the story tells of them unless the run goes on to tell with its result.
            m_story->handOver(*request, false, lookNow);
        }
        engine.cancelAndEraseLoading(true, {});
        return;
    }
    // Escape types nothing, so the loading may go, but only from the very field, unchanged across two
    // reads, still ending in exactly our characters (the session is over by then).
    engine.cancelAndEraseLoadingWhenSettled(
        [checks = m_checks, request = *request, &engine] {
            return checks->sameFieldStillHolds(request, engine.loadingCharactersOnScreen().join(QString()));
        },
        [checks = m_checks] { return checks->fieldState(); }, kEscapeEraseInterval);
}

QStringList SentenceCommandCoordinator::leftoverLoadingCharacters() const {
    return m_story->characters();
}

void SentenceCommandCoordinator::noteAbort(const std::optional<SentenceCommandRequest>& request,
                                           LogContext context, bool running) {
    const auto token = request ? std::optional(request->token) : m_taskToken;
    if (!token) {
        return;
    }
    m_ends.aborted(*token, std::move(context), running);
}

bool SentenceCommandCoordinator::endCommand(const SentenceCommandToken& token,
                                            const SentenceCommandEnds::EndLine& line, LogContext context,
                                            LogLevel level) {
    return m_ends.settle(token, line, std::move(context), level);
}

void SentenceCommandCoordinator::applicationActivated(const std::optional<RunningApplication>& application) {
    m_story->focusReturned(application);
}

void SentenceCommandCoordinator::abortActiveSentenceCommand(
    SentenceCommandAbortReason reason, const std::optional<SentenceCommandToken>& matching,
    std::optional<std::uint64_t> beforeActivitySequence) {
    if (isStaleSentenceInterruption(beforeActivitySequence)) {
        return;
    }
    if (matching && (!m_activeRequest || !(m_activeRequest->token == *matching))) {
        return;
    }
    const bool hadTask = m_task.isValid();
    const auto owner = commandToastOwner();
    if (hadTask || m_activeRequest) {
        noteAbort(m_activeRequest, {{QStringLiteral("reason"), logText(reason)}}, runGoesOn());
    }
    cancelTask();
    if (!hadTask && !m_activeRequest) {
        return;
    }
    const auto request = std::exchange(m_activeRequest, std::nullopt);
    auto& tap = m_services.eventTap;
    if (!beforeActivitySequence) {
        tap.advancePhysicalActivitySequence();
    }
    m_services.capture.stopSentenceCommandLoading();
    stopFieldWork(request, reason, false);
    tap.setExclusiveSentenceReplay(false);
    tap.setSentenceReplayInterruptionPending(false);
    dismissToastOf(owner);
}

void SentenceCommandCoordinator::abortInterruptedSentenceCommand(
    SentenceCommandAbortReason reason, std::optional<keys::KeyCode> keyCode,
    std::optional<std::uint64_t> beforeActivitySequence) {
    if (isStaleSentenceInterruption(beforeActivitySequence)) {
        return;
    }
    const auto request = m_activeRequest;
    const bool hadTask = m_task.isValid();
    const auto owner = commandToastOwner();
    if (hadTask || request) {
        LogContext context{
            {QStringLiteral("reason"), logText(reason)},
            {QStringLiteral("cleanup"), QStringLiteral("forfeited_on_user_input")},
            {QStringLiteral("elapsed_ms"),
             request ? elapsedMilliseconds(request->token.triggeredAt, m_services.clock.now()) : qint64{0}}};
        if (keyCode) {
            context.insert(QStringLiteral("key_code"), static_cast<int>(*keyCode));
        }
        noteAbort(request, std::move(context), runGoesOn());
    }
    cancelTask();
    auto& tap = m_services.eventTap;
    if (hadTask || request) {
        m_activeRequest.reset();
        m_services.capture.stopSentenceCommandLoading();
        stopFieldWork(request, reason, true);
        tap.setExclusiveSentenceReplay(false);
        tap.setSentenceReplayInterruptionPending(false);
        dismissToastOf(owner);
        return;
    }
    tap.setExclusiveSentenceReplay(false);
    tap.setSentenceReplayInterruptionPending(false);
}

std::optional<ToastController::Owner> SentenceCommandCoordinator::commandToastOwner() const {
    if (m_activeRequest) {
        return toastOwner(m_activeRequest->token);
    }
    return m_taskToken ? std::optional(toastOwner(*m_taskToken)) : std::nullopt;
}

void SentenceCommandCoordinator::dismissToastOf(std::optional<ToastController::Owner> owner) {
    if (owner) {
        m_services.toasts.dismissOwn(*owner);
    }
}

void SentenceCommandCoordinator::storeActiveRequest(const SentenceCommandRequest& request) {
    m_activeRequest = request;
}

void SentenceCommandCoordinator::clearActiveRequest(const SentenceCommandToken& token) {
    if (m_activeRequest && m_activeRequest->token == token) {
        // The run ended on its own and told the user its outcome; loading characters a field that did
        // not answer kept are taken back once it answers again.
        m_story->handOver(*std::exchange(m_activeRequest, std::nullopt), true, true);
    }
}

} // namespace quill
