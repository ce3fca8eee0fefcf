#include "ui/dashboard/SpacebarKeycapPhase.h"

#include <array>
#include <cstddef>

namespace quill {

namespace {

struct Key {
    double time;
    SpacebarKeycapPhase value;
};

// Rest, then the four key frames (0.08 s, 0.10 s, 0.09 s, 0.10 s apart).
constexpr std::array<Key, 5> kKeys{{
    {0.00, {0.0, 0.0, 1.0}},
    {0.08, {-1.2, 1.5, 0.97}},
    {0.18, {1.5, -1.0, 1.025}},
    {0.27, {-0.5, 0.5, 0.99}},
    {0.37, {0.0, 0.0, 1.0}},
}};

// Slope of one track at key `i`: through the neighbours inside, flat at both ends.
double slope(std::size_t i, double SpacebarKeycapPhase::*track) {
    if (i == 0 || i + 1 == kKeys.size()) {
        return 0.0;
    }
    const Key& before = kKeys.at(i - 1);
    const Key& after = kKeys.at(i + 1);
    return (after.value.*track - before.value.*track) / (after.time - before.time);
}

double hermite(std::size_t i, double seconds, double SpacebarKeycapPhase::*track) {
    const Key& a = kKeys.at(i);
    const Key& b = kKeys.at(i + 1);
    const double h = b.time - a.time;
    const double t = (seconds - a.time) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * (a.value.*track) + (t3 - 2 * t2 + t) * h * slope(i, track) +
           (-2 * t3 + 3 * t2) * (b.value.*track) + (t3 - t2) * h * slope(i + 1, track);
}

} // namespace

SpacebarKeycapPhase SpacebarKeycapPhase::at(double seconds) {
    if (seconds <= 0.0 || seconds >= kDuration) {
        return {};
    }
    std::size_t i = 0;
    while (i + 2 < kKeys.size() && seconds >= kKeys.at(i + 1).time) {
        ++i;
    }
    return {hermite(i, seconds, &SpacebarKeycapPhase::rotationOffset),
            hermite(i, seconds, &SpacebarKeycapPhase::verticalOffset),
            hermite(i, seconds, &SpacebarKeycapPhase::scale)};
}

} // namespace quill
