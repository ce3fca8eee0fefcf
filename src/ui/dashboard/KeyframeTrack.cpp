#include "ui/dashboard/KeyframeTrack.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill {

namespace {

// The share of the way still to go `t` seconds into a step of a spring with the given response
// duration and bounce (0 critically damped, towards 1 ever less damped).
double springRemaining(double t, double springDuration, double bounce) {
    const double omega = 2.0 * std::numbers::pi / std::max(springDuration, 1e-6);
    const double zeta = std::clamp(1.0 - bounce, 0.0, 1.0);
    if (zeta >= 1.0) {
        return std::exp(-omega * t) * (1.0 + omega * t);
    }
    const double damped = omega * std::sqrt(1.0 - zeta * zeta);
    return std::exp(-zeta * omega * t) *
           (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

} // namespace

KeyframeTrack::KeyframeTrack(double rest, std::vector<Keyframe> keyframes)
    : m_rest(rest)
    , m_keyframes(std::move(keyframes)) {
    for (const auto& keyframe : m_keyframes) {
        m_total += keyframe.duration;
    }
}

double KeyframeTrack::value(double elapsed) const {
    if (m_keyframes.empty()) {
        return m_rest;
    }
    if (elapsed >= m_total) {
        return m_keyframes.back().value;
    }
    double start = 0.0;
    double from = m_rest;
    for (std::size_t i = 0; i < m_keyframes.size(); ++i) {
        const auto& keyframe = m_keyframes[i];
        const double end = start + keyframe.duration;
        if (elapsed < end && keyframe.duration > 0) {
            const double t = std::max(elapsed - start, 0.0);
            if (keyframe.kind == Keyframe::Kind::spring) {
                return keyframe.value +
                       (from - keyframe.value) * springRemaining(t, keyframe.springDuration, keyframe.bounce);
            }
            // Cubic Hermite through the neighbouring values (Catmull-Rom slopes, at rest at the ends).
            const double previous = i == 0 ? m_rest : (i == 1 ? m_rest : m_keyframes[i - 2].value);
            const double next = i + 1 < m_keyframes.size() ? m_keyframes[i + 1].value : keyframe.value;
            const bool first = i == 0;
            const bool last = i + 1 == m_keyframes.size();
            const double slopeFrom = first ? 0.0 : (keyframe.value - previous) / 2.0;
            const double slopeTo = last ? 0.0 : (next - from) / 2.0;
            const double u = t / keyframe.duration;
            const double u2 = u * u;
            const double u3 = u2 * u;
            return (2 * u3 - 3 * u2 + 1) * from + (u3 - 2 * u2 + u) * slopeFrom +
                   (-2 * u3 + 3 * u2) * keyframe.value + (u3 - u2) * slopeTo;
        }
        // A keyframe that is over leaves its value behind, reached or not.
        if (keyframe.kind == Keyframe::Kind::spring) {
            from = keyframe.value + (from - keyframe.value) * springRemaining(keyframe.duration,
                                                                              keyframe.springDuration,
                                                                              keyframe.bounce);
        } else {
            from = keyframe.value;
        }
        start = end;
    }
    return m_keyframes.back().value;
}

} // namespace quill
