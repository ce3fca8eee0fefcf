#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace quill {

/// Reads one HTTP/1.1 response as it arrives, in pieces of any size: the status line, the header
/// section and a body framed by Content-Length, chunked transfer coding or the end of the connection.
/// Holds at most the header bound, one chunk-size line and the body up to its cap; anything that does
/// not parse, or ends before its framing says it is complete, is a fault, never a response.
class HTTPResponseParser {
public:
    struct Limits {
        /// The status line and header fields together (interim responses and trailers included).
        qsizetype maxHeaderBytes = 64 * 1024;
        /// The body may hold at most this many bytes.
        std::optional<qsizetype> maxBodyBytes;
    };

    enum class Progress {
        needMore, ///< nothing decided yet
        complete, ///< the response is whole
        oversize, ///< the body grew (or was announced) past its cap; reading stopped
        fault,    ///< see `fault()`
    };

    enum class Fault {
        malformed, ///< not HTTP/1.x, a header or chunk that does not parse, a section over its bound
        cutShort,  ///< the connection ended before the response was complete
        encoded,   ///< a transfer coding other than chunked
    };

    /// `headRequest`: the response to a HEAD request has no body whatever its headers say.
    HTTPResponseParser(bool headRequest, Limits limits);

    /// Takes the next bytes from the connection.
    [[nodiscard]] Progress feed(QByteArrayView data);
    /// The connection ended in order: completes a close-delimited body, a fault otherwise.
    [[nodiscard]] Progress endOfStream();

    /// True once the status line and headers of the final response have been read.
    [[nodiscard]] bool hasHead() const { return m_headDone; }
    [[nodiscard]] int statusCode() const { return m_status; }
    [[nodiscard]] const QList<std::pair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    [[nodiscard]] QByteArray takeBody() { return std::exchange(m_body, {}); }
    [[nodiscard]] Fault fault() const { return m_fault; }
    [[nodiscard]] const QString& faultMessage() const { return m_faultMessage; }
    /// Bytes taken from the connection so far.
    [[nodiscard]] qint64 bytesSeen() const { return m_seen; }
    /// The connection may carry another request: a whole HTTP/1.1 response, framed by its headers, with
    /// nothing after it, and no "Connection: close".
    [[nodiscard]] bool leavesConnectionReusable() const;

private:
    enum class Stage {
        head,
        fixedBody,
        chunkSize,
        chunkData,
        chunkEnd,
        trailers,
        untilClose,
        complete,
        failed
    };

    Progress takeLine(QByteArrayView& data);
    Progress onLine(QByteArrayView line);
    Progress onHeadLine(QByteArrayView line);
    Progress onHeadEnd();
    Progress onChunkSize(QByteArrayView line);
    Progress takeBody(QByteArrayView& data, qint64& remaining);
    Progress fail(Fault fault, QString message);
    Progress finish();

    bool m_headRequest;
    Limits m_limits;
    Stage m_stage = Stage::head;
    bool m_statusSeen = false;
    bool m_headDone = false;
    int m_status = 0;
    bool m_http11 = false;
    bool m_reusable = true;
    int m_interimResponses = 0;
    qsizetype m_headBytes = 0;
    QByteArray m_line; // the part of a line that has arrived so far
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    qint64 m_remaining = 0; // of a Content-Length body or of the current chunk
    qint64 m_seen = 0;
    Fault m_fault = Fault::malformed;
    QString m_faultMessage;
};

} // namespace quill
