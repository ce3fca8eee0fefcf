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
    // Compared with the field as it is read.
    expectedText = AccessibilityReader::asTyped(std::move(expectedText));
    const auto& snapshot = accessibility->snapshot;
    const qint64 start = accessibility->target.replacementRange.location;
    // What follows the caret is never typed into: it must read as it did when the sentence was read.
    const QString following = snapshot.text.mid(snapshot.caretUTF16 + snapshot.selectionLengthUTF16);
    const QString sentence = snapshot.text.mid(start, snapshot.caretUTF16 - start);

    const Nanoseconds began = m_services.clock.uptime();
    Nanoseconds lastSentBy = began;
    // The field still changes while it publishes our keys: its last change counts as a key going out.
    std::optional<Reading> previous;
    Nanoseconds changedAt = began;
    bool caughtUpOnce = false;
    std::optional<Reading> steady;
    Nanoseconds steadySince{0};
    while (m_checks->leaseIsCurrent(request)) {
        const Nanoseconds now = m_services.clock.uptime();
        // The desktop may pace keys by the field: a read while some are still going out proves nothing.
        const bool sending =
            m_services.engine.keysStillGoingOut() && now - began < kFieldLag.readBackKeysWait;
        if (sending) {
            lastSentBy = now;
            steady.reset();
        } else {
            answer.reads += 1;
            const auto changes = m_services.reader.textChangeCount(snapshot.element);
            const auto observation = m_services.reader.currentOwnedTextObservation(snapshot, start);
            const bool caughtUp = !changesBefore || !changes || *changes > *changesBefore;
            caughtUpOnce = caughtUpOnce || caughtUp;
            auto read = observation
                            ? std::optional(Reading{observation->text, observation->following, changes})
                            : std::nullopt;
            if (previous && read != previous) {
                changedAt = now;
            }
            previous = std::move(read);
            // Fewer or more characters than were sent: the field may still be showing an older state,
            // unless it shows all of them as the application's own autocorrection rewrote them, or the
            // whole result after text no state on the way to it holds (a backspace the field dropped).
            const auto leftBefore = [&](const QString& text) {
                return text.size() > expectedText.size() && text.endsWith(expectedText) &&
                       !sentence.startsWith(text);
            };
            const bool candidate =
                observation && observation->isSameElement && observation->following == following &&
                caughtUp &&
                (observation->text.size() == expectedText.size() ||
                 isTypographicCorrectionOf(observation->text, expectedText) || leftBefore(observation->text));
            if (!candidate) {
                steady.reset();
            } else {
                Reading reading{observation->text, observation->following, changes};
                if (steady != reading) {
                    steady = std::move(reading);
                    steadySince = now;
                } else if (now - steadySince >= kSettleSpan) {
                    answer.observed = steady->text;
                    // The application's typographic corrections (curly quotes, dashes) are its way of
                    // showing the very keys sent: typing them again would only be corrected again.
                    answer.verdict = isTypographicCorrectionOf(steady->text, expectedText) ? Verdict::exact
                                                                                           : Verdict::differs;
                    break;
                }
            }
        }
        // A field that has reported none of our keys yet, or whose reads still change, is publishing them.
        const bool publishing = !caughtUpOnce || now - changedAt < kFieldLag.readBackSettleWait;
        if (now - lastSentBy >=
            (publishing ? kFieldLag.readBackPublishingWait : kFieldLag.readBackSettleWait)) {
            break;
        }
        if (!co_await sleepFor(m_services.clock, kReadInterval, stop)) {
            break;
        }
    }
    if (m_services.logger.debugEnabled()) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(m_services.clock.uptime() - began);
        const auto verdict = answer.verdict == Verdict::exact     ? QStringLiteral("exact")
                             : answer.verdict == Verdict::differs ? QStringLiteral("differs")
                                                                  : QStringLiteral("unsettled");
        m_services.logger.write(
            LogLevel::Debug, QStringLiteral("[inline-timing] phase"),
            {{QStringLiteral("phase"), QStringLiteral("read_back")},
             {QStringLiteral("elapsed_ms"), static_cast<double>(micros.count() / 100) / 10.0},
             {QStringLiteral("reads"), answer.reads},
             {QStringLiteral("settled"), answer.verdict == Verdict::exact},
             {QStringLiteral("verdict"), verdict}},
            false);
    }
    co_return answer;
}

} // namespace quill
