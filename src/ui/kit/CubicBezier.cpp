/*
 * Evaluates an easing curve whose x and y are both cubics in a parameter t: it solves x(t) =
 * progress for t and returns y(t).
 */
#include "ui/kit/CubicBezier.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

double sample(double a1, double a2, double t) {
    // Bernstein form with end points 0 and 1.
    const double u = 1.0 - t;
    return 3.0 * u * u * t * a1 + 3.0 * u * t * t * a2 + t * t * t;
}

// Derivative of sample by t; with a1 = 0, a2 = 1 and t = 0.5 it is 1.5.
double slope(double a1, double a2, double t) {
    const double u = 1.0 - t;
    return 3.0 * u * u * a1 + 6.0 * u * t * (a2 - a1) + 3.0 * t * t * (1.0 - a2);
}

} // namespace

double CubicBezier::operator()(double progress) const {
    const double x = std::clamp(progress, 0.0, 1.0);
    if (x <= 0.0 || x >= 1.0) {
        return x;
    }
    // Newton steps find t with sample(t) = x; bisection finishes where the slope is flat.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double error = sample(x1, x2, t) - x;
        if (std::abs(error) < 1e-7) {
            return sample(y1, y2, t);
        }
        const double d = slope(x1, x2, t);
        if (std::abs(d) < 1e-6) {
            break;
        }
        // A step along a shallow slope can leave the interval, so it is clamped.
        t = std::clamp(t - error / d, 0.0, 1.0);
    }
    // Bisection needs x(t) to rise throughout, which holds for x1 and x2 in [0, 1]; 40 halvings
    // narrow the interval below 1e-12.
    double low = 0.0;
    double high = 1.0;
    t = x;
    for (int i = 0; i < 40; ++i) {
        const double value = sample(x1, x2, t);
        if (std::abs(value - x) < 1e-7) {
            break;
        }
        (value < x ? low : high) = t;
        t = (low + high) / 2.0;
    }
    return sample(y1, y2, t);
}

} // namespace quill
