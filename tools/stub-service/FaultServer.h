#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace quill::stub {

/// How a fault reply frames its body.
enum class BodyFraming {
    contentLength, ///< "Content-Length" announces the size
    chunked,       ///< chunked transfer encoding with a closing zero chunk
    closeDelimited ///< neither: the body ends when the connection closes
};

/// One scripted reply of the fault server: headers exactly as given, then a body written in pieces as
/// fast as the client takes it, so a huge body costs the server almost no memory.
struct FaultReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
    BodyFraming framing = BodyFraming::contentLength;
    /// The body: `prefix`, then `fillBytes` blanks. A deflate-encoded body goes in `prefix` whole.
    QByteArray prefix;
    qint64 fillBytes = 0;
    /// When set, the connection ends after this many body bytes, before the framing says it is complete.
    std::optional<qint64> cutAfter;
    /// When set, the server sends this many body bytes and then nothing more, keeping the connection open
    /// until it stops.
    std::optional<qint64> stallAfter;
    /// How a cut (or a close-delimited end) closes the connection: in order, or with a reset.
    bool reset = false;

    /// `bytes` of zeros compressed with zlib, as "Content-Encoding: deflate" sends them.
    [[nodiscard]] static QByteArray deflatedZeros(qint64 bytes);
};

/// A loopback server that answers every request with the scripted reply, on its own thread, and counts
/// the body bytes it managed to hand to the kernel. For framing and size faults that the stub service
/// (which holds whole bodies in memory and frames them itself) cannot produce.
class FaultServer {
public:
    explicit FaultServer(FaultReply reply);
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    /// Binds 127.0.0.1 on a free port and starts serving.
    [[nodiscard]] Result<quint16, QString> start();
    /// Stops serving and closes every connection. Safe to call more than once.
    void stop();

    /// "http://127.0.0.1:<port>"
    [[nodiscard]] QString baseURL() const;
    /// Body bytes written so far over all connections.
    [[nodiscard]] qint64 bodyBytesWritten() const;
    /// Connections that have ended (written in full, cut, or dropped by the client).
    [[nodiscard]] int connectionsEnded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quill::stub
