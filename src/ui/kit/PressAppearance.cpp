/*
 * Turns a press style and state into scale, opacity and animation time, and keeps the rules for
 * hover.
 */
#include "ui/kit/PressAppearance.h"

#include "ui/kit/Motion.h"

namespace quill {

PressAppearance PressAppearance::of(PressStyle style, bool pressed, bool reduceMotion) {
    PressAppearance look;
    switch (style) {
    case PressStyle::refined:
        // Reduced motion drops the shrinking but keeps the dimming, so a press still shows.
        look.scale = pressed && !reduceMotion ? 0.982 : 1.0;
        look.opacity = pressed ? 0.9 : 1.0;
        look.animationSeconds = reduceMotion ? 0.0 : motion::kPressSeconds;
        break;
    case PressStyle::quiet:
        look.opacity = pressed ? 0.82 : 1.0;
        look.animationSeconds = reduceMotion ? 0.0 : motion::kPressSeconds;
        break;
    case PressStyle::shortcut:
        // The duration stays at its default of 0, so this style changes at once.
        look.opacity = pressed ? 0.9 : 1.0;
        break;
    }
    return look;
}

void HoverState::setEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) {
        // Enabling again does not bring the hover back; that takes a new setHovering(true).
        m_hovering = false;
    }
}

double HoverState::animationSeconds(bool reduceMotion) {
    return reduceMotion ? 0.0 : motion::kHoverSeconds;
}

} // namespace quill
