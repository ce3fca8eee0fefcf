#include "ui/onboarding/AccessibilityPermissionCard.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/onboarding/OnboardingMetrics.h"
#include "ui/onboarding/OnboardingSymbols.h"
#include "ui/onboarding/PermissionOnboardingModel.h"

#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace m = onboarding_metrics;
using State = AccessibilityOnboardingState;

namespace {

QColor tint(State state) {
    switch (state) {
    case State::needsRelaunch:
        return m::kAmber;
    case State::ready:
        return m::kGreen;
    default:
        return theme::resolve(system_colors::kSecondaryLabel);
    }
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

AccessibilityPermissionCard::AccessibilityPermissionCard(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_outline(clock) {
    m_outline.setOnFrame([this](double) { update(); });
    setMinimumHeight(fonts::scaled(m::kCardMinHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("辅助功能"));
    setAccessibleDescription(statusText());
}

QSize AccessibilityPermissionCard::sizeHint() const {
    return {fonts::scaled(344), fonts::scaled(m::kCardMinHeight + 6)};
}

QString AccessibilityPermissionCard::statusText() const {
    switch (m_state) {
    case State::needsAuthorization:
        return QStringLiteral("未开启");
    case State::awaitingAuthorization:
        return QStringLiteral("等待开启");
    case State::needsRelaunch:
        return QStringLiteral("待刷新");
    case State::ready:
        return QStringLiteral("已就绪");
    }
    return {};
}

void AccessibilityPermissionCard::setState(State state) {
    if (state == m_state) {
        return;
    }
    const bool wasReady = m_state == State::ready;
    m_state = state;
    setAccessibleDescription(statusText());
    const bool isReady = state == State::ready;
    if (wasReady != isReady) {
        const double target = isReady ? 1.0 : 0.0;
        if (MotionPreferences::shared().reduceMotion()) {
            m_outline.jumpTo(target);
        } else {
            m_outline.animateTo(target, m::kOutlineSeconds, CubicBezier{0.0, 0.0, 0.58, 1.0});
        }
    }
    update();
}

void AccessibilityPermissionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::resolve(m::kCardFill));
    painter.drawRoundedRect(card, m::kCardRadius, m::kCardRadius);

    const QColor colour = tint(m_state);
    const QRectF tile(m::kCardPadding, (height() - m::kTileSize) / 2.0, m::kTileSize, m::kTileSize);
    painter.setBrush(theme::withOpacity(colour, m_state == State::ready ? 0.12 : 0.08));
    painter.drawRoundedRect(tile, m::kTileRadius, m::kTileRadius);
    const double symbol = m::kTileSymbolPixels + 2;
    const QRectF symbolBox(tile.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol));
    onboarding_symbols::paint(
        painter, symbolBox,
        m_state == State::ready ? QStringLiteral("checkmark") : QStringLiteral("hand.raised.fill"), colour);

    const double textLeft = tile.right() + m::kCardSpacing;
    const double textWidth = width() - textLeft - m::kCardPadding;
    const QFont titleFont = fonts::system(m::kCardTitlePixels, QFont::Bold);
    const QFont statusFont = fonts::system(m::kCardStatusPixels, QFont::Bold);
    const QFont detailFont = fonts::system(m::kCardDetailPixels, QFont::Light);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const double statusHeight = QFontMetricsF(statusFont).height();
    const double detailHeight = QFontMetricsF(detailFont).height();
    const double block = titleHeight + 3 + statusHeight + 3 + detailHeight;
    double y = (height() - block) / 2.0;

    painter.setFont(titleFont);
    painter.setPen(theme::resolve(system_colors::kPrimaryLabel));
    painter.drawText(QRectF(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("辅助功能"));
    y += titleHeight + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(textLeft, y + statusHeight / 2 - 3, 6, 6));
    painter.setFont(statusFont);
    painter.setPen(colour);
    painter.drawText(QRectF(textLeft + 11, y, textWidth - 11, statusHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     statusText());
    y += statusHeight + 3;
    painter.setFont(detailFont);
    painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
    painter.drawText(
        QRectF(textLeft, y, textWidth, detailHeight), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(detailFont)
            .elidedText(PermissionOnboardingModel::cardDetail(m_state), Qt::ElideRight, textWidth));

    if (m_state == State::needsRelaunch) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(theme::withOpacity(m::kAmber, 0.3), 1));
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), m::kCardRadius - 0.5,
                                m::kCardRadius - 0.5);
    }
    const double progress = m_outline.value();
    if (progress > 0.0) {
        // The dashed outline, drawn along the path up to `progress` of its length.
        const QPainterPath outline = rounded(card, m::kCardRadius);
        const double length = outline.length();
        QPen pen(theme::withOpacity(m::kGreen, 0.45), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (progress >= 1.0) {
            painter.drawPath(outline);
        } else {
            QPainterPath partial;
            const int steps = 160;
            partial.moveTo(outline.pointAtPercent(0));
            for (int i = 1; i <= steps; ++i) {
                const double t = progress * i / steps;
                partial.lineTo(outline.pointAtPercent(outline.percentAtLength(t * length)));
            }
            painter.drawPath(partial);
        }
    }
}

} // namespace quill
