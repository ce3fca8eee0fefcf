#pragma once

#include <cstdint>

namespace quill {

/// Error codes of an accessibility call, with the numeric values the services were designed around.
/// Backends map their own failures onto these (a time-out is `cannotComplete`).
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

/// The numeric code, as written to logs.
[[nodiscard]] constexpr std::int32_t code(AXError error) {
    return static_cast<std::int32_t>(error);
}

} // namespace quill
