#pragma once

#include <vector>

namespace quill {

/// One animated value as a list of keyframes from a resting value: cubic keyframes pass smoothly
/// through their values, spring keyframes pull towards theirs with a damped spring.
class KeyframeTrack {
public:
    struct Keyframe {
        enum class Kind { cubic, spring };
        Kind kind = Kind::cubic;
        double value = 0.0;
        double duration = 0.0;
        double springDuration = 0.5;
        double bounce = 0.0;
    };

    KeyframeTrack(double rest, std::vector<Keyframe> keyframes);

    [[nodiscard]] static Keyframe cubic(double value, double duration) {
        return {Keyframe::Kind::cubic, value, duration};
    }
    [[nodiscard]] static Keyframe spring(double value, double duration, double springDuration,
                                         double bounce) {
        return {Keyframe::Kind::spring, value, duration, springDuration, bounce};
    }

    /// The value `elapsed` seconds after the start; the last keyframe's value once it is over.
    [[nodiscard]] double value(double elapsed) const;
    [[nodiscard]] double totalDuration() const { return m_total; }

private:
    double m_rest;
    std::vector<Keyframe> m_keyframes;
    double m_total = 0.0;
};

} // namespace quill
