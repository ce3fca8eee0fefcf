#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QAbstractButton>

namespace quill {

class PressFeedback;

/// The small switch of the settings rows: a 43 × 20 track with a square knob carrying a four-dot
/// grip. A click anywhere on it flips `isChecked()` at once; the knob slides and the colours
/// cross-fade over the state-change time, and hover tints over the hover time.
class SmallPillToggle final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SmallPillToggle(Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    /// The knob's horizontal offset from the centre for an animation progress (0 off, 1 on).
    [[nodiscard]] static double knobOffset(double progress);
    /// 0 while off and 1 while on once the animation settled.
    [[nodiscard]] double onProgress() const { return m_onProgress.value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void animateState(bool on);

    PressFeedback* m_feedback; // owned by this widget (Qt parent)
    ClockAnimation m_onProgress;
    ClockAnimation m_hoverProgress;
};

} // namespace quill
