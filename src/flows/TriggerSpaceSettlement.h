#pragma once

#include "flows/PassedThroughSpaceSettlementResult.h"
#include "flows/SentenceCommandServices.h"
#include "input/CurrentSentenceTarget.h"
#include "input/SentenceCommandToken.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>
#include <stop_token>

namespace quill {

/// Polls the focused field for a short, bounded time until the spaces of the gesture that passed into it
/// are visible and the field has stopped changing, in the element the gesture was made in. Main thread.
class TriggerSpaceSettlement {
public:
    static constexpr auto kWindow = std::chrono::milliseconds(300);
    static constexpr int kMaximumReads = 16;
    static constexpr auto kPause = std::chrono::milliseconds(20);

    explicit TriggerSpaceSettlement(const SentenceCommandServices& services);

    [[nodiscard]] QCoro::Task<PassedThroughSpaceSettlementResult>
    waitForPassedThroughSpaceSettlement(SentenceCommandToken token,
                                        std::optional<CurrentSentenceTarget> monitoredTarget,
                                        std::stop_token stop);

private:
    /// Cancellation, a pending interruption, secure input, a sensitive or other frontmost application, or
    /// newer physical input.
    [[nodiscard]] bool isAborted(const SentenceCommandToken& token, const std::stop_token& stop) const;

    SentenceCommandServices m_services;
};

} // namespace quill
