#pragma once

#include "core/async/Clock.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

namespace quill {

class SentenceTargetChecks;

/// Reads back what a replacement left in an accessible field, and answers only from a read that cannot
/// be stale. Some applications (browsers) report their text well after it reached the screen: a read
/// taken too early shows keys missing that have in fact arrived, and typing them again doubles them.
/// A read counts once the desktop has sent every key, the field reads as many characters as were sent,
/// it has reported a change since the replacement began, and the same text, caret and change count hold
/// for a span of reads. A field whose reads still change is waited for longer (bounded). Main thread.
class SettledReadBack {
public:
    /// Reads are this far apart.
    static constexpr Nanoseconds kReadInterval = std::chrono::milliseconds(60);
    /// How long the field must read the same, with no text or caret change reported, to count as settled.
    static constexpr Nanoseconds kSettleSpan = std::chrono::milliseconds(120);
    // Its waits for a field that lags: `kFieldLag.readBackSettleWait`, `readBackPublishingWait` and
    // `readBackKeysWait`.

    enum class Verdict {
        exact,     ///< a settled read shows the expected text (as the application's autocorrection may
                   ///< write it), the rest of the field unchanged
        differs,   ///< a settled read shows as many characters as expected, some of them others
        unsettled, ///< no read could be trusted: nothing is known about the field
    };
    struct Answer {
        Verdict verdict = Verdict::unsettled;
        /// The settled text from the sentence's start to the caret (empty when unsettled).
        QString observed;
        int reads = 0;
    };

    SettledReadBack(const SentenceCommandServices& services, std::shared_ptr<SentenceTargetChecks> checks);

    /// The change count of the request's field now, to pass to `read` after typing into it.
    [[nodiscard]] std::optional<std::uint64_t> changeCount(const SentenceCommandRequest& request) const;

    /// Accessibility delivery: reads the field until a read settles or the limit passes. `changesBefore`
    /// (when known) is the field's change count before the keys being checked were posted: a field that
    /// has reported none of them since has not caught up.
    [[nodiscard]] QCoro::Task<Answer> read(SentenceCommandRequest request, QString expectedText,
                                           std::optional<std::uint64_t> changesBefore, std::stop_token stop);

private:
    /// The read-back's timing line (debug only).
    void logPhase(const Answer& answer, Nanoseconds took) const;

    SentenceCommandServices m_services;
    std::shared_ptr<SentenceTargetChecks> m_checks;
};

} // namespace quill
