#pragma once

#include "core/Result.h"
#include "providers/HTTPReply.h"
#include "providers/HTTPRequest.h"
#include "providers/OfficialAuthSession.h"
#include "providers/RequestError.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stop_token>

namespace quill {

/// How the preset store and the translation client reach the one official session client.
class OfficialSessionProviding {
public:
    virtual ~OfficialSessionProviding() = default;

    /// A usable session for the official service at `baseURL`, bootstrapping the installation when
    /// there is none. Errors: OfficialSessionError, or the transport's own.
    [[nodiscard]] virtual QCoro::Task<Result<OfficialAuthSession, RequestError>>
    ensureSession(QString baseURL) = 0;
    /// The session held in memory (read from the keychain the first time); never touches the network.
    [[nodiscard]] virtual QCoro::Task<std::optional<OfficialAuthSession>> currentSession() = 0;
    /// Reads the session from the keychain again and returns it.
    [[nodiscard]] virtual QCoro::Task<std::optional<OfficialAuthSession>> reloadCurrentSession() = 0;
    /// Sends one request built by the caller for a URL under `baseURL` on behalf of the installation,
    /// with its authorisation, and returns body and response for every status.
    [[nodiscard]] virtual QCoro::Task<Result<HTTPReply, RequestError>>
    data(HTTPRequest request, QString baseURL, std::stop_token stop = {}) = 0;
};

} // namespace quill
