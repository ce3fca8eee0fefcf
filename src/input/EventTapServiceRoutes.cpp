#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "input/CaptureKeyHandling.h"
#include "input/EventTapService.h"
#include "input/ModifierEventAdapter.h"
#include "input/RealtimeKeyHandling.h"
#include "input/TypingActivitySink.h"
#include "platform/OwnEventTag.h"
#include "platform/SecureInput.h"

// Dispatch: each tap event counted and routed (modifier, pointer, key), and what a key press means.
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

EventTap::Disposition EventTapService::keyRoute(const TapEvent& event, Handling& handling) {
    const auto source = currentInputSource();
    m_modifierRecognizer.clearState();
    count(handling);

    KeyContext key;
    key.processID = frontmostProcessID();
    key.isASCIIInput = source && source->isASCII;
    key.sourceID = source ? std::optional<QString>(source->id) : std::nullopt;
    key.characters = event.keyEvent && event.keyEvent->characters ? *event.keyEvent->characters : QString();
    key.hasCommandControlOrOption = (event.flags & keys::kFlagsCommandControlOption) != 0;

    countTypedWords(event, key);

    const bool wordGestureWasPending = m_pendingWordToken.has_value();
    key.realtimeEnabled = isRealtimeEnabled(); // a key's handling does not change the settings
    const DoubleSpaceGestureDecision decision = decideSpaceGesture(event, key);
    // A desktop that cannot swallow lets the completing space through; the token then counts it as visible.
    const bool swallowsSpace = consumesCommandSpace(m_spaceGestureMode, decision) && !handling.passOnly &&
                               m_port != nullptr && m_port->canSwallowKeys();
    applySpaceGesture(decision, key, wordGestureWasPending, swallowsSpace);
    if (swallowsSpace) {
        return EventTap::Disposition::swallow;
    }
    return dispatchKey(event, key, decision, handling);
}

void EventTapService::countTypedWords(const TapEvent& event, const KeyContext& key) {
    if (!m_typingProcess || *m_typingProcess != key.processID) {
        m_typingCounter.reset();
        m_typingProcess = key.processID;
    }
    if (!event.isFromHardware() || !key.isASCIIInput || key.hasCommandControlOrOption) {
        m_typingCounter.reset();
        return;
    }
    if (event.keyCode == keys::kDelete) {
        m_typingCounter.undoLastCharacter();
        return;
    }
    if (key.characters.isEmpty() || isNavigationOrEscape(event.keyCode)) {
        m_typingCounter.reset();
        return;
    }
    // Secure input can be a round trip to the server: asked only when a word would be counted.
    const int words = m_typingCounter.insert(key.characters);
    if (words > 0 && m_env.secureInput.isSecureEventInputEnabled()) {
        m_typingCounter.reset();
    } else if (words > 0 && m_typingActivity) {
        m_typingActivity->add(words, m_env.clock.now());
    }
}

EventTap::Disposition EventTapService::dispatchKey(const TapEvent& event, const KeyContext& key,
                                                   const DoubleSpaceGestureDecision& decision,
                                                   const Handling& handling) {
    const auto payload = makePayload(event);
    if (!m_replacing && m_capture && key.realtimeEnabled && m_capture->isCapturing() && payload) {
        if (m_capture->handleKey(*payload, key.isASCIIInput, event.isAutorepeat) && !handling.passOnly) {
            return EventTap::Disposition::swallow;
        }
    }

    if (event.keyCode == keys::kEscape) {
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
    realtimeKeyRoute(*payload, key.isASCIIInput, decision.kind);
    return consumed && !handling.passOnly ? EventTap::Disposition::swallow : EventTap::Disposition::pass;
}

void EventTapService::realtimeKeyRoute(const KeyEventPayload& payload, bool isASCIIInput,
                                       DoubleSpaceGestureDecision::Kind gesture) {
    if (!m_realtime) {
        return;
    }
    if ((payload.flags & keys::kFlagsCommandControlOption) != 0) {
        // A shortcut selects, cuts, pastes, undoes or moves: the typed word no longer describes the field.
        if (isUndoChord(payload)) {
            m_realtime->handleUndo();
        } else {
            m_realtime->handleInvalidation();
        }
        return;
    }
    if (!isASCIIInput) {
        return;
    }
    const QString character = firstCharacter(payload.typedCharacter);
    switch (realtimeKeyDisposition(character, payload.keyCode)) {
    case RealtimeKey::letter:
        m_realtime->handleLetter(character);
        break;
    case RealtimeKey::space:
        if (!m_realtime->currentToken().isEmpty() && gesture == DoubleSpaceGestureDecision::Kind::armed) {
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

} // namespace quill
