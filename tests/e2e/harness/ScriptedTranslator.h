#pragma once

#include "core/async/Clock.h"
#include "flows/SentenceTranslating.h"

#include <QList>
#include <deque>

namespace quill::e2e {

/// A language-model client that answers from a script, each answer after a delay on the clock; a
/// cancelled call answers "已取消". Records every request and every delivery settlement.
class ScriptedTranslator final : public SentenceTranslating {
public:
    struct Reply {
        TranslationResult result;
        Nanoseconds delay{0};
        /// Answers even when the call was cancelled meanwhile, as a reply already on its way does.
        bool answersWhenCancelled = false;
    };

    explicit ScriptedTranslator(Clock& clock)
        : m_clock(clock) {}

    void answer(TranslationResult result, Nanoseconds delay = std::chrono::milliseconds(200)) {
        replies.push_back({std::move(result), delay});
    }
    void answerOk(const QString& text, QStringList settlementIDs = {},
                  Nanoseconds delay = std::chrono::milliseconds(200)) {
        TranslationOutput output;
        output.text = text;
        output.settlementIDs = std::move(settlementIDs);
        answer(TranslationOutcome::ok(std::move(output)), delay);
    }

    [[nodiscard]] QCoro::Task<TranslationResult> performCommandTranslation(Request request,
                                                                           std::stop_token stop) override;
    [[nodiscard]] QCoro::Task<void> confirmDelivery(TranslationOutput output) override;
    [[nodiscard]] QCoro::Task<void> cancelDelivery(TranslationOutput output) override;

    std::deque<Reply> replies;
    QList<Request> requests;
    /// When each request came, on the clock.
    QList<Nanoseconds> requestedAt;
    QList<TranslationOutput> confirmed;
    QList<TranslationOutput> cancelled;
    /// Calls whose answer was cut short by cancellation.
    int cancelledCalls = 0;

private:
    Clock& m_clock;
};

} // namespace quill::e2e
