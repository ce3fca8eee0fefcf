/*
 * Runs the recording of a hot key as a small state machine driven by button, key, modifier and
 * mouse events. start() opens a recording, key and modifier events change the session's candidate,
 * and the recording ends either in confirm(), which may adopt the candidate, or in a plain stop(),
 * which adopts nothing. Input that arrives while idle is ignored, and results leave through
 * callbacks that may be empty.
 */
#include "ui/preferences/ShortcutRecorder.h"

#include "input/ModifierTransition.h"

namespace quill {

namespace {

const QString kUnchanged = QStringLiteral("设置未更改");

} // namespace

ShortcutRecorder::ShortcutRecorder(HotKeyConfig hotkey, double doubleClickInterval, Callbacks callbacks)
    : m_hotkey(std::move(hotkey))
    , m_session(doubleClickInterval)
    , m_callbacks(std::move(callbacks)) {}

void ShortcutRecorder::setHotkey(const HotKeyConfig& hotkey) {
    if (hotkey == m_hotkey) {
        return;
    }
    m_hotkey = hotkey;
    changed();
}

void ShortcutRecorder::activate() {
    // This activation comes from the click that has just ended a recording, so it is used up here
    // instead of starting a new one. The flag works for one activation.
    if (m_suppressNextActivation) {
        clearActivationSuppression();
        return;
    }
    if (m_recording) {
        confirm();
    } else {
        start();
    }
}

void ShortcutRecorder::start() {
    // Drops what the previous recording left behind; a lone modifier tap from back then must not
    // count as the first half of a new double tap.
    m_session.candidate.reset();
    m_session.doubleTapRecognizer.clearState();
    m_recording = true;
    if (m_callbacks.onStartRecording) {
        m_callbacks.onStartRecording();
    }
    changed();
}

void ShortcutRecorder::stop() {
    if (!m_recording) {
        return;
    }
    // Lowered before the callback, so that a stop() called from inside it returns at once and the
    // owner is told a single time.
    m_recording = false;
    if (m_callbacks.onStopRecording) {
        m_callbacks.onStopRecording();
    }
    changed();
}

void ShortcutRecorder::confirm() {
    if (!m_recording) {
        return;
    }
    // A copy, taken before stop() runs the owner's callbacks. The new hot key is assigned after
    // stop(), so it also wins over an old value that the owner may set in response, and onCommit
    // finds it in hotkey().
    if (const auto recorded = m_session.candidate) {
        stop();
        m_hotkey = *recorded;
        changed();
        if (m_callbacks.onCommit) {
            m_callbacks.onCommit();
        }
        return;
    }
    stop();
    toast(QStringLiteral("未捕获快捷键"), kUnchanged);
}

void ShortcutRecorder::keyDown(keys::KeyCode keyCode, HotKeyConfig::Modifiers modifiers,
                               bool isExternalEvent) {
    if (!m_recording) {
        return;
    }
    const auto action = m_session.handleKeyDown(keyCode, modifiers, isExternalEvent);
    using Kind = HotKeyRecordingSession::KeyAction::Kind;
    // The confirm and cancel branches return early because stop() has already reported the change;
    // the other two go on to changed() below.
    switch (action.kind) {
    case Kind::confirm:
        confirm();
        return;
    case Kind::cancel:
        stop();
        toast(QStringLiteral("已取消"), kUnchanged);
        return;
    case Kind::copyConflict:
        // A chord posted by another process is dropped without a word; the candidate stays.
        if (!isExternalEvent && action.received) {
            toast(conflictTitle(*action.received), conflictSubtitle(action.retained));
        }
        break;
    case Kind::none:
        break;
    }
    changed();
}

void ShortcutRecorder::modifierChanged(keys::KeyCode keyCode, double timestamp, keys::ModifierFlags flags) {
    if (!m_recording) {
        return;
    }
    const auto transition = ModifierTransition::make(keyCode, timestamp, flags);
    if (!transition) {
        return;
    }
    // Yields a modifier once a double tap is complete; until then the candidate stays as it was.
    if (const auto modifier = m_session.doubleTapRecognizer.consume(*transition)) {
        m_session.candidate = HotKeyConfig::doubleModifier(*modifier);
        changed();
    }
}

void ShortcutRecorder::localMouseDown() {
    if (!m_recording) {
        return;
    }
    // Set before confirm(), whose callbacks can already ask for it.
    m_suppressNextActivation = true;
    confirm();
}

void ShortcutRecorder::clearActivationSuppression() {
    m_suppressNextActivation = false;
}

// Needs no suppression, since a click in another application cannot fire the tile's button.
void ShortcutRecorder::globalMouseDown() {
    if (m_recording) {
        confirm();
    }
}

void ShortcutRecorder::disappear() {
    stop();
    // A suppression left pending would swallow the first activation after the tile comes back.
    clearActivationSuppression();
}

// Flag bits other than these four are dropped; command and shift held together give a set of just
// those two.
HotKeyConfig::Modifiers ShortcutRecorder::modifiers(keys::ModifierFlags flags) {
    HotKeyConfig::Modifiers result;
    if ((flags & keys::kFlagCommand) != 0) {
        result.insert(HotKeyConfig::Modifiers{ModifierKey::command});
    }
    if ((flags & keys::kFlagOption) != 0) {
        result.insert(HotKeyConfig::Modifiers{ModifierKey::option});
    }
    if ((flags & keys::kFlagControl) != 0) {
        result.insert(HotKeyConfig::Modifiers{ModifierKey::control});
    }
    if ((flags & keys::kFlagShift) != 0) {
        result.insert(HotKeyConfig::Modifiers{ModifierKey::shift});
    }
    return result;
}

QString ShortcutRecorder::conflictTitle(const HotKeyConfig& received) {
    return received.displayName() + QStringLiteral(" 与系统复制冲突");
}

QString ShortcutRecorder::conflictSubtitle(const std::optional<HotKeyConfig>& retained) {
    const QString kept = retained ? QStringLiteral("已保留 ") + retained->displayName() : kUnchanged;
    return kept + QStringLiteral("；如需更改，请重新录制");
}

void ShortcutRecorder::changed() {
    if (m_callbacks.onStateChanged) {
        m_callbacks.onStateChanged();
    }
}

void ShortcutRecorder::toast(const QString& title, const QString& subtitle) {
    if (m_callbacks.showToast) {
        m_callbacks.showToast(title, subtitle, kToastSeconds);
    }
}

} // namespace quill
