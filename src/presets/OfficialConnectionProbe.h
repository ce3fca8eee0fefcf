#pragma once

#include "presets/ConnectionCheckResult.h"
#include "providers/OfficialSessionProviding.h"

#include <QByteArrayView>
#include <optional>

namespace quill {

/// The two requests of a connection check (a tiny chat request, then the credit status) and the reading
/// of their replies. Holds nothing.
class OfficialConnectionProbe {
public:
    OfficialConnectionProbe() = delete;

    /// The chat request under the normalised official base; none when its URL or body cannot be built.
    [[nodiscard]] static std::optional<HTTPRequest> checkRequest(const QString& normalizedBase);
    /// The credit status query under the normalised official base.
    [[nodiscard]] static HTTPRequest creditQuery(const QString& normalizedBase);

    /// Sends the check request and, when it succeeded, the credit query. Reply bodies are not read.
    [[nodiscard]] static QCoro::Task<ConnectionCheckResult>
    run(OfficialSessionProviding& session, HTTPRequest check, QString normalizedBase, std::stop_token stop);

    /// A decimal signed integer: an optional sign and digits only; none for anything else or overflow.
    [[nodiscard]] static std::optional<qint64> parseSignedInteger(QByteArrayView text);
    /// A short description of a request error for the log.
    [[nodiscard]] static QString describe(const RequestError& error);
};

} // namespace quill
