#include "flows/SettledReadBack.h"

#include "core/async/Sleep.h"
#include "diagnostics/Logger.h"
#include "flows/SentenceTargetChecks.h"
#include "flows/TypographicCorrection.h"
#include "input/AccessibilityReader.h"
#include "replacement/FieldLagPolicy.h"
#include "replacement/ReplaceEngine.h"

#include <algorithm>

namespace quill {

namespace {

/// One read of the field, as compared across reads.
struct Reading {
    QString text;
    QString following;
    std::optional<std::uint64_t> changes;
    friend bool operator==(const Reading&, const Reading&) = default;
};

/// The field as the sentence's read found it, which every read is compared with.
struct Expected {
    QString text;      ///< the English as typed
    QString sentence;  ///< the sentence as read
    QString following; ///< what follows the caret: never typed into, it must read as it did

    /// Whether `observation` may be the settled result. Fewer or more characters than were sent: the
    /// field may still be showing an older state, unless it shows all of them as the application's own
    /// autocorrection rewrote them, or the whole result after text no state on the way to it holds (a
    /// backspace the field dropped).
    [[nodiscard]] bool fits(const FocusedTextProbeSnapshot::OwnedTextObservation& observation) const {
        const QString& shown = observation.text;
        const bool leftBefore =
            shown.size() > text.size() && shown.endsWith(text) && !sentence.startsWith(shown);
        return observation.isSameElement && observation.following == following &&
               (shown.size() == text.size() || isTypographicCorrectionOf(shown, text) || leftBefore);
    }
};

/// The reads so far: when keys last went out, when the field last changed, and since when a read that
/// fits has held.
class ReadWatch {
public:
    explicit ReadWatch(Nanoseconds began)
        : m_lastSentBy(began)
        , m_changedAt(began) {}

    /// Keys are still going out: a read now proves nothing.
    void sending(Nanoseconds now) {
        m_lastSentBy = now;
        m_steady.reset();
    }
    /// Takes the read at `now`; the settled reading once one that `fits` has held for the settle span.
    [[nodiscard]] std::optional<Reading> take(Nanoseconds now, std::optional<Reading> read, bool caughtUp,
                                              bool fits) {
        m_caughtUpOnce = m_caughtUpOnce || caughtUp;
        if (m_previous && read != m_previous) {
            m_changedAt = now; // the field still changes while it publishes our keys
        }
        m_previous = read;
        if (!fits) {
            m_steady.reset();
        } else if (m_steady != read) {
            m_steady = std::move(read);
            m_steadySince = now;
        } else if (now - m_steadySince >= SettledReadBack::kSettleSpan) {
            return m_steady;
        }
        return std::nullopt;
    }
    /// When the read after the one from `began` to `ended` starts: `kReadInterval` after that one began (a
    /// field slow to answer is not read less often for it), or once a read can settle where one started
    /// before that could not and would put off the one after it.
    [[nodiscard]] Nanoseconds nextRead(Nanoseconds began, Nanoseconds ended) const {
        const Nanoseconds next = std::max(began + SettledReadBack::kReadInterval, ended);
        if (m_steady) {
            const Nanoseconds settles = m_steadySince + SettledReadBack::kSettleSpan;
            if (next < settles && settles - next < ended - began) {
                return settles;
            }
        }
        return next;
    }
    /// Whether the wait is over: a field that has reported none of our keys yet, or whose reads still
    /// change, is publishing them and is given longer.
    [[nodiscard]] bool over(Nanoseconds now) const {
        const bool publishing = !m_caughtUpOnce || now - m_changedAt < kFieldLag.readBackSettleWait;
        return now - m_lastSentBy >=
               (publishing ? kFieldLag.readBackPublishingWait : kFieldLag.readBackSettleWait);
    }

private:
    Nanoseconds m_lastSentBy;
    Nanoseconds m_changedAt;
    bool m_caughtUpOnce = false;
    std::optional<Reading> m_previous;
    std::optional<Reading> m_steady;
    Nanoseconds m_steadySince{0};
};

QString verdictName(SettledReadBack::Verdict verdict) {
    switch (verdict) {
    case SettledReadBack::Verdict::exact:
        return QStringLiteral("exact");
    case SettledReadBack::Verdict::differs:
        return QStringLiteral("differs");
    case SettledReadBack::Verdict::unsettled:
        break;
    }
    return QStringLiteral("unsettled");
}

} // namespace

SettledReadBack::SettledReadBack(const SentenceCommandServices& services,
                                 std::shared_ptr<SentenceTargetChecks> checks)
    : m_services(services)
    , m_checks(std::move(checks)) {}

std::optional<std::uint64_t> SettledReadBack::changeCount(const SentenceCommandRequest& request) const {
    const auto* accessibility = request.delivery.accessibility();
    return accessibility ? m_services.reader.textChangeCount(accessibility->snapshot.element) : std::nullopt;
}

QCoro::Task<SettledReadBack::Answer> SettledReadBack::read(SentenceCommandRequest request,
                                                           QString expectedText,
                                                           std::optional<std::uint64_t> changesBefore,
                                                           std::stop_token stop) {
    Answer answer;
    const auto* accessibility = request.delivery.accessibility();
    if (!accessibility) {
        co_return answer;
    }
    const auto& snapshot = accessibility->snapshot;
    const qint64 start = accessibility->target.replacementRange.location;
    // Compared with the field as it is read.
    const Expected expected{AccessibilityReader::asTyped(std::move(expectedText)),
                            snapshot.text.mid(start, snapshot.caretUTF16 - start),
                            snapshot.text.mid(snapshot.caretUTF16 + snapshot.selectionLengthUTF16)};

    const Nanoseconds began = m_services.clock.uptime();
    ReadWatch watch(began);
    while (m_checks->leaseIsCurrent(request)) {
        const Nanoseconds now = m_services.clock.uptime();
        // The desktop may pace keys by the field: a read while some are still going out proves nothing.
        if (m_services.engine.keysStillGoingOut() && now - began < kFieldLag.readBackKeysWait) {
            watch.sending(now);
        } else {
            answer.reads += 1;
            const auto changes = m_services.reader.textChangeCount(snapshot.element);
            // Only a repair would type after these reads, and it asks what is selected first.
            const auto observation = m_services.reader.currentOwnedTextObservation(
                snapshot, start, AccessibilityReader::SelectionRead::caretOnly);
            const bool caughtUp = !changesBefore || !changes || *changes > *changesBefore;
            auto read = observation
                            ? std::optional(Reading{observation->text, observation->following, changes})
                            : std::nullopt;
            const bool fits = observation && caughtUp && expected.fits(*observation);
            if (const auto settled = watch.take(now, std::move(read), caughtUp, fits)) {
                answer.observed = settled->text;
                // The application's typographic corrections (curly quotes, dashes) are its way of
                // showing the very keys sent: typing them again would only be corrected again.
                answer.verdict = isTypographicCorrectionOf(settled->text, expected.text) ? Verdict::exact
                                                                                         : Verdict::differs;
                break;
            }
        }
        const Nanoseconds ended = m_services.clock.uptime();
        if (watch.over(now) ||
            !co_await sleepFor(m_services.clock, watch.nextRead(now, ended) - ended, stop)) {
            break;
        }
    }
    logPhase(answer, m_services.clock.uptime() - began);
    co_return answer;
}

void SettledReadBack::logPhase(const Answer& answer, Nanoseconds took) const {
    if (!m_services.logger.debugEnabled()) {
        return;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took);
    m_services.logger.write(LogLevel::Debug, QStringLiteral("[inline-timing] phase"),
                            {{QStringLiteral("phase"), QStringLiteral("read_back")},
                             {QStringLiteral("elapsed_ms"), static_cast<double>(micros.count() / 100) / 10.0},
                             {QStringLiteral("reads"), answer.reads},
                             {QStringLiteral("settled"), answer.verdict == Verdict::exact},
                             {QStringLiteral("verdict"), verdictName(answer.verdict)}},
                            false);
}

} // namespace quill
