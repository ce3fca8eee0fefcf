#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "input/EventTapService.h"
#include "input/RealtimeKeyHandling.h"

// The space gesture on each key and its hand-off: the sentence command, the pending word gesture and the
// realtime word.
namespace quill {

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

DoubleSpaceGestureDecision EventTapService::decideSpaceGesture(const TapEvent& event, const KeyContext& key) {
    if (!key.realtimeEnabled) {
        cancelPendingWordGesture(true, false);
        resetTrackedText(false);
        diagnoseSpace(event, QStringLiteral("realtime_disabled"), key.sourceID, std::nullopt);
        return DoubleSpaceGestureDecision::none();
    }
    const keys::KeyCode keyCode = event.keyCode;
    m_tracker.consume(keyCode, key.characters, key.processID, key.hasCommandControlOrOption,
                      key.isASCIIInput);
    recordTypedKey(event, key.isASCIIInput);
    const auto decision = m_recognizer.consume(
        DoubleSpaceGestureRecognizer::KeyPress{
            .isSpace = keyCode == keys::kSpace,
            .timestamp = event.timestamp,
            .processID = key.processID,
            .isAutorepeat = event.isAutorepeat,
            .hasConflictingModifiers = (event.flags & keys::kFlagsAnyModifier) != 0,
            .isInputSourceAllowed = key.isASCIIInput || m_doubleSpaceAnyInputSource,
            .inputSourceID = key.sourceID,
        },
        // Read only when a space starts a word gesture: the wall clock is not free on every key.
        keyCode == keys::kSpace ? m_env.clock.now() : QDateTime());
    diagnoseSpace(event, m_recognizer.diagnosticReason(), key.sourceID, m_recognizer.diagnosticIntervalMS());
    return decision;
}

void EventTapService::applySpaceGesture(const DoubleSpaceGestureDecision& decision, const KeyContext& key,
                                        bool wordGestureWasPending, bool spaceSwallowed) {
    switch (decision.kind) {
    case DoubleSpaceGestureDecision::Kind::pendingWord:
        cancelSpaceSegmentation(false);
        schedulePendingWordResolution(*decision.token);
        break;
    case DoubleSpaceGestureDecision::Kind::recognized:
        if (decision.scope == SpaceGestureScope::sentence) {
            emitSentenceCommand(key.processID, key.isASCIIInput, spaceSwallowed);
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
}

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

} // namespace quill
