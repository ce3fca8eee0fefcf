#pragma once

#include "core/async/Clock.h"

#include <QAbstractSocket>
#include <QSslConfiguration>
#include <QString>
#include <functional>
#include <memory>

class QSslSocket;

namespace quill {

/// Where a connection goes: scheme, host (ASCII) and port.
struct HTTPOrigin {
    bool tls = false;
    QString host;
    quint16 port = 0;

    friend bool operator==(const HTTPOrigin&, const HTTPOrigin&) = default;
};

/// One client connection, plain TCP or TLS, over the application's proxy setting. TLS verifies the
/// peer against the system's certificate authorities (or those of the given configuration) and the
/// host name; there is no way to skip that. The socket reads ahead at most a small, fixed amount, so
/// what a server sends waits in the kernel until it is asked for. Main thread only.
class HTTPConnection {
public:
    /// What the connection reports to the exchange that uses it.
    struct Handlers {
        std::function<void()> ready;    ///< connected (and the TLS handshake done)
        std::function<void()> progress; ///< bytes arrived or left
        /// The connection ended: in order (`error` RemoteHostClosedError) or by a failure.
        std::function<void(QAbstractSocket::SocketError error, QString message)> ended;
    };

    /// Bytes the socket may hold that nobody has read yet.
    static constexpr qint64 kReadAheadBytes = 64 * 1024;

    HTTPConnection(HTTPOrigin origin, const QSslConfiguration& tls);
    ~HTTPConnection();
    HTTPConnection(const HTTPConnection&) = delete;
    HTTPConnection& operator=(const HTTPConnection&) = delete;

    [[nodiscard]] const HTTPOrigin& origin() const { return m_origin; }

    /// Starts connecting; `ready` follows.
    void open();
    /// Connected, handshake done, and not closed since.
    [[nodiscard]] bool isReady() const;
    /// Whoever receives the connection's events from now on; an empty set detaches.
    void attach(Handlers handlers);

    void write(const QByteArray& bytes);
    /// Reads at most `max` bytes of what has arrived.
    [[nodiscard]] qint64 read(char* data, qint64 max);
    [[nodiscard]] qint64 bytesAvailable() const;
    /// Closes at once; no handler is called.
    void abort();
    /// Closes at once and reports it to the handlers as UnknownSocketError with `message`.
    void close(const QString& message);

    /// Exchanges answered in full on this connection.
    [[nodiscard]] int exchangesServed() const { return m_served; }
    void countExchange() { ++m_served; }
    /// When the connection last went idle (on the pool's clock).
    [[nodiscard]] Nanoseconds idleSince() const { return m_idleSince; }
    void setIdleSince(Nanoseconds at) { m_idleSince = at; }

private:
    void notify(std::function<void()> Handlers::*handler);
    void onEnded(QAbstractSocket::SocketError error);

    HTTPOrigin m_origin;
    std::unique_ptr<QSslSocket> m_socket;
    Handlers m_handlers;
    bool m_ended = false;
    int m_served = 0;
    Nanoseconds m_idleSince{0};
};

} // namespace quill
