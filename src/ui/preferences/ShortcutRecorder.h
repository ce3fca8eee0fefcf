#pragma once

#include "input/HotKeyRecordingSession.h"
#include "platform/KeyCodes.h"
#include "settings/HotKeyConfig.h"

#include <QString>
#include <functional>
#include <optional>

namespace quill {

/// The logic of the hot-key recorder tile: idle, recording without a candidate, recording with one.
/// It is fed the key presses, modifier changes and clicks seen while it records, and hands a confirmed
/// trigger to its owner; it never writes the settings itself. Main thread only.
class ShortcutRecorder {
public:
    struct Callbacks {
        std::function<void()> onStartRecording;
        std::function<void()> onStopRecording;
        /// After the recorded trigger became `hotkey()`.
        std::function<void()> onCommit;
        /// A status toast with its subtitle, for the given seconds.
        std::function<void(const QString& title, const QString& subtitle, double seconds)> showToast;
        /// Called after any change of what the tile shows.
        std::function<void()> onStateChanged;
    };

    static constexpr double kToastSeconds = 4.0;

    /// `doubleClickInterval`: both limits of the modifier double tap, in seconds.
    ShortcutRecorder(HotKeyConfig hotkey, double doubleClickInterval, Callbacks callbacks);

    [[nodiscard]] const HotKeyConfig& hotkey() const { return m_hotkey; }
    /// The owner's value, shown while idle.
    void setHotkey(const HotKeyConfig& hotkey);
    [[nodiscard]] bool isRecording() const { return m_recording; }
    [[nodiscard]] const std::optional<HotKeyConfig>& candidate() const { return m_session.candidate; }
    [[nodiscard]] bool suppressesNextActivation() const { return m_suppressNextActivation; }

    /// The tile's button fired.
    void activate();
    /// A key press while recording; `isExternalEvent`: posted by another process.
    void keyDown(keys::KeyCode keyCode, HotKeyConfig::Modifiers modifiers, bool isExternalEvent);
    /// A modifier key went down or up; `timestamp` in seconds of uptime, `flags` the new flags.
    void modifierChanged(keys::KeyCode keyCode, double timestamp, keys::ModifierFlags flags);
    /// A mouse button went down in one of this application's windows: confirms, and the click that
    /// ends recording does not start it again when it lands on the tile.
    void localMouseDown();
    /// The mouse-up after `localMouseDown()` (delivered on the next event-loop turn).
    void clearActivationSuppression();
    /// A mouse button went down in another application (delivered on the next event-loop turn).
    void globalMouseDown();
    /// The tile left the screen: recording stops without committing.
    void disappear();

    void confirm();
    void stop();

    /// The modifier bits of event flags: command 1, option 2, control 4, shift 8.
    [[nodiscard]] static HotKeyConfig::Modifiers modifiers(keys::ModifierFlags flags);
    /// The conflict toast's title and subtitle.
    [[nodiscard]] static QString conflictTitle(const HotKeyConfig& received);
    [[nodiscard]] static QString conflictSubtitle(const std::optional<HotKeyConfig>& retained);

private:
    void start();
    void changed();
    void toast(const QString& title, const QString& subtitle);

    HotKeyConfig m_hotkey;
    HotKeyRecordingSession m_session;
    Callbacks m_callbacks;
    bool m_recording = false;
    bool m_suppressNextActivation = false;
};

} // namespace quill
