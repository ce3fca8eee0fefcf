#pragma once

namespace quill {

/// The animated values of the space-bar keycap's wiggle, applied on top of its fixed tilt.
struct SpacebarKeycapPhase {
    double rotationOffset = 0.0; ///< degrees
    double verticalOffset = 0.0; ///< points, positive is down
    double scale = 1.0;

    /// Length of one wiggle, in seconds.
    static constexpr double kDuration = 0.37;

    /// The wiggle `seconds` after it started: a smooth curve through the key frames, at rest before
    /// the start and after the end.
    [[nodiscard]] static SpacebarKeycapPhase at(double seconds);

    friend bool operator==(const SpacebarKeycapPhase&, const SpacebarKeycapPhase&) = default;
};

} // namespace quill
