/*
 * Runs HTTP responses through `HTTPResponseParser` and checks progress, fault, body, final status
 * and whether the connection may carry another request. One table drives the first test: `parse()`
 * turns a row into an `Outcome`, fed whole, byte by byte or in sevens, so the result must not
 * depend on where the bytes happen to be split. The second test looks at the status after an
 * interim reply and at the headers while the body is still open.
 */
#include "providers/HTTPResponseParser.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Progress = HTTPResponseParser::Progress;
using Fault = HTTPResponseParser::Fault;

// 1 MiB, or 1048576 bytes. The two chunks that add up to one byte more have their sizes written
// out in the table, so they must change with this value.
constexpr qsizetype kCap = 1024 * 1024;

const QByteArray kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// `fault` is set only when the parser ends in `Progress::fault`, and `body` is filled only on
// `complete`, so an oversize or cut response shows an empty body even if bytes of it had arrived.
struct Outcome {
    Progress progress = Progress::needMore;
    std::optional<Fault> fault;
    QByteArray body;
    bool reusable = false;
    int status = 0;
};

/// Feeds `input` in pieces of `piece` bytes (0: whole), then ends the stream when asked.
Outcome parse(const QByteArray& input, qsizetype piece, bool endStream, bool head = false) {
    HTTPResponseParser parser(head, {.maxBodyBytes = kCap});
    Progress progress = Progress::needMore;
    const qsizetype step = piece == 0 ? std::max<qsizetype>(input.size(), 1) : piece;
    // Bytes after a whole response are fed too: they make its connection unfit for another request.
    const auto feeding = [&] { return progress == Progress::needMore || progress == Progress::complete; };
    // The last piece is cut to what is left: the 27 bytes of the 204 reply go in as 7, 7, 7 and 6.
    // A fault or oversize stops the loop, so the parser is not fed again after a refusal.
    for (qsizetype at = 0; at < input.size() && feeding(); at += step) {
        progress = parser.feed(QByteArrayView(input).sliced(at, std::min(step, input.size() - at)));
    }
    // Ending the stream completes a close-delimited body and turns a cut one into `cutShort`. Rows
    // with `endStream` false must reach their result from the bytes alone.
    if (progress == Progress::needMore && endStream) {
        progress = parser.endOfStream();
    }
    Outcome outcome{progress, std::nullopt, {}, parser.leavesConnectionReusable(), parser.statusCode()};
    if (progress == Progress::fault) {
        outcome.fault = parser.fault();
    }
    if (progress == Progress::complete) {
        outcome.body = parser.takeBody();
    }
    return outcome;
}

TEST(HTTPResponseParser, FramingsAndTheirFaultsWholeOrByteByByte) {
    struct Case {
        const char* name;
        QByteArray input;
        bool endStream;
        Progress progress;
        std::optional<Fault> fault = std::nullopt;
        QByteArray body = {};
        bool reusable = false;
        bool head = false;
    };
    // 71680 bytes, used once in a chunk-size line that never ends and once as a header value.
    // Neither row is about the body cap: both expect `malformed`, not `oversize`.
    const QByteArray hugeValue(70 * 1024, 'a');
    // The size rows tell two refusals apart: a chunk size that does not fit 64 bits is
    // `malformed`, while twelve F digits fit but pass the cap and are `oversize`. The chunk pair
    // is 0x80000 + 0x80001 = 524288 + 524289 = 1048577 bytes, one over the cap though each chunk
    // alone is under it, and the refusal is due at the second size line, before any of its data.
    const Case cases[] = {
        {"Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, Progress::complete,
         std::nullopt, "hello", true},
        {"chunk extensions", kChunkedHead + "5;name=value\r\nhello\r\n6 ; a=\"b;c\"\r\n world\r\n0;x\r\n\r\n",
         false, Progress::complete, std::nullopt, "hello world", true},
        {"trailers", kChunkedHead + "5\r\nhello\r\n0\r\nX-Checksum: 1\r\nY: 2\r\n\r\n", false,
         Progress::complete, std::nullopt, "hello", true},
        {"upper-case size with leading zeros", kChunkedHead + "000A\r\n0123456789\r\n0\r\n\r\n", false,
         Progress::complete, std::nullopt, "0123456789", true},
        {"bare LF line ends", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n", false,
         Progress::complete, std::nullopt, "abc", true},
        {"close-delimited", "HTTP/1.1 200 OK\r\n\r\nhello", true, Progress::complete, std::nullopt, "hello"},
        {"interim 100 Continue",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", false,
         Progress::complete, std::nullopt, "ok", true},
        {"204 has no body",
         "HTTP/1.1 204 No Content\r\n\r\n",
         false,
         Progress::complete,
         std::nullopt,
         {},
         true},
        {"a HEAD reply has no body",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n",
         false,
         Progress::complete,
         std::nullopt,
         {},
         true,
         true},
        {"Connection: close",
         "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 2\r\n\r\nok", false,
         Progress::complete, std::nullopt, "ok", false},
        {"bytes after the response", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200", false,
         Progress::complete, std::nullopt, "ok", false},
        {"HTTP/1.0 is not kept", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, Progress::complete,
         std::nullopt, "ok", false},
        // Sizes and lengths past what fits or past the cap.
        {"chunk size overflow", kChunkedHead + "1FFFFFFFFFFFFFFFF\r\n", false, Progress::fault,
         Fault::malformed},
        {"chunk over the cap", kChunkedHead + "FFFFFFFFFFFF\r\n", false, Progress::oversize},
        {"chunks adding up past the cap",
         kChunkedHead + "80000\r\n" + QByteArray(0x80000, 'x') + "\r\n80001\r\n", false, Progress::oversize},
        {"Content-Length over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 524288000\r\n\r\n", false,
         Progress::oversize},
        {"close-delimited over the cap", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(kCap + 1, 'x'), false,
         Progress::oversize},
        // Chunks that do not parse.
        {"missing CRLF after chunk data", kChunkedHead + "5\r\nhello5\r\nworld\r\n0\r\n\r\n", false,
         Progress::fault, Fault::malformed},
        {"chunk longer than its size", kChunkedHead + "3\r\nhello\r\n0\r\n\r\n", false, Progress::fault,
         Fault::malformed},
        {"size not hex", kChunkedHead + "zz\r\n", false, Progress::fault, Fault::malformed},
        {"size with 0x", kChunkedHead + "0x5\r\nhello\r\n", false, Progress::fault, Fault::malformed},
        {"negative size", kChunkedHead + "-5\r\n", false, Progress::fault, Fault::malformed},
        {"empty size line", kChunkedHead + "\r\n", false, Progress::fault, Fault::malformed},
        {"endless chunk-size line", kChunkedHead + "5;" + hugeValue, false, Progress::fault,
         Fault::malformed},
        // Bodies that end before their framing says.
        {"cut inside a chunk", kChunkedHead + "5\r\nhel", true, Progress::fault, Fault::cutShort},
        {"cut before the last chunk", kChunkedHead + "5\r\nhello\r\n", true, Progress::fault,
         Fault::cutShort},
        {"cut inside the trailers", kChunkedHead + "5\r\nhello\r\n0\r\nX: 1\r\n", true, Progress::fault,
         Fault::cutShort},
        {"cut Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", true, Progress::fault,
         Fault::cutShort},
        {"cut head", "HTTP/1.1 200 OK\r\nContent-Le", true, Progress::fault, Fault::cutShort},
        {"nothing at all", "", true, Progress::fault, Fault::cutShort},
        // Heads that do not parse.
        {"not HTTP", "hello world\r\n\r\n", false, Progress::fault, Fault::malformed},
        {"header section over its bound", "HTTP/1.1 200 OK\r\nX: " + hugeValue + "\r\n\r\n", false,
         Progress::fault, Fault::malformed},
        {"folded header line", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\nContent-Length: 0\r\n\r\n", false,
         Progress::fault, Fault::malformed},
        {"space before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 0\r\n\r\n", false, Progress::fault,
         Fault::malformed},
        {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
         false, Progress::fault, Fault::malformed},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello", false, Progress::fault,
         Fault::malformed},
        {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, Progress::fault,
         Fault::malformed},
        {"transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false,
         Progress::fault, Fault::encoded},
    };
    for (const auto& c : cases) {
        // 0 feeds the row whole, so head and body arrive in one call. Single bytes split every
        // line end and number, and 7 puts the splits at shifting places.
        for (const qsizetype piece : {qsizetype{0}, qsizetype{1}, qsizetype{7}}) {
            // Only the two rows that carry half a megabyte or more are skipped; the 70 KiB ones
            // stay under 200000 bytes and still run byte by byte.
            if (piece == 1 && c.input.size() > 200'000) {
                continue; // byte by byte through a megabyte adds nothing but time
            }
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            const Outcome outcome = parse(c.input, piece, c.endStream, c.head);
            EXPECT_EQ(outcome.progress, c.progress);
            EXPECT_EQ(outcome.fault, c.fault);
            EXPECT_EQ(outcome.body, c.body);
            EXPECT_EQ(outcome.reusable, c.reusable);
        }
    }
}

TEST(HTTPResponseParser, KeepsTheFinalStatusAndHeadersAsSent) {
    // The 100 reply has a head of its own, which must not end the response or leave its status
    // behind.
    const Outcome outcome = parse(
        "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 0,
        false);
    EXPECT_EQ(outcome.status, 404);
    HTTPResponseParser parser(false, {});
    // With neither a Content-Length nor chunked coding the body runs until the connection closes,
    // so a whole head still gives `needMore`. The headers can be read at that point, before the
    // response is complete.
    ASSERT_EQ(parser.feed("HTTP/1.1 200 OK\r\nContent-Type:  text/plain \r\nX-A: 1\r\nX-A: 2\r\n\r\n"),
              Progress::needMore);
    // Blanks around a value are trimmed, and `X-A` stays two entries in the order sent rather than
    // one joined value.
    const QList<std::pair<QByteArray, QByteArray>> expected{
        {"Content-Type", "text/plain"}, {"X-A", "1"}, {"X-A", "2"}};
    EXPECT_EQ(parser.headers(), expected);
    EXPECT_TRUE(parser.hasHead());
}

} // namespace
} // namespace quill
