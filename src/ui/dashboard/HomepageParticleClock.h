#pragma once

#include <optional>

namespace quill {

/// The particle band's time base: it stands still while paused, so motion resumes where it stopped.
/// Times are seconds since the reference date (1 January 2001, UTC).
struct HomepageParticleClock {
    double accumulatedPause = 0.0;
    std::optional<double> pausedAt;

    /// The clock time of the wall-clock instant `wall`.
    [[nodiscard]] double time(double wall) const {
        return pausedAt ? *pausedAt - accumulatedPause : wall - accumulatedPause;
    }
    /// Runs while `active`, pauses otherwise; `wall` is now.
    void synchronise(bool active, double wall) {
        if (active) {
            if (pausedAt) {
                accumulatedPause += wall > *pausedAt ? wall - *pausedAt : 0.0;
                pausedAt.reset();
            }
        } else if (!pausedAt) {
            pausedAt = wall;
        }
    }
};

} // namespace quill
