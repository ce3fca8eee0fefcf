#include "ui/onboarding/OnboardingPrimaryButton.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/onboarding/OnboardingMetrics.h"
#include "ui/onboarding/OnboardingSymbols.h"
#include "ui/onboarding/PermissionOnboardingModel.h"

#include <QPainter>

namespace quill {

namespace m = onboarding_metrics;
using State = AccessibilityOnboardingState;

OnboardingPrimaryButton::OnboardingPrimaryButton(Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock)) {
    m_feedback->setParent(this);
    // Return presses it from anywhere in the window; Tab reaches it as well, and Space presses it.
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(fonts::scaled(m::kButtonHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(PermissionOnboardingModel::buttonText(m_state, false));
}

QSize OnboardingPrimaryButton::sizeHint() const {
    return {fonts::scaled(344), fonts::scaled(m::kButtonHeight)};
}

void OnboardingPrimaryButton::setState(State state, bool relaunching) {
    m_state = state;
    m_relaunching = relaunching;
    setEnabled(!relaunching);
    setText(PermissionOnboardingModel::buttonText(state, relaunching));
    update();
}

void OnboardingPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_feedback->applyTo(painter);
    const bool dark = theme::scheme() == ColorScheme::dark;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_feedback->adjust(theme::resolve(m::kButtonFill)));
    painter.drawRoundedRect(QRectF(rect()), m::kButtonRadius, m::kButtonRadius);

    const QColor labelColour = dark ? theme::resolve(system_colors::kPrimaryLabel) : QColor(Qt::white);
    const QFont font = fonts::system(m::kButtonTextPixels, QFont::Bold);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
    const double symbol = fonts::scaled(m::kButtonSymbolPixels + 2);
    const double total = symbol + 7 + textWidth;
    const double left = (width() - total) / 2.0;
    const QRectF symbolBox(left, (height() - symbol) / 2.0, symbol, symbol);
    if (m_relaunching) {
        // A small progress ring in white at 0.9.
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(symbolBox.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
    } else {
        QString name;
        QColor colour = QColor(255, 255, 255, 230);
        switch (m_state) {
        case State::needsAuthorization:
            name = QStringLiteral("arrow.up.forward.app.fill");
            break;
        case State::awaitingAuthorization:
            name = QStringLiteral("gearshape.fill");
            break;
        case State::needsRelaunch:
            name = QStringLiteral("arrow.clockwise");
            break;
        case State::ready:
            name = QStringLiteral("checkmark.circle.fill");
            colour = m::kGreen;
            break;
        }
        onboarding_symbols::paint(painter, symbolBox, name, colour);
    }
    painter.setFont(font);
    painter.setPen(labelColour);
    painter.drawText(QRectF(symbolBox.right() + 7, 0, textWidth + 2, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    focus_ring::paint(painter, *this, focus_ring::roundedRect(QRectF(rect()), m::kButtonRadius));
}

} // namespace quill
