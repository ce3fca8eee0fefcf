#include "providers/HTTPExchange.h"

#include "core/async/MainThread.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>
#include <coroutine>
#include <cstring>
#include <functional>

namespace quill {

namespace {

/// Qt reads ahead into the reply up to this much, so a body that is refused is not buffered whole.
constexpr qint64 kReadBufferBytes = 256 * 1024;

/// A jar that never hands out or keeps a cookie.
class NoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

/// Owns a reply until the exchange ends; the network access manager may delete it first.
class ReplyHolder {
public:
    explicit ReplyHolder(QNetworkReply* reply)
        : m_reply(reply) {}
    ~ReplyHolder() {
        if (m_reply) {
            m_reply->deleteLater();
        }
    }
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;

    [[nodiscard]] QNetworkReply* get() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

/// Shared between the coroutine, the reply's signal handlers, the deadline timer and the stop callback.
struct ExchangeState {
    std::coroutine_handle<> waiter;
    bool finished = false;
    std::optional<HTTPExchange::Stop> stop;
    QByteArray body;
    std::optional<qsizetype> maxBodyBytes;
    int headerBlocks = 0; // more than one: Qt sent the request again after the connection broke
    std::optional<TransportError> failure; // why the exchange was cut on its headers

    /// Takes what has arrived; past the limit the exchange stops without reading the rest.
    void drain(QNetworkReply& reply) {
        if (stop) {
            return;
        }
        const QByteArray chunk = reply.readAll();
        if (maxBodyBytes && body.size() + chunk.size() > *maxBodyBytes) {
            // Aborting inside the reply's own signal is avoided; the abort follows on the next turn.
            cut(HTTPExchange::Stop::oversize, &reply, Qt::QueuedConnection);
            return;
        }
        body += chunk;
    }

    void cut(HTTPExchange::Stop reason, QPointer<QNetworkReply> reply,
             Qt::ConnectionType connection = Qt::DirectConnection) {
        if (finished || stop) {
            return;
        }
        stop = reason;
        if (reply) {
            QMetaObject::invokeMethod(reply.data(), &QNetworkReply::abort, connection);
        }
    }

    /// Ends the exchange as a transport failure; the abort follows on the next turn.
    void refuse(TransportError error, QNetworkReply& reply) {
        if (finished || stop) {
            return;
        }
        failure = std::move(error);
        cut(HTTPExchange::Stop::cancelled, &reply, Qt::QueuedConnection);
    }

    void complete() {
        finished = true;
        if (auto handle = std::exchange(waiter, {})) {
            handle.resume();
        }
    }
};

struct FinishedAwaiter {
    std::shared_ptr<ExchangeState> state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    void await_resume() const noexcept {}
};

/// A request body that Qt may send again only until the reply has begun. Qt resends a request whose
/// connection broke, also after part of the reply arrived, and then hands the second reply on as the
/// first; with this body such a late resend fails (ContentReSendError), so a broken reply is never
/// mistaken for a whole one and a request that was answered is not sent twice. A resend on a kept-alive
/// connection that the server had already closed still works.
class RequestBody final : public QIODevice {
public:
    RequestBody(QByteArray body, QObject* parent)
        : QIODevice(parent)
        , m_body(std::move(body)) {
        open(QIODevice::ReadOnly);
    }
    /// The reply's headers arrived: from now on the body is not given out again.
    void answered() { m_answered = true; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_body.size(); }
    bool seek(qint64 position) override {
        return (position >= pos() || !m_answered) && QIODevice::seek(position);
    }
    bool reset() override { return !m_answered && QIODevice::reset(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = std::clamp<qint64>(m_body.size() - pos(), 0, maxSize);
        std::memcpy(data, m_body.constData() + pos(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_body;
    bool m_answered = false;
};

struct Sent {
    QNetworkReply* reply;
    QPointer<RequestBody> body;
};

Sent send(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method,
          const QByteArray& body) {
    if ((method == "GET" || method == "HEAD") && body.isEmpty()) {
        return {method == "GET" ? network.get(request) : network.head(request), {}};
    }
    auto* device = new RequestBody(body, nullptr);
    QNetworkReply* reply = network.sendCustomRequest(request, method, device);
    device->setParent(reply); // lives as long as the reply that reads it
    return {reply, device};
}

/// Error codes that Qt derives from an HTTP status: the reply is still an HTTP reply.
bool reflectsHTTPStatus(QNetworkReply::NetworkError code) {
    switch (code) {
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

/// We ask for bodies as they are; a server that encodes one anyway sent something we never decode.
bool hasContentCoding(const QNetworkReply& reply) {
    if (!reply.hasRawHeader("Content-Encoding")) {
        return false;
    }
    for (const auto& coding : reply.rawHeader("Content-Encoding").split(',')) {
        const auto name = coding.trimmed().toLower();
        if (!name.isEmpty() && name != "identity") {
            return true;
        }
    }
    return false;
}

TransportError cutShort() {
    return {QNetworkReply::RemoteHostClosedError,
            QStringLiteral("The connection closed before the whole body arrived")};
}

TransportError encoded() {
    return {QNetworkReply::ProtocolFailure,
            QStringLiteral("The reply came in a content coding that was not asked for")};
}

/// False when the reply announced a length that the body does not have.
bool bodyMatchesLength(const QNetworkReply& reply, const QByteArray& body) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply.operation() == QNetworkAccessManager::HeadOperation || status == 204 || status == 304 ||
        !reply.hasRawHeader("Content-Length")) {
        return true;
    }
    bool ok = false;
    const auto announced = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    return !ok || announced == body.size();
}

QNetworkRequest prepared(QNetworkRequest request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Bodies come as they are: Qt would otherwise inflate them itself, past any cap we could apply.
    request.setRawHeader("Accept-Encoding", "identity");
    return request;
}

} // namespace

std::unique_ptr<QNetworkAccessManager> HTTPExchange::makePrivateNetworkAccess() {
    auto network = std::make_unique<QNetworkAccessManager>();
    network->setCookieJar(new NoCookieJar(network.get())); // owned by the manager
    network->setStrictTransportSecurityEnabled(false);
    return network;
}

QCoro::Task<HTTPExchange::Outcome> HTTPExchange::run(QNetworkAccessManager& network, HTTPRequest request,
                                                     Bounds bounds, std::stop_token stop) {
    if (stop.stop_requested()) {
        co_return Stop::cancelled;
    }
    auto state = std::make_shared<ExchangeState>();
    state->maxBodyBytes = bounds.maxBodyBytes;

    const auto sent = send(network, prepared(request.request), request.method, request.body);
    const ReplyHolder reply(sent.reply);
    QNetworkReply* raw = reply.get();
    raw->setReadBufferSize(kReadBufferBytes);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [state, raw] { state->drain(*raw); });
    // Qt sends a request again when the connection breaks mid-reply and offers the second reply as the
    // same one: what was read of the first would prefix it, and a request must not go out twice anyway.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [state, raw, body = sent.body] {
        // Qt rewinds the body for every 307 or 308 reply (to follow it, which it never does here).
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (body && status != 307 && status != 308) {
            body->answered();
        }
        if (++state->headerBlocks > 1) {
            state->refuse(cutShort(), *raw);
        } else if (hasContentCoding(*raw)) {
            state->refuse(encoded(), *raw);
        }
    });
    // Resumed on a later turn, never inside the reply's (or a timer's) own call stack.
    QObject::connect(
        raw, &QNetworkReply::finished, raw, [state] { state->complete(); }, Qt::QueuedConnection);
    // A manager destroyed mid-exchange takes its replies along; the exchange must still end.
    QObject::connect(raw, &QObject::destroyed, [state] { postToMain([state] { state->complete(); }); });

    const QPointer<QNetworkReply> guarded(raw);
    std::unique_ptr<TimerHandle> deadline;
    if (bounds.clock) {
        deadline = bounds.clock->schedule(bounds.deadline - bounds.clock->uptime(),
                                          [state, guarded] { state->cut(Stop::deadline, guarded); });
    }
    // A stop may be requested from any thread; the reply is touched on the main thread only.
    std::stop_callback<std::function<void()>> onStop(
        stop, [state, guarded] { postToMain([state, guarded] { state->cut(Stop::cancelled, guarded); }); });

    // A named awaiter: GCC 12 may destroy a braced temporary in a co_await expression twice.
    FinishedAwaiter finished{state};
    co_await finished;
    deadline.reset();

    if (!reply.get()) {
        co_return TransportError{QNetworkReply::UnknownNetworkError,
                                 QStringLiteral("The network access was released during the request")};
    }
    if (!state->stop) {
        state->drain(*raw);
    }
    if (state->failure) {
        co_return *state->failure;
    }
    if (state->stop) {
        co_return *state->stop;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = raw->error();
    // Qt derives its content error codes from a 4xx/5xx status; under any other status such a code (a
    // failed decompression, say) means the body is broken, as does a body shorter than announced.
    const bool fromStatus = status.isValid() && status.toInt() >= 400 && reflectsHTTPStatus(error);
    if (!fromStatus && error == QNetworkReply::NoError && !bodyMatchesLength(*raw, state->body)) {
        co_return cutShort();
    }
    if ((error == QNetworkReply::NoError || fromStatus) && hasContentCoding(*raw)) {
        co_return encoded();
    }
    if (error == QNetworkReply::NoError || fromStatus) {
        HTTPResponse response{raw->url(), std::nullopt, raw->rawHeaderPairs()};
        if (status.isValid()) {
            response.statusCode = status.toInt();
        }
        co_return HTTPReply{std::move(state->body), std::move(response)};
    }
    // Qt wanted to send the request again after its reply had begun: the reply broke off.
    if (error == QNetworkReply::ContentReSendError) {
        co_return cutShort();
    }
    // We abort only through `cut`; Qt's own abort is its idle transfer time-out.
    const auto code = error == QNetworkReply::OperationCanceledError ? QNetworkReply::TimeoutError : error;
    co_return TransportError{code, raw->errorString()};
}

} // namespace quill
