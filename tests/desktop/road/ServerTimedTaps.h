#pragma once

#include <QString>
#include <chrono>

namespace quill::testing {

/// Taps the key of `keySymName` (an X keysym name: "space", "Control_L") `count` times through XTEST,
/// `step` apart in the X server's time. Gestures with a time window (a double space, a double Ctrl)
/// go out in one batch of requests the server spaces out itself: a test process descheduled between
/// two taps on a loaded machine cannot stretch the gesture past its window, as two xdotool presses
/// can. Returns once the server has handled every tap; false when no tap could be sent.
[[nodiscard]] bool tapInServerTime(const QString& keySymName, int count, std::chrono::milliseconds step);

/// Clicks the left button where the pointer is, through XTEST from this process: no helper program to
/// start first, so the click goes out at the moment asked even on a loaded machine. Returns once the
/// server has handled it; false when it could not be sent.
[[nodiscard]] bool clickInServerTime();

} // namespace quill::testing
