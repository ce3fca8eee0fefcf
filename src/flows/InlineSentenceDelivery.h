#pragma once

#include "flows/InlineSentenceDeliveryResult.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <stop_token>

namespace quill {

class SentenceTargetChecks;

/// Puts a sentence-command result in place of the sentence: hands the loading over, types the
/// replacement and, where the field can be read, reads it back until it shows exactly the result.
/// Main thread.
class InlineSentenceDelivery {
public:
    InlineSentenceDelivery(const SentenceCommandServices& services,
                           std::shared_ptr<SentenceTargetChecks> checks);

    /// `onFirstOutputCharacter` runs when the first character of the result is posted.
    [[nodiscard]] QCoro::Task<InlineSentenceDeliveryResult>
    deliver(QString result, SentenceCommandRequest request, std::function<void()> onFirstOutputCharacter,
            std::stop_token stop);
    /// Accessibility delivery: within three reads 60 ms apart, the field reads `expectedText` from the
    /// sentence's start up to the caret.
    [[nodiscard]] QCoro::Task<bool> replacementSettled(SentenceCommandRequest request, QString expectedText,
                                                       std::stop_token stop);

private:
    /// Accessibility delivery whose read-back did not settle: when the field has stopped changing and
    /// reads other characters than were typed (not just fewer), erases the differing end and types it
    /// again, once; true when the field then reads `expectedText`.
    [[nodiscard]] QCoro::Task<bool> repair(SentenceCommandRequest request, QString expectedText,
                                           std::stop_token stop);

    SentenceCommandServices m_services;
    std::shared_ptr<SentenceTargetChecks> m_checks;
};

} // namespace quill
