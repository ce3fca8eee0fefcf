#pragma once

namespace quill {

/// A failure of the official session itself (as opposed to the network under it).
struct OfficialSessionError {
    enum class Kind {
        server, ///< the bootstrap was answered with a status no other case covers; see `status`
        cancelled,
        invalidConfiguration, ///< the base URL (or a request URL) is not the official one
        invalidResponse,      ///< the bootstrap reply is not what was asked for
        installationRefused,  ///< 402 or 409 at bootstrap
        unauthorized,         ///< 401 or 403 at bootstrap
        rateLimited,          ///< 429 at bootstrap
        timedOut,
        offline,
        cannotConnect,
        network,   ///< the client went away before its bootstrap could run
        keychain,  ///< the installation's items could not be read or stored, or no secure random bytes
        redirected ///< a reply came from outside the official origin
    };

    Kind kind = Kind::network;
    int status = 0; ///< the HTTP status of `server`; 0 for every other kind

    [[nodiscard]] static OfficialSessionError server(int status) { return {Kind::server, status}; }
    [[nodiscard]] static OfficialSessionError of(Kind kind) { return {kind, 0}; }

    friend bool operator==(const OfficialSessionError&, const OfficialSessionError&) = default;
};

} // namespace quill
