/*
 * Reduces a request error to the coarser set of registration failures, with `network` as the
 * catch-all for errors that did not come from the session.
 */
#include "presets/AutomaticRegistrationFailure.h"

namespace quill {

AutomaticRegistrationFailure automaticRegistrationFailure(const RequestError& error) {
    using Kind = OfficialSessionError::Kind;
    using Failure = AutomaticRegistrationFailure;
    const auto* session = std::get_if<OfficialSessionError>(&error);
    if (!session) {
        return Failure::network;
    }
    switch (session->kind) {
    case Kind::cancelled:
        return Failure::cancelled;
    case Kind::timedOut:
        return Failure::timedOut;
    case Kind::offline:
        return Failure::offline;
    case Kind::cannotConnect:
        return Failure::cannotConnect;
    // Keychain and redirect errors have no failure of their own and are reported as network ones.
    case Kind::network:
    case Kind::keychain:
    case Kind::redirected:
        return Failure::network;
    case Kind::server:
    case Kind::installationRefused:
    case Kind::unauthorized:
    case Kind::rateLimited:
        return Failure::server;
    case Kind::invalidResponse:
        return Failure::invalidResponse;
    case Kind::invalidConfiguration:
        return Failure::invalidConfiguration;
    }
    // Reached only by a value outside the listed kinds. The switch has no default label, so
    // compiler warnings can point out a newly added kind.
    return Failure::network;
}

} // namespace quill
