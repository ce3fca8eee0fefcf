#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>
#include <utility>

namespace quill::stub {

/// What the stub service answers to one request. The builders cover the faults tests script: a status
/// with any body, extra headers, a delay before answering, a body that trickles out in pieces, a body
/// sent without a length, a body of a given size, a redirect and an HTML page.
struct StubReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    /// Wait before the status line goes out (cut short when the service stops).
    std::chrono::milliseconds delay{0};
    /// When above 0, the body is written in pieces of this many bytes with `trickleInterval` between.
    qsizetype trickleChunk = 0;
    std::chrono::milliseconds trickleInterval{0};
    /// Send the body with chunked transfer encoding, so the client learns its size only at the end.
    bool chunked = false;

    [[nodiscard]] static StubReply json(QByteArray body, int status = 200);
    [[nodiscard]] static StubReply text(QByteArray body, int status = 200,
                                        QByteArray contentType = "text/plain; charset=utf-8");
    /// An HTML error page, as a proxy or a misconfigured gateway sends it.
    [[nodiscard]] static StubReply html(int status = 200);
    [[nodiscard]] static StubReply redirect(int status, const QByteArray& location);
    /// A valid JSON object of exactly `bytes` bytes (at least 2): "{", blanks, "}".
    [[nodiscard]] static StubReply sized(qsizetype bytes);

    StubReply& withHeader(QByteArray name, QByteArray value);
    StubReply& withDelay(std::chrono::milliseconds wait);
    StubReply& withTrickle(qsizetype chunkBytes, std::chrono::milliseconds interval);
    StubReply& withChunkedEncoding();
};

} // namespace quill::stub
