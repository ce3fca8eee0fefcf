#pragma once

#include "ui/kit/CubicBezier.h"

/// The shared motion of the application's windows: one timing curve and four durations.
namespace quill::motion {

/// The one curve of page slides, state changes, hovers and presses.
inline constexpr CubicBezier kStandardCurve{0.65, 0.0, 0.35, 1.0};
/// The toolkit's ease-in-out, used by the toast's progress pulse.
inline constexpr CubicBezier kEaseInOut{0.42, 0.0, 0.58, 1.0};

inline constexpr double kPageSlideSeconds = 0.34;
inline constexpr double kStateChangeSeconds = 0.24;
inline constexpr double kHoverSeconds = 0.16;
inline constexpr double kPressSeconds = 0.09;

/// Frame interval of clock-driven animations.
inline constexpr int kFrameMilliseconds = 16;

} // namespace quill::motion
