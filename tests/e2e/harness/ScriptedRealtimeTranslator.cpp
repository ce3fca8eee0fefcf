/*
 * Plays back queued replies: a call logs its request, takes the front reply, sleeps for its delay
 * on the given clock and returns the result. Settlements are just appended to lists for the test
 * to compare.
 */
#include "ScriptedRealtimeTranslator.h"

#include "core/async/Sleep.h"

namespace quill::e2e {

void ScriptedRealtimeTranslator::answerOk(const QString& text, Nanoseconds delay) {
    TranslationOutput output;
    output.text = text;
    output.settlementIDs = {QStringLiteral("stl-realtime")};
    answer(TranslationOutcome::ok(std::move(output)), delay);
}

QCoro::Task<TranslationResult> ScriptedRealtimeTranslator::translateRealtime(Request request,
                                                                             std::stop_token stop) {
    requests.append(request);
    // The request is already recorded here, so an empty script still shows the call; it fails
    // without any delay.
    if (replies.empty()) {
        co_return fail(TranslationError::withMessage(QStringLiteral("no scripted answer")));
    }
    // Taken off the queue before the first suspension, so an overlapping call gets the next reply
    // and a cancelled call still uses up its own.
    Reply reply = std::move(replies.front());
    replies.pop_front();
    auto waiting = sleepFor(m_clock, reply.delay, stop);
    if (!co_await waiting) {
        co_return fail(TranslationError::withMessage(QStringLiteral("已取消")));
    }
    co_return std::move(reply.result);
}

QCoro::Task<void> ScriptedRealtimeTranslator::confirmDelivery(TranslationOutput output) {
    confirmed.append(std::move(output));
    co_return;
}

QCoro::Task<void> ScriptedRealtimeTranslator::cancelDelivery(TranslationOutput output) {
    cancelled.append(std::move(output));
    co_return;
}

} // namespace quill::e2e
