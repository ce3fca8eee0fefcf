#pragma once

#include "core/async/Clock.h"
#include "flows/RealtimeTranslating.h"

#include <QList>
#include <deque>

namespace quill::e2e {

/// The realtime word conversion of a language-model client that answers from a script, each answer after
/// a delay on the clock; a cancelled call answers "已取消". Records every request and settlement.
class ScriptedRealtimeTranslator final : public RealtimeTranslating {
public:
    struct Reply {
        TranslationResult result;
        Nanoseconds delay{0};
    };

    explicit ScriptedRealtimeTranslator(Clock& clock)
        : m_clock(clock) {}

    void answer(TranslationResult result, Nanoseconds delay = std::chrono::milliseconds(200)) {
        replies.push_back({std::move(result), delay});
    }
    /// An English answer carrying one settlement of the official service.
    void answerOk(const QString& text, Nanoseconds delay = std::chrono::milliseconds(200));

    [[nodiscard]] QCoro::Task<TranslationResult> translateRealtime(Request request,
                                                                   std::stop_token stop) override;
    [[nodiscard]] QCoro::Task<void> confirmDelivery(TranslationOutput output) override;
    [[nodiscard]] QCoro::Task<void> cancelDelivery(TranslationOutput output) override;

    std::deque<Reply> replies;
    QList<Request> requests;
    QList<TranslationOutput> confirmed;
    QList<TranslationOutput> cancelled;

private:
    Clock& m_clock;
};

} // namespace quill::e2e
