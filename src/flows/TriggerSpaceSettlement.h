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
    /// Why the wait ends before the field settled: cancellation (ended by whoever cancelled), a pending
    /// interruption or newer physical input, secure input or a sensitive application, another frontmost
    /// application. Nothing while it goes on.
    [[nodiscard]] std::optional<PassedThroughSpaceSettlementResult>
    interruption(const SentenceCommandToken& token, const std::stop_token& stop) const;

    /// The focus left the gesture's field without input of the user's.
    [[nodiscard]] static PassedThroughSpaceSettlementResult focusChanged();

    SentenceCommandServices m_services;
};

} // namespace quill
