#pragma once

#include "flows/InlineSentenceDeliveryResult.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"
#include "flows/SettledReadBack.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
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
    /// Accessibility delivery: a settled read of the field shows `expectedText` from the sentence's start
    /// up to the caret, and the rest of the field as it was.
    [[nodiscard]] QCoro::Task<bool> replacementSettled(SentenceCommandRequest request, QString expectedText,
                                                       std::stop_token stop);
    /// What the field showed in the sentence's place when the last accessibility delivery ended with a
    /// settled read of other text than the result (kept until the next delivery); nothing otherwise.
    [[nodiscard]] const std::optional<QString>& shownInstead() const { return m_shownInstead; }

private:
    /// Monitored typing: whether the keys went to a terminal (the application, or the focus it names),
    /// which takes them as text wherever its focus is: the only place typed keys count as delivered
    /// without a read back.
    [[nodiscard]] bool isTerminal(const SentenceCommandRequest& request) const;
    /// Accessibility delivery whose settled read `observed` shows as many characters as were sent, some
    /// of them others: erases the differing end and types it again, once; the settled read after it (its
    /// verdict `exact` when the field then shows `expectedText`), or the one given when nothing was typed.
    [[nodiscard]] QCoro::Task<SettledReadBack::Answer> repair(SentenceCommandRequest request,
                                                              QString expectedText,
                                                              SettledReadBack::Answer observed,
                                                              std::stop_token stop);

    SentenceCommandServices m_services;
    std::shared_ptr<SentenceTargetChecks> m_checks;
    SettledReadBack m_readBack;
    std::optional<QString> m_shownInstead;
};

} // namespace quill
