#pragma once

#include "core/Result.h"
#include "providers/HTTPConnectionPool.h"
#include "providers/HTTPReply.h"
#include "providers/HTTPRequest.h"
#include "providers/RequestError.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <functional>
#include <memory>
#include <stop_token>

namespace quill {

/// Sends requests to the official service on connections of its own (no cookies, cache or
/// credentials). A redirect is followed only within the same origin (scheme, host and effective
/// port) and only where the caller's guard allows; any other redirect reply comes back as the reply.
/// Main thread only.
class OfficialSessionTransport {
public:
    /// May a redirect go to this URL? An empty guard allows every same-origin target.
    using RedirectGuard = std::function<bool(const QUrl&)>;

    /// Redirects followed for one request before giving up with TooManyRedirectsError.
    static constexpr int kMaxRedirects = 20;

    OfficialSessionTransport();
    ~OfficialSessionTransport();
    OfficialSessionTransport(const OfficialSessionTransport&) = delete;
    OfficialSessionTransport& operator=(const OfficialSessionTransport&) = delete;

    /// The application's transport, created on first use and released with the application object.
    [[nodiscard]] static OfficialSessionTransport& shared();

    /// Sends `request` and returns the final reply whatever its status; the response's URL is the one
    /// that answered. A stop request gives CancellationError, network failures TransportError, the
    /// request's deadline passing a TransportError of TimeoutError, and a body over 1 MiB CustomAPIError
    /// with the too-long message.
    [[nodiscard]] QCoro::Task<Result<HTTPReply, RequestError>> send(HTTPRequest request, RedirectGuard guard,
                                                                    std::stop_token stop = {});

    /// Same scheme and host (both compared without case) and the same port, a missing one counting
    /// as 443 for https and 80 otherwise.
    [[nodiscard]] static bool allowsRedirect(const QUrl& from, const QUrl& to);

private:
    HTTPConnectionPool m_connections;
};

} // namespace quill
