#include "providers/HTTPConnection.h"

#include <QSslSocket>

namespace quill {

HTTPConnection::HTTPConnection(HTTPOrigin origin, const QSslConfiguration& tls)
    : m_origin(std::move(origin))
    , m_socket(std::make_unique<QSslSocket>()) {
    QSslSocket* socket = m_socket.get();
    socket->setReadBufferSize(kReadAheadBytes);
    if (m_origin.tls) {
        socket->setSslConfiguration(tls);
        socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
        QObject::connect(socket, &QSslSocket::encrypted, socket, [this] { notify(&Handlers::ready); });
    } else {
        QObject::connect(socket, &QSslSocket::connected, socket, [this] { notify(&Handlers::ready); });
    }
    const auto progress = [this] { notify(&Handlers::progress); };
    QObject::connect(socket, &QSslSocket::readyRead, socket, progress);
    QObject::connect(socket, &QSslSocket::bytesWritten, socket, progress);
    QObject::connect(socket, &QSslSocket::errorOccurred, socket,
                     [this](QAbstractSocket::SocketError error) { onEnded(error); });
    QObject::connect(socket, &QSslSocket::disconnected, socket,
                     [this] { onEnded(QAbstractSocket::RemoteHostClosedError); });
}

HTTPConnection::~HTTPConnection() {
    m_socket->disconnect();
    m_socket->abort();
    // The socket may be the sender of the signal being handled right now.
    m_socket.release()->deleteLater();
}

void HTTPConnection::open() {
    if (m_origin.tls) {
        m_socket->connectToHostEncrypted(m_origin.host, m_origin.port);
    } else {
        m_socket->connectToHost(m_origin.host, m_origin.port);
    }
}

bool HTTPConnection::isReady() const {
    return !m_ended && m_socket->state() == QAbstractSocket::ConnectedState &&
           (!m_origin.tls || m_socket->isEncrypted());
}

void HTTPConnection::attach(Handlers handlers) {
    m_handlers = std::move(handlers);
}

void HTTPConnection::write(const QByteArray& bytes) {
    m_socket->write(bytes);
}

qint64 HTTPConnection::read(char* data, qint64 max) {
    return m_socket->isReadable() ? m_socket->read(data, max) : 0;
}

qint64 HTTPConnection::bytesAvailable() const {
    return m_socket->bytesAvailable();
}

void HTTPConnection::abort() {
    m_ended = true;
    m_handlers = {};
    m_socket->abort();
}

void HTTPConnection::close(const QString& message) {
    if (m_ended) {
        return;
    }
    m_ended = true;
    const auto ended = std::exchange(m_handlers, {}).ended;
    m_socket->abort();
    if (ended) {
        ended(QAbstractSocket::UnknownSocketError, message);
    }
}

void HTTPConnection::notify(std::function<void()> Handlers::*handler) {
    // A copy: the handler may detach, which would destroy the function while it runs.
    if (const auto call = m_handlers.*handler) {
        call();
    }
}

void HTTPConnection::onEnded(QAbstractSocket::SocketError error) {
    if (m_ended) {
        return;
    }
    m_ended = true;
    if (m_handlers.ended) {
        // A copy: the handler may detach or drop this connection.
        const auto ended = m_handlers.ended;
        ended(error, m_socket->errorString());
    }
}

} // namespace quill
