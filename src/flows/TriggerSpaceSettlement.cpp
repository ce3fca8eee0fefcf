#include "flows/TriggerSpaceSettlement.h"

#include "core/async/Sleep.h"
#include "diagnostics/Logger.h"
#include "flows/ElapsedMilliseconds.h"
#include "input/AccessibilityReader.h"
#include "input/ContextSafetyPolicy.h"
#include "input/CurrentSentenceExtractor.h"
#include "input/EventTapService.h"
#include "input/TypedTextMatch.h"
#include "platform/SecureInput.h"
#include "platform/Workspace.h"

#include <utility>

namespace quill {

namespace {
constexpr int kStableReadsWithoutFullStop = 3;
constexpr int kStableReadsWithFullStop = 2;
/// What the stable reads stand for: the field unchanged over the pauses between them. A field slow to
/// answer spans that in fewer reads, and two agreeing reads that far apart are as good as three.
constexpr auto kStableSpan = (kStableReadsWithoutFullStop - 1) * TriggerSpaceSettlement::kPause;

/// One space before the caret right after "。", typed through the Unicode transport: an input method has
/// committed the sentence, nothing more will change.
bool isDefinitiveFullStop(const SentenceCommandToken& token, const FocusedTextProbeSnapshot& s) {
    if (token.expectedVisibleTrailingSpaces != 1 ||
        token.syntheticTextTransport != SyntheticTextTransport::unicode || s.caretUTF16 < 2 ||
        s.caretUTF16 > s.text.size()) {
        return false;
    }
    qsizetype index = s.caretUTF16;
    while (index > 0 && s.text.at(index - 1) == QLatin1Char(' ')) {
        --index;
    }
    return index < s.caretUTF16 && index > 0 && s.text.at(index - 1) == QChar(0x3002);
}

/// Whether `stable` agreeing reads, the first taken at `since`, show the field stopped changing.
bool isSteady(int stable, const QDateTime& since, const QDateTime& now) {
    return stable >= kStableReadsWithoutFullStop ||
           (stable >= 2 && since.msecsTo(now) >= kStableSpan.count());
}

bool sameRead(const FocusedTextProbeSnapshot& a, const FocusedTextProbeSnapshot& b) {
    return a.processID == b.processID && a.element == b.element && a.text == b.text &&
           a.caretUTF16 == b.caretUTF16;
}
} // namespace

TriggerSpaceSettlement::TriggerSpaceSettlement(const SentenceCommandServices& services)
    : m_services(services) {}

std::optional<PassedThroughSpaceSettlementResult>
TriggerSpaceSettlement::interruption(const SentenceCommandToken& token, const std::stop_token& stop) const {
    using Kind = PassedThroughSpaceSettlementResult::Kind;
    const auto aborted = [](std::optional<QString> reason) {
        return PassedThroughSpaceSettlementResult{Kind::aborted, {}, std::move(reason), {}};
    };
    if (stop.stop_requested()) {
        return aborted(std::nullopt);
    }
    // The input that interrupts is the user's: its abort may still be on its way, and finds the run over.
    const auto& tap = m_services.eventTap;
    if (tap.sentenceReplayInterruptionPending() || tap.physicalActivitySequence() != token.activitySequence) {
        return aborted(QStringLiteral("input_during_trigger_settlement"));
    }
    const auto front = m_services.workspace.frontmostApplication();
    if (m_services.secureInput.isSecureEventInputEnabled() ||
        (front && ContextSafetyPolicy::isSensitiveApplication(front->bundleIdentifier))) {
        return PassedThroughSpaceSettlementResult{Kind::sensitive, {}, {}, {}};
    }
    if (token.processID < 1) {
        return aborted(std::nullopt);
    }
    if (!front || front->pid != token.processID) {
        return focusChanged();
    }
    return std::nullopt;
}

PassedThroughSpaceSettlementResult TriggerSpaceSettlement::focusChanged() {
    return {PassedThroughSpaceSettlementResult::Kind::aborted,
            {},
            QStringLiteral("focus_changed_during_trigger_settlement"),
            QStringLiteral("输入框状态已变化，原文未改动")};
}

QCoro::Task<PassedThroughSpaceSettlementResult> TriggerSpaceSettlement::waitForPassedThroughSpaceSettlement(
    SentenceCommandToken token, std::optional<CurrentSentenceTarget> monitoredTarget, std::stop_token stop) {
    using Kind = PassedThroughSpaceSettlementResult::Kind;
    Watch watch;
    watch.deadline = token.triggeredAt.addMSecs(kWindow.count());
    if (token.triggerTargetIdentity) {
        watch.expected =
            Expected{token.triggerTargetIdentity->element(), token.triggerTargetIdentity->processID()};
    }
    // A field that did not answer a read in time (a browser with a long text) is given longer from then on:
    // its answers are what settles the spaces, and a read cut short only adds to what it still works on.
    Nanoseconds readTime = AccessibilityReader::kTriggerSpacePollTimeout;
    for (int attempt = 0; attempt < kMaximumReads; ++attempt) {
        const bool last = attempt == kMaximumReads - 1;
        if (auto stopped = interruption(token, stop)) {
            co_return std::move(*stopped);
        }
        // The spaces just typed took any selection with them. One made since is asked for by the checks
        // before the first key, and a read here is cheaper without it.
        const auto probe = m_services.reader.readFocusedTextForProbe(
            readTime, AccessibilityReader::SelectionRead::caretOnly);
        if (probe.unanswered()) {
            readTime = AccessibilityReader::kSlowFieldPollTimeout;
            watch.slow = true;
        }
        if (probe.kind() == FocusedTextProbeResult::Kind::sensitive) {
            co_return PassedThroughSpaceSettlementResult{Kind::sensitive, {}, {}, {}};
        }
        if (probe.kind() == FocusedTextProbeResult::Kind::unavailable) {
            watch.previous.reset();
            watch.stableReads = 0;
            if (last) {
                co_return watch.unsettled();
            }
        } else if (auto ended = take(watch, *probe.snapshot(), token, monitoredTarget, attempt)) {
            co_return std::move(*ended);
        }
        const qint64 left = m_services.clock.now().msecsTo(watch.end());
        if (left <= 0) {
            co_return watch.unsettled();
        }
        const Nanoseconds pause = std::min<Nanoseconds>(std::chrono::milliseconds(left), kPause);
        [[maybe_unused]] const bool slept = co_await sleepFor(m_services.clock, pause, stop);
    }
    co_return watch.unsettled();
}

bool TriggerSpaceSettlement::Watch::stretchForSlowField(const QDateTime& now, bool last) {
    // A slow field's reads came too far apart for the window: it shows the spaces, and one more read
    // tells whether they stay.
    if (!slow || graceEnd || last) {
        return false;
    }
    graceEnd = now.addMSecs(kSlowFieldGrace.count());
    return true;
}

PassedThroughSpaceSettlementResult TriggerSpaceSettlement::Watch::unsettled() const {
    using Kind = PassedThroughSpaceSettlementResult::Kind;
    return {observed ? Kind::hostEditNotObserved : Kind::unobserved, {}, {}, {}};
}

std::optional<bool>
TriggerSpaceSettlement::counts(Watch& watch, const FocusedTextProbeSnapshot& s,
                               const SentenceCommandToken& token,
                               const std::optional<CurrentSentenceTarget>& monitoredTarget) {
    // The field is known by its first answer: reads it did not answer in time told nothing of it.
    const bool firstAnswer = !std::exchange(watch.answered, true);
    if (watch.expected) {
        if (s.processID != watch.expected->processID || !(s.element == watch.expected->element)) {
            return std::nullopt;
        }
    } else {
        const auto found = firstAnswer && monitoredTarget && s.selectionLengthUTF16 == 0
                               ? CurrentSentenceExtractor::target(s.text, s.caretUTF16)
                               : std::nullopt;
        if (!found || !TypedTextMatch::endsWithTyped(found->text, monitoredTarget->text)) {
            return false;
        }
        watch.expected = Expected{s.element, s.processID};
    }
    return s.selectionLengthUTF16 == 0 && AccessibilityReader::containsTriggerSpaceArtifact(
                                              s.text, s.caretUTF16, token.expectedVisibleTrailingSpaces);
}

TriggerSpaceSettlement::Judgement TriggerSpaceSettlement::judge(Watch& watch, int stable,
                                                                const QDateTime& stableSince, bool definitive,
                                                                const QDateTime& now, bool last) {
    const bool closing = now >= watch.deadline || last;
    if (definitive && (closing || stable >= kStableReadsWithFullStop)) {
        return {Judgement::Kind::settled, QStringLiteral("definitive_period")};
    }
    if (definitive || !closing) {
        return {Judgement::Kind::goesOn, {}};
    }
    if (isSteady(stable, stableSince, now)) {
        return {Judgement::Kind::settled, QStringLiteral("deadline_stable")};
    }
    return {watch.stretchForSlowField(now, last) ? Judgement::Kind::goesOn : Judgement::Kind::unsettled, {}};
}

std::optional<PassedThroughSpaceSettlementResult>
TriggerSpaceSettlement::take(Watch& watch, const FocusedTextProbeSnapshot& s,
                             const SentenceCommandToken& token,
                             const std::optional<CurrentSentenceTarget>& monitoredTarget, int attempt) {
    using Kind = PassedThroughSpaceSettlementResult::Kind;
    const bool last = attempt == kMaximumReads - 1;
    const auto counted = counts(watch, s, token, monitoredTarget);
    if (!counted) {
        return focusChanged(); // the command's end is written where every command ends
    }
    if (!*counted) {
        // A read that does not count towards settling.
        watch.observed = true;
        watch.previous.reset();
        watch.stableReads = 0;
        return last ? std::optional(PassedThroughSpaceSettlementResult{Kind::hostEditNotObserved, {}, {}, {}})
                    : std::nullopt;
    }
    const int stable = watch.previous && sameRead(*watch.previous, s) ? watch.stableReads + 1 : 1;
    const QDateTime now = m_services.clock.now();
    const QDateTime stableSince = stable > 1 ? watch.stableSince : now;
    const auto judged = judge(watch, stable, stableSince, isDefinitiveFullStop(token, s), now, last);
    if (judged.kind == Judgement::Kind::unsettled) {
        return PassedThroughSpaceSettlementResult{Kind::hostEditNotObserved, {}, {}, {}};
    }
    if (judged.kind == Judgement::Kind::settled) {
        m_services.logger.write(
            LogLevel::Info, QStringLiteral("[sentence-command] trigger space settled"),
            {{QStringLiteral("attempt"), attempt + 1},
             {QStringLiteral("stable_reads"), stable},
             {QStringLiteral("settlement"), judged.settlement},
             {QStringLiteral("elapsed_ms"), elapsedMilliseconds(token.triggeredAt, now)}});
        return PassedThroughSpaceSettlementResult{Kind::settled, s, {}, {}};
    }
    watch.observed = true;
    watch.expected = Expected{s.element, s.processID};
    watch.previous = s;
    watch.stableReads = stable;
    watch.stableSince = stableSince;
    return std::nullopt;
}

} // namespace quill
