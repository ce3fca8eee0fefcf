/*
 * Picks a mark and a caption for the state of the test and paints them into a button, blending in
 * from the look before. setLook sizes the button, keeps the outgoing look and starts the
 * cross-fade; each frame of the fade repaints and checks again whether the spinner needs its
 * timer. That timer only asks for repaints, since the ring's angle is worked out from the clock
 * while painting.
 */
#include "ui/apieditor/CustomAPITestButton.h"

#include "ui/apieditor/CustomAPIEditorMetrics.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/LineSymbol.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <chrono>
#include <cmath>

namespace quill {

namespace m = custom_api_metrics;

// A running test wins over the success flash, and the flash over an earlier failure: (false, true,
// true) gives the check mark. A failure changes only the mark; the caption stays that of the idle
// button.
CustomAPITestButton::Look CustomAPITestButton::lookFor(bool testing, bool showTestSuccess,
                                                       bool lastTestFailed) {
    if (testing) {
        return {Mark::spinner, QStringLiteral("测试中")};
    }
    if (showTestSuccess) {
        return {Mark::check, QStringLiteral("连接成功")};
    }
    return {lastTestFailed ? Mark::retry : Mark::none, QStringLiteral("测试连接")};
}

CustomAPITestButton::CustomAPITestButton(Clock& clock)
    : m_clock(clock)
    , m_look(lookFor(false, false, false))
    , m_previous(m_look)
    , m_crossfade(clock, 1.0) {
    m_button = new PaintedButton(
        [this](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            QColor colour = adjust(theme::resolve(system_colors::kSecondaryLabel));
            if (!m_button->isEnabled()) {
                colour = theme::withOpacity(colour, 0.5);
            }
            const double shown = m_crossfade.value();
            // At 0.25 the old look is drawn at 0.75 of the colour's opacity and the new one at
            // 0.25; at 1 the old one is left out.
            if (shown < 1.0) {
                paintLook(painter, bounds, m_previous, theme::withOpacity(colour, 1.0 - shown));
            }
            paintLook(painter, bounds, m_look, theme::withOpacity(colour, shown));
        },
        QSize(90, fonts::scaled(m::kButtonHeight)), PressStyle::refined, clock);
    setParent(m_button);
    // The spinner, marks and caption start at the left edge: the ring runs round them, not across.
    m_button->setRingRoom(QMargins(m::kRingRoom, 0, m::kRingRoom, 0));
    // A spinner that is fading out still has to turn, so the need for the timer is checked on each
    // frame and not just when the look changes.
    m_crossfade.setOnFrame([this](double) {
        updateSpinner();
        m_button->update();
    });
    // The look equals the current one, so no fade starts; the call is there for the size.
    setLook(m_look, false);
}

CustomAPITestButton::~CustomAPITestButton() = default;

void CustomAPITestButton::setLook(Look look, bool animated) {
    const QFontMetrics metrics(fonts::brand(m::kButtonsFontSize));
    // The width always leaves room for the spinner, the mark drawn or not, so it varies with the
    // caption alone. It is measured before `look` is moved from below.
    m_button->setPreferredSize(
        QSize(m::kSpinnerBox + m::kTestMarkSpacing + metrics.horizontalAdvance(look.caption) + 2,
              fonts::scaled(m::kButtonHeight)));
    if (look != m_look) {
        // A change in the middle of a fade makes the incoming look the outgoing one and starts
        // again from 0; the look before that is dropped at once. An equal look never gets here, so
        // repeated refreshes do not restart the fade.
        m_previous = std::exchange(m_look, std::move(look));
        const bool still = !animated || MotionPreferences::shared().reduceMotion();
        m_crossfade.jumpTo(0.0);
        m_crossfade.animateTo(1.0, still ? 0.0 : m::kPageAnimationSeconds, motion::kEaseInOut);
    }
    updateSpinner();
    m_button->update();
}

void CustomAPITestButton::updateSpinner() {
    const bool spinning =
        m_look.mark == Mark::spinner || (m_previous.mark == Mark::spinner && m_crossfade.value() < 1.0);
    // An existing timer is kept, so frequent calls during a fade do not keep putting off its next
    // tick.
    if (spinning && !m_spinnerTimer) {
        m_spinnerTimer = std::make_unique<RepeatingTimer>(m_clock, std::chrono::milliseconds(33),
                                                          [this] { m_button->update(); });
    } else if (!spinning) {
        m_spinnerTimer.reset();
    }
}

void CustomAPITestButton::paintLook(QPainter& painter, const QRectF& bounds, const Look& look,
                                    const QColor& colour) const {
    if (colour.alphaF() <= 0.0F) {
        return;
    }
    painter.setFont(fonts::brand(m::kButtonsFontSize));
    double x = 0;
    const double midY = bounds.center().y();
    if (look.mark == Mark::spinner) {
        const QRectF box(0, midY - m::kSpinnerBox / 2.0, m::kSpinnerBox, m::kSpinnerBox);
        // Half of what the scale takes off goes on each side, which keeps the ring centred; the
        // extra 1 leaves room for the pen's width.
        const double inset = m::kSpinnerBox * (1.0 - m::kSpinnerScale) / 2.0 + 1.0;
        const bool still = MotionPreferences::shared().reduceMotion();
        // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the minus sign turns
        // the ring clockwise, once a second: an uptime of 2.25 s gives -1440, a quarter turn. With
        // reduced motion the arc starts fixed at the top.
        const int start =
            still ? 90 * 16 : -static_cast<int>(std::fmod(m_clock.uptimeSeconds(), 1.0) * 360.0 * 16.0);
        painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(box.adjusted(inset, inset, -inset, -inset), start, 270 * 16);
        x += m::kSpinnerBox + m::kTestMarkSpacing;
    } else if (look.mark != Mark::none) {
        const QRectF box(0, midY - m::kTestMarkSymbol / 2.0, m::kTestMarkSymbol, m::kTestMarkSymbol);
        line_symbol::paint(painter, box,
                           look.mark == Mark::check ? QStringLiteral("checkmark")
                                                    : QStringLiteral("arrow.clockwise"),
                           colour);
        x += m::kTestMarkSymbol + m::kTestMarkSpacing;
    }
    // Without a mark x is still 0, so the caption begins at the left edge.
    painter.setPen(colour);
    painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     look.caption);
}

} // namespace quill
