/*
 * Paints a circle centred in a larger fixed square and adds the cross only on hover or keyboard
 * focus; clicks are left to QAbstractButton.
 */
#include "ui/preferences/WindowCloseButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"

#include <QPainter>

namespace quill {

namespace m = preferences_metrics;

namespace {

constexpr int kRingRoom = focus_ring::kMargin + 1;
constexpr int kSide = m::kWindowButtonDiameter + 2 * kRingRoom;

} // namespace

WindowCloseButton::WindowCloseButton(Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_feedback(new PressFeedback(*this, PressStyle::quiet, clock)) {
    setFixedSize(kSide, kSide);
    setAccessibleName(QStringLiteral("关闭"));
    // Tab reaches the button, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
}

QSize WindowCloseButton::sizeHint() const {
    return {kSide, kSide};
}

// Takes the centre in the parent's coordinates: for a side of 24 and a centre of (20, 20) the
// button moves to (8, 8).
void WindowCloseButton::placeAt(QPoint circleCentre) {
    move(circleCentre - QPoint(kSide / 2, kSide / 2));
}

void WindowCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_feedback->applyTo(painter);
    // The extra half pixel on each side leaves the circle one pixel smaller than the diameter
    // constant.
    const QRectF circle =
        QRectF(rect()).adjusted(kRingRoom + 0.5, kRingRoom + 0.5, -kRingRoom - 0.5, -kRingRoom - 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::resolve(m::kCloseButtonFill));
    painter.drawEllipse(circle);
    if (m_feedback->isHovering() || focus_ring::shows(*this)) {
        // The circle was filled without a pen, so the cross needs its own.
        painter.setPen(QPen(theme::resolve(m::kCloseButtonGlyph), 1.2, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = circle.adjusted(3.5, 3.5, -3.5, -3.5);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
    QPainterPath ring;
    ring.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    focus_ring::paint(painter, *this, ring);
}

} // namespace quill
