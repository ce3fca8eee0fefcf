#pragma once

namespace quill {

/// A timing curve from (0, 0) to (1, 1) through two control points, as CSS and the desktop toolkits
/// define it: `operator()` maps elapsed progress to eased progress, both in [0, 1].
struct CubicBezier {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 1.0;
    double y2 = 1.0;

    [[nodiscard]] double operator()(double progress) const;
    friend bool operator==(const CubicBezier&, const CubicBezier&) = default;
};

} // namespace quill
