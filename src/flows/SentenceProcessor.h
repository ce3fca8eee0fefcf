#pragma once

#include "core/async/Clock.h"
#include "diagnostics/LogLevel.h"
#include "flows/InlineSentenceDeliveryResult.h"
#include "flows/InterruptedFieldState.h"
#include "flows/SentenceCommandEnds.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"
#include "input/ContextSelection.h"
#include "pinyin/TranslationOutput.h"
#include "replacement/InlineFeedbackArtifact.h"
#include "replacement/ReplaceEngine.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quill {

class FieldStory;
class InlineSentenceDelivery;
class InlineSentenceFeedback;
class SentenceCommandOwner;
class SentenceTargetChecks;
struct ContextSnapshot;

/// The second half of the sentence command: refuses secrets and sensitive targets, shows the loading,
/// asks the model, and turns the outcome into an in-place replacement, a success mark, a toast, a
/// clipboard copy, a delivery settlement and a history row. Main thread.
class SentenceProcessor {
public:
    SentenceProcessor(const SentenceCommandServices& services, std::shared_ptr<SentenceTargetChecks> checks,
                      InlineSentenceFeedback& feedback, InlineSentenceDelivery& delivery,
                      SentenceCommandOwner& owner, FieldStory& story);

    /// Runs one request to its end; `stop` is the command task's cancellation.
    [[nodiscard]] QCoro::Task<void> process(SentenceCommandRequest request, std::stop_token stop);
    /// The program is quitting: waits that outlast a run's own stop end now.
    void close() { m_closing.request_stop(); }

private:
    /// What one run carries from step to step.
    struct Run {
        SentenceCommandRequest request;
        std::optional<QString> appBundleID;
        bool inlineStarted = false;
        std::stop_token stop;
        /// Loading marks were left in the field when the run was stopped (the engine forgets them).
        bool marksLeftAtAbort = false;
    };

    [[nodiscard]] QCoro::Task<void> processStored(SentenceCommandRequest request, std::stop_token stop);
    [[nodiscard]] QCoro::Task<void> handleOutcome(Run run, TranslationResult result,
                                                  std::optional<InlineFeedbackArtifact> artifact);
    [[nodiscard]] QCoro::Task<void> deliverResult(Run run, TranslationOutput output);
    /// Whether the English reached the field after all, and else what the field holds.
    struct Landing {
        bool delivered = false;
        std::optional<InterruptedFieldState> state;
    };
    /// Logs the first character of the result posted, once, and notes when in `firstOutput`.
    [[nodiscard]] std::function<void()> firstOutputLog(const Run& run,
                                                       std::shared_ptr<std::optional<QDateTime>> firstOutput);
    /// The field of a delivery the delivery itself did not verify (`answer`), after the replacement of
    /// `progress` (or none): a read-back of all of the English that went out, else the one settled read.
    [[nodiscard]] QCoro::Task<Landing> landingAfterDelivery(const Run& run, const TranslationOutput& output,
                                                            InlineSentenceDeliveryResult answer,
                                                            const ReplaceEngine::ReplaceProgress* progress);
    /// The English is in the field: the delivery confirmed, the completed line, the history row (its
    /// latency up to `firstOutput`, else now).
    [[nodiscard]] QCoro::Task<void> completeInline(const Run& run, const TranslationOutput& output,
                                                   std::shared_ptr<std::optional<QDateTime>> firstOutput);
    /// The one settlement of a run whose English did not reach the field verified: from `state`, what
    /// the field holds (nothing: the sentence as typed), it tells the user, puts the English on the
    /// clipboard and hands loading marks still in the field to the clean-up. A run whose field the user
    /// left, holding the sentence as typed, ends with its abort and its result let go.
    /// `focusLeft`: the run was aborted already, and whether the focus verifiably left then.
    [[nodiscard]] QCoro::Task<void> settle(Run run, TranslationOutput output,
                                           std::optional<InterruptedFieldState> state,
                                           std::optional<bool> focusLeft = std::nullopt);
    /// The toast, the completed line and the history row of a result given by the clipboard. A field left
    /// without the English is named as failed, with what it holds.
    void presentClipboardOutcome(const Run& run, const TranslationOutput& output,
                                 const std::optional<InterruptedFieldState>& damage, bool copied,
                                 const QDateTime& settledAt);
    /// What the field of `run` holds in the sentence's place after the replacement of `progress` or
    /// (null) the loading marks alone changed it: `InterruptedFieldRead`, once the keys are done.
    [[nodiscard]] QCoro::Task<std::optional<InterruptedFieldState>>
    landedFieldState(const Run& run, const QString& english, const ReplaceEngine::ReplaceProgress* progress,
                     bool readAllSent = false);
    /// Aborts the run whose focus moved on, or whose field stopped answering (said so in the log); true
    /// for a focus that verifiably moved.
    bool abortForFocusChange(const Run& run);
    /// Ends the command of `request` with `message`, its one terminal line; false when it ended already.
    bool end(const SentenceCommandRequest& request, const SentenceCommandEnds::EndLine& line,
             QVariantMap context, LogLevel level = LogLevel::Info);

    void logContextSelected(const ContextSnapshot& snapshot, const ContextSelection& selection);
    void log(const QString& message, QVariantMap context, LogLevel level = LogLevel::Info);
    void writeHistory(const Run& run, const QString& translation, const QDateTime& latencyEnd);
    [[nodiscard]] qint64 elapsedMs(const Run& run, const QDateTime& at) const;

    SentenceCommandServices m_services;
    std::stop_source m_closing;
    std::shared_ptr<SentenceTargetChecks> m_checks;
    InlineSentenceFeedback& m_feedback;
    InlineSentenceDelivery& m_delivery;
    SentenceCommandOwner& m_owner;
    FieldStory& m_story;
};

} // namespace quill
