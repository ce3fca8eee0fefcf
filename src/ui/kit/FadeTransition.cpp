/*
 * Drives a widget's visibility and opacity effect from one ClockAnimation. setShown chooses the
 * target and duration, apply carries each frame to the effect and then to the owner's callback,
 * and the finish callback does the hiding.
 */
#include "ui/kit/FadeTransition.h"

#include "ui/kit/MotionPreferences.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace quill {

FadeTransition::FadeTransition(QWidget& target, Clock& clock, double seconds, CubicBezier curve, bool shown)
    : QObject(&target)
    , m_target(&target)
    , m_seconds(seconds)
    , m_curve(curve)
    , m_shown(shown)
    , m_opacity(clock, shown ? 1.0 : 0.0) {
    if (!shown) {
        target.hide();
    }
    m_opacity.setOnFrame([this](double opacity) { apply(opacity); });
}

void FadeTransition::setShown(bool shown, bool animated) {
    // Asking again for the state already under way returns here, so a running fade is not
    // restarted with its full duration.
    if (shown == m_shown && m_opacity.target() == (shown ? 1.0 : 0.0)) {
        return;
    }
    m_shown = shown;
    if (shown && m_target) {
        apply(m_opacity.value()); // clear before its first frame
        m_target->show();
    }
    const bool still = !animated || MotionPreferences::shared().reduceMotion();
    m_opacity.animateTo(shown ? 1.0 : 0.0, still ? 0.0 : m_seconds, m_curve, [this] {
        // m_shown is read when the fade ends. Showing again halfway replaces this callback, so the
        // earlier fade can no longer hide the widget.
        if (!m_shown && m_target) {
            m_target->hide();
        }
    });
}

void FadeTransition::apply(double opacity) {
    if (!m_target) {
        return;
    }
    // The effect draws the widget off screen: only while it is partly clear.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_target->graphicsEffect());
    // Replacing the effect with null deletes it, so a later fade makes a new one.
    if (opacity >= 1.0) {
        if (effect != nullptr) {
            m_target->setGraphicsEffect(nullptr);
        }
    } else {
        if (effect == nullptr) {
            effect = new QGraphicsOpacityEffect; // owned by the widget
            m_target->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
    if (m_onFrame) {
        m_onFrame(opacity);
    }
}

} // namespace quill
