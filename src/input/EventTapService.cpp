#include "input/EventTapService.h"

#include "core/text/Text.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "input/CaptureKeyHandling.h"
#include "input/ModifierEventAdapter.h"
#include "input/RealtimeKeyHandling.h"
#include "input/TypingActivitySink.h"
#include "platform/InputSources.h"
#include "platform/OwnEventTag.h"
#include "platform/SecureInput.h"
#include "platform/Workspace.h"
#include "settings/RawEnum.h"

namespace quill {

namespace {

bool isNavigationOrEscape(keys::KeyCode keyCode) {
    switch (keyCode) {
    case keys::kLeftArrow:
    case keys::kRightArrow:
    case keys::kDownArrow:
    case keys::kUpArrow:
    case keys::kEscape:
    case keys::kForwardDelete:
        return true;
    default:
        return false;
    }
}

/// The first character (grapheme cluster) of `s`; empty for an empty text.
QString firstCharacter(const QString& s) {
    if (s.size() <= 1) {
        return s;
    }
    return text::graphemePrefix(s, 1);
}

/// Command-Z without Shift (Ctrl+Z here): the application's undo.
bool isUndoChord(const KeyEventPayload& payload) {
    return (payload.flags & keys::kFlagCommand) != 0 &&
           (payload.flags & (keys::kFlagShift | keys::kFlagControl | keys::kFlagOption)) == 0 &&
           firstCharacter(text::lowerRoot(payload.normalizedCharacter)) == QLatin1String("z");
}

} // namespace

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
    if (m_port) {
        return true;
    }
    m_recoveryPolicy.reset();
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
    cancelPendingWordGesture(true, true);
    m_recognizer = DoubleSpaceGestureRecognizer(mode);
}

void EventTapService::setDoubleModifierTrigger(std::optional<ModifierKey> trigger) {
    m_doubleModifierTrigger = trigger;
    const double interval = m_env.eventTap.doubleClickInterval();
    m_modifierRecognizer = ModifierDoubleTapRecognizer(trigger, interval, interval);
}

void EventTapService::setHotkeyRecording(bool recording) {
    m_hotkeyRecording = recording;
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
    return lease.activitySequence == m_physicalActivitySequence && frontmost &&
           frontmost->pid == lease.processID && frontmost->pid > 0;
}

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
    const bool isASCII = source->kind == InputSources::Kind::keyboardLayout && source->isASCIICapable == true;
    return InputSourceState{source->id, isASCII};
}

std::int32_t EventTapService::frontmostProcessID() const {
    const auto frontmost = m_env.workspace.frontmostApplication();
    return frontmost ? static_cast<std::int32_t>(frontmost->pid) : 0;
}

bool EventTapService::isRealtimeEnabled() const {
    return m_realtime && m_realtime->isRealtimeEnabled();
}

bool EventTapService::consumesCommandSpace(SpaceGestureMode mode,
                                           const DoubleSpaceGestureDecision& decision) {
    return mode == SpaceGestureMode::sentenceOnDouble && decision.isRecognized(SpaceGestureScope::sentence);
}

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
    const QString typed = chars.characters ? *chars.characters : normalized;
    return KeyEventPayload{event.keyCode, normalized, typed, event.flags};
}

// MARK: - Dispatch

void EventTapService::resetTrackedText(bool accepting) {
    m_tracker.reset(accepting);
    m_typedKeys.clear();
}

void EventTapService::recordTypedKey(const TapEvent& event, bool isASCIIInput) {
    if ((event.flags & keys::kFlagsCommandControlOption) != 0) {
        // A shortcut is a boundary, not typing: nothing before it can come back in a replay.
        m_typedKeys.clear();
        return;
    }
    m_typedKeys.record(TypedKeyLog::Key{
        .timestamp = event.timestamp,
        .keyCode = event.keyCode,
        .characters = event.keyEvent && event.keyEvent->characters ? *event.keyEvent->characters : QString(),
        .hasCommandControlOrOption = (event.flags & keys::kFlagsCommandControlOption) != 0,
        .isASCIIInput = isASCIIInput,
    });
}

void EventTapService::applicationActivated(std::uint64_t timestamp) {
    const auto typedAfter = timestamp != 0 ? m_typedKeys.after(timestamp) : std::nullopt;
    resetTrackedText(false);
    if (!typedAfter || m_applicationUIActive || !isRealtimeEnabled()) {
        return;
    }
    // Keys handled before this notice were taken for the previous application's.
    const std::int32_t processID = frontmostProcessID();
    for (const auto& key : *typedAfter) {
        m_tracker.consume(key.keyCode, key.characters, processID, key.hasCommandControlOrOption,
                          key.isASCIIInput);
        m_typedKeys.record(key);
    }
}

void EventTapService::count(Handling& handling) {
    if (!handling.counted) {
        m_physicalActivitySequence += 1;
        handling.counted = true;
    }
}

EventTap::Disposition EventTapService::handle(const TapEvent& event) {
    using Type = TapEvent::Type;
    if (event.isTapDisabled()) {
        handleTapDisabled(event);
        return EventTap::Disposition::pass;
    }
    if (shouldIgnoreSyntheticEvents && shouldIgnoreSyntheticEvents()) {
        if (event.userData != kOwnEventTag) {
            diagnoseSpace(event, QStringLiteral("synthetic_input_guard"), std::nullopt, std::nullopt);
        }
        return EventTap::Disposition::pass;
    }
    if (event.userData == kOwnEventTag) {
        return EventTap::Disposition::pass;
    }
    m_diagnostics.countEvent(event);
    if (m_applicationUIActive) {
        diagnoseSpace(event, QStringLiteral("application_ui_active"), std::nullopt, std::nullopt);
        if (event.type == Type::keyDown) { // perhaps already typed in the application that replaces ours
            const auto source = currentInputSource();
            recordTypedKey(event, source && source->isASCII);
        }
        m_typingCounter.reset();
        m_typingProcess.reset();
        m_modifierRecognizer.clearState();
        return EventTap::Disposition::pass;
    }
    if (event.isMouseDown()) {
        m_typingCounter.reset();
        m_typingProcess.reset();
    }

    Handling handling;
    handling.passOnly = m_exclusiveSentenceReplay;
    if (m_exclusiveSentenceReplay) {
        if (event.isPointer() || event.type == Type::flagsChanged) {
            if (!m_sentenceReplayInterruptionPending) {
                m_sentenceReplayInterruptionPending = true;
                count(handling);
                if (onSentenceReplayInterrupted) {
                    onSentenceReplayInterrupted(SentenceReplayInterruption::focusChange());
                }
            }
        } else if (event.type == Type::keyDown) {
            diagnoseSpace(event, QStringLiteral("exclusive_replay_interrupted"), std::nullopt, std::nullopt);
            if (!m_sentenceReplayInterruptionPending) {
                m_sentenceReplayInterruptionPending = true;
                count(handling);
                if (onSentenceReplayInterrupted) {
                    onSentenceReplayInterrupted(event.keyCode == keys::kEscape
                                                    ? SentenceReplayInterruption::escape()
                                                    : SentenceReplayInterruption::keyboard(event.keyCode));
                }
            }
        } else {
            return EventTap::Disposition::pass;
        }
    }

    if (m_replacing && event.isFromHardware()) {
        // Physical input arrived while the replacement engine types: it stops owning the field.
        m_replacing = false;
        if (event.isPointer()) {
            count(handling);
            realtimeInvalidate();
            handling.passOnly = true;
        } else if (event.type == Type::keyDown) {
            count(handling);
            realtimeInvalidate();
            if (event.keyCode == keys::kEscape) {
                if (onEscape) {
                    onEscape();
                }
                handling.escapeDelivered = true;
            }
            handling.passOnly = true;
        } else if (event.type == Type::flagsChanged) {
            count(handling);
            realtimeInvalidate();
            modifierRoute(event);
            return EventTap::Disposition::pass;
        } else {
            return EventTap::Disposition::pass;
        }
    } else if (event.type == Type::flagsChanged) {
        count(handling);
        modifierRoute(event);
        return EventTap::Disposition::pass;
    }

    if (event.type == Type::keyDown) {
        return keyRoute(event, handling);
    }
    if (event.isPointer()) {
        m_modifierRecognizer.clearState();
        count(handling);
        pointerRoute(event);
    }
    return EventTap::Disposition::pass;
}

// MARK: - Modifier route

void EventTapService::modifierRoute(const TapEvent& event) {
    const auto transition = ModifierEventAdapter::global(event);
    if (!transition) {
        m_modifierRecognizer.clearState();
        return;
    }
    const bool recognized = consumeModifierTransition(*transition);
    m_diagnostics.recordModifier(*transition, recognized, m_hotkeyRecording);
    if (!recognized) {
        return;
    }
    m_logger.write(LogLevel::Info, QStringLiteral("double modifier recognized"),
                   {{QStringLiteral("modifier"),
                     m_doubleModifierTrigger ? EventTapDiagnostics::modifierName(*m_doubleModifierTrigger)
                                             : QStringLiteral("unknown")}});
    if (onDoubleModifierRecognized) {
        onDoubleModifierRecognized();
    }
}

bool EventTapService::consumeModifierTransition(const ModifierTransition& transition) {
    if (!m_applicationUIActive && !m_hotkeyRecording && m_doubleModifierTrigger) {
        return m_modifierRecognizer.consume(transition) == m_doubleModifierTrigger;
    }
    m_modifierRecognizer.clearState();
    return false;
}

// MARK: - Pointer route

void EventTapService::pointerRoute(const TapEvent& event) {
    cancelPendingWordGesture(true, false);
    // After a click the caret is somewhere new and typing starts a fresh record; a scroll leaves it unknown.
    resetTrackedText(event.isMouseDown());
    cancelSpaceSegmentation(true);
    realtimeInvalidate();
    if (onMouseDown) {
        onMouseDown();
    }
}

// MARK: - Key route

EventTap::Disposition EventTapService::keyRoute(const TapEvent& event, Handling& handling) {
    const auto source = currentInputSource();
    const bool isASCIIInput = source && source->isASCII;
    const std::optional<QString> sourceID = source ? std::optional<QString>(source->id) : std::nullopt;

    m_modifierRecognizer.clearState();
    count(handling);

    const keys::KeyCode keyCode = event.keyCode;
    const std::int32_t processID = frontmostProcessID();
    const QString characters =
        event.keyEvent && event.keyEvent->characters ? *event.keyEvent->characters : QString();

    if (!m_typingProcess || *m_typingProcess != processID) {
        m_typingCounter.reset();
        m_typingProcess = processID;
    }

    const bool hasCommandControlOrOption = (event.flags & keys::kFlagsCommandControlOption) != 0;
    if (event.isFromHardware() && isASCIIInput && !hasCommandControlOrOption) {
        if (keyCode == keys::kDelete) {
            m_typingCounter.undoLastCharacter();
        } else if (!characters.isEmpty() && !isNavigationOrEscape(keyCode)) {
            // Secure input can be a round trip to the server: asked only when a word would be counted.
            const int words = m_typingCounter.insert(characters);
            if (words > 0 && m_env.secureInput.isSecureEventInputEnabled()) {
                m_typingCounter.reset();
            } else if (words > 0 && m_typingActivity) {
                m_typingActivity->add(words, m_env.clock.now());
            }
        } else {
            m_typingCounter.reset();
        }
    } else {
        m_typingCounter.reset();
    }

    const bool wordGestureWasPending = m_pendingWordToken.has_value();
    const bool realtimeEnabled = isRealtimeEnabled(); // a key's handling does not change the settings

    DoubleSpaceGestureDecision decision;
    if (realtimeEnabled) {
        m_tracker.consume(keyCode, characters, processID, hasCommandControlOrOption, isASCIIInput);
        recordTypedKey(event, isASCIIInput);
        decision = m_recognizer.consume(
            DoubleSpaceGestureRecognizer::KeyPress{
                .isSpace = keyCode == keys::kSpace,
                .timestamp = event.timestamp,
                .processID = processID,
                .isAutorepeat = event.isAutorepeat,
                .hasConflictingModifiers = (event.flags & keys::kFlagsAnyModifier) != 0,
                .isInputSourceAllowed = isASCIIInput || m_doubleSpaceAnyInputSource,
                .inputSourceID = sourceID,
            },
            // Read only when a space starts a word gesture: the wall clock is not free on every key.
            keyCode == keys::kSpace ? m_env.clock.now() : QDateTime());
        diagnoseSpace(event, m_recognizer.diagnosticReason(), sourceID, m_recognizer.diagnosticIntervalMS());
    } else {
        cancelPendingWordGesture(true, false);
        resetTrackedText(false);
        diagnoseSpace(event, QStringLiteral("realtime_disabled"), sourceID, std::nullopt);
    }

    // A desktop that cannot swallow lets the completing space through; the token then counts it as visible.
    const bool swallowsSpace = consumesCommandSpace(m_spaceGestureMode, decision) && !handling.passOnly &&
                               m_port != nullptr && m_port->canSwallowKeys();

    switch (decision.kind) {
    case DoubleSpaceGestureDecision::Kind::pendingWord:
        cancelSpaceSegmentation(false);
        schedulePendingWordResolution(*decision.token);
        break;
    case DoubleSpaceGestureDecision::Kind::recognized:
        if (decision.scope == SpaceGestureScope::sentence) {
            emitSentenceCommand(processID, isASCIIInput, swallowsSpace);
        }
        break;
    case DoubleSpaceGestureDecision::Kind::armed:
        break;
    case DoubleSpaceGestureDecision::Kind::none:
        if (!wordGestureWasPending && m_spaceSegmentationWork.isPending()) {
            cancelSpaceSegmentation(true);
        }
        if (wordGestureWasPending) {
            cancelPendingWordGesture(true, true);
        }
        break;
    }

    if (swallowsSpace) {
        return EventTap::Disposition::swallow;
    }

    const auto payload = makePayload(event);
    if (!m_replacing && m_capture && realtimeEnabled && m_capture->isCapturing() && payload) {
        if (m_capture->handleKey(*payload, isASCIIInput, event.isAutorepeat) && !handling.passOnly) {
            return EventTap::Disposition::swallow;
        }
    }

    if (keyCode == keys::kEscape) {
        if (!handling.escapeDelivered) {
            realtimeInvalidate();
            if (onEscape) {
                onEscape();
            }
        }
        return EventTap::Disposition::pass;
    }

    if (!payload) {
        return EventTap::Disposition::pass;
    }
    bool consumed = false;
    if (!decision.isRecognized(SpaceGestureScope::sentence) && onKeyDown) {
        consumed = onKeyDown(*payload);
    }

    if (m_realtime && (payload->flags & keys::kFlagsCommandControlOption) != 0) {
        // A shortcut selects, cuts, pastes, undoes or moves: the typed word no longer describes the field.
        if (isUndoChord(*payload)) {
            m_realtime->handleUndo();
        } else {
            m_realtime->handleInvalidation();
        }
    } else if (m_realtime && isASCIIInput) {
        const QString character = firstCharacter(payload->typedCharacter);
        switch (realtimeKeyDisposition(character, keyCode)) {
        case RealtimeKey::letter:
            m_realtime->handleLetter(character);
            break;
        case RealtimeKey::space:
            if (!m_realtime->currentToken().isEmpty() &&
                decision.kind == DoubleSpaceGestureDecision::Kind::armed) {
                m_spaceSegmentationWork.schedule(m_env.clock, kGestureDelay);
            }
            break;
        case RealtimeKey::backspace:
            if (!m_realtime->currentToken().isEmpty()) {
                m_realtime->handleBackspace();
            } else {
                m_realtime->handlePostReplaceBackspace();
            }
            break;
        case RealtimeKey::other:
            m_realtime->handleInvalidation();
            break;
        }
    }

    return consumed && !handling.passOnly ? EventTap::Disposition::swallow : EventTap::Disposition::pass;
}

void EventTapService::emitSentenceCommand(std::int32_t processID, bool isASCIIInput, bool spaceSwallowed) {
    cancelPendingWordGesture(false, false);
    cancelSpaceSegmentation(false);
    realtimeInvalidate();

    const bool sentenceMode = m_spaceGestureMode == SpaceGestureMode::sentenceOnDouble;
    const auto snapshot = m_tracker.takeSentenceCommandSnapshot(spaceSwallowed ? 1 : 0);
    m_logger.write(LogLevel::Info, QStringLiteral("[sentence-command] recognized"),
                   {{QStringLiteral("gesture_spaces"), sentenceMode ? 2 : 3},
                    {QStringLiteral("monitored_chars"), snapshot ? text::graphemeCount(*snapshot) : 0}});
    auto identity = m_focusCapture ? m_focusCapture(processID) : nullptr;
    if (!onDoubleSpaceRecognized) {
        return;
    }
    SentenceCommandToken token;
    token.activitySequence = m_physicalActivitySequence;
    token.processID = processID;
    token.triggeredAt = m_env.clock.now();
    token.triggerTargetIdentity = std::move(identity);
    token.expectedVisibleTrailingSpaces = sentenceMode ? (spaceSwallowed ? 1 : 2) : 3;
    token.syntheticTextTransport =
        isASCIIInput ? SyntheticTextTransport::physicalKeyCode : SyntheticTextTransport::unicode;
    onDoubleSpaceRecognized(snapshot, token);
}

// MARK: - Word gesture bookkeeping

void EventTapService::schedulePendingWordResolution(const PendingWordGesture& token) {
    m_pendingWordToken = token;
    m_pendingWordGestureWork.schedule(m_env.clock, kGestureDelay);
}

void EventTapService::resolvePendingWordGesture() {
    if (!m_pendingWordToken) {
        return;
    }
    const PendingWordGesture token = *m_pendingWordToken;
    m_pendingWordToken.reset();
    if (!m_recognizer.resolvePendingWord(token).isRecognized(SpaceGestureScope::word)) {
        return;
    }
    bool triggered = false;
    if (m_realtime) {
        triggered = m_realtime->triggerCurrentWord(2, token.triggeredAt);
        if (!triggered) {
            m_realtime->segmentToken();
        }
    }
    m_logger.write(LogLevel::Info, QStringLiteral("[word-command] resolved"),
                   {{QStringLiteral("triggered"), triggered}});
}

void EventTapService::cancelPendingWordGesture(bool segmentCurrentToken, bool invalidateMonitoredText) {
    const bool wasPending = m_pendingWordToken.has_value();
    m_pendingWordGestureWork.cancel();
    m_pendingWordToken.reset();
    m_recognizer.clearGestureState();
    if (!wasPending) {
        return;
    }
    if (segmentCurrentToken) {
        realtimeSegment();
    }
    if (invalidateMonitoredText) {
        resetTrackedText(false);
    }
}

void EventTapService::cancelSpaceSegmentation(bool segment) {
    const bool wasPending = m_spaceSegmentationWork.isPending();
    m_spaceSegmentationWork.cancel();
    if (segment && wasPending) {
        realtimeSegment();
    }
}

void EventTapService::realtimeInvalidate() {
    if (m_realtime) {
        m_realtime->handleInvalidation();
    }
}

void EventTapService::realtimeSegment() {
    if (m_realtime) {
        m_realtime->segmentToken();
    }
}

// MARK: - Recovery and diagnostics

void EventTapService::handleTapDisabled(const TapEvent& event) {
    m_diagnostics.recordTapDisabled(event.type);
    cancelPendingWordGesture(true, true);
    m_recognizer.clearGestureState();
    m_modifierRecognizer.clearState();
    resetTrackedText(false);

    const bool granted = m_accessibilityGranted ? m_accessibilityGranted() : false;
    switch (m_recoveryPolicy.action(granted, m_env.clock.uptimeSeconds())) {
    case EventTapRecoveryPolicy::Action::reenable:
        if (!m_port) {
            return;
        }
        m_port->setEnabled(true);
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

void EventTapService::requestSafetyPause(EventTapSafetyPauseReason reason) {
    m_logger.write(LogLevel::Warn, QStringLiteral("event tap safety pause requested"),
                   {{QStringLiteral("reason"), rawValue(reason)}});
    if (onSafetyPauseRequested) {
        onSafetyPauseRequested(reason);
    }
}

void EventTapService::diagnoseSpace(const TapEvent& event, const QString& reason,
                                    const std::optional<QString>& source, std::optional<double> intervalMS) {
    m_diagnostics.recordSpace(event, reason, source, intervalMS, m_physicalActivitySequence,
                              m_spaceGestureMode);
}

} // namespace quill
