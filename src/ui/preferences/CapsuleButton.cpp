/*
 * Paints a text button that is exactly as large as its label and padding need. One PressFeedback
 * supplies the press look: `paintEvent` applies it first to the painter, then to the fill and text
 * colours.
 */
#include "ui/preferences/CapsuleButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace m = preferences_metrics;

CapsuleButton::CapsuleButton(const QString& text, Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock)) {
    setText(text);
    setAccessibleName(text);
    setFont(fonts::brand(m::kExportLabelSize));
    // Tab reaches the button, but a click does not take the focus from another field.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CapsuleButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // A label 60 wide and 15 high gives 60 + 28 + 1 = 89 by 15 + 12 = 27.
    return {metrics.horizontalAdvance(text()) + 2 * m::kExportHorizontalPadding + 1,
            metrics.height() + 2 * m::kExportVerticalPadding};
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_feedback->applyTo(painter);
    const QRectF bounds(rect());
    QPainterPath capsule;
    // A radius of half the height turns both ends into semicircles: 13.5 for a height of 27.
    capsule.addRoundedRect(bounds, bounds.height() / 2.0, bounds.height() / 2.0);
    painter.fillPath(capsule, m_feedback->adjust(theme::resolve(m::kExportFill)));
    painter.setFont(font());
    painter.setPen(theme::withOpacity(m_feedback->adjust(theme::resolve(system_colors::kPrimaryLabel)),
                                      m::kExportLabelOpacity));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    focus_ring::paint(painter, *this, focus_ring::roundedRect(bounds, bounds.height() / 2.0));
}

} // namespace quill
