#pragma once

#include "core/async/Clock.h"
#include "providers/HTTPConnectionPool.h"
#include "providers/HTTPReply.h"
#include "providers/HTTPRequest.h"
#include "providers/TransportError.h"

#include <QCoro/QCoroTask>
#include <optional>
#include <stop_token>
#include <variant>

namespace quill {

/// One HTTP/1.1 exchange over a connection of `pool`, the engine under both transports. Redirects are
/// never followed here, no cookie is sent or kept, nothing is cached, no credentials are added, and
/// bodies are asked for as they are ("Accept-Encoding: identity"). The reply is read as it arrives
/// with a bounded read-ahead, so a body is never held beyond its cap. A request is sent again only
/// when a reused idle connection ended before one byte of its reply came (the server closed it as
/// we sent); once any byte of a reply has arrived, the request is never sent again. Main thread only.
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
        /// The body may hold at most this many bytes.
        std::optional<qsizetype> maxBodyBytes;
        /// When set, the exchange is aborted at `deadline` on this clock (uptime).
        Clock* clock = nullptr;
        Nanoseconds deadline{0};
    };

    /// Sends `request` and collects the reply. A reply with an HTTP status is a reply whatever the
    /// status; a failure below HTTP, a reply that does not parse, one cut short of its framing and one
    /// in a content coding are TransportErrors. The request's transfer time-out (real time) ends an
    /// exchange on which nothing moved for that long, as TimeoutError.
    [[nodiscard]] static QCoro::Task<Outcome> run(HTTPConnectionPool::Handle pool, HTTPRequest request,
                                                  Bounds bounds, std::stop_token stop);
};

} // namespace quill
