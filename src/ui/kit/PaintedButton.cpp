/*
 * Combines a caller's paint function with shared press feedback and a focus ring. PressFeedback
 * tracks the pointer, prepares the painter before the function runs and adjusts the colours it
 * asks for. Size and ring room together make the size hint, so their setters ask for a new layout
 * as well as a repaint.
 */
#include "ui/kit/PaintedButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/PressFeedback.h"

#include <QEvent>
#include <QPainter>

namespace quill {

PaintedButton::PaintedButton(Painter painter, QSize size, PressStyle style, Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_painter(std::move(painter))
    , m_size(size)
    , m_feedback(new PressFeedback(*this, style, clock)) {
    // Tab reaches the button, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    connect(m_feedback, &PressFeedback::hoveringChanged, this, &PaintedButton::hoveringChanged);
}

void PaintedButton::setPreferredSize(QSize size) {
    if (size != m_size) {
        m_size = size;
        updateGeometry();
        update();
    }
}

void PaintedButton::setRingRoom(QMargins room) {
    if (room != m_ringRoom) {
        m_ringRoom = room;
        updateGeometry();
        update();
    }
}

void PaintedButton::setFocusRingRadius(double radius) {
    m_focusRingRadius = radius;
    update();
}

bool PaintedButton::isHovering() const {
    return m_feedback->isHovering();
}

void PaintedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Applied before the save, so the feedback's painter state still holds for the ring after the
    // restore.
    m_feedback->applyTo(painter);
    painter.save(); // the ring must not inherit what the paint function left on the painter
    painter.translate(m_ringRoom.left(), m_ringRoom.top());
    // The function's rectangle starts at (0, 0) and follows the button's actual size, not the
    // preferred one: a 40 by 24 button with margins of 4 gives it 32 by 16.
    m_painter(painter, QRectF(QPointF(0, 0), QSizeF(rect().marginsRemoved(m_ringRoom).size())),
              [this](const QColor& colour) { return m_feedback->adjust(colour); });
    painter.restore();
    focus_ring::paint(painter, *this, focus_ring::roundedRect(QRectF(rect()), m_focusRingRadius));
}

void PaintedButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}

} // namespace quill
