/*
 * Runs the feedback around one sentence command, choosing its form by how the sentence was
 * obtained: marks typed by the engine, marks on the capture, or a toast. A run calls begin first;
 * a value from it means that feedback was started, and stopLoading or showSuccess ends it later.
 * The target is checked again at each step, because focus can move while a coroutine is suspended.
 * For captures, the event tap's replay flags are shared state: begin turns exclusive replay on and
 * stopLoading turns it off.
 */
#include "flows/InlineSentenceFeedback.h"

#include "diagnostics/Logger.h"
#include "flows/SentenceCaptureHooks.h"
#include "flows/SentenceCommandToastOwner.h"
#include "flows/SentenceTargetChecks.h"
#include "input/AccessibilityReader.h"
#include "input/EventTapService.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"
#include "settings/SettingsStore.h"

namespace quill {

namespace {
constexpr int kHandOverChecks = 3;
constexpr auto kSuccessPause = std::chrono::milliseconds(800);
// An upper limit for a slow answer: stopLoading normally dismisses this toast earlier.
constexpr double kProgressToastSeconds = 30;
constexpr double kCaptureSuccessSeconds = 1.2;
constexpr double kMonitoredSuccessSeconds = 1.8;

const QString kUnchangedLabel = QStringLiteral("当前句无需修改");

// The toast has no title, so the label gives assistive tools words for the bare icon.
ToastContent iconToast(const QString& systemImage) {
    ToastContent content;
    content.systemImage = systemImage;
    content.accessibilityLabel = kUnchangedLabel;
    return content;
}
} // namespace

InlineSentenceFeedback::InlineSentenceFeedback(const SentenceCommandServices& services,
                                               std::shared_ptr<SentenceTargetChecks> checks)
    : m_services(services)
    , m_checks(std::move(checks)) {}

// The phase is fixed to begin_loading, so this suits refusals in begin only.
void InlineSentenceFeedback::logRejected(const QString& reason, const SentenceCommandRequest& request) {
    m_services.logger.write(LogLevel::Info, QStringLiteral("[inline-validation] rejected"),
                            {{QStringLiteral("phase"), QStringLiteral("begin_loading")},
                             {QStringLiteral("reason"), reason},
                             {QStringLiteral("source"), request.delivery.sourceName()}});
}

QCoro::Task<std::optional<InlineFeedbackArtifact>>
InlineSentenceFeedback::begin(const SentenceCommandRequest& request, std::stop_token stop) {
    if (!m_checks->focusMatches(request)) {
        logRejected(QStringLiteral("target_validation_failed"), request);
        co_return std::nullopt;
    }
    const auto artifact = InlineFeedbackArtifact::resolve(m_services.settingsStore.settings());
    const auto& delivery = request.delivery;
    switch (delivery.kind()) {
    case SentenceCommandDelivery::Kind::capture:
        // A refusal returns before the event tap is touched, so there are no flags to undo.
        if (!m_services.capture.beginSentenceCommandLoading(delivery.capture()->rawText, artifact.loading)) {
            co_return std::nullopt;
        }
        // Set only once the capture shows its loading. The pending interruption is cleared too, so
        // one noted earlier does not carry over into this run.
        m_services.eventTap.setExclusiveSentenceReplay(true);
        m_services.eventTap.setSentenceReplayInterruptionPending(false);
        co_return artifact;
    case SentenceCommandDelivery::Kind::accessibility: {
        // Awaited: the request goes out while a slow field is read.
        auto reading = m_services.reader.stillMatchesFocusedFieldAwaited(delivery.accessibility()->snapshot);
        const bool unchanged = co_await reading;
        // The stop may have come while the read was suspended. It is tested before the read's
        // answer, so a stopped run types nothing and is not logged as a rejected snapshot.
        if (stop.stop_requested()) {
            co_return std::nullopt;
        }
        if (!unchanged) {
            logRejected(QStringLiteral("snapshot_validation_failed"), request);
            co_return std::nullopt;
        }
        // Before each mark the engine checks the field again, the input session first.
        m_services.engine.typeLoadingLoop(artifact.loading, true, request.token.syntheticTextTransport,
                                          m_checks->fieldCheck(request));
        // The typing loop is not awaited: this value says it was started, not that a mark has
        // reached the field.
        co_return artifact;
    }
    case SentenceCommandDelivery::Kind::monitoredTyping:
        break;
    }
    // Only monitored typing gets here, as the other kinds have returned.
    if (request.token.syntheticTextTransport == SyntheticTextTransport::unicode) {
        logRejected(QStringLiteral("non_ascii_input_without_readable_text"), request);
        co_return std::nullopt;
    }
    // The field cannot be read: its typed text stays untouched until the result replaces it.
    ToastContent progress;
    progress.title = QStringLiteral("翻译中…");
    progress.systemImage = QStringLiteral("hourglass");
    progress.showsProgress = true;
    // The owner made from the token lets stopLoading dismiss this run's toast and no other.
    m_services.toasts.present(progress, kProgressToastSeconds, toastOwner(request.token));
    m_services.logger.write(LogLevel::Info, QStringLiteral("[sentence-command] loading feedback"),
                            {{QStringLiteral("source"), delivery.sourceName()},
                             {QStringLiteral("delivery"), QStringLiteral("toast")},
                             {QStringLiteral("reason"), QStringLiteral("preserve_observed_text_for_retry")}});
    // No mark is typed on this path, yet a value must be returned, since nothing would tell the
    // caller that no feedback started.
    co_return InlineFeedbackArtifact::defaultFeedback();
}

QCoro::Task<bool> InlineSentenceFeedback::stopLoading(const SentenceCommandRequest& request) {
    if (!m_checks->leaseIsCurrent(request)) {
        co_return false;
    }
    const auto& delivery = request.delivery;
    switch (delivery.kind()) {
    case SentenceCommandDelivery::Kind::accessibility: {
        auto check = m_checks->fieldCheck(request);
        co_return co_await m_services.engine.stopAndEraseLoading(kHandOverChecks, std::move(check));
    }
    case SentenceCommandDelivery::Kind::monitoredTyping:
        // Dismissed before the focus check, so the toast goes even when the answer is false
        // because the user moved elsewhere.
        m_services.toasts.dismissOwn(toastOwner(request.token)); // its own progress toast
        co_return m_checks->focusMatches(request);
    case SentenceCommandDelivery::Kind::capture: {
        // The outcome is kept until both flags are reset, so replay is released even when the
        // capture reports failure.
        const bool stopped = m_services.capture.stopSentenceCommandLoading(delivery.capture()->rawText);
        m_services.eventTap.setExclusiveSentenceReplay(false);
        m_services.eventTap.setSentenceReplayInterruptionPending(false);
        co_return stopped;
    }
    }
    co_return false;
}

QCoro::Task<void> InlineSentenceFeedback::showSuccess(InlineLoadingArtifact success,
                                                      const SentenceCommandRequest& request) {
    if (!m_checks->leaseIsCurrent(request)) {
        co_return;
    }
    switch (request.delivery.kind()) {
    case SentenceCommandDelivery::Kind::accessibility: {
        auto check = m_checks->fieldCheck(request);
        // 800 ms, held as 800,000,000 ns for the engine.
        const Nanoseconds pause = kSuccessPause;
        const bool shown = co_await m_services.engine.replaceLoadingWithTransientFeedback(
            std::move(success), pause, kHandOverChecks, std::move(check));
        // A refusal is only logged; no toast stands in for the mark.
        if (!shown) {
            m_services.logger.write(
                LogLevel::Info, QStringLiteral("[sentence-command] inline success withheld"),
                {{QStringLiteral("source"), request.delivery.sourceName()},
                 {QStringLiteral("reason"), QStringLiteral("inline_transaction_not_started")}});
        }
        co_return;
    }
    case SentenceCommandDelivery::Kind::capture: {
        // Going through stopLoading also resets the tap's flags. The toast follows only when the
        // loading was really removed.
        if (co_await stopLoading(request)) {
            auto content = iconToast(QStringLiteral("checkmark.circle"));
            content.statusMarker = success.text();
            m_services.toasts.present(content, kCaptureSuccessSeconds);
        }
        co_return;
    }
    case SentenceCommandDelivery::Kind::monitoredTyping:
        // Nothing was typed into the field while loading, so there is no mark to erase or turn
        // into a success mark.
        m_services.toasts.present(iconToast(QStringLiteral("checkmark")), kMonitoredSuccessSeconds);
        co_return;
    }
}

} // namespace quill
