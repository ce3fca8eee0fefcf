#pragma once

#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"
#include "replacement/InlineFeedbackArtifact.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <stop_token>

namespace quill {

class SentenceTargetChecks;

/// The sentence command's feedback while the model works: the loading mark typed after the sentence
/// (accessibility delivery), shown on the capture's last word, or a progress toast (typed text that
/// cannot be read); its removal; and the short success mark when nothing needed changing. Main thread.
class InlineSentenceFeedback {
public:
    InlineSentenceFeedback(const SentenceCommandServices& services,
                           std::shared_ptr<SentenceTargetChecks> checks);

    /// Starts the feedback; the marks in use, or nothing when none started (nor will: also when `stop` was
    /// requested while the field was read).
    [[nodiscard]] QCoro::Task<std::optional<InlineFeedbackArtifact>>
    begin(const SentenceCommandRequest& request, std::stop_token stop);
    /// Removes the loading; true when it is gone and the target is still the request's.
    [[nodiscard]] QCoro::Task<bool> stopLoading(const SentenceCommandRequest& request);
    /// Turns the loading into `success` for a moment (or shows it as a toast).
    [[nodiscard]] QCoro::Task<void> showSuccess(InlineLoadingArtifact success,
                                                const SentenceCommandRequest& request);

private:
    void logRejected(const QString& reason, const SentenceCommandRequest& request);

    SentenceCommandServices m_services;
    std::shared_ptr<SentenceTargetChecks> m_checks;
};

} // namespace quill
