/*
 * Keeps two lists of connections on a shelf that the pool owns and its handles reach through weak
 * pointers. An exchange asks its handle for an idle connection, else a fresh one; either is then
 * listed as busy while the exchange owns it. giveBack() moves it to the idle list, which owns its
 * entries. Destroying the pool releases the shelf, so later calls on a handle return null or do
 * nothing, and closes the connections still in use.
 */
#include "providers/HTTPConnectionPool.h"

#include <QByteArrayList>
#include <algorithm>
#include <vector>

namespace quill {

struct HTTPConnectionPool::Shelf {
    Shelf(Clock& c, std::optional<QSslConfiguration> t)
        : clock(c)
        , tls(std::move(t)) {}

    Clock& clock;
    std::optional<QSslConfiguration> tls;
    // Ordered by time of return, the latest at the back; idle() and giveBack() rely on that order.
    std::vector<std::shared_ptr<HTTPConnection>> idle;
    std::vector<std::weak_ptr<HTTPConnection>> busy;
    /// Whose exchanges are told when the pool closes.
    std::vector<std::weak_ptr<HTTPConnection>>& busyPruned() {
        // Connections that failed are never given back, so their dead entries are removed here,
        // before each addition.
        std::erase_if(busy, [](const auto& c) { return c.expired(); });
        return busy;
    }
};

HTTPConnectionPool::HTTPConnectionPool(Clock& clock, std::optional<QSslConfiguration> tls)
    : m_shelf(std::make_shared<Shelf>(clock, std::move(tls))) {}

HTTPConnectionPool::~HTTPConnectionPool() {
    // Taken out first, because the list is needed after the shelf is gone.
    const auto busy = std::move(m_shelf->busy);
    m_shelf.reset(); // exchanges now find the pool closed
    for (const auto& weak : busy) {
        if (const auto connection = weak.lock()) {
            connection->close(QStringLiteral("The network access was released during the request"));
        }
    }
}

QSslConfiguration HTTPConnectionPool::defaultTLS() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    // The exchange speaks HTTP/1.1 text, so no other protocol may be negotiated.
    tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
    return tls;
}

HTTPConnectionPool::Handle HTTPConnectionPool::handle() const {
    Handle handle;
    handle.m_shelf = m_shelf;
    return handle;
}

std::shared_ptr<HTTPConnection> HTTPConnectionPool::Handle::idle(const HTTPOrigin& origin) const {
    const auto shelf = m_shelf.lock();
    if (!shelf) {
        return nullptr;
    }
    const Nanoseconds now = shelf->clock.uptime();
    // Drop what the server closed, what has unread bytes (nothing may arrive unasked) and what is old.
    std::erase_if(shelf->idle, [now](const auto& c) {
        return !c->isReady() || c->bytesAvailable() > 0 || now - c->idleSince() >= kIdleLifetime;
    });
    // The most recently used first: the one least likely to have been closed by the server.
    const auto found = std::find_if(shelf->idle.rbegin(), shelf->idle.rend(),
                                    [&](const auto& c) { return c->origin() == origin; });
    if (found == shelf->idle.rend()) {
        return nullptr;
    }
    auto connection = *found;
    // A reverse iterator's base() is one element further on. With A, B, C idle and B found, next
    // is A, whose base is B.
    shelf->idle.erase(std::next(found).base());
    shelf->busyPruned().push_back(connection);
    return connection;
}

std::shared_ptr<HTTPConnection> HTTPConnectionPool::Handle::fresh(const HTTPOrigin& origin) const {
    const auto shelf = m_shelf.lock();
    if (!shelf) {
        return nullptr;
    }
    auto connection = std::make_shared<HTTPConnection>(origin, shelf->tls ? *shelf->tls : defaultTLS());
    shelf->busyPruned().push_back(connection);
    connection->open();
    return connection;
}

void HTTPConnectionPool::Handle::giveBack(std::shared_ptr<HTTPConnection> connection) const {
    const auto shelf = m_shelf.lock();
    // A connection that is no longer ready is not shelved; it goes when its last owner does.
    if (!shelf || !connection->isReady()) {
        return;
    }
    // Detaches the finished exchange, so events on the idle connection do not reach it.
    connection->attach({});
    connection->setIdleSince(shelf->clock.uptime());
    std::erase_if(shelf->busy, [&](const auto& c) { return c.lock() == connection; });
    shelf->idle.push_back(std::move(connection));
    // One was added, so dropping one is enough: a ninth pushes out the longest idle.
    if (static_cast<int>(shelf->idle.size()) > kMaxIdle) {
        shelf->idle.erase(shelf->idle.begin());
    }
}

} // namespace quill
