/*
 * Serves the sentence command one scripted reply per call, in queue order, and notes each request
 * with its arrival time on the clock. Confirmed and cancelled deliveries are only recorded.
 */
#include "ScriptedTranslator.h"

#include "core/async/Sleep.h"

namespace quill::e2e {

QCoro::Task<TranslationResult> ScriptedTranslator::performCommandTranslation(Request request,
                                                                             std::stop_token stop) {
    requests.append(request);
    requestedAt.append(m_clock.uptime());
    if (replies.empty()) {
        co_return fail(TranslationError::withMessage(QStringLiteral("no scripted answer")));
    }
    Reply reply = std::move(replies.front());
    replies.pop_front();
    // A default-constructed token can never be stopped, so with `answersWhenCancelled` the sleep
    // runs its full delay and the reply is returned despite a stop request.
    std::stop_token cancelling;
    if (!reply.answersWhenCancelled) {
        cancelling = stop;
    }
    const bool waited = co_await sleepFor(m_clock, reply.delay, cancelling);
    if (!waited) {
        cancelledCalls += 1;
        co_return fail(TranslationError::withMessage(QStringLiteral("已取消")));
    }
    co_return std::move(reply.result);
}

QCoro::Task<void> ScriptedTranslator::confirmDelivery(TranslationOutput output) {
    confirmed.append(std::move(output));
    co_return;
}

QCoro::Task<void> ScriptedTranslator::cancelDelivery(TranslationOutput output) {
    cancelled.append(std::move(output));
    co_return;
}

} // namespace quill::e2e
