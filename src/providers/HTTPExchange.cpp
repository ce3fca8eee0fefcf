/*
 * Carries one HTTP request to its outcome: a reply, a transport error or a stop reason.
 * HTTPExchange::run() turns the request into bytes, starts an ExchangeRun and suspends until that
 * has an outcome. The run takes an idle connection or a fresh one, sends the bytes, feeds what
 * arrives to the response parser and keeps the first outcome it is given. Connection events, the
 * idle timer, the deadline and the stop token all lead to ExchangeRun::finish(), which shelves or
 * aborts the connection and posts the resumption.
 */
#include "providers/HTTPExchange.h"

#include "core/async/MainThread.h"
#include "core/async/RealClock.h"
#include "providers/HTTPResponseParser.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <coroutine>
#include <functional>
#include <vector>

namespace quill {

namespace {

/// Bytes taken from the connection at a time.
constexpr qint64 kReadPieceBytes = HTTPConnection::kReadAheadBytes;

/// Fields the exchange writes itself (or never): framing, connection management and codings.
bool isOwnField(QByteArrayView name) {
    static constexpr std::array<QByteArrayView, 8> kOwn{"Host",       "Content-Length", "Transfer-Encoding",
                                                        "Connection", "Keep-Alive",     "Accept-Encoding",
                                                        "TE",         "Upgrade"};
    // serialize() leaves these out of the caller's headers in any letter case, so a caller's
    // "content-length" cannot contradict the body that is really sent.
    return std::any_of(kOwn.begin(), kOwn.end(),
                       [&](QByteArrayView own) { return own.compare(name, Qt::CaseInsensitive) == 0; });
}

// Used for the method and the field names. A space, colon or line break in one of them would
// change how the request's lines are read, and an empty one is refused too.
bool isToken(QByteArrayView text) {
    static constexpr QByteArrayView kSpecials = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               kSpecials.contains(c);
    });
}

// A line break inside a value would end the field early and turn the rest into a line of its own.
// An empty value passes.
bool isFieldValue(QByteArrayView value) {
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

/// A request as it goes on the wire.
struct Wire {
    // Also the key by which the pool looks for an idle connection, so it must be built the same
    // way for every request: lowercase scheme test, ASCII host, explicit port.
    HTTPOrigin origin;
    QByteArray bytes;
    // The parser has to know this, since a reply to HEAD may announce a length and yet carries no
    // body.
    bool head = false;
};

// Runs before the pool is asked for anything, so a request that fails here costs no connection.
// The result holds the complete request, which lets the run send the same bytes again on a retry.
std::variant<Wire, TransportError> serialize(const HTTPRequest& request) {
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return TransportError{QNetworkReply::ProtocolUnknownError,
                              QStringLiteral("Protocol \"%1\" is unknown").arg(url.scheme())};
    }
    Wire wire;
    wire.origin.tls = scheme == u"https";
    // Host names go out in their ASCII form; an address literal has none and stays as it is.
    const QByteArray ace = QUrl::toAce(url.host());
    wire.origin.host = ace.isEmpty() ? url.host() : QString::fromLatin1(ace);
    const int defaultPort = wire.origin.tls ? 443 : 80;
    wire.origin.port = static_cast<quint16>(url.port(defaultPort));
    if (wire.origin.host.isEmpty() || !url.isValid()) {
        return TransportError{QNetworkReply::HostNotFoundError,
                              QStringLiteral("The request has no valid host")};
    }
    if (!isToken(request.method)) {
        return TransportError{QNetworkReply::ProtocolInvalidOperationError,
                              QStringLiteral("The request method is not valid")};
    }
    wire.head = request.method == "HEAD";
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) {
        target.prepend('/');
    }
    QByteArray host = wire.origin.host.toLatin1();
    // The URL's host comes without brackets, but the Host field needs them to tell address from
    // port: "::1" on port 8080 becomes "[::1]:8080".
    if (host.contains(':')) {
        host = '[' + host + ']'; // an IPv6 literal
    }
    // The port is compared with the default of this scheme: 443 is left out for https but written
    // for http.
    if (wire.origin.port != defaultPort) {
        host += ':' + QByteArray::number(wire.origin.port);
    }
    QByteArray& bytes = wire.bytes;
    bytes = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool hasUserAgent = false;
    for (const QByteArray& name : request.request.rawHeaderList()) {
        const QByteArray value = request.request.rawHeader(name);
        // Checked before the exchange's own fields are skipped, so a malformed value fails the
        // request even in a field that would not be sent.
        if (!isToken(name) || !isFieldValue(value)) {
            return TransportError{QNetworkReply::ProtocolInvalidOperationError,
                                  QStringLiteral("A request header is not valid")};
        }
        if (isOwnField(name)) {
            continue;
        }
        hasUserAgent = hasUserAgent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        bytes += name + ": " + value + "\r\n";
    }
    if (!hasUserAgent) {
        bytes += "User-Agent: Mozilla/5.0\r\n"; // what the platform's network access sent before
    }
    // Bodies come as they are: an encoded one could decode to far more than any cap.
    bytes += "Accept-Encoding: identity\r\n";
    // A POST, PUT or PATCH without a body still says "Content-Length: 0", so the server need not
    // guess whether one follows. A GET without a body sends no length; with one it does.
    const bool sendsBody = !request.body.isEmpty() || request.method == "POST" || request.method == "PUT" ||
                           request.method == "PATCH";
    if (sendsBody) {
        bytes += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    // The empty line ends the header section; the body follows it unchanged, with the length
    // announced above.
    bytes += "\r\n" + request.body;
    return wire;
}

/// We ask for bodies as they are; a server that encodes one anyway sent something we never decode.
bool hasContentCoding(const QList<std::pair<QByteArray, QByteArray>>& headers) {
    for (const auto& [name, value] : headers) {
        if (name.compare("Content-Encoding", Qt::CaseInsensitive) != 0) {
            continue;
        }
        // The field may list several codings and may occur more than once. "identity" and empty
        // elements count as no coding, while "identity, gzip" is refused because of its second
        // element.
        for (const auto& coding : value.split(',')) {
            const auto trimmed = coding.trimmed().toLower();
            if (!trimmed.isEmpty() && trimmed != "identity") {
                return true;
            }
        }
    }
    return false;
}

TransportError encoded() {
    return {QNetworkReply::ProtocolFailure,
            QStringLiteral("The reply came in a content coding that was not asked for")};
}

QNetworkReply::NetworkError networkError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyConnectionRefusedError:
        return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError:
        return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyNotFoundError:
        return QNetworkReply::ProxyNotFoundError;
    // Socket errors without a case of their own, such as a general NetworkError, end up here;
    // onEnded() still passes the socket's own message along.
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

/// One exchange from the first connection attempt to its outcome. Connection events, the timers and
/// the stop callback all end up here on the main thread; the waiting coroutine resumes on a later
/// turn of the event loop, never inside a socket's signal.
class ExchangeRun : public std::enable_shared_from_this<ExchangeRun> {
public:
    ExchangeRun(HTTPConnectionPool::Handle pool, Wire wire, QUrl url, std::optional<qsizetype> maxBodyBytes,
                Nanoseconds idleTimeout)
        : m_pool(std::move(pool))
        , m_wire(std::move(wire))
        , m_url(std::move(url))
        , m_maxBodyBytes(maxBodyBytes)
        , m_idleTimeout(idleTimeout)
        , m_buffer(kReadPieceBytes, Qt::Uninitialized) {}

    void start() {
        // A time-out of zero or less means none: no timer is armed and noteProgress() then has
        // nothing to record. The clock starts before the connection is sought, so time spent
        // connecting counts as idle.
        if (m_idleTimeout > Nanoseconds::zero()) {
            m_lastProgress = RealClock::shared().uptime();
            armIdleTimer(m_idleTimeout);
        }
        connect(m_pool.idle(m_wire.origin));
    }

    // May come after the run has ended, for instance when deadline and reply fall together;
    // finish() then ignores it.
    void cut(HTTPExchange::Stop reason) { finish(reason); }

    [[nodiscard]] bool finished() const { return m_outcome.has_value(); }
    // Call once, and only when finished() is true. The optional stays engaged after the move, so
    // finished() remains true and late events are still ignored.
    [[nodiscard]] HTTPExchange::Outcome take() { return std::move(*m_outcome); }
    void wait(std::coroutine_handle<> handle) { m_waiter = handle; }

private:
    // Called with the pool's idle connection at the start, which may be null, and with null for
    // the retry. Null means a fresh connection is opened.
    void connect(std::shared_ptr<HTTPConnection> reused) {
        m_reused = reused != nullptr;
        m_connection = m_reused ? std::move(reused) : m_pool.fresh(m_wire.origin);
        if (!m_connection) {
            finish(TransportError{QNetworkReply::UnknownNetworkError,
                                  QStringLiteral("The network access was released during the request")});
            return;
        }
        // A new parser for each connection, so that nothing from a failed attempt reaches the next
        // one.
        m_parser.emplace(m_wire.head, HTTPResponseParser::Limits{.maxBodyBytes = m_maxBodyBytes});
        // The connection stores these callbacks while the run owns the connection. A strong
        // pointer in them would form a cycle that keeps both alive.
        const std::weak_ptr<ExchangeRun> weak = weak_from_this();
        m_connection->attach({
            .ready =
                [weak] {
                    if (auto self = weak.lock()) {
                        self->send();
                    }
                },
            .progress =
                [weak] {
                    if (auto self = weak.lock()) {
                        self->onProgress();
                    }
                },
            .ended =
                [weak](QAbstractSocket::SocketError error, QString message) {
                    if (auto self = weak.lock()) {
                        self->onEnded(error, std::move(message));
                    }
                },
        });
        // A reused connection is open already, so the request goes out at once; a fresh one is
        // written to when it reports ready.
        if (m_reused) {
            send();
        }
    }

    void send() {
        noteProgress();
        m_connection->write(m_wire.bytes);
    }

    void onProgress() {
        noteProgress();
        readAvailable();
    }

    void readAvailable() {
        // Checked on each round because onParsed() may finish the run and hand the connection back
        // to the pool; from then on its bytes are not ours to read.
        while (!finished()) {
            const qint64 n = m_connection->read(m_buffer.data(), m_buffer.size());
            if (n <= 0) {
                return;
            }
            onParsed(m_parser->feed(QByteArrayView(m_buffer.constData(), n)));
        }
    }

    void onEnded(QAbstractSocket::SocketError error, QString message) {
        if (finished()) {
            return;
        }
        readAvailable(); // what arrived before the end is still to be read
        if (finished()) {
            return;
        }
        // Only errors that a closed idle connection can produce qualify for the retry. A time-out
        // or TLS failure is reported as it is.
        const bool connectionLevel =
            error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::NetworkError;
        if (connectionLevel && m_reused && !m_retried && m_parser->bytesSeen() == 0) {
            // The server closed the idle connection as the request went out: nothing of it was answered.
            m_retried = true;
            // This runs inside a signal of the old connection, so releasing the last reference to
            // it here could destroy it while it is still emitting. connect() would otherwise
            // overwrite that reference.
            m_spent.push_back(std::move(m_connection));
            // Null forces a fresh connection: another idle one might have been closed by the
            // server as well.
            connect(nullptr);
            return;
        }
        // A closed connection is the regular end of a body without a stated length, so the parser
        // decides whether the reply is complete or cut short.
        if (error == QAbstractSocket::RemoteHostClosedError) {
            onParsed(m_parser->endOfStream());
            return;
        }
        finish(TransportError{networkError(error), std::move(message)});
    }

    void onParsed(HTTPResponseParser::Progress progress) {
        using Progress = HTTPResponseParser::Progress;
        // Comes before the progress is looked at, because one piece may hold the head and the
        // whole body: a small encoded reply would otherwise be passed on as complete.
        if (!m_headChecked && m_parser->hasHead()) {
            m_headChecked = true;
            if (hasContentCoding(m_parser->headers())) {
                finish(encoded());
                return;
            }
        }
        switch (progress) {
        case Progress::needMore:
            return;
        case Progress::oversize:
            finish(HTTPExchange::Stop::oversize);
            return;
        case Progress::fault: {
            // A reply cut short looks like a closed connection to the caller; other parser faults
            // are protocol failures.
            const auto code = m_parser->fault() == HTTPResponseParser::Fault::cutShort
                                  ? QNetworkReply::RemoteHostClosedError
                                  : QNetworkReply::ProtocolFailure;
            finish(m_parser->fault() == HTTPResponseParser::Fault::encoded
                       ? encoded()
                       : TransportError{code, m_parser->faultMessage()});
            return;
        }
        case Progress::complete:
            break;
        }
        HTTPResponse response{m_url, m_parser->statusCode(), m_parser->headers()};
        // The parser knows of surplus bytes only in the pieces it was fed; bytes still waiting in
        // the connection are checked here. Either kind rules out reuse, as they would be read as
        // the start of the next reply.
        const bool reusable = m_parser->leavesConnectionReusable() && m_connection->bytesAvailable() == 0;
        finish(HTTPReply{m_parser->takeBody(), std::move(response)}, reusable);
    }

    // The first outcome wins and later calls change nothing. `reusable` may be true only for a
    // reply read to its end; in other cases the connection is aborted, since the rest of a reply
    // might still arrive on it.
    void finish(HTTPExchange::Outcome outcome, bool reusable = false) {
        if (finished()) {
            return;
        }
        // Stored before the connection is touched, so an event raised by aborting it finds the run
        // finished and is ignored.
        m_outcome = std::move(outcome);
        m_idleTimer.reset();
        if (m_connection) {
            if (reusable) {
                m_connection->countExchange();
                m_pool.giveBack(m_connection);
            } else {
                m_connection->abort();
            }
        }
        // Posted even if nobody waits yet: when the run ends before the co_await, the awaiter does
        // not suspend and the posted call finds no handle. The strong reference keeps the run
        // alive until then.
        postToMain([self = shared_from_this()] {
            if (const auto handle = std::exchange(self->m_waiter, {})) {
                handle.resume();
            }
        });
    }

    void noteProgress() {
        // Only the time is noted. Rescheduling a timer for every piece of data is avoided;
        // armIdleTimer() works out the rest when it fires.
        if (m_idleTimer) {
            m_lastProgress = RealClock::shared().uptime();
        }
    }

    /// One timer for the whole exchange: when it fires early (there was progress), it waits the rest.
    void armIdleTimer(Nanoseconds delay) {
        m_idleTimer = RealClock::shared().schedule(delay, [weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self || self->finished()) {
                return;
            }
            const Nanoseconds idle = RealClock::shared().uptime() - self->m_lastProgress;
            if (idle >= self->m_idleTimeout) {
                self->finish(TransportError{QNetworkReply::TimeoutError,
                                            QStringLiteral("Nothing moved on the connection for too long")});
            } else {
                // With a time-out of 30 s and the last progress at 20 s, the timer fires at 30 s,
                // finds 10 s idle and waits another 20 s, to end at 50 s unless something moves.
                self->armIdleTimer(self->m_idleTimeout - idle);
            }
        });
    }

    HTTPConnectionPool::Handle m_pool;
    // Kept after sending, since a retry writes the same bytes again.
    Wire m_wire;
    QUrl m_url;
    std::optional<qsizetype> m_maxBodyBytes;
    Nanoseconds m_idleTimeout;
    QByteArray m_buffer;
    std::shared_ptr<HTTPConnection> m_connection;
    std::vector<std::shared_ptr<HTTPConnection>> m_spent; // kept: one may be emitting right now
    std::optional<HTTPResponseParser> m_parser;
    bool m_reused = false;
    // Limits the exchange to one retry.
    bool m_retried = false;
    bool m_headChecked = false;
    std::unique_ptr<TimerHandle> m_idleTimer;
    Nanoseconds m_lastProgress{0};
    std::optional<HTTPExchange::Outcome> m_outcome;
    // Set only while a coroutine is suspended on the run; taken out before it is resumed, so it is
    // resumed once.
    std::coroutine_handle<> m_waiter;
};

// Skips the suspension when the run ended during start(). It yields no value; run() fetches the
// outcome with take().
struct FinishedAwaiter {
    std::shared_ptr<ExchangeRun> run;
    bool await_ready() const noexcept { return run->finished(); }
    void await_suspend(std::coroutine_handle<> handle) { run->wait(handle); }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<HTTPExchange::Outcome> HTTPExchange::run(HTTPConnectionPool::Handle pool, HTTPRequest request,
                                                     Bounds bounds, std::stop_token stop) {
    if (stop.stop_requested()) {
        co_return Stop::cancelled;
    }
    auto wire = serialize(request);
    if (auto* error = std::get_if<TransportError>(&wire)) {
        co_return *error;
    }
    // The request gives milliseconds, where 0 stands for no time-out.
    const Nanoseconds idleTimeout = std::chrono::milliseconds(request.request.transferTimeout());
    auto run = std::make_shared<ExchangeRun>(std::move(pool), std::get<Wire>(std::move(wire)), request.url(),
                                             bounds.maxBodyBytes, idleTimeout);
    run->start();

    // The deadline and the stop callback refer to the run weakly, so one that fires late finds
    // nothing or a finished run and does no harm.
    const std::weak_ptr<ExchangeRun> weak = run;
    std::unique_ptr<TimerHandle> deadline;
    if (bounds.clock) {
        deadline = bounds.clock->schedule(bounds.deadline - bounds.clock->uptime(), [weak] {
            if (const auto self = weak.lock()) {
                self->cut(Stop::deadline);
            }
        });
    }
    // A stop may be requested from any thread; the exchange is touched on the main thread only.
    std::stop_callback<std::function<void()>> onStop(stop, [weak] {
        postToMain([weak] {
            if (const auto self = weak.lock()) {
                self->cut(Stop::cancelled);
            }
        });
    });

    // A named awaiter: GCC 12 may destroy a braced temporary in a co_await expression twice.
    FinishedAwaiter finished{run};
    co_await finished;
    deadline.reset();
    co_return run->take();
}

} // namespace quill
