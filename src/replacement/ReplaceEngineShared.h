#pragma once

#include "core/async/Clock.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/SyntheticTextTimingPolicy.h"

#include <QString>

/// What the units of `ReplaceEngine` share: its pauses and bounds, the rejection log line and the
/// field-check helper.
namespace quill::replace_engine {

using namespace std::chrono_literals;
using Policy = SyntheticTextTimingPolicy;

inline constexpr Nanoseconds kKeyUpGap = 1ms;
inline constexpr Nanoseconds kBeforeDeleting = 25ms;
inline constexpr Nanoseconds kBeforeTyping = 60ms;
inline constexpr Nanoseconds kHostStateInterval = 60ms;
inline constexpr Nanoseconds kTypeAndEraseRelease = 50ms;
inline constexpr int kHostStateChecks = 3;
/// Backspaces of one erase sent again because the desktop withheld them.
inline constexpr int kWithheldEraseRetries = 3;
/// At most, for the desktop to send or withhold keys already posted: it holds a key up to a second for
/// its taps before a backspace, up to two for a paced field's echo or for modifiers the user holds.
inline constexpr Nanoseconds kKeysGoingOutWait = 5s;
/// At most, for the desktop to confirm the application took the keys of a replacement: the keys still
/// going out, then the application's answer to a round trip behind them.
inline constexpr Nanoseconds kKeysTakenWait = kKeysGoingOutWait + 2s;
inline constexpr Nanoseconds kKeysTakenPoll = 5ms;

inline const QString kRejected = QStringLiteral("[inline-validation] rejected");

inline bool holds(const ReplaceEngine::FieldCheck& check) {
    return check && check();
}

} // namespace quill::replace_engine
