/*
 * Draws the whole card by hand: a filled background, a row with dot and label, and a row with
 * detail, status and arrow. Two sources drive the picture, the granted flag from `setGranted` and
 * the hover progress, which PressFeedback's hover signal starts and `m_hover` animates. Both only
 * request a repaint; `paintEvent` then reads their current values. `sizeHint` and `paintEvent`
 * compute the row heights from the same fonts and have to stay in agreement.
 */
#include "ui/preferences/PermissionCard.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quill {

namespace m = preferences_metrics;

namespace {

// Blends each channel, alpha included, in a straight line: t = 0 gives `from`, 1 gives `to`, and
// 0.96 towards 0.93 at t = 0.5 gives 0.945.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto lerp = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

// Shared by the width measurement and the drawing, so the room kept for the arrow matches what is
// drawn.
const QString kArrow = QStringLiteral("↗");

} // namespace

PermissionCard::PermissionCard(QString label, QString detail, Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(std::move(label))
    , m_detail(std::move(detail))
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock))
    , m_hover(clock, 0.0) {
    setAccessibleName(m_label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The frame's value is ignored here because `paintEvent` reads it from `m_hover`.
    m_hover.setOnFrame([this](double) { update(); });
    // This card eases its hover even with reduced motion.
    connect(m_feedback, &PressFeedback::hoveringChanged, this, [this](bool hovering) {
        m_hover.animateTo(hovering ? 1.0 : 0.0, motion::kHoverSeconds, motion::kStandardCurve);
    });
}

void PermissionCard::setGranted(bool granted) {
    if (granted == m_granted) {
        return;
    }
    m_granted = granted;
    // The status is painted rather than held in a child label, so assistive tools learn of it
    // through this description.
    setAccessibleDescription(statusText());
    update();
}

QString PermissionCard::statusText() const {
    return m_granted ? QStringLiteral("已授权") : QStringLiteral("未授权");
}

QSize PermissionCard::sizeHint() const {
    const double first = QFontMetricsF(fonts::brand(m::kCardLabelSize)).height();
    const double second = QFontMetricsF(fonts::brand(m::kCardDetailSize)).height();
    // The width is only a wish, as the horizontal policy is Expanding, but the height is fixed.
    // Rows of 17.2 and 14.4 give 36.6 with the spacing, rounded up to 37, plus 24 of padding: 61.
    return {400, static_cast<int>(std::ceil(first + m::kCardRowSpacing + second)) + 2 * m::kCardPadding};
}

void PermissionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_feedback->applyTo(painter);
    const double hover = m_hover.value();
    // Half-way through the hover the scale is 1 + 0.015 × 0.5 = 1.0075.
    const double scale = 1.0 + (m::kCardHoverScale - 1.0) * hover;
    const QPointF centre = QRectF(rect()).center();
    // Moving the origin to the centre and back makes the card grow evenly; scaling alone would
    // push it to the right and down.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), m::kCardCornerRadius, m::kCardCornerRadius);
    painter.fillPath(background,
                     mix(theme::resolve(m::kCardFill), theme::resolve(m::kCardFillHovered), hover));

    const QRectF content =
        QRectF(rect()).adjusted(m::kCardPadding, m::kCardPadding, -m::kCardPadding, -m::kCardPadding);
    const QFont labelFont = fonts::brand(m::kCardLabelSize);
    const QFont detailFont = fonts::brand(m::kCardDetailSize);
    const QFont statusFont = fonts::brand(m::kCardStatusSize, QFont::Bold);
    const QFont arrowFont = fonts::system(m::kCardArrowSize, QFont::Bold);
    const double firstHeight = QFontMetricsF(labelFont).height();
    const double secondHeight = QFontMetricsF(detailFont).height();

    const QRectF first(content.left(), content.top(), content.width(), firstHeight);
    // Centred on the label's row: with a top of 12 and a height of 17.2 the centre is 20.6, so the
    // dot starts at 17.1.
    const QRectF dot(first.left(), first.center().y() - m::kCardDotSize / 2.0, m::kCardDotSize,
                     m::kCardDotSize);
    painter.setPen(Qt::NoPen);
    // The granted colour is a plain QColor, the same in each appearance, so only the denied one is
    // resolved.
    painter.setBrush(m_granted ? m::kGrantedDot : theme::resolve(m::kDeniedDot));
    painter.drawEllipse(dot);
    painter.setFont(labelFont);
    painter.setPen(theme::resolve(system_colors::kPrimaryLabel));
    painter.drawText(first.adjusted(m::kCardDotSize + m::kCardDotSpacing, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);

    // Detail, status and arrow share this rectangle and none is elided, so the detail text has to
    // be short enough to leave room on the right.
    const QRectF second(content.left(), first.bottom() + m::kCardRowSpacing, content.width(), secondHeight);
    painter.setFont(detailFont);
    painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
    painter.drawText(second, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_detail);
    const double arrowWidth = QFontMetricsF(arrowFont).horizontalAdvance(kArrow);
    painter.setFont(arrowFont);
    painter.setPen(theme::resolve(system_colors::kTertiaryLabel));
    painter.drawText(second, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, kArrow);
    painter.setFont(statusFont);
    painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
    // Ends the status left of the arrow: an arrow 9 wide plus the gap of 6 moves the right edge in
    // by 15.
    painter.drawText(second.adjusted(0, 0, -(arrowWidth + m::kCardDetailSpacing), 0),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, statusText());
    // Drawn last to lie over the card, and under the same transform, so the ring grows with it.
    focus_ring::paint(painter, *this, focus_ring::roundedRect(QRectF(rect()), m::kCardCornerRadius));
}

} // namespace quill
