#include "flows/SentenceCommandCoordinator.h"

#include "diagnostics/Logger.h"
#include "flows/ElapsedMilliseconds.h"
#include "flows/InlineSentenceDelivery.h"
#include "flows/InlineSentenceFeedback.h"
#include "flows/MonitoredSentencePreparation.h"
#include "flows/SentenceAcquisition.h"
#include "flows/SentenceCaptureHooks.h"
#include "flows/SentenceProcessor.h"
#include "flows/SentenceTargetChecks.h"
#include "flows/TriggerSpaceSettlement.h"
#include "input/EventTapService.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"

namespace quill {

namespace {
const QString kAborted = QStringLiteral("[sentence-command] aborted");
constexpr Nanoseconds kEscapeEraseInterval = std::chrono::milliseconds(100);
/// After an application comes to the front, its focus and caret take a moment to be published.
constexpr Nanoseconds kReturnSettle = std::chrono::milliseconds(150);
} // namespace

SentenceCommandCoordinator::SentenceCommandCoordinator(Key, const SentenceCommandServices& services)
    : m_services(services)
    , m_checks(std::make_shared<SentenceTargetChecks>(services))
    , m_feedback(std::make_unique<InlineSentenceFeedback>(services, m_checks))
    , m_delivery(std::make_unique<InlineSentenceDelivery>(services, m_checks))
    , m_processor(std::make_unique<SentenceProcessor>(services, m_checks, *m_feedback, *m_delivery, *this))
    , m_settlement(std::make_unique<TriggerSpaceSettlement>(services))
    , m_preparation(std::make_unique<MonitoredSentencePreparation>(services, *m_processor))
    , m_acquisition(
          std::make_unique<SentenceAcquisition>(services, *m_settlement, *m_preparation, *m_processor)) {}

SentenceCommandCoordinator::~SentenceCommandCoordinator() {
    m_task.cancel();
}

std::shared_ptr<SentenceCommandCoordinator>
SentenceCommandCoordinator::create(const SentenceCommandServices& services) {
    return std::make_shared<SentenceCommandCoordinator>(Key{}, services);
}

void SentenceCommandCoordinator::startSentenceCommand(const std::optional<QString>& monitoredText,
                                                      const SentenceCommandToken& token) {
    if (!m_services.eventTap.isCurrentInputSession({token.activitySequence, token.processID})) {
        return;
    }
    m_task.cancel(); // cooperative: the old run notices at its next check; its request is its own to clear
    // A new command owns the field now: what an older one left is no longer ours to erase.
    m_leftover.reset();
    m_leftoverCheck.reset();
    m_taskToken = token;
    m_task = TaskHandle<void>::spawn([weak = weak_from_this(), monitoredText, token](std::stop_token stop) {
        return runCommand(weak, monitoredText, token, std::move(stop));
    });
}

QCoro::Task<void> SentenceCommandCoordinator::runCommand(std::weak_ptr<SentenceCommandCoordinator> weak,
                                                         std::optional<QString> monitoredText,
                                                         SentenceCommandToken token, std::stop_token stop) {
    const auto self = weak.lock();
    if (!self || stop.stop_requested()) {
        co_return;
    }
    co_await self->m_acquisition->handleRecognizedSentence(std::move(monitoredText), token, stop);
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
                                               SentenceCommandAbortReason reason) {
    auto& engine = m_services.engine;
    // Any other input may still be on its way to the field (a key shown late, a click that moved the
    // caret): nothing more is posted, the loading characters stay where they are.
    if (reason != SentenceCommandAbortReason::escape || !request || !request->delivery.accessibility()) {
        rememberLeftover(request);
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

void SentenceCommandCoordinator::rememberLeftover(const std::optional<SentenceCommandRequest>& request) {
    if (!request || !request->delivery.accessibility()) {
        return;
    }
    auto left = m_services.engine.charactersLeftInField();
    if (!left.isEmpty()) {
        m_leftover = Leftover{*request, std::move(left)};
    }
}

void SentenceCommandCoordinator::noteAbort(const std::optional<SentenceCommandRequest>& request,
                                           SentenceCommandAbortReason reason) {
    if (request) {
        m_lastAbort = Abort{request->token, reason};
    } else if (m_taskToken) {
        m_lastAbort = Abort{*m_taskToken, reason};
    }
}

std::optional<SentenceCommandAbortReason>
SentenceCommandCoordinator::abortReason(const SentenceCommandToken& token) const {
    if (m_lastAbort && m_lastAbort->token == token) {
        return m_lastAbort->reason;
    }
    return std::nullopt;
}

void SentenceCommandCoordinator::applicationActivated(const std::optional<RunningApplication>& application) {
    if (!m_leftover || !application || application->pid != m_leftover->request.token.processID) {
        return;
    }
    if (m_leftover->erasing) {
        m_leftover->noticedDuringErase = true;
        return;
    }
    m_leftoverCheck = m_services.clock.schedule(kReturnSettle, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || !self->m_leftover) {
            return;
        }
        auto& engine = self->m_services.engine;
        // Another erase started now would cancel this one between its backspaces and count the
        // characters already erased again.
        self->m_leftover->erasing = true;
        const Leftover leftover = *self->m_leftover;
        // Only from the very field, unchanged across two reads, still ending in exactly our characters
        // right after the sentence.
        engine.eraseLeftoverWhenSettled(
            leftover.left,
            [checks = self->m_checks, request = leftover.request, &engine] {
                return checks->sameFieldStillHolds(request,
                                                   engine.loadingCharactersOnScreen().join(QString()));
            },
            [checks = self->m_checks] { return checks->fieldState(); }, kEscapeEraseInterval,
            [weak, token = leftover.request.token](std::optional<qsizetype> erased) {
                const auto self = weak.lock();
                if (!self || !self->m_leftover || !(self->m_leftover->request.token == token)) {
                    return;
                }
                if (!erased) {
                    // Left for the user's next return, which may be the notice that came meanwhile.
                    self->m_leftover->erasing = false;
                    if (std::exchange(self->m_leftover->noticedDuringErase, false)) {
                        self->applicationActivated(self->m_services.workspace.frontmostApplication());
                    }
                    return;
                }
                self->m_leftover.reset();
                if (*erased > 0) {
                    self->m_services.logger.write(
                        LogLevel::Info, QStringLiteral("[sentence-command] loading leftover erased"),
                        {{QStringLiteral("loading_chars"), static_cast<qlonglong>(*erased)}});
                }
            });
    });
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
    if (hadTask || m_activeRequest) {
        noteAbort(m_activeRequest, reason);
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
    stopFieldWork(request, reason);
    tap.setExclusiveSentenceReplay(false);
    tap.setSentenceReplayInterruptionPending(false);
    m_services.toasts.dismiss();
    m_services.logger.write(LogLevel::Info, kAborted, {{QStringLiteral("reason"), logText(reason)}});
}

void SentenceCommandCoordinator::abortInterruptedSentenceCommand(
    SentenceCommandAbortReason reason, std::optional<keys::KeyCode> keyCode,
    std::optional<std::uint64_t> beforeActivitySequence) {
    if (isStaleSentenceInterruption(beforeActivitySequence)) {
        return;
    }
    const auto request = m_activeRequest;
    const bool hadTask = m_task.isValid();
    if (hadTask || request) {
        noteAbort(request, reason);
    }
    cancelTask();
    auto& tap = m_services.eventTap;
    if (hadTask || request) {
        m_activeRequest.reset();
        m_services.capture.stopSentenceCommandLoading();
        stopFieldWork(request, reason);
        tap.setExclusiveSentenceReplay(false);
        tap.setSentenceReplayInterruptionPending(false);
        m_services.toasts.dismiss();
        LogContext context{
            {QStringLiteral("reason"), logText(reason)},
            {QStringLiteral("cleanup"), QStringLiteral("forfeited_on_user_input")},
            {QStringLiteral("elapsed_ms"),
             request ? elapsedMilliseconds(request->token.triggeredAt, m_services.clock.now()) : qint64{0}}};
        if (keyCode) {
            context.insert(QStringLiteral("key_code"), static_cast<int>(*keyCode));
        }
        m_services.logger.write(LogLevel::Info, kAborted, context);
        return;
    }
    tap.setExclusiveSentenceReplay(false);
    tap.setSentenceReplayInterruptionPending(false);
}

void SentenceCommandCoordinator::storeActiveRequest(const SentenceCommandRequest& request) {
    m_activeRequest = request;
}

void SentenceCommandCoordinator::clearActiveRequest(const SentenceCommandToken& token) {
    if (m_activeRequest && m_activeRequest->token == token) {
        m_activeRequest.reset();
    }
}

} // namespace quill
