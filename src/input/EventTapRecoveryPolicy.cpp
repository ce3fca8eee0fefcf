/*
 * Limits how often a disabled tap is re-enabled, using a sliding window of past re-enables.
 */
#include "input/EventTapRecoveryPolicy.h"

#include <algorithm>

namespace quill {

EventTapRecoveryPolicy::Action EventTapRecoveryPolicy::action(bool accessibilityGranted, double timestamp) {
    if (!accessibilityGranted) {
        return Action::pausePermissionRevoked;
    }
    // After re-enables at 10 and 40 s, a disable at 69 s pauses; at 70 s the first has expired, so
    // the tap is re-enabled.
    std::erase_if(recentFailures, [timestamp](double t) { return timestamp - t >= kWindowSeconds; });
    if (recentFailures.size() >= 2) {
        return Action::pauseRepeatedFailures;
    }
    recentFailures.push_back(timestamp);
    return Action::reenable;
}

} // namespace quill
