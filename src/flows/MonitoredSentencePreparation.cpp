/*
 * Turns a sentence caught from typed keys into a command request, preferring what the focused
 * field shows over what the keys say. The main coroutine waits for the application's
 * accessibility, reads the field until two reads agree, and requires the sentence at the caret to
 * end with the typed one. Terminals and fields whose text cannot be reached go through
 * processTyped, which has refusals of its own. After each wait for accessibility or between reads,
 * the process and the input session are checked again, and an outdated run ends without a word to
 * the user.
 */
#include "flows/MonitoredSentencePreparation.h"

#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/ApplicationDisplayName.h"
#include "flows/ElectronAccessibility.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceProcessor.h"
#include "flows/TerminalApplications.h"
#include "input/AXTargetResolver.h"
#include "input/AccessibilityReader.h"
#include "input/CurrentSentenceExtractor.h"
#include "input/EventTapService.h"
#include "input/TypedTextMatch.h"
#include "platform/Workspace.h"
#include "replacement/ToastController.h"

namespace quill {

namespace {
// Logged by both the accessibility and the typed route; the "source" entry tells them apart.
const QString kAvailable = QStringLiteral("[text-probe] available");
const QString kFocusTakesNoText = QStringLiteral("当前焦点不是输入框，未输入");
const QString kFieldNotFound = QStringLiteral("未找到输入框，未输入");
} // namespace

// Accepts a change only if it is text inserted at a bare caret that the user's own keys explain.
// Example: before "Hel" with the caret at 3, after "Hello " with the caret at 6, typed "Hello".
// The head "Hel" and the empty tail still match, and the inserted "lo " without its space ends the
// typed sentence.
bool MonitoredSentencePreparation::showsLateTypedKeys(const FocusedTextProbeSnapshot& before,
                                                      const FocusedTextProbeSnapshot& after,
                                                      const CurrentSentenceTarget& typed) {
    // The caret bounds are checked before the text is cut at them. A caret that stayed or moved
    // back is refused too, since late keys can only move it forward.
    if (after.processID != before.processID || !(after.element == before.element) ||
        before.selectionLengthUTF16 != 0 || after.selectionLengthUTF16 != 0 || before.caretUTF16 < 0 ||
        before.caretUTF16 > before.text.size() || after.caretUTF16 <= before.caretUTF16 ||
        after.caretUTF16 > after.text.size()) {
        return false;
    }
    const QString head = before.text.left(before.caretUTF16);
    const QString tail = before.text.mid(before.caretUTF16);
    // Everything on both sides of the insertion must be as before; an edit elsewhere in the field
    // is no late echo.
    if (!after.text.startsWith(head) || after.text.mid(after.caretUTF16) != tail) {
        return false;
    }
    // Only the end of the typed sentence and the gesture's spaces can still be on their way.
    QString grown = after.text.mid(before.caretUTF16, after.caretUTF16 - before.caretUTF16);
    while (grown.endsWith(QLatin1Char(' '))) {
        grown.chop(1);
    }
    return TypedTextMatch::endsWithTyped(typed.text, grown);
}

MonitoredSentencePreparation::MonitoredSentencePreparation(const SentenceCommandServices& services,
                                                           SentenceProcessor& processor)
    : m_services(services)
    , m_processor(processor) {}

bool MonitoredSentencePreparation::leaseIsCurrent(const SentenceCommandToken& token) const {
    return m_services.eventTap.isCurrentInputSession({token.activitySequence, token.processID});
}

bool MonitoredSentencePreparation::mayContinue(const AXProcessGeneration& generation,
                                               const SentenceCommandToken& token,
                                               const std::stop_token& stop) const {
    // With no current process the optional is empty and compares unequal to the generation, so the
    // run ends in that case too.
    return !stop.stop_requested() &&
           AXProcessGeneration::current(m_services.workspace, m_services.ownProcessID) == generation &&
           leaseIsCurrent(token);
}

// The arguments are taken by value: the coroutine frame holds its own copies, which stay valid
// across each co_await whatever the caller does meanwhile.
QCoro::Task<void> MonitoredSentencePreparation::prepareAndProcessMonitoredSentence(
    CurrentSentenceTarget target, SentenceCommandToken token, std::stop_token stop) {
    const QString sessionLease = QStringLiteral("event_session_lease");
    const auto current = AXProcessGeneration::current(m_services.workspace, m_services.ownProcessID);
    // Another application came to the front since the gesture, so the typed sentence no longer
    // belongs to the focus.
    if (!current || current->processID != token.processID) {
        co_return;
    }
    const AXProcessGeneration generation = *current;
    if (isTerminalApplication(generation.bundleID.value_or(QString()))) {
        // What a terminal publishes is its screen, not the line being typed: only the keys count.
        co_await processTyped(std::move(target), std::move(token), nullptr, sessionLease, stop);
        co_return;
    }
    auto& resolver = m_services.resolver;
    const AXTargetPreparation preparation = co_await resolver.prepare(generation, stop);
    if (!mayContinue(generation, token, stop)) {
        co_return;
    }

    // Stays true for `available`, which needs no second step; only the two enhanced cases can turn
    // it false.
    bool reachable = true;
    switch (preparation) {
    case AXTargetPreparation::available:
        break;
    case AXTargetPreparation::enhancedAlreadyEnabled:
        reachable = co_await resolver.finishEnhancedPreparation(generation, stop);
        break;
    // Only a fresh request shows the progress toast; where enhanced access was already on, the
    // same wait passes without one.
    case AXTargetPreparation::enhancedRequested: {
        const auto application = m_services.workspace.runningApplication(token.processID);
        ToastContent adaptation;
        adaptation.title = ApplicationDisplayName::adaptationMessage(
            application ? std::optional(application->localizedName) : std::nullopt);
        adaptation.systemImage = QStringLiteral("hourglass");
        adaptation.showsProgress = true;
        const auto shown = m_services.toasts.present(adaptation, kAdaptationToastSeconds);
        reachable = co_await resolver.finishEnhancedPreparation(generation, stop);
        // Taken down before the outcome is looked at, so the toast also goes when the run ends at
        // the check below.
        m_services.toasts.dismiss(shown);
        break;
    }
    case AXTargetPreparation::unavailable:
        co_await processTyped(std::move(target), std::move(token), nullptr, sessionLease, stop);
        co_return;
    }
    // Asked before `reachable`, so that a stopped or outdated run ends here and does not fall back
    // to typed keys.
    if (!mayContinue(generation, token, stop)) {
        co_return;
    }
    if (!reachable) {
        co_await processTyped(std::move(target), std::move(token), nullptr, sessionLease, stop);
        co_return;
    }

    auto& reader = m_services.reader;
    const auto first = reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    switch (first.kind()) {
    // Unlike an unavailable text, a sensitive field gets no fallback to typed keys: the command
    // ends with the toast.
    case FocusedTextProbeResult::Kind::sensitive:
        m_services.logger.write(LogLevel::Info, QStringLiteral("[text-probe] unavailable"),
                                {{QStringLiteral("reason"), QStringLiteral("sensitive_after_preparation")}});
        m_services.toasts.show(QStringLiteral("敏感输入，未读取"), std::nullopt, 2);
        co_return;
    // The text cannot be read, but the focused element may still be identified; an identity spares
    // the accessibility-off check in processTyped.
    case FocusedTextProbeResult::Kind::unavailable: {
        auto identity = reader.readFocusedElementIdentity();
        co_await processTyped(std::move(target), std::move(token), std::move(identity),
                              QStringLiteral("ax_identity_plus_event_session"), stop);
        co_return;
    }
    case FocusedTextProbeResult::Kind::available:
        break;
    }

    // Two reads a pause apart must agree. A field that shows keys late may still be drawing the last
    // typed keys at the first read: while it only grows at the caret by what the user typed (and they
    // typed nothing since the gesture), it is read again, for as long as a late echo is waited for.
    const Nanoseconds firstReadAt = m_services.clock.uptime();
    FocusedTextProbeSnapshot a = *first.snapshot();
    std::optional<FocusedTextProbeSnapshot> b;
    bool steady = false;
    for (;;) {
        const Nanoseconds pause = kReadPause;
        // Whether the sleep ran its full length does not matter here, because mayContinue looks at
        // the stop token itself.
        [[maybe_unused]] const bool slept = co_await sleepFor(m_services.clock, pause, stop);
        if (!mayContinue(generation, token, stop)) {
            co_return;
        }
        b = reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout).snapshot();
        // Both reads must also have no selection: a field with selected text is never steady, even
        // when nothing changes.
        steady = b && b->processID == a.processID && b->element == a.element && b->text == a.text &&
                 b->caretUTF16 == a.caretUTF16 && b->selectionLengthUTF16 == a.selectionLengthUTF16 &&
                 b->selectionLengthUTF16 == 0;
        // The order matters: a failed read leaves through !b before *b is used. Any exit other
        // than steady, including running out of time, ends in the rejection below.
        if (steady || !b || !showsLateTypedKeys(a, *b, target) ||
            m_services.clock.uptime() - firstReadAt >= kLateEchoWait) {
            break;
        }
        // Each read is compared with the one just before it: "Hel", "Hell", "Hello", "Hello" is
        // accepted at the fourth read, if the time allows.
        a = *b;
    }
    // `steady` implies that b holds a snapshot, so it may be dereferenced only on that side.
    const auto found = steady ? CurrentSentenceExtractor::target(b->text, b->caretUTF16) : std::nullopt;
    if (!found || !TypedTextMatch::endsWithTyped(found->text, target.text)) {
        m_services.logger.write(
            LogLevel::Info, QStringLiteral("[ax-resolver] prepared target rejected"),
            {{QStringLiteral("reason"), QStringLiteral("unstable_or_monitored_suffix_mismatch")}});
        m_services.toasts.show(QStringLiteral("输入框状态已变化，原文未改动"), std::nullopt, 2.5);
        co_return;
    }
    m_services.logger.write(
        LogLevel::Info, kAvailable,
        {{QStringLiteral("source"), QStringLiteral("accessibility_after_preparation")},
         {QStringLiteral("chars"), static_cast<qlonglong>(text::graphemeCount(found->text))}});
    // The typed text counts one character more than the field shows: a trigger space not drawn yet.
    const bool oneMore = token.expectedVisibleTrailingSpaces == 1 &&
                         TypedTextMatch::isTyped(found->text, target.text) &&
                         target.replacementCharacterCount == found->replacementCharacterCount + 1;
    // The snapshot and the target come from the same last read, so the target's ranges fit the
    // snapshot's text. The last value is 1 when, say, the keys count 6 characters, the field shows
    // 5 and one trailing space is expected.
    SentenceCommandRequest request{SentenceCommandDelivery::Accessibility{*b, *found}, token,
                                   oneMore ? 1 : 0};
    co_await m_processor.process(std::move(request), stop);
}

// True means the user has already been told why, and the caller has only to stop. No refusal from
// the reader means the keys may go out.
bool MonitoredSentencePreparation::refusesBlindKeys(const SentenceCommandToken& token, bool focusIdentified) {
    const auto focus = m_services.reader.blindKeysRefusal(token.processID, focusIdentified);
    if (!focus) {
        return false;
    }
    // Typed blind, the backspaces and letters would be commands (a list, a button, a page) or land
    // unchecked. Of a focus not seen, nothing more is claimed.
    LogContext context{{QStringLiteral("reason"), focus->reason()}};
    if (focus->isUnread()) {
        context.insert(QStringLiteral("ax_unread"), focus->unreadName());
    }
    // A role is logged only for a focus that was not missed.
    if (!focus->missed) {
        context.insert(QStringLiteral("ax_role"), focus->role);
    }
    m_services.logger.write(LogLevel::Info, QStringLiteral("[text-probe] unavailable"), context);
    m_services.toasts.show(focus->isUnseen() ? kFieldNotFound : kFocusTakesNoText, std::nullopt,
                           kFocusTakesNoTextToastSeconds);
    return true;
}

// As with refusesBlindKeys, true means the toast is up and no keys may follow.
bool MonitoredSentencePreparation::refusesAccessibilityOff(const SentenceCommandToken& token) {
    if (!m_services.resolver.accessibilityOff(token.processID)) {
        return false;
    }
    // Typed blind, nothing could be checked; and the user can turn it on, with one step.
    const auto application = m_services.workspace.runningApplication(token.processID);
    m_services.logger.write(LogLevel::Info, QStringLiteral("[text-probe] unavailable"),
                            {{QStringLiteral("reason"), QStringLiteral("accessibility_off")}});
    m_services.toasts.show(ElectronAccessibility::launchStepMessage(
                               application ? std::optional(application->localizedName) : std::nullopt),
                           std::nullopt, kAccessibilityOffToastSeconds);
    return true;
}

QCoro::Task<void>
MonitoredSentencePreparation::processTyped(CurrentSentenceTarget target, SentenceCommandToken token,
                                           std::shared_ptr<const FocusedElementIdentity> identity,
                                           QString evidence, std::stop_token stop) {
    // The order decides what the user sees: an outdated run leaves before either refusal can show
    // a toast, and the first refusal to apply keeps the second from adding another. Accessibility
    // is asked about only without an identity.
    if (!leaseIsCurrent(token) || (!identity && refusesAccessibilityOff(token)) ||
        refusesBlindKeys(token, identity != nullptr)) {
        co_return;
    }
    m_services.logger.write(
        LogLevel::Info, kAvailable,
        {{QStringLiteral("source"), QStringLiteral("monitored_typing")},
         {QStringLiteral("chars"), static_cast<qlonglong>(text::graphemeCount(target.text))},
         {QStringLiteral("target_evidence"), evidence}});
    // The target is moved from here, so the log entry that counts its characters has to come
    // first. The 0 says that no field text was compared with the typed count.
    SentenceCommandRequest request{
        SentenceCommandDelivery::MonitoredTyping{std::move(target), std::move(identity)}, std::move(token),
        0};
    co_await m_processor.process(std::move(request), stop);
}

} // namespace quill
