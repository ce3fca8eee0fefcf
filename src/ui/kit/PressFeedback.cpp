/*
 * Turns a button's signals and filtered events into three animated values: scale, opacity and
 * brightness. Pressed and released drive the first two, hover drives the third, and each animation
 * frame asks the button to repaint. The button's own painting then reads the current values back
 * through `applyTo` and `adjust`, so nothing here draws by itself. The object is a child of the
 * button and lives no longer than it.
 */
#include "ui/kit/PressFeedback.h"

#include "ui/kit/KeyActivation.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace quill {

PressFeedback::PressFeedback(QAbstractButton& button, PressStyle style, Clock& clock)
    : QObject(&button)
    , m_button(&button)
    , m_watched(&button)
    , m_style(style)
    , m_scale(clock, 1.0)
    , m_opacity(clock, 1.0)
    , m_brightness(clock, 0.0) {
    const auto repaint = [this](double) {
        if (m_button) {
            m_button->update();
        }
    };
    m_scale.setOnFrame(repaint);
    m_opacity.setOnFrame(repaint);
    m_brightness.setOnFrame(repaint);
    m_hover.setEnabled(button.isEnabled());
    // Makes Qt send the HoverEnter and HoverLeave events that the filter below listens for.
    button.setAttribute(Qt::WA_Hover);
    button.installEventFilter(this);
    // These signals also come from a press with the keyboard, so Space gives the same look as the
    // mouse.
    connect(&button, &QAbstractButton::pressed, this, [this] { pressedChanged(true); });
    connect(&button, &QAbstractButton::released, this, [this] { pressedChanged(false); });
    updateCursor();
}

void PressFeedback::applyTo(QPainter& painter) const {
    if (!m_button) {
        return;
    }
    // Moving the origin to the centre keeps it still while scaling: at 0.9 a button 100 wide is
    // drawn from 5 to 95. The painter is not restored here, so whatever the caller draws next is
    // scaled and dimmed too.
    const QPointF centre = QRectF(m_button->rect()).center();
    painter.translate(centre);
    painter.scale(scale(), scale());
    painter.translate(-centre);
    painter.setOpacity(painter.opacity() * opacity());
}

QColor PressFeedback::adjust(const QColor& colour) const {
    return theme::brightened(colour, brightness());
}

bool PressFeedback::eventFilter(QObject* watched, QEvent* event) {
    // A button being destroyed is only a QWidget by then (its focus leaving on the way): none of its
    // events are ours.
    if (watched == m_watched && qobject_cast<QAbstractButton*>(watched) != nullptr) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            setHovering(true);
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            setHovering(false);
            break;
        case QEvent::KeyPress:
            if (m_clicksOnReturn &&
                key_activation::clickOnReturn(*m_button, static_cast<QKeyEvent&>(*event))) {
                // The key is used up; the button must not handle it a second time.
                return true;
            }
            break;
        case QEvent::EnabledChange:
            m_hover.setEnabled(m_button->isEnabled());
            // A pointer already resting on the button brings no new Enter event when it is
            // enabled, so hovering is worked out afresh.
            setHovering(m_button->isEnabled() && m_button->underMouse());
            updateCursor();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PressFeedback::pressedChanged(bool pressed) {
    const bool reduce = MotionPreferences::shared().reduceMotion();
    const auto look = PressAppearance::of(m_style, pressed, reduce);
    m_scale.animateTo(look.scale, look.animationSeconds, motion::kStandardCurve);
    m_opacity.animateTo(look.opacity, look.animationSeconds, motion::kStandardCurve);
}

void PressFeedback::setHovering(bool hovering) {
    // One entry of the pointer can arrive as both Enter and HoverEnter. Comparing the state before
    // and after lets only a real change restart the animation and emit the signal.
    const bool before = m_hover.isHovering();
    m_hover.setHovering(hovering);
    if (m_hover.isHovering() == before) {
        return;
    }
    const bool reduce = MotionPreferences::shared().reduceMotion();
    m_brightness.animateTo(m_hover.brightness(), HoverState::animationSeconds(reduce),
                           motion::kStandardCurve);
    Q_EMIT hoveringChanged(m_hover.isHovering());
}

void PressFeedback::updateCursor() {
    if (!m_button) {
        return;
    }
    if (m_button->isEnabled()) {
        m_button->setCursor(Qt::PointingHandCursor);
    } else {
        m_button->unsetCursor();
    }
}

} // namespace quill
