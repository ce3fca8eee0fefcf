#include "ui/dashboard/SpacebarKeycap.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SoftShadow.h"
#include "ui/kit/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace {

constexpr double kTilt = -2.0;
constexpr double kCornerRadius = 8.0;
constexpr double kBorderWidth = 0.7;
constexpr double kDimmedOpacity = 0.52;
constexpr CubicBezier kLinear{0.0, 0.0, 1.0, 1.0};

double mix(double from, double to, double t) {
    return from + (to - from) * t;
}

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

SpacebarKeycap::SpacebarKeycap(bool allowsInteraction, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_allowsInteraction(allowsInteraction)
    , m_hover(clock)
    , m_lift(clock)
    , m_wiggle(clock, SpacebarKeycapPhase::kDuration) {
    setMouseTracking(true);
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TranslucentBackground);
    // The prompt speaks for the whole sentence.
    setAccessibleName(QString());
    m_hover.setOnFrame([this](double) { update(); });
    m_lift.setOnFrame([this](double) { update(); });
    m_wiggle.setOnFrame([this](double) { update(); });
}

QSize SpacebarKeycap::sizeHint() const {
    return {static_cast<int>(kKeyWidth) + 2 * kMargin, static_cast<int>(kKeyHeight) + 2 * kMargin};
}

void SpacebarKeycap::setAllowsInteraction(bool allows) {
    if (allows == m_allowsInteraction) {
        return;
    }
    m_allowsInteraction = allows;
    if (!allows) {
        hoverChanged(false);
    }
    update();
}

SpacebarKeycapPhase SpacebarKeycap::phase() const {
    if (MotionPreferences::shared().reduceMotion()) {
        return {};
    }
    return SpacebarKeycapPhase::at(m_wiggle.value());
}

void SpacebarKeycap::hoverChanged(bool hovering) {
    const bool reduce = MotionPreferences::shared().reduceMotion();
    const double seconds = reduce ? 0.0 : motion::kHoverSeconds;
    if (!m_allowsInteraction) {
        m_isHovering = false;
    } else {
        const bool entered = hovering && !m_isHovering;
        m_isHovering = hovering;
        if (entered && !reduce) {
            m_animationTrigger += 1;
            m_wiggle.jumpTo(0.0);
            m_wiggle.animateTo(SpacebarKeycapPhase::kDuration, SpacebarKeycapPhase::kDuration, kLinear);
        }
    }
    const double hovered = m_isHovering ? 1.0 : 0.0;
    m_hover.animateTo(hovered, seconds, motion::kStandardCurve);
    m_lift.animateTo(reduce ? 0.0 : hovered, seconds, motion::kStandardCurve);
}

QRectF SpacebarKeycap::keyRect() const {
    return {kMargin, kMargin, kKeyWidth, kKeyHeight};
}

void SpacebarKeycap::mouseMoveEvent(QMouseEvent* event) {
    QPainterPath face;
    face.addRoundedRect(keyRect(), kCornerRadius, kCornerRadius);
    const bool inside = face.contains(event->position());
    if (inside != m_isHovering) {
        hoverChanged(inside);
    }
    QWidget::mouseMoveEvent(event);
}

void SpacebarKeycap::leaveEvent(QEvent* event) {
    if (m_isHovering) {
        hoverChanged(false);
    }
    QWidget::leaveEvent(event);
}

void SpacebarKeycap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = theme::scheme() == ColorScheme::dark;
    const double hover = m_hover.value();
    const double lift = m_lift.value();
    const SpacebarKeycapPhase wiggle = phase();

    painter.setOpacity(m_allowsInteraction ? 1.0 : kDimmedOpacity);
    const QRectF key = keyRect();
    painter.translate(key.center());
    painter.rotate(kTilt + wiggle.rotationOffset);
    painter.translate(0.0, wiggle.verticalOffset);
    painter.scale(wiggle.scale, wiggle.scale);
    const QRectF face(-kKeyWidth / 2, -kKeyHeight / 2, kKeyWidth, kKeyHeight);

    SoftShadow shadow;
    shadow.radius = mix(2.0, 5.0, lift);
    shadow.offset = QPointF(0.0, mix(2.0, 3.0, lift));
    shadow.colour = withAlpha(Qt::black, dark ? mix(0.22, 0.34, hover) : mix(0.08, 0.14, hover));
    shadow.paint(painter, face, kCornerRadius);

    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? theme::grey(0.19) : QColor(Qt::white));
    painter.drawRoundedRect(face, kCornerRadius, kCornerRadius);

    const double inset = kBorderWidth / 2;
    const QColor border =
        dark ? withAlpha(Qt::white, mix(0.14, 0.24, hover)) : withAlpha(Qt::black, mix(0.13, 0.22, hover));
    painter.setPen(QPen(border, kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(face.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset,
                            kCornerRadius - inset);

    QFont font = fonts::brand(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    painter.setFont(font);
    painter.setPen(dark ? withAlpha(Qt::white, mix(0.46, 0.62, hover))
                        : withAlpha(Qt::black, mix(0.42, 0.58, hover)));
    // Tracking adds space after the last letter too; centre the letters themselves.
    painter.drawText(face.adjusted(1.2, 0, 0, 0), Qt::AlignCenter, QStringLiteral("SPACE"));
}

} // namespace quill
