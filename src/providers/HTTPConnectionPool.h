#pragma once

#include "core/async/Clock.h"
#include "providers/HTTPConnection.h"

#include <QSslConfiguration>
#include <memory>
#include <optional>

namespace quill {

/// Keeps answered keep-alive connections for the next request to the same scheme, host and port, so
/// that a request does not pay for a new connection and TLS handshake each time. An idle connection is
/// kept for a short while only (servers close theirs after a while). Closing the pool closes every
/// connection, those in use included: their exchanges end as transport failures. Main thread only.
class HTTPConnectionPool {
public:
    /// How long an idle connection is offered again.
    static constexpr Nanoseconds kIdleLifetime = std::chrono::seconds(30);
    /// Idle connections kept at most, over all origins.
    static constexpr int kMaxIdle = 8;

    /// `clock` measures idle time and must outlive the pool. `tls` is the configuration of TLS
    /// connections; without it each new connection takes `defaultTLS()` as it is at that moment.
    explicit HTTPConnectionPool(Clock& clock, std::optional<QSslConfiguration> tls = std::nullopt);
    ~HTTPConnectionPool();
    HTTPConnectionPool(const HTTPConnectionPool&) = delete;
    HTTPConnectionPool& operator=(const HTTPConnectionPool&) = delete;

    /// The process's default TLS configuration (the system's certificate authorities) with peer and
    /// host-name verification required.
    [[nodiscard]] static QSslConfiguration defaultTLS();

    struct Shelf;
    /// What an exchange holds: the pool may close while the exchange runs.
    class Handle {
    public:
        /// An open idle connection to `origin`, taken off the shelf; none when there is none.
        [[nodiscard]] std::shared_ptr<HTTPConnection> idle(const HTTPOrigin& origin) const;
        /// A new connection to `origin`, already opening; none when the pool has closed.
        [[nodiscard]] std::shared_ptr<HTTPConnection> fresh(const HTTPOrigin& origin) const;
        /// Puts a connection whose exchange was answered in full back for the next request.
        void giveBack(std::shared_ptr<HTTPConnection> connection) const;

    private:
        friend class HTTPConnectionPool;
        std::weak_ptr<Shelf> m_shelf;
    };
    [[nodiscard]] Handle handle() const;

private:
    std::shared_ptr<Shelf> m_shelf;
};

} // namespace quill
