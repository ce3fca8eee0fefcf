#include "ui/preferences/WindowCloseButton.h"

#include "ui/kit/PressFeedback.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"

#include <QPainter>

namespace quill {

namespace m = preferences_metrics;

WindowCloseButton::WindowCloseButton(Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_feedback(new PressFeedback(*this, PressStyle::quiet, clock)) {
    setFixedSize(m::kWindowButtonDiameter, m::kWindowButtonDiameter);
    setAccessibleName(QStringLiteral("关闭"));
    setFocusPolicy(Qt::NoFocus);
}

QSize WindowCloseButton::sizeHint() const {
    return {m::kWindowButtonDiameter, m::kWindowButtonDiameter};
}

void WindowCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_feedback->applyTo(painter);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::resolve(m::kCloseButtonFill));
    painter.drawEllipse(circle);
    if (m_feedback->isHovering()) {
        painter.setPen(QPen(theme::resolve(m::kCloseButtonGlyph), 1.2, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = circle.adjusted(3.5, 3.5, -3.5, -3.5);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
}

} // namespace quill
