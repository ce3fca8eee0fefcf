#pragma once

#include "core/async/Clock.h"
#include "ui/kit/PressStyle.h"

#include <QAbstractButton>
#include <QMargins>
#include <QSize>
#include <functional>

namespace quill {

class PressFeedback;

/// A button whose look is one paint function, with the shared press and pointer feel. The function
/// draws into the button's rectangle; colours go through `adjust` for the hover brightening. It takes
/// Tab focus and shows a focus ring (a rounded rectangle of `focusRingRadius`).
class PaintedButton final : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter& painter, const QRectF& bounds,
                                       const std::function<QColor(const QColor&)>& adjust)>;

    PaintedButton(Painter painter, QSize size, PressStyle style, Clock& clock, QWidget* parent = nullptr);

    /// A new size (of what the paint function draws); the layout asks again.
    void setPreferredSize(QSize size);
    /// Room around what the paint function draws, where the focus ring runs clear of text and marks;
    /// the button grows by it and the paint function gets the rectangle inside it.
    void setRingRoom(QMargins room);
    [[nodiscard]] QSize sizeHint() const override { return m_size.grownBy(m_ringRoom); }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] bool isHovering() const;
    /// Corner radius of the focus ring; a capsule button passes half its height.
    void setFocusRingRadius(double radius);

Q_SIGNALS:
    void hoveringChanged(bool hovering);

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void changeEvent(QEvent* event) override;

private:
    Painter m_painter;
    QSize m_size;
    QMargins m_ringRoom;
    double m_focusRingRadius = 6.0;
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
};

} // namespace quill
