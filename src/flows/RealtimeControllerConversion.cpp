// The conversion half of the realtime controller: translation of one accepted word and its replacement.

#include "core/async/TaskHandle.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/ConversionHistory.h"
#include "flows/RealtimeController.h"
#include "flows/RealtimeTranslating.h"
#include "flows/RealtimeTranslationCleaning.h"
#include "input/AccessibilityReader.h"
#include "input/ContextEngine.h"
#include "input/ContextSafetyPolicy.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinDetector.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

#include <QUuid>
#include <algorithm>

namespace quill {

namespace {

qint64 characters(const QString& text) {
    return text::graphemeCount(text);
}

qint64 elapsedMs(const QDateTime& from, const Clock& clock) {
    return std::max<qint64>(0, from.msecsTo(clock.now()));
}

/// What one replacement reports once its first character is typed and once it ends: one history row
/// (whichever comes first), the latency lines and the delivery settlement.
class ReplacementReport {
public:
    struct Services {
        Logger& logger;
        ConversionHistory& history;
        RealtimeTranslating& translator;
        const Clock& clock;
    };

    ReplacementReport(Services services, TranslationOutput output, QString original, QString cleaned,
                      std::optional<QString> bundleID, QDateTime triggeredAt)
        : m_services(services)
        , m_output(std::move(output))
        , m_original(std::move(original))
        , m_cleaned(std::move(cleaned))
        , m_bundleID(std::move(bundleID))
        , m_triggeredAt(std::move(triggeredAt)) {}

    void firstOutput() {
        if (m_historyWritten) {
            return;
        }
        m_historyWritten = true;
        const qint64 ms = elapsedMs(m_triggeredAt, m_services.clock);
        m_services.logger.write(
            LogLevel::Info, QStringLiteral("[latency] first_output_dispatched"),
            {{QStringLiteral("path"), QStringLiteral("realtime")}, {QStringLiteral("elapsed_ms"), ms}});
        m_services.history.insert(m_original, m_cleaned, m_bundleID, ms);
    }

    static QCoro::Task<void> finish(std::shared_ptr<ReplacementReport> report, bool completed) {
        auto& services = report->m_services;
        if (completed) {
            auto confirming = services.translator.confirmDelivery(report->m_output);
            co_await confirming;
        } else {
            auto cancelling = services.translator.cancelDelivery(report->m_output);
            co_await cancelling;
        }
        const qint64 ms = elapsedMs(report->m_triggeredAt, services.clock);
        if (!report->m_historyWritten) {
            report->m_historyWritten = true;
            services.history.insert(report->m_original, report->m_cleaned, report->m_bundleID, ms);
        }
        services.logger.write(LogLevel::Info, QStringLiteral("[latency] replacement_completed"),
                              {{QStringLiteral("path"), QStringLiteral("realtime")},
                               {QStringLiteral("elapsed_ms"), ms},
                               {QStringLiteral("completed"), completed}});
    }

private:
    Services m_services;
    TranslationOutput m_output;
    QString m_original;
    QString m_cleaned;
    std::optional<QString> m_bundleID;
    QDateTime m_triggeredAt;
    bool m_historyWritten = false;
};

} // namespace

QCoro::Task<void> RealtimeController::translateAndReplace(std::weak_ptr<RealtimeController> weak,
                                                          Request request, std::stop_token stop) {
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    auto& logger = self->m_services.logger;
    auto& translator = self->m_services.translator;
    auto& engine = self->m_services.replaceEngine;
    const qint64 requestChars = characters(request.fullPinyin);

    // Raised before this task got to run (an invalidation, a switch or a newer word): send nothing.
    if (request.generation != self->m_taskGeneration) {
        logger.write(LogLevel::Info, QStringLiteral("[realtime] superseded"),
                     {{QStringLiteral("request_chars"), requestChars},
                      {QStringLiteral("gen"), request.generation},
                      {QStringLiteral("current"), self->m_taskGeneration}});
        co_return;
    }

    const QString syllabified =
        self->m_services.detector.syllabify(request.fullPinyin, PinyinDetector::Mode::fullPinyin);
    auto analysis = self->m_services.decoder.analyze(syllabified, kCandidateCount);
    const qsizetype loading = engine.loadingCharactersOnScreen().join(QString()).size();
    const ContextSnapshot snapshot =
        self->m_services.reader.readContextSnapshot(std::max<qint64>(0, request.deleteCount + loading));

    QStringList parts;
    if (request.rawInput) {
        parts << *request.rawInput;
    }
    parts << request.fullPinyin;
    const QString taskText = parts.join(QLatin1Char(' '));
    const QString trimmedTask = text::trimmed(taskText);
    if (snapshot.isSensitive || ContextSafetyPolicy::shouldExclude(trimmedTask, snapshot.scope.bundleID)) {
        self->resetChainState();
        engine.cancelAndEraseLoading(false, self->focusCheck(request.focusTarget, request.generation));
        logger.write(LogLevel::Info, QStringLiteral("[realtime] skipped"),
                     {{QStringLiteral("reason"), QStringLiteral("sensitive_input")}});
        co_return;
    }

    RealtimeTranslating::Request call;
    call.syllabified = syllabified;
    call.rawInput = request.rawInput;
    call.fallbackPinyin = request.fullPinyin;
    call.context = self->m_services.contextEngine.select(snapshot, ContextRoute::realtime, taskText,
                                                         std::nullopt, self->m_services.clock.now());
    call.candidateAnalysis = std::move(analysis);
    call.decodeFailed = request.decodeFailed;
    call.interactionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto context = call.context;

    auto translating = translator.translateRealtime(std::move(call), stop);
    self.reset(); // the network call does not keep the controller alive
    const TranslationResult result = co_await translating;
    const TranslationOutput* output = result.ok() ? result.value().output() : nullptr;

    self = weak.lock();
    if (!self) {
        if (output) {
            auto cancelling = translator.cancelDelivery(*output);
            co_await cancelling;
        }
        co_return;
    }

    if (request.generation != self->m_taskGeneration) {
        if (output) {
            auto cancelling = translator.cancelDelivery(*output);
            co_await cancelling;
        }
        logger.write(LogLevel::Info, QStringLiteral("[realtime] superseded"),
                     {{QStringLiteral("request_chars"), requestChars},
                      {QStringLiteral("gen"), request.generation},
                      {QStringLiteral("current"), self->m_taskGeneration}});
        co_return;
    }
    // Letters typed since the gesture move the input session on, so this comes before the focus check:
    // the user kept typing in the field, and nothing is written here.
    if (self->m_hasNewInputAfterTrigger) {
        if (output) {
            auto cancelling = translator.cancelDelivery(*output);
            co_await cancelling;
        }
        self->m_untranslatedPinyin = request.fullPinyin;
        self->m_untranslatedRawInput = request.rawInput.value_or(QString());
        self->m_pending.reset();
        self->m_currentTranslationTask = {};
        logger.write(LogLevel::Info, QStringLiteral("[realtime] ACCUMULATE (user continued)"),
                     {{QStringLiteral("accumulated_chars"), characters(self->m_untranslatedPinyin)}});
        co_return;
    }

    if (!request.focusTarget.focusHolds(self->m_services.reader)) {
        if (output) {
            auto cancelling = translator.cancelDelivery(*output);
            co_await cancelling;
        }
        self->handleAppSwitch();
        co_return;
    }
    const qint64 ms = elapsedMs(request.triggeredAt, self->m_services.clock);
    logger.write(LogLevel::Info, QStringLiteral("[latency] response_completed"),
                 {{QStringLiteral("path"), QStringLiteral("realtime")}, {QStringLiteral("elapsed_ms"), ms}});

    if (!result.ok()) {
        const QString message = result.error().message;
        logger.write(LogLevel::Error, QStringLiteral("[realtime] translation failed"),
                     {{QStringLiteral("request_chars"), requestChars}});
        self->resetChainState();
        self->saveHistory(request, snapshot, QStringLiteral("(错误) ") + message, ms);
        self->showFeedback(request, message);
        co_return;
    }
    const TranslationOutcome& outcome = result.value();
    if (const auto reason = outcome.abstainReason()) {
        logger.write(
            LogLevel::Info, QStringLiteral("[realtime] ABSTAIN (skip replace)"),
            {{QStringLiteral("request_chars"), requestChars}, {QStringLiteral("reason"), rawValue(*reason)}});
        self->resetChainState();
        self->saveHistory(request, snapshot, QStringLiteral("(未翻译)"), ms);
        self->eraseLoadingIfInline(request);
        self->m_services.toasts.showAbstain(*reason, kMessageToastSeconds);
        co_return;
    }
    if (outcome.isUnchanged()) {
        logger.write(LogLevel::Info, QStringLiteral("[realtime] UNCHANGED (silent skip)"),
                     {{QStringLiteral("request_chars"), requestChars}});
        self->resetChainState();
        self->eraseLoadingIfInline(request);
        co_return;
    }

    const TranslationOutput ok = *output;
    const QString cleaned = RealtimeTranslationCleaning::cleanTranslation(ok.text, request.fullPinyin);
    if (cleaned.isEmpty() || text::lowerRoot(cleaned) == text::lowerRoot(request.fullPinyin)) {
        auto cancelling = translator.cancelDelivery(ok);
        co_await cancelling;
        logger.write(LogLevel::Info, QStringLiteral("[realtime] OK echoed pinyin (treat as abstain)"),
                     {{QStringLiteral("request_chars"), requestChars}});
        self->resetChainState();
        self->saveHistory(request, snapshot, QStringLiteral("(未翻译)"), ms);
        self->eraseLoadingIfInline(request);
        self->m_services.toasts.showAbstain(TranslationAbstainReason::unreliableOutput, kMessageToastSeconds);
        co_return;
    }

    qint64 contextChars = 0;
    qint64 contextSources = 0;
    if (context) {
        for (const auto& block : context->blocks) {
            contextChars += characters(block.text);
        }
        contextSources = context->blocks.size();
    }
    logger.write(LogLevel::Info, QStringLiteral("[realtime] translated"),
                 {{QStringLiteral("request_chars"), requestChars},
                  {QStringLiteral("result_chars"), characters(cleaned)},
                  {QStringLiteral("tail_chars"), characters(request.tail)},
                  {QStringLiteral("delete_count"), request.deleteCount},
                  {QStringLiteral("context_chars"), contextChars},
                  {QStringLiteral("context_sources"), contextSources}});
    self->resetChainState();
    self->replace(request, ok, cleaned, snapshot);
}

void RealtimeController::replace(const Request& request, const TranslationOutput& output,
                                 const QString& cleaned, const ContextSnapshot& snapshot) {
    auto& services = m_services;
    const auto report = std::make_shared<ReplacementReport>(
        ReplacementReport::Services{services.logger, services.history, services.translator, services.clock},
        output, request.fullPinyin, cleaned, snapshot.scope.bundleID, request.triggeredAt);

    ReplaceEngine::ReplaceRequest replacement;
    replacement.deleteCount = request.deleteCount;
    replacement.newToken = cleaned + request.tail;
    replacement.sentenceExclusive = false;
    replacement.validating = focusCheck(request.focusTarget, request.generation);
    replacement.firstResultCharacterIndex = 0;
    replacement.transport = SyntheticTextTransport::physicalKeyCode;
    replacement.onFirstOutputCharacter = [report] { report->firstOutput(); };
    services.replaceEngine.replace(std::move(replacement), [report](bool completed) {
        [[maybe_unused]] const auto task = TaskHandle<void>::spawn(
            [report, completed](std::stop_token) { return ReplacementReport::finish(report, completed); });
    });

    // The word as typed, so that an undo brings back what the user wrote and the next gesture on the same
    // keys finds it in the blacklist (Xiaohe keys differ from their reading).
    const QString typed = request.rawInput.value_or(request.fullPinyin);
    m_lastReplacement = ReplacementMarker{typed, characters(cleaned), services.clock.uptime()};
    m_deletesAfterReplacement = 0;

    services.contextEngine.insert(QStringLiteral("Input: ") + typed + QStringLiteral("\nOutput: ") + cleaned,
                                  ContextSource::currentWindowHistory, snapshot.scope, services.clock.now());
}

void RealtimeController::saveHistory(const Request& request, const ContextSnapshot& snapshot,
                                     const QString& translation, qint64 latencyMs) {
    m_services.history.insert(request.fullPinyin, translation, snapshot.scope.bundleID, latencyMs);
}

void RealtimeController::eraseLoadingIfInline(const Request& request) {
    if (settings().realtimeFeedbackMode == RealtimeFeedbackMode::inline_) {
        m_services.replaceEngine.cancelAndEraseLoading(false,
                                                       focusCheck(request.focusTarget, request.generation));
    }
}

void RealtimeController::showFeedback(const Request& request, const QString& message) {
    const bool isInline = settings().realtimeFeedbackMode == RealtimeFeedbackMode::inline_;
    if (request.focusTarget.isEventSession() || !isInline) {
        eraseLoadingIfInline(request);
        m_services.toasts.show(message, std::nullopt, kMessageToastSeconds);
        return;
    }
    m_pendingFeedbackMessage = message;
    // Deletes nothing: the word stays as typed and the message shows after it for a moment.
    m_services.replaceEngine.typeAndErase(0, QStringLiteral(" [") + message + QStringLiteral("]"),
                                          kInlineErrorPause,
                                          focusCheck(request.focusTarget, request.generation));
}

} // namespace quill
