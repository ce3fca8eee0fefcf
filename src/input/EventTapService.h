#pragma once

#include "core/async/Clock.h"
#include "input/DelayedWork.h"
#include "input/DoubleSpaceGestureRecognizer.h"
#include "input/EventTapDiagnostics.h"
#include "input/EventTapRecoveryPolicy.h"
#include "input/EventTapSafetyPauseReason.h"
#include "input/InputSessionLease.h"
#include "input/KeyEventPayload.h"
#include "input/ModifierDoubleTapRecognizer.h"
#include "input/MonitoredTextTracker.h"
#include "input/SentenceCommandToken.h"
#include "input/SentenceReplayInterruption.h"
#include "input/TypedKeyLog.h"
#include "input/TypedWordCounter.h"
#include "platform/EventTap.h"
#include "settings/ModifierKey.h"
#include "settings/SpaceGestureMode.h"

#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class CaptureKeyHandling;
class DesktopDiagnosticTrace;
class InputSources;
class Logger;
class RealtimeKeyHandling;
class SecureInput;
class TypingActivitySink;
class Workspace;

/// The one place where the user's physical input enters the system. Installs the event tap, turns key
/// presses, modifier changes, clicks and scrolls into gestures (the sentence command's double space, the
/// word gesture, the modifier double tap, Escape, the realtime flow's letters, backspaces and undo), and
/// decides for each key press whether it passes or is swallowed. Keeps the physical activity sequence,
/// the text typed since the last boundary, the typed-word count and the exclusive-replay state.
/// Main thread only; never waits.
class EventTapService {
public:
    /// The desktop services the tap reads; all must outlive the service.
    struct Environment {
        EventTap& eventTap;
        const Workspace& workspace;
        const InputSources& inputSources;
        const SecureInput& secureInput;
        Clock& clock;
        DesktopDiagnosticTrace& trace;
    };

    /// Mouse-downs (left, right, other), key presses, flags changes and scrolls.
    static constexpr EventTap::Mask kEventMask = 0x240140A;
    /// Delay of the word-gesture resolution and of the end of a realtime word after a space.
    static constexpr std::chrono::milliseconds kGestureDelay{300};

    /// Captures the focused element of process `processID` at a command boundary; null when it cannot.
    using FocusCapture = std::function<std::shared_ptr<const FocusedElementIdentity>(std::int32_t processID)>;

    EventTapService(Environment environment, Logger& logger, std::function<bool()> accessibilityGranted);
    ~EventTapService();
    EventTapService(const EventTapService&) = delete;
    EventTapService& operator=(const EventTapService&) = delete;

    /// Installs and enables the tap (true when one is installed already). False, logged, when the desktop
    /// refuses.
    [[nodiscard]] bool start();
    /// Removes the tap and clears the typing run, the tracked text and any pending word gesture.
    void stop();
    [[nodiscard]] bool isInstalled() const { return m_port != nullptr; }

    /// While the system's own windows are active all input passes untouched.
    void setApplicationUIActive(bool active);
    [[nodiscard]] bool isApplicationUIActive() const { return m_applicationUIActive; }

    /// Whether the user is still in the input session of `lease` (same activity sequence and process, no
    /// interrupted replay, no secure input, no sensitive application).
    [[nodiscard]] bool isCurrentInputSession(const InputSessionLease& lease) const;

    /// The tap callback's body: pass or swallow `event`.
    [[nodiscard]] EventTap::Disposition handle(const TapEvent& event);

    /// The 14-entry state summary read by the diagnostics sampler.
    [[nodiscard]] QVariantMap diagnosticState() const;

    // Settings pushed by the application.
    void setDoubleSpaceAnyInputSource(bool any) { m_doubleSpaceAnyInputSource = any; }
    [[nodiscard]] bool doubleSpaceAnyInputSource() const { return m_doubleSpaceAnyInputSource; }
    /// A new mode clears the tracked text and any pending gesture and starts a fresh recogniser.
    void setSpaceGestureMode(SpaceGestureMode mode);
    [[nodiscard]] SpaceGestureMode spaceGestureMode() const { return m_spaceGestureMode; }
    /// The modifier whose double tap is the hot key; nothing when the hot key is a chord.
    void setDoubleModifierTrigger(std::optional<ModifierKey> trigger);
    [[nodiscard]] std::optional<ModifierKey> doubleModifierTrigger() const { return m_doubleModifierTrigger; }
    /// The preferences window records a new shortcut; clears the modifier recogniser.
    void setHotkeyRecording(bool recording);
    [[nodiscard]] bool isHotkeyRecording() const { return m_hotkeyRecording; }

    // Replay flags written by the replacement engine and the flows.
    void setReplacing(bool replacing) { m_replacing = replacing; }
    [[nodiscard]] bool isReplacing() const { return m_replacing; }
    void setExclusiveSentenceReplay(bool exclusive) { m_exclusiveSentenceReplay = exclusive; }
    [[nodiscard]] bool isExclusiveSentenceReplay() const { return m_exclusiveSentenceReplay; }
    void setSentenceReplayInterruptionPending(bool pending) { m_sentenceReplayInterruptionPending = pending; }
    [[nodiscard]] bool sentenceReplayInterruptionPending() const {
        return m_sentenceReplayInterruptionPending;
    }

    // Hand-shake with the replacement engine.
    /// Before each synthetic key: the tracked text no longer describes the field (its process stays).
    void clearMonitoredTextForSyntheticInput() { resetTrackedText(false); }
    /// The frontmost application changed at `timestamp` (the tap's clock; 0 when unknown). The notice may
    /// come after the first keys typed in the new application: the tracked text keeps exactly the keys
    /// typed after the change, now as the new application's.
    void applicationActivated(std::uint64_t timestamp);
    /// Forgets a modifier press in progress and the previous tap.
    void resetDoubleModifierRecognizer() { m_modifierRecognizer.clearState(); }
    /// Enables the installed tap again; nothing when none is installed.
    void reenableTap() {
        if (m_port) {
            m_port->setEnabled(true);
        }
    }

    /// Grows by 1 for each key press, modifier change, mouse-button press and scroll that is not our own.
    [[nodiscard]] std::uint64_t physicalActivitySequence() const { return m_physicalActivitySequence; }
    /// Counts one more step without input (a sentence command aborted for another reason than input), so
    /// that every token and lease taken before stops being current.
    void advancePhysicalActivitySequence() { m_physicalActivitySequence += 1; }

    // Collaborators set by the application.
    void setRealtimeController(std::shared_ptr<RealtimeKeyHandling> controller);
    void setCaptureController(std::shared_ptr<CaptureKeyHandling> controller);
    void setTypingActivity(std::shared_ptr<TypingActivitySink> sink);
    void setFocusCapture(FocusCapture capture);
    void setSensitiveApplicationCheck(EventTapDiagnostics::SensitiveApplicationCheck check);

    // Observers, called synchronously on the main thread.
    /// A key other than Escape passed the key route; true asks to swallow it.
    std::function<bool(const KeyEventPayload&)> onKeyDown;
    std::function<void()> onMouseDown;
    std::function<void()> onEscape;
    std::function<void(const SentenceReplayInterruption&)> onSentenceReplayInterrupted;
    /// The sentence gesture completed: the tracked text (if any) and the gesture's token.
    std::function<void(const std::optional<QString>&, const SentenceCommandToken&)> onDoubleSpaceRecognized;
    std::function<void()> onDoubleModifierRecognized;
    std::function<void(EventTapSafetyPauseReason)> onSafetyPauseRequested;
    /// Asked first for every event; true lets it pass untouched.
    std::function<bool()> shouldIgnoreSyntheticEvents;

    // Read access for diagnostics and tests.
    [[nodiscard]] const MonitoredTextTracker& monitoredTextTracker() const { return m_tracker; }
    [[nodiscard]] const TypedWordCounter& typingCounter() const { return m_typingCounter; }
    [[nodiscard]] const DoubleSpaceGestureRecognizer& sentenceGestureRecognizer() const {
        return m_recognizer;
    }
    [[nodiscard]] const ModifierDoubleTapRecognizer& doubleModifierRecognizer() const {
        return m_modifierRecognizer;
    }
    [[nodiscard]] const std::optional<PendingWordGesture>& pendingWordGesture() const {
        return m_pendingWordToken;
    }
    [[nodiscard]] const EventTapRecoveryPolicy& recoveryPolicy() const { return m_recoveryPolicy; }

    /// True exactly when `mode` is `sentenceOnDouble` and `decision` is `recognized(.sentence)`.
    [[nodiscard]] static bool consumesCommandSpace(SpaceGestureMode mode,
                                                   const DoubleSpaceGestureDecision& decision);

private:
    struct InputSourceState {
        QString id;
        bool isASCII = false;
    };
    /// State of the handling of one event.
    struct Handling {
        bool passOnly = false;
        bool counted = false;
        bool escapeDelivered = false;
    };
    /// What the key route reads once about a key press.
    struct KeyContext {
        std::int32_t processID = 0;
        bool isASCIIInput = false;
        std::optional<QString> sourceID;
        QString characters;
        bool hasCommandControlOrOption = false;
        bool realtimeEnabled = false;
    };
    enum class RealtimeKey { letter, space, backspace, other };

    [[nodiscard]] std::optional<InputSourceState> currentInputSource() const;
    /// The process a key's token is kept for: the frontmost application's, not the keyboard focus's. The
    /// token is reset by the frontmost application's notices, which carry the time of the change, and
    /// `applicationActivated` hands the keys typed after it to the new application; asking the keyboard
    /// focus instead would cost a round trip to the window system on every key and disagree with those
    /// notices.
    [[nodiscard]] std::int32_t frontmostProcessID() const;
    [[nodiscard]] bool isRealtimeEnabled() const;
    [[nodiscard]] static RealtimeKey realtimeKeyDisposition(const QString& character, keys::KeyCode keyCode);
    [[nodiscard]] static std::optional<KeyEventPayload> makePayload(const TapEvent& event);

    void count(Handling& handling);
    /// A boundary of the typing: empties the tracked text and forgets the keys before it.
    void resetTrackedText(bool accepting);
    void recordTypedKey(const TapEvent& event, bool isASCIIInput);
    void handleTapDisabled(const TapEvent& event);
    void modifierRoute(const TapEvent& event);
    [[nodiscard]] bool consumeModifierTransition(const ModifierTransition& transition);
    void pointerRoute(const TapEvent& event);
    [[nodiscard]] EventTap::Disposition keyRoute(const TapEvent& event, Handling& handling);
    /// Counts the words the user starts typing in the frontmost application.
    void countTypedWords(const TapEvent& event, const KeyContext& key);
    /// Feeds the tracked text and the space-gesture recogniser; with realtime off, forgets both.
    [[nodiscard]] DoubleSpaceGestureDecision decideSpaceGesture(const TapEvent& event, const KeyContext& key);
    void applySpaceGesture(const DoubleSpaceGestureDecision& decision, const KeyContext& key,
                           bool wordGestureWasPending, bool spaceSwallowed);
    /// Offers a key that is not a swallowed command space to the capture, the observers and realtime.
    [[nodiscard]] EventTap::Disposition dispatchKey(const TapEvent& event, const KeyContext& key,
                                                    const DoubleSpaceGestureDecision& decision,
                                                    const Handling& handling);
    void realtimeKeyRoute(const KeyEventPayload& payload, bool isASCIIInput,
                          DoubleSpaceGestureDecision::Kind gesture);
    void emitSentenceCommand(std::int32_t processID, bool isASCIIInput, bool spaceSwallowed);

    void schedulePendingWordResolution(const PendingWordGesture& token);
    /// Resolves the word gesture still pending (`m_pendingWordToken`) once its delay passed.
    void resolvePendingWordGesture();
    void cancelPendingWordGesture(bool segmentCurrentToken, bool invalidateMonitoredText);
    void cancelSpaceSegmentation(bool segment);
    void diagnoseSpace(const TapEvent& event, const QString& reason, const std::optional<QString>& source,
                       std::optional<double> intervalMS);
    void requestSafetyPause(EventTapSafetyPauseReason reason);

    // Realtime calls, skipped without a controller.
    void realtimeInvalidate();
    void realtimeSegment();

    Environment m_env;
    Logger& m_logger;
    std::function<bool()> m_accessibilityGranted;
    EventTapDiagnostics m_diagnostics;
    FocusCapture m_focusCapture;
    std::shared_ptr<RealtimeKeyHandling> m_realtime;
    std::shared_ptr<CaptureKeyHandling> m_capture;
    std::shared_ptr<TypingActivitySink> m_typingActivity;

    bool m_applicationUIActive = false;
    EventTapRecoveryPolicy m_recoveryPolicy;
    TypedWordCounter m_typingCounter;
    std::optional<std::int32_t> m_typingProcess;
    bool m_replacing = false;
    bool m_exclusiveSentenceReplay = false;
    bool m_sentenceReplayInterruptionPending = false;
    bool m_doubleSpaceAnyInputSource = false;
    std::optional<ModifierKey> m_doubleModifierTrigger;
    bool m_hotkeyRecording = false;
    SpaceGestureMode m_spaceGestureMode = SpaceGestureMode::sentenceOnDouble;
    DoubleSpaceGestureRecognizer m_recognizer{SpaceGestureMode::sentenceOnDouble};
    std::optional<PendingWordGesture> m_pendingWordToken;
    MonitoredTextTracker m_tracker;
    TypedKeyLog m_typedKeys;
    ModifierDoubleTapRecognizer m_modifierRecognizer;
    std::uint64_t m_physicalActivitySequence = 0;

    // Last: destroyed first, so no delayed work or tap callback outlives the state above.
    DelayedWork m_spaceSegmentationWork{[this] { realtimeSegment(); }};
    DelayedWork m_pendingWordGestureWork{[this] { resolvePendingWordGesture(); }};
    std::unique_ptr<EventTap::Port> m_port;
};

} // namespace quill
