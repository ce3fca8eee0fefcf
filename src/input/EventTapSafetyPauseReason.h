#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// Why the event tap asks the application to pause its services.
enum class EventTapSafetyPauseReason {
    permissionRevoked, ///< the tap was disabled and the Accessibility permission is gone
    repeatedFailures,  ///< a third disable while two re-enables lie less than 60 s back
    reenableFailed,    ///< the tap stayed disabled right after being re-enabled
};

template <> struct RawCases<EventTapSafetyPauseReason> {
    static constexpr std::array<std::pair<EventTapSafetyPauseReason, const char*>, 3> kCases{{
        {EventTapSafetyPauseReason::permissionRevoked, "permission_revoked"},
        {EventTapSafetyPauseReason::repeatedFailures, "repeated_failures"},
        {EventTapSafetyPauseReason::reenableFailed, "reenable_failed"},
    }};
};

} // namespace quill
