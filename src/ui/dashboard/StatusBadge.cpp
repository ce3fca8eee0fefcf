#include "ui/dashboard/StatusBadge.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace quill {

namespace {

constexpr double kDotSize = 6.0;
constexpr int kSpacing = 4;
constexpr int kHorizontalPadding = 6;
constexpr int kVerticalPadding = 2;

QFont badgeFont() {
    return fonts::brand(9);
}

QColor blend(const QColor& from, const QColor& to, double t) {
    const auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace

StatusBadge::StatusBadge(Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_change(clock, 1.0)
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    m_change.setOnFrame([this](double) { update(); });
    setAccessibleName(text(m_state, m_custom));
}

QString StatusBadge::text(StatusCardConnection state, bool custom) {
    switch (state) {
    case StatusCardConnection::unknown:
        return custom ? QStringLiteral("未测试") : QStringLiteral("未检测");
    case StatusCardConnection::checking:
        return custom ? QStringLiteral("测试中…") : QStringLiteral("检测中…");
    case StatusCardConnection::ok:
        return custom ? QStringLiteral("最近成功") : QStringLiteral("已连接");
    case StatusCardConnection::fail:
        break;
    }
    return custom ? QStringLiteral("最近失败") : QStringLiteral("连接失败");
}

DynamicColor StatusBadge::dotColour(StatusCardConnection state) {
    switch (state) {
    case StatusCardConnection::unknown:
        // The system grey, at half strength.
        return {QColor(142, 142, 147, 128), QColor(142, 142, 147, 128)};
    case StatusCardConnection::checking:
        // The system blue at 60 %.
        return {QColor(0, 122, 255, 153), QColor(10, 132, 255, 153)};
    case StatusCardConnection::ok: {
        const QColor green = QColor::fromRgbF(0.34F, 0.78F, 0.42F);
        return {green, green};
    }
    case StatusCardConnection::fail:
        break;
    }
    const QColor orange = QColor::fromRgbF(0.92F, 0.55F, 0.18F);
    return {orange, orange};
}

void StatusBadge::setState(StatusCardConnection state, bool custom) {
    if (state == m_state && custom == m_custom) {
        return;
    }
    const bool stateChanged = state != m_state;
    m_custom = custom;
    if (stateChanged) {
        m_previous = m_state;
        m_state = state;
        const bool reduce = MotionPreferences::shared().reduceMotion();
        m_change.jumpTo(0.0);
        m_change.animateTo(1.0, reduce ? 0.0 : motion::kStateChangeSeconds, motion::kStandardCurve);
    }
    setAccessibleName(text(m_state, m_custom));
    updateGeometry();
    update();
}

QSize StatusBadge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    const double width =
        kHorizontalPadding * 2 + kDotSize + kSpacing + metrics.horizontalAdvance(text(m_state, m_custom));
    const double height = std::max(kDotSize, metrics.height()) + 2 * kVerticalPadding;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_feedback->applyTo(painter);
    const bool dark = theme::scheme() == ColorScheme::dark;
    const QRectF bounds(rect());
    const double radius = bounds.height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_feedback->adjust(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10)));
    painter.drawRoundedRect(bounds, radius, radius);

    const QRectF dot(kHorizontalPadding, bounds.center().y() - kDotSize / 2, kDotSize, kDotSize);
    const QColor colour =
        blend(theme::resolve(dotColour(m_previous)), theme::resolve(dotColour(m_state)), m_change.value());
    painter.setBrush(m_feedback->adjust(colour));
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15), 0.5));
    painter.drawEllipse(dot);

    painter.setFont(badgeFont());
    painter.setPen(m_feedback->adjust(theme::resolve(system_colors::kSecondaryLabel)));
    const QRectF textBox(dot.right() + kSpacing, 0, bounds.width() - dot.right() - kSpacing, bounds.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text(m_state, m_custom));
    focus_ring::paint(painter, *this, focus_ring::roundedRect(bounds, radius));
}

} // namespace quill
