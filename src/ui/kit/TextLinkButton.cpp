#include "ui/kit/TextLinkButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace quill {

TextLinkButton::TextLinkButton(const QString& text, QFont font, DynamicColor colour, Clock& clock,
                               QWidget* parent)
    : QAbstractButton(parent)
    , m_colour(std::move(colour))
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock)) {
    setText(text);
    setFont(font);
    setAccessibleName(text);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
}

void TextLinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_feedback->applyTo(painter);
    painter.setFont(font());
    painter.setPen(m_feedback->adjust(theme::resolve(m_colour)));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    painter.setRenderHint(QPainter::Antialiasing);
    focus_ring::paint(painter, *this, focus_ring::roundedRect(QRectF(rect()), 4.0));
}

} // namespace quill
