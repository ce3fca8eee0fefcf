#pragma once

#include "core/async/Clock.h"

#include <chrono>

namespace quill {

/// The rhythm of synthetic deleting and typing: a curve that starts brisk, quickens in the middle and
/// slows before the last character, divided by a speed-up for long runs; plus the fixed pauses of the
/// loading and feedback marks.
struct SyntheticTextTimingPolicy {
    static constexpr Nanoseconds deletionBaseInterval = std::chrono::milliseconds(5);
    static constexpr double deletionStartFactor = 0.6;
    static constexpr double deletionMiddleFactor = 0.9;
    static constexpr double deletionEndFactor = 2.0;
    static constexpr Nanoseconds typingBaseInterval = std::chrono::milliseconds(25);
    static constexpr double typingStartFactor = 0.75;
    static constexpr double typingMiddleFactor = 0.55;
    static constexpr double typingEndFactor = 2.5;
    static constexpr int speedUpStartCount = 30;
    static constexpr int speedUpFullCount = 300;
    static constexpr double maximumSpeedUp = 5.0;
    static constexpr Nanoseconds loadingTypingInterval = std::chrono::milliseconds(50);
    static constexpr Nanoseconds loadingErasingInterval = std::chrono::milliseconds(30);
    static constexpr Nanoseconds loadingHoldDuration = std::chrono::milliseconds(400);
    static constexpr Nanoseconds loadingPauseDuration = std::chrono::milliseconds(800);
    static constexpr Nanoseconds settleInterval = std::chrono::milliseconds(15);

    /// The pause after typing character `index` (0-based) of a text of `totalCount` characters; 0 after
    /// the last one.
    [[nodiscard]] static Nanoseconds bodyTypingInterval(long long index, long long totalCount);
    /// The pause after backspace `index` (0-based) of a run of `totalCount`; 0 after the last one.
    [[nodiscard]] static Nanoseconds bodyDeletionInterval(long long index, long long totalCount);
};

} // namespace quill
