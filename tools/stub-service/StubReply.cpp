/*
 * Builds StubReply values in two stages: a static builder sets status, content type and body, then
 * the chained calls change that same object and return a reference to it. Nothing is sent or
 * waited for here; delay, trickle and chunking are only stored for the service to act on.
 */
#include "stub-service/StubReply.h"

namespace quill::stub {

StubReply StubReply::json(QByteArray body, int status) {
    StubReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

StubReply StubReply::text(QByteArray body, int status, QByteArray contentType) {
    StubReply reply;
    reply.status = status;
    reply.contentType = std::move(contentType);
    reply.body = std::move(body);
    return reply;
}

StubReply StubReply::html(int status) {
    return text("<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                "<body><h1>Bad Gateway</h1></body></html>\n",
                status, "text/html; charset=utf-8");
}

StubReply StubReply::redirect(int status, const QByteArray& location) {
    StubReply reply = text({}, status);
    reply.headers.append({"Location", location});
    return reply;
}

StubReply StubReply::sized(qsizetype bytes) {
    // Raising the size to at least 2 keeps the first and last byte distinct: 5 gives the braces
    // around three blanks, and 0 gives just the two braces.
    QByteArray body(std::max<qsizetype>(bytes, 2), ' ');
    body.front() = '{';
    body.back() = '}';
    return json(std::move(body));
}

StubReply& StubReply::withHeader(QByteArray name, QByteArray value) {
    headers.append({std::move(name), std::move(value)});
    return *this;
}

StubReply& StubReply::withDelay(std::chrono::milliseconds wait) {
    delay = wait;
    return *this;
}

StubReply& StubReply::withTrickle(qsizetype chunkBytes, std::chrono::milliseconds interval) {
    trickleChunk = chunkBytes;
    trickleInterval = interval;
    return *this;
}

StubReply& StubReply::withChunkedEncoding() {
    chunked = true;
    return *this;
}

} // namespace quill::stub
