/*
 * Computes the pause after each synthetic keystroke from its place in the run and the length of
 * the run. Typing and deleting share one curve and differ in their base interval and three
 * factors. The curve's value is then divided by a speed-up that depends on the run's length alone.
 */
#include "replacement/SyntheticTextTimingPolicy.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

double smoothstep(double u) {
    return u * u * (3.0 - 2.0 * u);
}

double speedUp(long long totalCount) {
    using P = SyntheticTextTimingPolicy;
    if (totalCount <= P::speedUpStartCount) {
        return 1.0;
    }
    if (P::speedUpStartCount >= P::speedUpFullCount) {
        return P::maximumSpeedUp >= 1.0 ? P::maximumSpeedUp : 1.0;
    }
    // Halfway, at 165 characters, progress is (165 - 30) / 270 = 0.5, smoothstep keeps 0.5, and
    // the speed-up is 0.5 * 4 + 1 = 3.
    double progress = static_cast<double>(totalCount - P::speedUpStartCount) /
                      static_cast<double>(P::speedUpFullCount - P::speedUpStartCount);
    progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return smoothstep(progress) * (std::max(P::maximumSpeedUp, 1.0) - 1.0) + 1.0;
}

Nanoseconds interval(long long index, long long totalCount, Nanoseconds base, double start, double middle,
                     double end) {
    const double divisor = speedUp(totalCount);
    if (index < 0 || totalCount < 2 || index + 1 >= totalCount) {
        return Nanoseconds::zero();
    }
    // The last pause belongs to index `totalCount - 2`, so that index maps to 1. Typing 3
    // characters pauses 25 * 0.75 = 18.75 ms, then 25 * 2.5 = 62.5 ms, then not at all; the max
    // avoids dividing by zero for 2 characters.
    const double t = static_cast<double>(index) / static_cast<double>(std::max(totalCount - 2, 1LL));
    const double factor = t <= 0.5 ? start + smoothstep(2.0 * t) * (middle - start)
                                   : middle + smoothstep(2.0 * (t - 0.5)) * (end - middle);
    return Nanoseconds(std::llround(factor * static_cast<double>(base.count()) / divisor));
}

} // namespace

Nanoseconds SyntheticTextTimingPolicy::bodyTypingInterval(long long index, long long totalCount) {
    return interval(index, totalCount, typingBaseInterval, typingStartFactor, typingMiddleFactor,
                    typingEndFactor);
}

Nanoseconds SyntheticTextTimingPolicy::bodyDeletionInterval(long long index, long long totalCount) {
    return interval(index, totalCount, deletionBaseInterval, deletionStartFactor, deletionMiddleFactor,
                    deletionEndFactor);
}

} // namespace quill
