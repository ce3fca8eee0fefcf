#pragma once

#include "ui/kit/PressStyle.h"

namespace quill {

/// The look of a pressable element in one state, and how long the change to it animates.
struct PressAppearance {
    double scale = 1.0;
    double opacity = 1.0;
    double animationSeconds = 0.0;

    [[nodiscard]] static PressAppearance of(PressStyle style, bool pressed, bool reduceMotion);

    friend bool operator==(const PressAppearance&, const PressAppearance&) = default;
};

/// Hover state of a pointing-hand element: a disabled element never counts as hovered.
class HoverState {
public:
    static constexpr double kHoverBrightness = 0.015;

    void setHovering(bool hovering) { m_hovering = hovering && m_enabled; }
    /// Disabling drops the hover state at once.
    void setEnabled(bool enabled);

    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    [[nodiscard]] double brightness() const { return m_hovering && m_enabled ? kHoverBrightness : 0.0; }
    [[nodiscard]] static double animationSeconds(bool reduceMotion);

private:
    bool m_enabled = true;
    bool m_hovering = false;
};

} // namespace quill
