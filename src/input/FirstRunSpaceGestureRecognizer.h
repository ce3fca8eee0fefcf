#pragma once

#include "core/async/Clock.h"

#include <chrono>

namespace quill {

/// The first-run tutorial's double-space recogniser: its longest accepted gap between two spaces.
struct FirstRunSpaceGestureRecognizer {
    static constexpr Nanoseconds maximumInterval = std::chrono::milliseconds(300);

    /// A gap equal to the maximum still counts.
    [[nodiscard]] static constexpr bool acceptsInterval(Nanoseconds gap) { return gap <= maximumInterval; }
};

} // namespace quill
