#pragma once

#include "flows/PassedThroughSpaceSettlementResult.h"
#include "flows/SentenceCommandServices.h"
#include "input/CurrentSentenceTarget.h"
#include "input/FocusedTextProbeSnapshot.h"
#include "input/SentenceCommandToken.h"
#include "platform/AccessibilityElement.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <chrono>
#include <cstdint>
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
    /// How far past the window a field slow to answer may be read once more, when its read at the window's
    /// end showed the spaces but could not yet agree with another: one slow read.
    static constexpr auto kSlowFieldGrace = std::chrono::milliseconds(150);

    explicit TriggerSpaceSettlement(const SentenceCommandServices& services);

    [[nodiscard]] QCoro::Task<PassedThroughSpaceSettlementResult>
    waitForPassedThroughSpaceSettlement(SentenceCommandToken token,
                                        std::optional<CurrentSentenceTarget> monitoredTarget,
                                        std::stop_token stop);

private:
    /// The field being watched: its element and process.
    struct Expected {
        AccessibilityElement element;
        std::int32_t processID = 0;
    };
    /// The reads of one wait so far.
    struct Watch {
        QDateTime deadline;
        std::optional<Expected> expected;
        /// A read found the field changing, or not yet showing the spaces.
        bool observed = false;
        /// The field answered a read.
        bool answered = false;
        std::optional<FocusedTextProbeSnapshot> previous;
        int stableReads = 0;
        /// When the first of the stable reads was taken.
        QDateTime stableSince;
        /// A read went unanswered: the field is slow to answer.
        bool slow = false;
        /// Where the window was stretched for a slow field's last agreeing read: the new end.
        std::optional<QDateTime> graceEnd;

        /// When the reads end.
        [[nodiscard]] QDateTime end() const { return graceEnd.value_or(deadline); }
        /// Stretches the window once for a slow field whose read at `now`, at its end, showed the spaces
        /// without agreeing with another yet; whether it was.
        [[nodiscard]] bool stretchForSlowField(const QDateTime& now, bool last);

        /// The end of a wait that did not settle.
        [[nodiscard]] PassedThroughSpaceSettlementResult unsettled() const;
    };

    /// Whether read `s` counts towards settling: the gesture's field (adopted from its first answer where
    /// the gesture named none) shows the spaces with nothing selected. Nothing: it is another element.
    [[nodiscard]] static std::optional<bool>
    counts(Watch& watch, const FocusedTextProbeSnapshot& s, const SentenceCommandToken& token,
           const std::optional<CurrentSentenceTarget>& monitoredTarget);
    /// How a read that counts ends the wait.
    struct Judgement {
        enum class Kind { goesOn, settled, unsettled } kind;
        QString settlement; ///< how it settled: "definitive_period" or "deadline_stable"
    };
    /// Judges a read that counts, the `stable`th agreeing one since `stableSince`.
    [[nodiscard]] static Judgement judge(Watch& watch, int stable, const QDateTime& stableSince,
                                         bool definitive, const QDateTime& now, bool last);
    /// Takes read `s` (number `attempt`) into `watch`: how the wait ends with it, or nothing while it goes
    /// on.
    [[nodiscard]] std::optional<PassedThroughSpaceSettlementResult>
    take(Watch& watch, const FocusedTextProbeSnapshot& s, const SentenceCommandToken& token,
         const std::optional<CurrentSentenceTarget>& monitoredTarget, int attempt);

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
