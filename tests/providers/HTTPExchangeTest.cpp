#include "providers/HTTPExchange.h"

#include "AsyncTestSupport.h"
#include "core/async/RealClock.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <sys/socket.h>

namespace quill {
namespace {

/// Answers every request with the same raw bytes and then ends the connection: closed in order, or
/// reset (so nothing that was announced but not sent will follow).
class RawReplyServer {
public:
    RawReplyServer(QByteArray reply, bool reset)
        : m_reply(std::move(reply))
        , m_reset(reset) {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(*socket); });
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }

    [[nodiscard]] QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/reply").arg(m_server.serverPort()));
    }

private:
    void answer(QTcpSocket& socket) {
        m_request += socket.readAll();
        if (!m_request.contains("\r\n\r\n")) {
            return;
        }
        m_request.clear();
        socket.write(m_reply);
        socket.flush();
        socket.waitForBytesWritten(1000);
        if (m_reset) {
            const linger immediate{1, 0}; // close with RST
            ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate,
                         sizeof immediate);
            socket.abort();
        } else {
            socket.disconnectFromHost();
        }
        socket.deleteLater();
    }

    QTcpServer m_server;
    QByteArray m_reply;
    bool m_reset;
    QByteArray m_request;
};

TEST(HTTPExchange, ABodyCutShortOrUndecodableIsATransportFailureNeverAReply) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    struct Case {
        const char* name;
        QByteArray reply;
        bool reset;
        bool isReply; // else a TransportError
    };
    const Case cases[] = {
        {"whole body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", false, true},
        {"closed mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhe", false,
         false},
        {"reset mid-body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhe", true,
         false},
        {"broken gzip",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello",
         false, false},
        {"error status keeps its body",
         "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawReplyServer server(c.reply, c.reset);
        HTTPConnectionPool pool(RealClock::shared());
        HTTPRequest request;
        request.request.setUrl(server.url());
        auto outcome = test::awaitInLoop(HTTPExchange::run(pool.handle(), request, {}, {}));
        ASSERT_TRUE(outcome.has_value());
        if (c.isReply) {
            EXPECT_TRUE(std::holds_alternative<HTTPReply>(*outcome));
        } else {
            ASSERT_TRUE(std::holds_alternative<TransportError>(*outcome))
                << "body: " << std::get<HTTPReply>(*outcome).body.toStdString();
        }
    }
}

} // namespace
} // namespace quill
