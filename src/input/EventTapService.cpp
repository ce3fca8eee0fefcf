/*
 * Runs the event tap's life cycle, takes in settings, answers queries about the input session and
 * recovers when the desktop disables the tap. `start` routes each tap event to `handle`, and a
 * non-null `m_port` is what marks the tap as installed. Typed text is held twice, in `m_tracker`
 * and as single keys in `m_typedKeys`; `applicationActivated` uses the second to rebuild the first
 * after a switch of application. `handleTapDisabled` clears unfinished input, then lets the
 * recovery policy choose between re-enabling and `requestSafetyPause`.
 */
#include "input/EventTapService.h"

#include "core/text/Text.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "input/CaptureKeyHandling.h"
#include "input/RealtimeKeyHandling.h"
#include "input/TypingActivitySink.h"
#include "platform/InputSources.h"
#include "platform/SecureInput.h"
#include "platform/Workspace.h"
#include "settings/RawEnum.h"

namespace quill {

// The modifier recogniser starts without a trigger, until `setDoubleModifierTrigger` replaces it.
EventTapService::EventTapService(Environment environment, Logger& logger,
                                 std::function<bool()> accessibilityGranted)
    : m_env(environment)
    , m_logger(logger)
    , m_accessibilityGranted(std::move(accessibilityGranted))
    , m_diagnostics(environment.trace, environment.workspace, environment.secureInput)
    , m_modifierRecognizer(std::nullopt, environment.eventTap.doubleClickInterval(),
                           environment.eventTap.doubleClickInterval()) {}

EventTapService::~EventTapService() = default;

// MARK: - Lifecycle and settings

bool EventTapService::start() {
    // An installed tap is left as it is: it is not enabled again here, and its recovery history is
    // kept.
    if (m_port) {
        return true;
    }
    m_recoveryPolicy.reset();
    // The callback holds a bare `this`, so the port must not outlive the service; `m_port` owns
    // it.
    m_port = m_env.eventTap.createTap(kEventMask, [this](const TapEvent& event) { return handle(event); });
    if (!m_port) {
        m_logger.write(LogLevel::Info, QStringLiteral("failed to create event tap"));
        return false;
    }
    m_port->setEnabled(true);
    m_logger.write(LogLevel::Info, QStringLiteral("event tap started"));
    return true;
}

void EventTapService::stop() {
    m_typingCounter.reset();
    m_typingProcess.reset();
    cancelPendingWordGesture(true, true);
    resetTrackedText(false);
    m_port.reset();
    m_recoveryPolicy.reset();
}

// A repeated value returns early, so it cannot wipe text being typed. Only the tracker is reset,
// not `m_typedKeys`, which leaves `applicationActivated` able to recover keys typed after the
// switch.
void EventTapService::setApplicationUIActive(bool active) {
    if (active == m_applicationUIActive) {
        return;
    }
    m_applicationUIActive = active;
    // Not a boundary of the typing: the switch that caused it may have come after keys typed since.
    m_tracker.reset(false);
    cancelPendingWordGesture(true, true);
    m_modifierRecognizer.clearState();
}

void EventTapService::setSpaceGestureMode(SpaceGestureMode mode) {
    if (mode == m_spaceGestureMode) {
        return;
    }
    m_spaceGestureMode = mode;
    resetTrackedText(false);
    // The pending gesture is cancelled before the recogniser is replaced: the new one knows no
    // pending word and counts its generations from 0 again.
    cancelPendingWordGesture(true, true);
    m_recognizer = DoubleSpaceGestureRecognizer(mode);
}

// There is no early return for an unchanged trigger, so each call also reads the double-click
// interval afresh and drops a tap in progress.
void EventTapService::setDoubleModifierTrigger(std::optional<ModifierKey> trigger) {
    m_doubleModifierTrigger = trigger;
    const double interval = m_env.eventTap.doubleClickInterval();
    m_modifierRecognizer = ModifierDoubleTapRecognizer(trigger, interval, interval);
}

void EventTapService::setHotkeyRecording(bool recording) {
    m_hotkeyRecording = recording;
    // Cleared both when recording begins and when it ends, so a tap made in one state cannot pair
    // with one made in the other.
    m_modifierRecognizer.clearState();
}

void EventTapService::setRealtimeController(std::shared_ptr<RealtimeKeyHandling> controller) {
    m_realtime = std::move(controller);
}

void EventTapService::setCaptureController(std::shared_ptr<CaptureKeyHandling> controller) {
    m_capture = std::move(controller);
}

void EventTapService::setTypingActivity(std::shared_ptr<TypingActivitySink> sink) {
    m_typingActivity = std::move(sink);
}

void EventTapService::setFocusCapture(FocusCapture capture) {
    m_focusCapture = std::move(capture);
}

void EventTapService::setSensitiveApplicationCheck(EventTapDiagnostics::SensitiveApplicationCheck check) {
    m_diagnostics.setSensitiveApplicationCheck(std::move(check));
}

// MARK: - Queries

bool EventTapService::isCurrentInputSession(const InputSessionLease& lease) const {
    if (m_sentenceReplayInterruptionPending || m_env.secureInput.isSecureEventInputEnabled()) {
        return false;
    }
    const auto frontmost = m_env.workspace.frontmostApplication();
    if (m_diagnostics.isSensitive(frontmost)) {
        return false;
    }
    // The lease lapses with the next physical input: one taken at sequence 41 fails once a key
    // press makes it 42, even in the same process. `frontmost` needs its own test because
    // `isSensitive` answers false for an absent application, and the last condition refuses a
    // lease that holds process 0.
    return lease.activitySequence == m_physicalActivitySequence && frontmost &&
           frontmost->pid == lease.processID && frontmost->pid > 0;
}

// "tap_installed" and "tap_enabled" can differ, because the desktop may disable a tap that is
// still installed. The null test must stay ahead of `isEnabled`.
QVariantMap EventTapService::diagnosticState() const {
    const auto source = currentInputSource();
    return {
        {QStringLiteral("tap_installed"), m_port != nullptr},
        {QStringLiteral("tap_enabled"), m_port != nullptr && m_port->isEnabled()},
        {QStringLiteral("key_down_count"), QVariant::fromValue<quint64>(m_diagnostics.keyDownCount())},
        {QStringLiteral("modifier_event_count"),
         QVariant::fromValue<quint64>(m_diagnostics.modifierEventCount())},
        {QStringLiteral("input_source_id"), source ? source->id : QStringLiteral("unknown")},
        {QStringLiteral("ascii_input"), source && source->isASCII},
        {QStringLiteral("any_input_source"), m_doubleSpaceAnyInputSource},
        {QStringLiteral("mode"), rawValue(m_spaceGestureMode)},
        {QStringLiteral("application_ui_active"), m_applicationUIActive},
        {QStringLiteral("hotkey_recording"), m_hotkeyRecording},
        {QStringLiteral("sentence_command_enabled"), isRealtimeEnabled()},
        {QStringLiteral("replacing"), m_replacing},
        {QStringLiteral("exclusive_replay"), m_exclusiveSentenceReplay},
        {QStringLiteral("modifier"), m_doubleModifierTrigger
                                         ? EventTapDiagnostics::modifierName(*m_doubleModifierTrigger)
                                         : QStringLiteral("none")},
    };
}

std::optional<EventTapService::InputSourceState> EventTapService::currentInputSource() const {
    const auto source = m_env.inputSources.currentKeyboardInputSource();
    if (!source || source->id.isEmpty()) {
        return std::nullopt;
    }
    // Both conditions are needed: a source that is not a keyboard layout counts as non-ASCII even
    // when it reports itself ASCII-capable.
    const bool isASCII = source->kind == InputSources::Kind::keyboardLayout && source->isASCIICapable == true;
    return InputSourceState{source->id, isASCII};
}

// The 0 returned when nothing is frontmost is refused by the space recogniser, which rejects
// process identifiers of 0 or less, and by `isCurrentInputSession`.
std::int32_t EventTapService::frontmostProcessID() const {
    const auto frontmost = m_env.workspace.frontmostApplication();
    return frontmost ? static_cast<std::int32_t>(frontmost->pid) : 0;
}

// A missing controller counts as realtime switched off.
bool EventTapService::isRealtimeEnabled() const {
    return m_realtime && m_realtime->isRealtimeEnabled();
}

// In word mode the sentence gesture is completed by the third space, and that space is not
// consumed.
bool EventTapService::consumesCommandSpace(SpaceGestureMode mode,
                                           const DoubleSpaceGestureDecision& decision) {
    return mode == SpaceGestureMode::sentenceOnDouble && decision.isRecognized(SpaceGestureScope::sentence);
}

// The character is judged before the key code, which matters only for Delete. A letter outside the
// basic plane arrives as two units and must be joined before the test: D835 DC00 becomes U+1D400.
// Only the first character decides for a letter, but a space must be the whole string.
EventTapService::RealtimeKey EventTapService::realtimeKeyDisposition(const QString& character,
                                                                     keys::KeyCode keyCode) {
    if (!character.isEmpty()) {
        const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
                                   ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                                   : character.at(0).unicode();
        if (text::isLetter(first)) {
            return RealtimeKey::letter;
        }
        if (character == QLatin1String(" ")) {
            return RealtimeKey::space;
        }
    }
    return keyCode == keys::kDelete ? RealtimeKey::backspace : RealtimeKey::other;
}

std::optional<KeyEventPayload> EventTapService::makePayload(const TapEvent& event) {
    if (!event.keyEvent) {
        return std::nullopt;
    }
    const auto& chars = *event.keyEvent;
    const QString normalized = chars.charactersIgnoringModifiers.value_or(QString());
    // The fallback applies only when `characters` is absent; a present but empty string stays
    // empty.
    const QString typed = chars.characters ? *chars.characters : normalized;
    return KeyEventPayload{event.keyCode, normalized, typed, event.flags};
}

// MARK: - Typed text and the active application

void EventTapService::resetTrackedText(bool accepting) {
    // `accepting` concerns the tracker alone; the key log is emptied either way, so no later
    // replay can reach back past this boundary.
    m_tracker.reset(accepting);
    m_typedKeys.clear();
}

void EventTapService::recordTypedKey(const TapEvent& event, bool isASCIIInput) {
    if ((event.flags & keys::kFlagsCommandControlOption) != 0) {
        // A shortcut is a boundary, not typing: nothing before it can come back in a replay.
        m_typedKeys.clear();
        return;
    }
    // The input source's state is stored with the key because a replay must judge it as it was
    // when typed, not as it is at the replay.
    m_typedKeys.record(TypedKeyLog::Key{
        .timestamp = event.timestamp,
        .keyCode = event.keyCode,
        .characters = event.keyEvent && event.keyEvent->characters ? *event.keyEvent->characters : QString(),
        .hasCommandControlOrOption = (event.flags & keys::kFlagsCommandControlOption) != 0,
        .isASCIIInput = isASCIIInput,
    });
}

void EventTapService::applicationActivated(std::uint64_t timestamp) {
    // Taken before the reset below, which empties the log. For a change at time 100 and keys at
    // 90, 105 and 110, only the last two are carried over. An unknown time (0) carries over
    // nothing.
    const auto typedAfter = timestamp != 0 ? m_typedKeys.after(timestamp) : std::nullopt;
    resetTrackedText(false);
    // The reset above holds even when nothing is replayed, so the previous application's text is
    // dropped in every case.
    if (!typedAfter || m_applicationUIActive || !isRealtimeEnabled()) {
        return;
    }
    // Keys handled before this notice were taken for the previous application's.
    const std::int32_t processID = frontmostProcessID();
    for (const auto& key : *typedAfter) {
        m_tracker.consume(key.keyCode, key.characters, processID, key.hasCommandControlOrOption,
                          key.isASCIIInput);
        // Logged again because the reset emptied the log; a further notice can then still find
        // these keys.
        m_typedKeys.record(key);
    }
}

// MARK: - Recovery and diagnostics

void EventTapService::handleTapDisabled(const TapEvent& event) {
    m_diagnostics.recordTapDisabled(event.type);
    cancelPendingWordGesture(true, true);
    m_recognizer.clearGestureState();
    m_modifierRecognizer.clearState();
    resetTrackedText(false);

    // Without a permission callback the permission counts as missing, which leads to a pause
    // rather than a re-enable.
    const bool granted = m_accessibilityGranted ? m_accessibilityGranted() : false;
    switch (m_recoveryPolicy.action(granted, m_env.clock.uptimeSeconds())) {
    case EventTapRecoveryPolicy::Action::reenable:
        if (!m_port) {
            return;
        }
        m_port->setEnabled(true);
        // `setEnabled` is only a request here, so the state is read back to learn whether the tap
        // really came on.
        if (m_port->isEnabled()) {
            m_logger.write(LogLevel::Info, event.type == TapEvent::Type::tapDisabledByTimeout
                                               ? QStringLiteral("event tap re-enabled (timeout)")
                                               : QStringLiteral("event tap re-enabled (userInput)"));
        } else {
            requestSafetyPause(EventTapSafetyPauseReason::reenableFailed);
        }
        return;
    case EventTapRecoveryPolicy::Action::pausePermissionRevoked:
        requestSafetyPause(EventTapSafetyPauseReason::permissionRevoked);
        return;
    case EventTapRecoveryPolicy::Action::pauseRepeatedFailures:
        requestSafetyPause(EventTapSafetyPauseReason::repeatedFailures);
        return;
    }
}

// Writes the log entry first, so the reason is kept even when no observer is set. The tap is not
// removed here; that is left to the observer. `handleTapDisabled` returns straight after this call
// and does not touch `m_port` again.
void EventTapService::requestSafetyPause(EventTapSafetyPauseReason reason) {
    m_logger.write(LogLevel::Warn, QStringLiteral("event tap safety pause requested"),
                   {{QStringLiteral("reason"), rawValue(reason)}});
    if (onSafetyPauseRequested) {
        onSafetyPauseRequested(reason);
    }
}

// Adds the current activity sequence and gesture mode, so a record can be matched to the input
// step it belongs to.
void EventTapService::diagnoseSpace(const TapEvent& event, const QString& reason,
                                    const std::optional<QString>& source, std::optional<double> intervalMS) {
    m_diagnostics.recordSpace(event, reason, source, intervalMS, m_physicalActivitySequence,
                              m_spaceGestureMode);
}

} // namespace quill
