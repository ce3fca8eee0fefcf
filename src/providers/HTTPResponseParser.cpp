/*
 * Parses an HTTP/1.x response piece by piece, however the bytes are split. feed() loops over a
 * piece and lets the current stage choose between takeLine(), for the head and the chunk framing,
 * and takeBody(), for body bytes. At the end of the head, onHeadEnd() picks the framing: a fixed
 * length, chunks, or everything until the connection closes. The owner calls endOfStream() when
 * the connection ends, since only the last of these framings may end that way. The complete and
 * failed stages are final.
 */
#include "providers/HTTPResponseParser.h"

#include <algorithm>

namespace quill {

namespace {

/// A chunk-size line with its extensions; far more than any server sends.
constexpr qsizetype kMaxChunkLineBytes = 4096;
/// Hex digits of a chunk size that still fit comfortably in 64 bits.
constexpr qsizetype kMaxChunkSizeDigits = 15;
/// 100 Continue and its kind before the final response.
constexpr int kMaxInterimResponses = 8;

bool isTokenChar(char c) {
    static constexpr QByteArrayView kSpecials = "!#$%&'*+-.^_`|~";
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kSpecials.contains(c);
}

bool isToken(QByteArrayView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

QByteArrayView trimmedOWS(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
        text.chop(1);
    }
    return text;
}

// Gives -1 for anything that is not a hex digit; onChunkSize() uses that to refuse a line before
// it computes with it.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// The comma-separated elements of every field called `name`, trimmed and lowercased.
QList<QByteArray> listValues(const QList<std::pair<QByteArray, QByteArray>>& headers, QByteArrayView name) {
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // Empty elements are kept, so "5,,5" gives three values. A Content-Length field without a
        // value therefore counts as present and is refused as invalid, not taken for a missing
        // one.
        for (const auto& element : value.split(',')) {
            values.append(trimmedOWS(element).toByteArray().toLower());
        }
    }
    return values;
}

} // namespace

HTTPResponseParser::HTTPResponseParser(bool headRequest, Limits limits)
    : m_headRequest(headRequest)
    , m_limits(limits) {}

bool HTTPResponseParser::leavesConnectionReusable() const {
    // All three are needed: the reply was read to its end, nothing spoke against reuse on the way,
    // and the server answered as HTTP/1.1, where connections persist unless it says otherwise.
    return m_stage == Stage::complete && m_reusable && m_http11;
}

HTTPResponseParser::Progress HTTPResponseParser::fail(Fault fault, QString message) {
    m_stage = Stage::failed;
    m_fault = fault;
    m_faultMessage = std::move(message);
    // A partial body is dropped, so a failed reply leaves nothing that could be taken for a whole
    // one.
    m_body.clear();
    return Progress::fault;
}

HTTPResponseParser::Progress HTTPResponseParser::finish() {
    m_stage = Stage::complete;
    return Progress::complete;
}

HTTPResponseParser::Progress HTTPResponseParser::feed(QByteArrayView data) {
    // Counted before parsing, so even an incomplete first line counts as a reply that has begun;
    // endOfStream() words its message by it.
    m_seen += data.size();
    while (!data.isEmpty()) {
        Progress progress = Progress::needMore;
        switch (m_stage) {
        case Stage::head:
        case Stage::chunkSize:
        case Stage::chunkEnd:
        case Stage::trailers:
            // The helpers take `data` by reference and cut off what they used, so each round goes
            // on where the last one stopped, possibly in another stage.
            progress = takeLine(data);
            break;
        case Stage::fixedBody:
        case Stage::chunkData:
        case Stage::untilClose:
            progress = takeBody(data, m_remaining);
            break;
        case Stage::complete:
            // Nothing is sent before a request, so whatever follows a response is not ours to read.
            m_reusable = false;
            return Progress::complete;
        case Stage::failed:
            return Progress::fault;
        }
        if (progress != Progress::needMore) {
            // Bytes left over after the last one of the response arrived unasked. They are not
            // parsed, but the connection must not serve another request.
            if (progress == Progress::complete && !data.isEmpty()) {
                m_reusable = false;
            }
            return progress;
        }
    }
    return m_stage == Stage::complete ? Progress::complete : Progress::needMore;
}

// Only a body without stated framing may end with the connection. If 10 bytes were announced and 6
// came, or the last chunk is missing, the reply is cut short.
HTTPResponseParser::Progress HTTPResponseParser::endOfStream() {
    switch (m_stage) {
    case Stage::complete:
        return Progress::complete;
    case Stage::failed:
        return Progress::fault;
    case Stage::untilClose:
        m_reusable = false;
        return finish();
    case Stage::head:
        if (m_seen == 0) {
            return fail(Fault::cutShort, QStringLiteral("The connection closed before any reply arrived"));
        }
        break;
    default:
        break;
    }
    return fail(Fault::cutShort, QStringLiteral("The connection closed before the whole body arrived"));
}

// Moves bytes up to and including the next LF into m_line and passes the line on once it is whole.
// "HTTP/1.1 20" followed by "0 OK\r\n" thus becomes one line. The bound is tested before anything
// is appended, so a line without an end cannot grow past it.
HTTPResponseParser::Progress HTTPResponseParser::takeLine(QByteArrayView& data) {
    qsizetype bound = kMaxChunkLineBytes;
    if (m_stage == Stage::head || m_stage == Stage::trailers) {
        // What is left of one allowance for all header lines. m_headBytes is not reset, so interim
        // responses, the final head and the trailers share it.
        bound = m_limits.maxHeaderBytes - m_headBytes;
    } else if (m_stage == Stage::chunkEnd) {
        // Only CR LF, or a bare LF, may follow a chunk's data. With a chunk size of 3 and the data
        // "abcd\r\n", the three bytes "d\r\n" are left and exceed the bound.
        bound = 2;
    }
    const qsizetype end = data.indexOf('\n');
    const qsizetype taken = end < 0 ? data.size() : end + 1;
    if (m_line.size() + taken > bound) {
        switch (m_stage) {
        case Stage::chunkEnd:
            return fail(Fault::malformed, QStringLiteral("A chunk is longer than its size says"));
        case Stage::chunkSize:
            return fail(Fault::malformed, QStringLiteral("A chunk-size line is too long"));
        default:
            return fail(Fault::malformed, QStringLiteral("The reply's header section is too large"));
        }
    }
    m_line.append(data.first(taken));
    data = data.sliced(taken);
    if (end < 0) {
        return Progress::needMore;
    }
    if (m_stage == Stage::head || m_stage == Stage::trailers) {
        m_headBytes += m_line.size();
    }
    // m_line must be empty before onLine() runs, as the next line is collected in it. `line` owns
    // the bytes that the handlers view.
    QByteArray line = std::exchange(m_line, {});
    line.chop(line.endsWith("\r\n") ? 2 : 1); // a bare LF ends a line as well
    return onLine(line);
}

HTTPResponseParser::Progress HTTPResponseParser::onLine(QByteArrayView line) {
    switch (m_stage) {
    case Stage::head:
        return onHeadLine(line);
    case Stage::chunkSize:
        return onChunkSize(line);
    case Stage::chunkEnd:
        // One surplus byte before a bare LF stays within the bound of 2, so it is caught here.
        if (!line.isEmpty()) {
            return fail(Fault::malformed, QStringLiteral("A chunk is longer than its size says"));
        }
        m_stage = Stage::chunkSize;
        return Progress::needMore;
    case Stage::trailers:
        // Trailer fields carry nothing we use; the section ends with an empty line.
        return line.isEmpty() ? finish() : Progress::needMore;
    default:
        return Progress::needMore;
    }
}

HTTPResponseParser::Progress HTTPResponseParser::onHeadLine(QByteArrayView line) {
    // The first line of each head, interim ones included. "HTTP/1.1 200" is the shortest that
    // passes, with 12 characters: the minor version at index 7, a space at 8 and the status at 9
    // to 11.
    if (!m_statusSeen) {
        // HTTP/1.x SP 3DIGIT [SP reason]
        const bool shaped =
            line.size() >= 12 && line.startsWith("HTTP/1.") && (line[7] == '0' || line[7] == '1') &&
            line[8] == ' ' &&
            std::all_of(line.begin() + 9, line.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }) &&
            (line.size() == 12 || line[12] == ' ');
        if (!shaped) {
            return fail(Fault::malformed, QStringLiteral("The reply is not an HTTP/1.1 response"));
        }
        m_statusSeen = true;
        m_http11 = line[7] == '1';
        m_status = line.sliced(9, 3).toInt();
        return Progress::needMore;
    }
    if (line.isEmpty()) {
        return onHeadEnd();
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.first(colon))) {
        // Folded lines and names with spaces included: they have been used to smuggle headers.
        return fail(Fault::malformed, QStringLiteral("The reply has a header field that does not parse"));
    }
    // Only the first colon separates, so a value may contain more of them. Repeated fields are all
    // kept in order, which listValues() needs to compare them.
    m_headers.append({line.first(colon).toByteArray(), trimmedOWS(line.sliced(colon + 1)).toByteArray()});
    return Progress::needMore;
}

// The order of the tests matters: replies that never have a body come first, then chunks, then a
// length, and reading until the close is what remains.
HTTPResponseParser::Progress HTTPResponseParser::onHeadEnd() {
    // Must precede the test for interim responses, whose range includes 101: after a switch no
    // further HTTP response would follow.
    if (m_status == 101) {
        return fail(Fault::malformed, QStringLiteral("The server switched protocols"));
    }
    if (m_status >= 100 && m_status < 200) {
        if (++m_interimResponses > kMaxInterimResponses) {
            return fail(Fault::malformed, QStringLiteral("The reply's header section is too large"));
        }
        // An interim response is discarded whole, and the next line must be a status line again.
        m_statusSeen = false;
        m_headers.clear();
        return Progress::needMore;
    }
    // Reached for the final response only, so the head is not reported as done while an interim
    // one is being read.
    m_headDone = true;
    for (const auto& option : listValues(m_headers, "Connection")) {
        if (option == "close") {
            m_reusable = false;
        }
    }
    // These end with the head whatever their fields say. A reply to HEAD with "Content-Length:
    // 5000" is complete here; waiting for the bytes would hang.
    if (m_headRequest || m_status == 204 || m_status == 304) {
        return finish();
    }
    const auto codings = listValues(m_headers, "Transfer-Encoding");
    const auto lengths = listValues(m_headers, "Content-Length");
    if (!codings.isEmpty()) {
        if (std::any_of(codings.begin(), codings.end(), [](const QByteArray& c) { return c != "chunked"; })) {
            return fail(Fault::encoded,
                        QStringLiteral("The reply came in a transfer coding that was not asked for"));
        }
        if (!lengths.isEmpty()) {
            m_reusable = false; // both framings: the length is ignored and the connection not trusted
        }
        m_stage = Stage::chunkSize;
        return Progress::needMore;
    }
    if (!lengths.isEmpty()) {
        const QByteArray& first = lengths.front();
        // At most 18 digits stay below the 64-bit limit, so the conversion cannot overflow.
        // Repeated lengths must match as text: "5, 5" is accepted, "5, 6" and "5, 05" are not.
        const bool valid =
            first.size() <= 18 && isToken(first) &&
            std::all_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            std::all_of(lengths.begin(), lengths.end(), [&](const QByteArray& l) { return l == first; });
        if (!valid) {
            return fail(Fault::malformed, QStringLiteral("The reply's Content-Length is not valid"));
        }
        m_remaining = first.toLongLong();
        // The announced length alone is enough to refuse the reply, before any of its body is
        // stored.
        if (m_limits.maxBodyBytes && m_remaining > *m_limits.maxBodyBytes) {
            m_stage = Stage::failed;
            return Progress::oversize;
        }
        // Has to finish here: with no body bytes to come, feed() would never reach takeBody() and
        // the exchange would wait for nothing.
        if (m_remaining == 0) {
            return finish();
        }
        m_stage = Stage::fixedBody;
        return Progress::needMore;
    }
    // Without a length or chunks the body ends where the connection does, so there is nothing left
    // to reuse.
    m_reusable = false;
    m_stage = Stage::untilClose;
    return Progress::needMore;
}

// Reads the size in hex and sets the next stage: "1A;x=y" announces 26 bytes of data, and a size
// of 0 leads to the trailers.
HTTPResponseParser::Progress HTTPResponseParser::onChunkSize(QByteArrayView line) {
    // chunk-size [BWS ";" extension...]; extensions mean nothing to us
    const qsizetype semicolon = line.indexOf(';');
    const QByteArrayView digits = trimmedOWS(semicolon < 0 ? line : line.first(semicolon));
    if (digits.isEmpty() ||
        std::any_of(digits.begin(), digits.end(), [](char c) { return hexValue(c) < 0; })) {
        return fail(Fault::malformed, QStringLiteral("A chunk size does not parse"));
    }
    qsizetype first = 0;
    // Leading zeros do not count towards the digit limit. The last digit is always kept, so "000"
    // still reads as 0.
    while (first < digits.size() - 1 && digits[first] == '0') {
        ++first;
    }
    // Fifteen hex digits give at most 2^60 - 1, so the sum below cannot overflow.
    if (digits.size() - first > kMaxChunkSizeDigits) {
        return fail(Fault::malformed, QStringLiteral("A chunk size is out of range"));
    }
    qint64 size = 0;
    for (const char c : digits.sliced(first)) {
        size = size * 16 + hexValue(c);
    }
    if (size == 0) {
        m_stage = Stage::trailers;
        return Progress::needMore;
    }
    // Compares with the room left, which avoids adding a huge size to the body's length. With a
    // cap of 100 and 90 bytes held, a chunk of 16 is refused before its data is read.
    if (m_limits.maxBodyBytes && size > *m_limits.maxBodyBytes - m_body.size()) {
        m_stage = Stage::failed;
        return Progress::oversize;
    }
    m_remaining = size;
    m_stage = Stage::chunkData;
    return Progress::needMore;
}

// `remaining` counts down the fixed length or the current chunk; a body that runs until the close
// ignores it.
HTTPResponseParser::Progress HTTPResponseParser::takeBody(QByteArrayView& data, qint64& remaining) {
    qsizetype taken = data.size();
    if (m_stage != Stage::untilClose) {
        // Takes no more than what is due. With 5 bytes remaining and 9 in the piece, 4 stay in
        // `data` for the next stage, or show up in feed() as surplus.
        taken = static_cast<qsizetype>(std::min<qint64>(remaining, data.size()));
    }
    // Tested before the append, so the body never exceeds its cap, not even for a moment. Without
    // a stated length this is the only check on its size.
    if (m_limits.maxBodyBytes && taken > *m_limits.maxBodyBytes - m_body.size()) {
        m_stage = Stage::failed;
        m_body.clear();
        return Progress::oversize;
    }
    m_body.append(data.first(taken));
    data = data.sliced(taken);
    if (m_stage == Stage::untilClose) {
        return Progress::needMore;
    }
    remaining -= taken;
    if (remaining > 0) {
        return Progress::needMore;
    }
    if (m_stage == Stage::fixedBody) {
        return finish();
    }
    // A finished chunk is not the end of the body: its line end comes next, then another size
    // line.
    m_stage = Stage::chunkEnd;
    return Progress::needMore;
}

} // namespace quill
