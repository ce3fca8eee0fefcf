#pragma once

#include "core/async/Clock.h"
#include "ui/dashboard/SpacebarKeycapPhase.h"
#include "ui/kit/ClockAnimation.h"

#include <QWidget>

namespace quill {

/// A drawn space-bar key, slightly tilted, in the gesture sentence. The live key lifts and wiggles
/// once each time the pointer enters it; the inert one is dimmed and ignores the pointer.
class SpacebarKeycap final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kKeyWidth = 58.0;
    static constexpr double kKeyHeight = 28.0;
    /// Room around the key for its tilt, wiggle and shadow; the prompt's row spacing allows for it.
    static constexpr int kMargin = 6;

    SpacebarKeycap(bool allowsInteraction, Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] bool allowsInteraction() const { return m_allowsInteraction; }
    void setAllowsInteraction(bool allows);
    [[nodiscard]] bool isHovering() const { return m_isHovering; }
    /// Counts the wiggles started.
    [[nodiscard]] int animationTrigger() const { return m_animationTrigger; }
    /// The wiggle's values now (rest when none plays or reduce motion is on).
    [[nodiscard]] SpacebarKeycapPhase phase() const;

    /// Pointer entry (true) or exit (false) of the key face.
    void hoverChanged(bool hovering);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] QRectF keyRect() const;

    bool m_allowsInteraction;
    bool m_isHovering = false;
    int m_animationTrigger = 0;
    ClockAnimation m_hover;
    ClockAnimation m_lift;
    ClockAnimation m_wiggle;
};

} // namespace quill
