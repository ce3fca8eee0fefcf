#include "flows/SentenceAcquisition.h"

#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/MonitoredSentencePreparation.h"
#include "flows/SentenceCaptureHooks.h"
#include "flows/SentenceCommandOwner.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceProcessor.h"
#include "flows/TerminalApplications.h"
#include "flows/TriggerSpaceSettlement.h"
#include "input/CurrentSentenceExtractor.h"
#include "input/EventTapService.h"
#include "platform/Workspace.h"
#include "replacement/ToastController.h"
#include "settings/SettingsStore.h"

namespace quill {

SentenceAcquisition::SentenceAcquisition(const SentenceCommandServices& services,
                                         TriggerSpaceSettlement& settlement,
                                         MonitoredSentencePreparation& preparation,
                                         SentenceProcessor& processor, SentenceCommandOwner& owner)
    : m_services(services)
    , m_settlement(settlement)
    , m_preparation(preparation)
    , m_processor(processor)
    , m_owner(owner) {}

void SentenceAcquisition::showNoSentence() {
    m_services.toasts.show(QStringLiteral("当前光标前没有可识别句子"), std::nullopt, 2.5);
}

void SentenceAcquisition::logAvailable(const QString& source, const QString& sentence) {
    m_services.logger.write(
        LogLevel::Info, QStringLiteral("[text-probe] available"),
        {{QStringLiteral("source"), source},
         {QStringLiteral("chars"), static_cast<qlonglong>(text::graphemeCount(sentence))}});
}

QCoro::Task<void> SentenceAcquisition::handleRecognizedSentence(std::optional<QString> monitoredText,
                                                                SentenceCommandToken token,
                                                                std::stop_token stop) {
    auto& capture = m_services.capture;
    if (capture.isCapturing()) {
        const QString rawText = capture.rawText();
        if (!rawText.isEmpty()) {
            auto target = CurrentSentenceExtractor::target(rawText, rawText.size());
            if (!target) {
                showNoSentence();
                co_return;
            }
            logAvailable(QStringLiteral("capture"), target->text);
            SentenceCommandRequest request{SentenceCommandDelivery::Capture{rawText, std::move(*target)},
                                           token, 0};
            co_await m_processor.process(std::move(request), stop);
            co_return;
        }
    }

    const auto monitoredTarget = monitoredText
                                     ? CurrentSentenceExtractor::target(*monitoredText, monitoredText->size())
                                     : std::nullopt;
    const auto settlement =
        co_await m_settlement.waitForPassedThroughSpaceSettlement(token, monitoredTarget, stop);
    auto& logger = m_services.logger;
    using Kind = PassedThroughSpaceSettlementResult::Kind;
    switch (settlement.kind) {
    case Kind::settled: {
        const FocusedTextProbeSnapshot& snapshot = *settlement.snapshot;
        // A terminal publishes its whole screen (prompt, wrapped lines, program output): no sentence
        // read there is the user's, and no read-back can confirm one. It takes the keys as xterm does.
        const auto application = m_services.workspace.runningApplication(token.processID);
        if (application && isTerminalApplication(application->bundleIdentifier)) {
            break;
        }
        auto target = CurrentSentenceExtractor::target(snapshot.text, snapshot.caretUTF16);
        if (!target) {
            showNoSentence();
            co_return;
        }
        logAvailable(QStringLiteral("accessibility"), target->text);
        SentenceCommandRequest request{SentenceCommandDelivery::Accessibility{snapshot, std::move(*target)},
                                       token, 0};
        co_await m_processor.process(std::move(request), stop);
        co_return;
    }
    case Kind::sensitive: {
        logger.write(LogLevel::Info, QStringLiteral("[text-probe] unavailable"),
                     {{QStringLiteral("reason"), QStringLiteral("sensitive")}});
        [[maybe_unused]] const bool ended = m_owner.endCommand(
            token, SentenceCommandEnds::kSkipped,
            {{QStringLiteral("reason"), QStringLiteral("sensitive_focus")}}, LogLevel::Info);
        m_services.toasts.show(QStringLiteral("敏感输入，未读取"), std::nullopt, 2);
        co_return;
    }
    case Kind::aborted:
        if (settlement.abortReason) {
            [[maybe_unused]] const bool ended =
                m_owner.endCommand(token, SentenceCommandEnds::kAborted,
                                   {{QStringLiteral("reason"), *settlement.abortReason}}, LogLevel::Info);
        }
        if (settlement.notice) {
            m_services.toasts.show(*settlement.notice, std::nullopt, 2.5);
        }
        co_return;
    case Kind::hostEditNotObserved:
        logger.write(LogLevel::Info, QStringLiteral("[inline-validation] rejected"),
                     {{QStringLiteral("phase"), QStringLiteral("trigger_space_settlement")},
                      {QStringLiteral("reason"), QStringLiteral("host_edit_not_observed")},
                      {QStringLiteral("fallback"), QStringLiteral("monitored_typing")}});
        break;
    case Kind::unobserved:
        break;
    }

    // The typed-text fallback.
    if (monitoredTarget) {
        if (m_services.eventTap.isCurrentInputSession({token.activitySequence, token.processID})) {
            co_await m_preparation.prepareAndProcessMonitoredSentence(*monitoredTarget, std::move(token),
                                                                      stop);
        } else {
            logger.write(LogLevel::Info, QStringLiteral("[text-probe] unavailable"),
                         {{QStringLiteral("reason"), QStringLiteral("monitored_session_expired")}});
        }
        co_return;
    }
    const auto front = m_services.workspace.frontmostApplication();
    const QString bundle =
        front && !front->bundleIdentifier.isEmpty() ? front->bundleIdentifier : QStringLiteral("unknown");
    logger.write(LogLevel::Info, QStringLiteral("[text-probe] unavailable"),
                 {{QStringLiteral("reason"), QStringLiteral("unreadable_and_unobserved")},
                  {QStringLiteral("front_app_bundle"), bundle},
                  {QStringLiteral("front_process_id"), front ? front->pid : 0},
                  {QStringLiteral("command_process_id"), token.processID},
                  {QStringLiteral("activity_sequence"), static_cast<qulonglong>(token.activitySequence)},
                  {QStringLiteral("monitored_chars"),
                   static_cast<qlonglong>(monitoredText ? text::graphemeCount(*monitoredText) : 0)}});
    m_services.toasts.show(m_services.settingsStore.settings().hotkey.selectionFallbackPrompt(), std::nullopt,
                           5);
}

} // namespace quill
