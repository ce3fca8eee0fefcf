#pragma once

#include "ui/dashboard/ParticleMode.h"
#include "ui/dashboard/ParticleSeed.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace quill {

/// Geometry and colour of the particle band as pure functions, so that every frame can be computed
/// (and checked) without a widget.
struct ParticleMotion {
    struct Rgb {
        double red = 0.0;
        double green = 0.0;
        double blue = 0.0;
    };
    struct Hsb {
        double hue = 0.0; // degrees
        double saturation = 0.0;
        double brightness = 0.0;
    };
    struct BonusHueStop {
        double hue = 0.0; // degrees, may exceed 360
        double durationWeight = 0.0;
    };

    /// Everything one frame depends on; times are particle-clock seconds.
    struct FrameInput {
        QSizeF canvas;
        ParticleMode mode;
        double morphFrom = 0.0;
        double morphTarget = 0.0;
        /// When the current morph began; none until the first mode switch.
        std::optional<double> morphStartedAt;
        double time = 0.0;
        bool reduceMotion = false;
        std::optional<QPointF> hoverLocation;
        std::optional<QPointF> lastHoverLocation;
        /// When the pointer left; none if it never did.
        std::optional<double> hoverEndedAt;
        QColor primary;
    };
    struct Dot {
        QPointF centre;
        QColor colour;
    };

    static constexpr int kColumns = 35;
    static constexpr int kRows = 3;
    static constexpr double kDotDiameter = 3.0;
    static constexpr double kFramesPerSecond = 30.0;

    /// The 105 seeds, the same on every run; generated once per process.
    [[nodiscard]] static const std::vector<ParticleSeed>& particles();
    [[nodiscard]] static std::vector<ParticleSeed> generateParticles();

    /// HSV with value 1; the hue wraps into [0, 360).
    [[nodiscard]] static Rgb rgbComponents(double hue, double saturation);
    /// A saturated hue kept readable: saturation in [0.82, 1], brightness in [0.68, 0.88].
    [[nodiscard]] static Hsb constrainedBonusColor(double hue);
    /// The 48-s bonus colour cycle.
    [[nodiscard]] static Hsb bonusColorHSB(double time);
    [[nodiscard]] static const std::vector<BonusHueStop>& bonusHueStops();
    /// The points at least 4 pt apart and 1.5 pt inside the edges, or a grid when they do not fit.
    [[nodiscard]] static std::vector<QPointF> separatedCenters(const std::vector<QPointF>& points,
                                                               QSizeF canvasSize);
    /// The layout blend (0 level, 1 drift) at clock time `now`.
    [[nodiscard]] static double morphValue(double from, double target, std::optional<double> startedAt,
                                           double now);
    /// The dots of one frame, in drawing order.
    [[nodiscard]] static std::vector<Dot> frame(const FrameInput& input);
};

} // namespace quill
