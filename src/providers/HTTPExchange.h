#pragma once

#include "core/async/Clock.h"
#include "providers/HTTPReply.h"
#include "providers/HTTPRequest.h"
#include "providers/TransportError.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

class QNetworkAccessManager;

namespace quill {

/// One HTTP exchange on a Qt network access manager, the engine under both transports. Redirects are
/// never followed here, cookies are neither sent nor stored, nothing is cached and no credentials are
/// added. Main thread only.
class HTTPExchange {
public:
    /// Why an exchange was cut short by its own bounds.
    enum class Stop {
        cancelled, ///< the stop token was requested
        deadline,  ///< the absolute deadline passed
        oversize,  ///< the body grew past `maxBodyBytes`
    };
    using Outcome = std::variant<HTTPReply, TransportError, Stop>;

    struct Bounds {
        /// The body may hold at most this many (decoded) bytes.
        std::optional<qsizetype> maxBodyBytes;
        /// When set, the exchange is aborted at `deadline` on this clock (uptime).
        Clock* clock = nullptr;
        Nanoseconds deadline{0};
    };

    /// A network access manager with no cookie jar to speak of, no cache and no stored credentials.
    [[nodiscard]] static std::unique_ptr<QNetworkAccessManager> makePrivateNetworkAccess();

    /// Sends `request` and collects the reply. A reply with an HTTP status is a reply whatever the
    /// status; only a failure below HTTP is a TransportError.
    [[nodiscard]] static QCoro::Task<Outcome> run(QNetworkAccessManager& network, HTTPRequest request,
                                                  Bounds bounds, std::stop_token stop);
};

} // namespace quill
