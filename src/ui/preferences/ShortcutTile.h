#pragma once

#include "core/async/Clock.h"
#include "platform/EventTap.h"
#include "ui/kit/ClockAnimation.h"
#include "ui/preferences/ShortcutRecorder.h"

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <memory>

namespace quill {

class PressFeedback;
class ShortcutRecordingTap;
struct TapEvent;

/// The hot-key recorder tile of the "选区翻译" row: the current trigger between two brackets; a click
/// records a new one. While it records, the desktop's key presses, modifier changes and clicks come
/// through the shared event tap (so a chord another application holds is seen too), clicks in this
/// application through Qt, and the tile holds the keyboard so no other control reacts to the keys.
class ShortcutTile final : public QAbstractButton {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onStartRecording;
        std::function<void()> onStopRecording;
        /// The recorded trigger, after it became the tile's value.
        std::function<void(const HotKeyConfig&)> onCommit;
        std::function<void(const QString& title, const QString& subtitle, double seconds)> showToast;
    };

    /// `tap` may be null (recording then hears Return and Escape through Qt only).
    ShortcutTile(HotKeyConfig hotkey, ShortcutRecordingTap* tap, Clock& clock, Callbacks callbacks,
                 QWidget* parent = nullptr);
    ~ShortcutTile() override;

    [[nodiscard]] ShortcutRecorder& recorder() { return *m_recorder; }
    [[nodiscard]] const ShortcutRecorder& recorder() const { return *m_recorder; }
    void setHotkey(const HotKeyConfig& hotkey) { m_recorder->setHotkey(hotkey); }
    /// The opacity of the brackets now.
    [[nodiscard]] double bracketOpacity() const;
    [[nodiscard]] bool isBreathing() const { return m_breathing; }
    /// Whether a desktop click at the pointer lands in one of this application's windows (replaceable
    /// for tests); such clicks reach the tile through Qt instead.
    void setPointerOverOwnWindow(std::function<bool()> check) { m_pointerOverOwnWindow = std::move(check); }

    /// Hands one desktop event to the recorder, as the tap listener does.
    EventTap::Disposition handleTapEvent(const TapEvent& event);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void recordingStarted();
    void recordingStopped();
    void breathe(double target);
    void paintChip(QPainter& painter, const QRectF& chip);
    /// Return or Escape for the keys that end a recording, 0 for any other.
    [[nodiscard]] static int qtKeyOf(keys::KeyCode keyCode);

    ShortcutRecordingTap* m_tap;
    Callbacks m_callbacks;
    std::unique_ptr<ShortcutRecorder> m_recorder;
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
    ClockAnimation m_hover;
    ClockAnimation m_breath;
    bool m_breathing = false;
    bool m_listening = false;
    bool m_watchingMouseUp = false;
    // The key that ended a recording reaches both the tap and Qt, in either order: the Qt key of a press
    // Qt delivered before the tap reported it, and of one the tap acted on before Qt delivered it.
    int m_keyHeardByQt = 0;
    int m_keyStillComing = 0;
    std::function<bool()> m_pointerOverOwnWindow;
};

} // namespace quill
