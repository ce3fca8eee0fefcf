#include "providers/HTTPExchange.h"

#include "AsyncTestSupport.h"
#include "core/async/RealClock.h"

#include <QNetworkProxy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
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

/// A self-signed certificate for 127.0.0.1 (no other name), valid for a century.
constexpr char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUQ/JcSFGRQWz7BX/04TU35CjugEkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMzExMzExNloYDzIxMjYxMTE5
MTEzMTE2WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASmJy3PS51qqvdaEZvYekp2Uc+RCT3mkXw/DVGrEEht3dlu8CzK0Mlt
xv8eXN+nTXRLw+SYpmcNpo5JpWihbB4Mo2QwYjAdBgNVHQ4EFgQU1Rn7H+MfuwEn
lLIF0iMYY/9ahn4wHwYDVR0jBBgwFoAU1Rn7H+MfuwEnlLIF0iMYY/9ahn4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQDtszUQ9WRKhUiYbkrPHwMo8v+bFSoscTLkO2Aaiu/BhQIgN/bkHZL/71U1MB8M
iClL9JowUKGOk6O8y/+ybhGFpQE=
-----END CERTIFICATE-----)";
constexpr char kPrivateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgS3Im6bnjIpYtjyMy
xgm2YKP0H2Hbx0UpaLjje0G0FFihRANCAASmJy3PS51qqvdaEZvYekp2Uc+RCT3m
kXw/DVGrEEht3dlu8CzK0Mltxv8eXN+nTXRLw+SYpmcNpo5JpWihbB4M
-----END PRIVATE KEY-----)";

/// What the scripted server does with one request.
enum class Answer {
    keepAlive,       ///< a whole reply, the connection kept open
    closeUnanswered, ///< closes the connection without a byte of reply
    resetUnanswered, ///< resets the connection without a byte of reply
    headThenClose,   ///< the first line of a reply, then closes
};

/// Reads whole requests on each connection and answers the n-th request of the server with the n-th
/// entry of its script (the last entry for the rest). Plain TCP, or TLS with the certificate above.
class ScriptedServer {
public:
    ScriptedServer(std::vector<Answer> script, bool tls)
        : m_script(std::move(script)) {
        if (tls) {
            auto server = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(QSslCertificate(kCertificate));
            configuration.setPrivateKey(QSslKey(kPrivateKey, QSsl::Ec));
            server->setSslConfiguration(configuration);
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                ++m_connections;
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer] { take(*socket, *buffer); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost));
    }

    [[nodiscard]] QUrl url(const char* host = "127.0.0.1") const {
        const bool tls = dynamic_cast<QSslServer*>(m_server.get()) != nullptr;
        return QUrl(QStringLiteral("%1://%2:%3/v1/chat/completions")
                        .arg(tls ? u"https" : u"http", QLatin1String(host))
                        .arg(m_server->serverPort()));
    }
    [[nodiscard]] int connections() const { return m_connections; }
    [[nodiscard]] int requests() const { return m_requests; }

private:
    void take(QTcpSocket& socket, QByteArray& buffer) {
        buffer += socket.readAll();
        const auto headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            return;
        }
        const auto lengthAt = buffer.toLower().indexOf("content-length:");
        const qsizetype length = lengthAt < 0 || lengthAt > headEnd
                                     ? 0
                                     : buffer.mid(lengthAt + 15, 8).split('\r')[0].trimmed().toInt();
        if (buffer.size() < headEnd + 4 + length) {
            return;
        }
        buffer.remove(0, headEnd + 4 + length);
        const Answer answer = m_script[std::min<size_t>(m_requests++, m_script.size() - 1)];
        switch (answer) {
        case Answer::keepAlive:
            socket.write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            return;
        case Answer::headThenClose:
            socket.write("HTTP/1.1 200 OK\r\n");
            socket.flush();
            socket.disconnectFromHost();
            return;
        case Answer::resetUnanswered: {
            const linger immediate{1, 0};
            ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediate,
                         sizeof immediate);
            socket.abort();
            return;
        }
        case Answer::closeUnanswered:
            socket.disconnectFromHost();
            return;
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    std::vector<Answer> m_script;
    int m_connections = 0;
    int m_requests = 0;
};

class HTTPExchangeConnections : public testing::Test {
protected:
    void SetUp() override { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    std::optional<HTTPExchange::Outcome> post(HTTPConnectionPool& pool, const QUrl& url,
                                              const QByteArray& method = "POST") {
        HTTPRequest request;
        request.method = method;
        request.request.setUrl(url);
        request.body = method == "POST" ? QByteArray("{}") : QByteArray();
        return test::awaitInLoop(HTTPExchange::run(pool.handle(), request, {}, {}));
    }

    static bool isReply(const std::optional<HTTPExchange::Outcome>& outcome) {
        return outcome && std::holds_alternative<HTTPReply>(*outcome) &&
               std::get<HTTPReply>(*outcome).body == "ok";
    }
};

TEST_F(HTTPExchangeConnections, ARequestIsSentAgainOnlyWhenAReusedConnectionEndedBeforeAnyReplyByte) {
    struct Case {
        const char* name;
        Answer second; // the answer to the second request, on the connection the first one left idle
        bool secondIsReply;
        int requestsSeen;
        int connections;
    };
    const Case cases[] = {
        {"kept alive", Answer::keepAlive, true, 2, 1},
        {"closed unanswered: sent again on a new connection", Answer::closeUnanswered, true, 3, 2},
        {"reset unanswered: sent again on a new connection", Answer::resetUnanswered, true, 3, 2},
        {"answer begun, then closed: never sent again", Answer::headThenClose, false, 2, 1},
    };
    for (const auto& c : cases) {
        for (const QByteArray method : {"POST", "GET"}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << method.constData());
            ScriptedServer server({Answer::keepAlive, c.second, Answer::keepAlive}, false);
            HTTPConnectionPool pool(RealClock::shared());
            ASSERT_TRUE(isReply(post(pool, server.url(), method)));
            const auto second = post(pool, server.url(), method);
            ASSERT_TRUE(second.has_value());
            EXPECT_EQ(isReply(second), c.secondIsReply);
            if (!c.secondIsReply) {
                EXPECT_TRUE(std::holds_alternative<TransportError>(*second));
            }
            EXPECT_EQ(server.requests(), c.requestsSeen);
            EXPECT_EQ(server.connections(), c.connections);
        }
    }
}

TEST_F(HTTPExchangeConnections, ANewConnectionThatEndsUnansweredIsATransportFailureNotARetry) {
    for (const Answer answer : {Answer::closeUnanswered, Answer::resetUnanswered}) {
        ScriptedServer server({answer}, false);
        HTTPConnectionPool pool(RealClock::shared());
        const auto outcome = post(pool, server.url());
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(std::holds_alternative<TransportError>(*outcome));
        EXPECT_EQ(std::get<TransportError>(*outcome).code, QNetworkReply::RemoteHostClosedError);
        EXPECT_EQ(server.requests(), 1);
    }
}

TEST_F(HTTPExchangeConnections, TLSVerifiesTheCertificateAndTheHostName) {
    if (!QSslSocket::supportsSsl()) {
        GTEST_SKIP() << "no TLS backend";
    }
    ScriptedServer server({Answer::keepAlive}, true);
    {
        SCOPED_TRACE("self-signed, with the system's authorities");
        HTTPConnectionPool pool(RealClock::shared());
        const auto outcome = post(pool, server.url());
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(std::holds_alternative<TransportError>(*outcome));
        EXPECT_EQ(std::get<TransportError>(*outcome).code, QNetworkReply::SslHandshakeFailedError);
        EXPECT_EQ(server.requests(), 0);
    }
    QSslConfiguration trusting = HTTPConnectionPool::defaultTLS();
    trusting.setCaCertificates({QSslCertificate(kCertificate)});
    {
        SCOPED_TRACE("a trusted certificate for another name");
        HTTPConnectionPool pool(RealClock::shared(), trusting);
        const auto outcome = post(pool, server.url("localhost"));
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(std::holds_alternative<TransportError>(*outcome));
        EXPECT_EQ(std::get<TransportError>(*outcome).code, QNetworkReply::SslHandshakeFailedError);
        EXPECT_EQ(server.requests(), 0);
    }
    {
        SCOPED_TRACE("trusted and the right name: one handshake for both requests");
        HTTPConnectionPool pool(RealClock::shared(), trusting);
        const int before = server.connections();
        EXPECT_TRUE(isReply(post(pool, server.url())));
        EXPECT_TRUE(isReply(post(pool, server.url())));
        EXPECT_EQ(server.requests(), 2);
        EXPECT_EQ(server.connections() - before, 1);
    }
}

} // namespace
} // namespace quill
