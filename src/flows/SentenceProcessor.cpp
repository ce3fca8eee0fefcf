#include "flows/SentenceProcessor.h"

#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/ConversionHistory.h"
#include "flows/ElapsedMilliseconds.h"
#include "flows/FieldStory.h"
#include "flows/InlineSentenceDelivery.h"
#include "flows/InlineSentenceFeedback.h"
#include "flows/InterruptedFieldRead.h"
#include "flows/SentenceCommandAbortReason.h"
#include "flows/SentenceCommandOwner.h"
#include "flows/SentenceCommandToastOwner.h"
#include "flows/SentenceTargetChecks.h"
#include "flows/SentenceTranslating.h"
#include "input/AccessibilityReader.h"
#include "input/ClipboardContextMonitor.h"
#include "input/ContextEngine.h"
#include "input/ContextSafetyPolicy.h"
#include "replacement/ToastController.h"
#include "settings/SettingsStore.h"

#include <QStringList>
#include <QUuid>

namespace quill {

namespace {
const QString kPath = QStringLiteral("sentence_command");
const QString kCopiedText = QStringLiteral("已复制到剪贴板");
const QString kCopyFailedText = QStringLiteral("复制失败");
const QString kEmptyResultTitle = QStringLiteral("模型没有返回可用文本");

QString clipboardTitle(bool inlineStarted, bool copied) {
    if (inlineStarted) {
        return copied ? QStringLiteral("行内写入已停止 · 结果已复制")
                      : QStringLiteral("行内写入已停止 · 复制失败");
    }
    return copied ? QStringLiteral("处理完成 · 已复制") : QStringLiteral("处理完成 · 复制失败");
}
} // namespace

SentenceProcessor::SentenceProcessor(const SentenceCommandServices& services,
                                     std::shared_ptr<SentenceTargetChecks> checks,
                                     InlineSentenceFeedback& feedback, InlineSentenceDelivery& delivery,
                                     SentenceCommandOwner& owner, FieldStory& story)
    : m_services(services)
    , m_checks(std::move(checks))
    , m_feedback(feedback)
    , m_delivery(delivery)
    , m_owner(owner)
    , m_story(story) {}

void SentenceProcessor::log(const QString& message, QVariantMap context, LogLevel level) {
    m_services.logger.write(level, message, context);
}

bool SentenceProcessor::end(const SentenceCommandRequest& request, const SentenceCommandEnds::EndLine& line,
                            QVariantMap context, LogLevel level) {
    return m_owner.endCommand(request.token, line, std::move(context), level);
}

qint64 SentenceProcessor::elapsedMs(const Run& run, const QDateTime& at) const {
    return elapsedMilliseconds(run.request.token.triggeredAt, at);
}

void SentenceProcessor::writeHistory(const Run& run, const QString& translation,
                                     const QDateTime& latencyEnd) {
    m_services.history.insert(run.request.delivery.target().text, translation, run.appBundleID,
                              elapsedMs(run, latencyEnd));
}

QCoro::Task<void> SentenceProcessor::process(SentenceCommandRequest request, std::stop_token stop) {
    if (stop.stop_requested()) {
        co_return;
    }
    const QString trimmed = text::trimmed(request.delivery.target().text);
    if (trimmed.isEmpty() || ContextSafetyPolicy::containsSecret(trimmed)) {
        end(request, SentenceCommandEnds::kSkipped,
            {{QStringLiteral("reason"), QStringLiteral("sensitive_content")}});
        m_services.toasts.show(QStringLiteral("内容可能包含敏感信息，未发送"), std::nullopt, 2.5);
        co_return;
    }
    m_owner.storeActiveRequest(request);
    const SentenceCommandToken token = request.token;
    co_await processStored(std::move(request), stop);
    m_owner.clearActiveRequest(token);
}

QCoro::Task<void> SentenceProcessor::processStored(SentenceCommandRequest request, std::stop_token stop) {
    Run run{std::move(request), std::nullopt, false, stop};
    const QString source = run.request.delivery.sourceName();
    // The command sends only the application and window: the field's text is not read for it.
    const ContextSnapshot snapshot = m_services.reader.readContextMetadata();
    run.appBundleID = snapshot.scope.bundleID;

    // Checked before the feedback starts, so that nothing is ever typed into a sensitive target.
    if (snapshot.isSensitive || ContextSafetyPolicy::isSensitiveApplication(snapshot.scope.bundleID)) {
        end(run.request, SentenceCommandEnds::kSkipped,
            {{QStringLiteral("reason"), QStringLiteral("sensitive_focus")}});
        m_services.toasts.show(QStringLiteral("敏感输入，未发送"), std::nullopt, 2);
        co_return;
    }

    // Only the application and window description: never field text, clipboard or history.
    const ContextSelection selection =
        m_services.contextEngine.selectMetadata(snapshot, ContextRoute::command, std::nullopt);
    logContextSelected(snapshot, selection);

    SentenceTranslating::Request translation;
    translation.text = run.request.delivery.target().text;
    translation.proofreadAfterTranslation = true;
    translation.shuangpin = m_services.settingsStore.settings().shuangpin;
    translation.includeChineseTranslation = false;
    translation.context = selection;
    translation.interactionID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The request goes out first, whatever the feedback finds: a field slow to read holds it up no longer.
    auto translating = m_services.translator.performCommandTranslation(std::move(translation), stop);

    auto beginning = m_feedback.begin(run.request, stop);
    const auto artifact = co_await beginning;
    run.inlineStarted = artifact.has_value();
    if (!artifact && !stop.stop_requested()) {
        m_services.toasts.show(QStringLiteral("翻译中…"), std::nullopt, 30, toastOwner(run.request.token));
    }
    TranslationResult result = co_await translating;

    log(QStringLiteral("[latency] response_completed"),
        {{QStringLiteral("path"), kPath},
         {QStringLiteral("source"), source},
         {QStringLiteral("elapsed_ms"), elapsedMs(run, m_services.clock.now())}});

    if (!m_checks->focusMatches(run.request)) {
        run.marksLeftAtAbort = m_story.marksLeft(run.request.token).has_value();
        const bool focusLeft = abortForFocusChange(run);
        if (result.ok() && result.value().isOk() && !result.value().output()->text.isEmpty()) {
            // The answer came: what the field holds now decides, and this run tells of the marks.
            TranslationOutput output = *result.value().output();
            auto state = co_await landedFieldState(run, output.text, nullptr);
            co_await settle(std::move(run), std::move(output), std::move(state), focusLeft);
        }
        co_return;
    }
    co_await handleOutcome(std::move(run), std::move(result), artifact);
}

QCoro::Task<void> SentenceProcessor::handleOutcome(Run run, TranslationResult result,
                                                   std::optional<InlineFeedbackArtifact> artifact) {
    const QString source = run.request.delivery.sourceName();
    const QString sentence = run.request.delivery.target().text;
    auto& toasts = m_services.toasts;

    if (!result.ok()) {
        const QString message = result.error().message;
        end(run.request, SentenceCommandEnds::kFailed, {{QStringLiteral("source"), source}}, LogLevel::Warn);
        if (run.inlineStarted) {
            [[maybe_unused]] const bool stopped = co_await m_feedback.stopLoading(run.request);
        }
        if (m_checks->focusMatches(run.request)) {
            writeHistory(run, QStringLiteral("(错误) ") + message, m_services.clock.now());
            toasts.show(QStringLiteral("当前句处理失败"), message, 4);
        }
        co_return;
    }

    const TranslationOutcome& outcome = result.value();
    switch (outcome.kind()) {
    case TranslationOutcome::Kind::abstain: {
        const auto reason = *outcome.abstainReason();
        end(run.request, SentenceCommandEnds::kAbstained,
            {{QStringLiteral("source"), source}, {QStringLiteral("reason"), rawValue(reason)}});
        if (run.inlineStarted) {
            [[maybe_unused]] const bool stopped = co_await m_feedback.stopLoading(run.request);
        }
        if (m_checks->focusMatches(run.request)) {
            writeHistory(run, QStringLiteral("(未翻译)"), m_services.clock.now());
            toasts.showAbstain(reason, 3);
        }
        co_return;
    }
    case TranslationOutcome::Kind::unchanged:
        end(run.request, SentenceCommandEnds::kUnchanged, {{QStringLiteral("source"), source}});
        if (artifact) {
            co_await m_feedback.showSuccess(artifact->success, run.request);
        } else {
            toasts.show(QStringLiteral("当前句无需修改"), sentence, 5);
        }
        if (m_checks->focusMatches(run.request)) {
            writeHistory(run, QStringLiteral("(无需修改)"), m_services.clock.now());
        }
        co_return;
    case TranslationOutcome::Kind::ok:
        break;
    }

    const TranslationOutput output = *outcome.output();
    if (!output.text.isEmpty()) {
        co_await deliverResult(std::move(run), output);
        co_return;
    }
    // A reply without text is a failure: its credits are released.
    co_await m_services.translator.cancelDelivery(output);
    if (run.inlineStarted) {
        [[maybe_unused]] const bool stopped = co_await m_feedback.stopLoading(run.request);
    }
    if (m_checks->focusMatches(run.request)) {
        writeHistory(run, QStringLiteral("(错误) ") + kEmptyResultTitle, m_services.clock.now());
        toasts.show(kEmptyResultTitle, std::nullopt, 3);
    }
}

QCoro::Task<void> SentenceProcessor::deliverResult(Run run, TranslationOutput output) {
    if (!run.inlineStarted) {
        co_await settle(std::move(run), std::move(output), std::nullopt);
        co_return;
    }
    auto firstOutput = std::make_shared<std::optional<QDateTime>>();
    auto& engine = m_services.engine;
    const auto replacementBefore = engine.lastReplaceProgress().replacement;
    const auto answer =
        co_await m_delivery.deliver(output.text, run.request, firstOutputLog(run, firstOutput), run.stop);
    const auto progress = engine.lastReplaceProgress();
    const bool replaced = progress.replacement != replacementBefore && progress.touched();
    Landing landing{answer == InlineSentenceDeliveryResult::delivered, std::nullopt};
    if (!landing.delivered) {
        landing = co_await landingAfterDelivery(run, output, answer, replaced ? &progress : nullptr);
    }
    if (landing.delivered) {
        co_await completeInline(run, output, firstOutput);
        co_return;
    }
    log(QStringLiteral("[sentence-command] inline delivery withheld"),
        {{QStringLiteral("source"), run.request.delivery.sourceName()},
         {QStringLiteral("reason"), QStringLiteral("inline_transaction_not_completed")},
         {QStringLiteral("fallback"), QStringLiteral("clipboard")}});
    co_await settle(std::move(run), std::move(output), std::move(landing.state));
}

std::function<void()>
SentenceProcessor::firstOutputLog(const Run& run, std::shared_ptr<std::optional<QDateTime>> firstOutput) {
    return [this, firstOutput = std::move(firstOutput), source = run.request.delivery.sourceName(),
            triggeredAt = run.request.token.triggeredAt] {
        if (firstOutput->has_value()) {
            return;
        }
        *firstOutput = m_services.clock.now();
        log(QStringLiteral("[latency] first_output_dispatched"),
            {{QStringLiteral("path"), kPath},
             {QStringLiteral("source"), source},
             {QStringLiteral("elapsed_ms"), elapsedMilliseconds(triggeredAt, **firstOutput)}});
    };
}

QCoro::Task<SentenceProcessor::Landing>
SentenceProcessor::landingAfterDelivery(const Run& run, const TranslationOutput& output,
                                        InlineSentenceDeliveryResult answer,
                                        const ReplaceEngine::ReplaceProgress* progress) {
    if (answer == InlineSentenceDeliveryResult::stopLoadingThenFallback) {
        [[maybe_unused]] const bool stopped = co_await m_feedback.stopLoading(run.request);
    }
    // The one read of the field this run settles by, once the keys still going out are done.
    Landing landing;
    landing.state = co_await landedFieldState(run, output.text, progress);
    auto& state = landing.state;
    if (const auto& shown = m_delivery.shownInstead();
        shown && (!state || state->kind == InterruptedFieldState::Kind::englishTyped)) {
        state = InterruptedFieldState::readingOtherwise(*shown); // the keys tell less than the field
    }
    // All of the English went out: a field that shows it only now still counts, and the user's
    // clipboard is not overwritten for nothing.
    if (state && state->kind == InterruptedFieldState::Kind::englishTyped &&
        run.request.delivery.accessibility()) {
        QString expected = output.text + QLatin1Char(' ');
        landing.delivered =
            co_await m_delivery.replacementSettled(run.request, std::move(expected), run.stop);
        if (!landing.delivered) {
            // Keys sent are not keys taken (a focus that moved may leave the last ones out): the
            // settled field tells how much of the English it holds.
            state = co_await landedFieldState(run, output.text, progress, true);
        }
    }
    co_return landing;
}

QCoro::Task<void> SentenceProcessor::completeInline(const Run& run, const TranslationOutput& output,
                                                    std::shared_ptr<std::optional<QDateTime>> firstOutput) {
    co_await m_services.translator.confirmDelivery(output);
    const QDateTime now = m_services.clock.now();
    const QString source = run.request.delivery.sourceName();
    // Its own progress toast only: a notice about another field stays its time.
    m_services.toasts.dismissOwn(toastOwner(run.request.token));
    const bool ended =
        end(run.request, SentenceCommandEnds::kCompleted,
            {{QStringLiteral("source"), source},
             {QStringLiteral("delivery"), QStringLiteral("inline")},
             {QStringLiteral("result_chars"), static_cast<qlonglong>(text::graphemeCount(output.text))},
             // Only a field that can be read was read back; typed keys alone prove nothing.
             {QStringLiteral("read_back"), run.request.delivery.accessibility() != nullptr}});
    if (ended) {
        writeHistory(run, output.text, firstOutput->value_or(now));
    }
    log(QStringLiteral("[latency] replacement_completed"),
        {{QStringLiteral("path"), kPath},
         {QStringLiteral("source"), source},
         {QStringLiteral("delivery"), QStringLiteral("inline")},
         {QStringLiteral("elapsed_ms"), elapsedMs(run, now)}});
}

QCoro::Task<std::optional<InterruptedFieldState>>
SentenceProcessor::landedFieldState(const Run& run, const QString& english,
                                    const ReplaceEngine::ReplaceProgress* progress, bool readAllSent) {
    InterruptedFieldRead read(m_services, *m_checks, m_story,
                              {run.request, run.marksLeftAtAbort, english,
                               progress ? std::optional(*progress) : std::nullopt, readAllSent});
    co_return co_await read.landed(m_closing.get_token());
}

QCoro::Task<void> SentenceProcessor::settle(Run run, TranslationOutput output,
                                            std::optional<InterruptedFieldState> state,
                                            std::optional<bool> focusLeft) {
    if (state && state->kind == InterruptedFieldState::Kind::untouched) {
        state.reset();
    }
    if (!focusLeft && !m_checks->focusMatches(run.request)) {
        focusLeft = abortForFocusChange(run);
    }
    if (focusLeft.value_or(false) && !state) {
        // The field holds the user's sentence as typed: the result goes unseen, as for any command whose
        // field the user left.
        co_await m_services.translator.cancelDelivery(output);
        co_return;
    }
    // The monitor's own write: the result never becomes clipboard context.
    const bool copied = m_services.clipboardMonitor.writeInternal(output.text);
    if (copied) {
        co_await m_services.translator.confirmDelivery(output);
    } else {
        co_await m_services.translator.cancelDelivery(output);
    }
    presentClipboardOutcome(run, output, state, copied, m_services.clock.now());
}

bool SentenceProcessor::abortForFocusChange(const Run& run) {
    // Read while the session is still current. A field that answers no focus read has not lost the focus,
    // nor one that answers again with the focus where it was: the check before missed an answer.
    const bool focusLeft = m_checks->focusPlace(run.request) == AccessibilityReader::FocusPlace::elsewhere;
    m_owner.abortActiveSentenceCommand(focusLeft ? SentenceCommandAbortReason::focusChange
                                                 : SentenceCommandAbortReason::fieldUnresponsive,
                                       run.request.token, std::nullopt);
    return focusLeft;
}

void SentenceProcessor::presentClipboardOutcome(const Run& run, const TranslationOutput& output,
                                                const std::optional<InterruptedFieldState>& damage,
                                                bool copied, const QDateTime& settledAt) {
    const QString copy = copied ? kCopiedText : kCopyFailedText;
    if (damage && damage->sentenceLost()) {
        // The user's sentence was changed and no English took its place: a failure, with what the field
        // holds now.
        const QString title = QStringLiteral("当前句处理失败");
        const QString field = damage->text();
        m_services.toasts.show(title, field.isEmpty() ? copy : field + QStringLiteral(" · ") + copy, 7);
    } else {
        ToastContent content;
        content.title = clipboardTitle(run.inlineStarted, copied);
        content.primaryText = output.text;
        const QString field = damage ? damage->text() : QString();
        content.secondaryText = field.isEmpty() ? copy : field + QStringLiteral(" · ") + copy;
        content.systemImage = ToastController::statusIcon(content.title);
        content.suppressesTitle = true;
        m_services.toasts.present(content, 7);
    }

    const QString source = run.request.delivery.sourceName();
    QVariantMap completed{
        {QStringLiteral("source"), source},
        {QStringLiteral("delivery"), QStringLiteral("clipboard")},
        {QStringLiteral("result_chars"), static_cast<qlonglong>(text::graphemeCount(output.text))},
        {QStringLiteral("copied"), copied}};
    if (damage) {
        completed.insert(QStringLiteral("field_state"), damage->code());
        if (const auto marks = InterruptedFieldRead::marksShown(run.request, *damage)) {
            completed.insert(QStringLiteral("loading_chars"), static_cast<qlonglong>(*marks));
        }
    }
    // Copied or not, the conversion happened and the toast showed its English.
    if (end(run.request, SentenceCommandEnds::kCompleted, completed)) {
        writeHistory(run, output.text, settledAt);
    }
    log(QStringLiteral("[latency] first_output_dispatched"),
        {{QStringLiteral("path"), kPath},
         {QStringLiteral("source"), source},
         {QStringLiteral("delivery"), QStringLiteral("clipboard")},
         {QStringLiteral("elapsed_ms"), elapsedMs(run, settledAt)}});
}

void SentenceProcessor::logContextSelected(const ContextSnapshot& snapshot,
                                           const ContextSelection& selection) {
    qlonglong characters = 0;
    QStringList sources;
    bool hasMetadata = false;
    for (const auto& block : selection.blocks) {
        characters += text::graphemeCount(block.text);
        sources << rawValue(block.source);
        hasMetadata = hasMetadata || block.source == ContextSource::metadata;
    }
    const auto& scope = snapshot.scope;
    log(QStringLiteral("[sentence-command] context selected"),
        {{QStringLiteral("app_bundle_id"), scope.bundleID.value_or(QStringLiteral("unknown"))},
         {QStringLiteral("app_name"), scope.appName.value_or(QStringLiteral("unknown"))},
         {QStringLiteral("context_chars"), characters},
         {QStringLiteral("context_sources"), sources.join(QLatin1Char(','))},
         {QStringLiteral("has_app_metadata"), hasMetadata},
         {QStringLiteral("window_title_present"), scope.windowTitle && !scope.windowTitle->isEmpty()}});
}

} // namespace quill
