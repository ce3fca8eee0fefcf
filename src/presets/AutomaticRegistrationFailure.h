#pragma once

#include "providers/RequestError.h"
#include "settings/RawEnum.h"

namespace quill {

/// Why an automatic registration with the official service did not end ready.
enum class AutomaticRegistrationFailure {
    cancelled,
    timedOut,
    offline,
    cannotConnect,
    network,
    server,
    invalidResponse,
    invalidConfiguration,
};

template <> struct RawCases<AutomaticRegistrationFailure> {
    static constexpr std::array<std::pair<AutomaticRegistrationFailure, const char*>, 8> kCases{{
        {AutomaticRegistrationFailure::cancelled, "cancelled"},
        {AutomaticRegistrationFailure::timedOut, "timed_out"},
        {AutomaticRegistrationFailure::offline, "offline"},
        {AutomaticRegistrationFailure::cannotConnect, "cannot_connect"},
        {AutomaticRegistrationFailure::network, "network"},
        {AutomaticRegistrationFailure::server, "server"},
        {AutomaticRegistrationFailure::invalidResponse, "invalid_response"},
        {AutomaticRegistrationFailure::invalidConfiguration, "invalid_configuration"},
    }};
};

/// The failure for an error of the session: session errors by their kind, anything else is `network`.
[[nodiscard]] AutomaticRegistrationFailure automaticRegistrationFailure(const RequestError& error);

} // namespace quill
