#include "providers/HTTPExchange.h"

#include "core/async/MainThread.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <coroutine>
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

QNetworkReply* send(QNetworkAccessManager& network, const QNetworkRequest& request, const QByteArray& method,
                    const QByteArray& body) {
    if (method == "GET" && body.isEmpty()) {
        return network.get(request);
    }
    if (method == "HEAD") {
        return network.head(request);
    }
    return network.sendCustomRequest(request, method, body);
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

/// False when the reply announced a length (without a content coding, which Qt undoes) that the body
/// does not have.
bool bodyMatchesLength(const QNetworkReply& reply, const QByteArray& body) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply.operation() == QNetworkAccessManager::HeadOperation || status == 204 || status == 304 ||
        reply.hasRawHeader("Content-Encoding") || !reply.hasRawHeader("Content-Length")) {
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

    const ReplyHolder reply(send(network, prepared(request.request), request.method, request.body));
    QNetworkReply* raw = reply.get();
    raw->setReadBufferSize(kReadBufferBytes);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [state, raw] { state->drain(*raw); });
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
    if (state->stop) {
        co_return *state->stop;
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = raw->error();
    // Qt derives its content error codes from a 4xx/5xx status; under any other status such a code (a
    // failed decompression, say) means the body is broken, as does a body shorter than announced.
    const bool fromStatus = status.isValid() && status.toInt() >= 400 && reflectsHTTPStatus(error);
    if (!fromStatus && error == QNetworkReply::NoError && !bodyMatchesLength(*raw, state->body)) {
        co_return TransportError{QNetworkReply::RemoteHostClosedError,
                                 QStringLiteral("The connection closed before the whole body arrived")};
    }
    if (error == QNetworkReply::NoError || fromStatus) {
        HTTPResponse response{raw->url(), std::nullopt, raw->rawHeaderPairs()};
        if (status.isValid()) {
            response.statusCode = status.toInt();
        }
        co_return HTTPReply{std::move(state->body), std::move(response)};
    }
    // We abort only through `cut`; Qt's own abort is its idle transfer time-out.
    const auto code = error == QNetworkReply::OperationCanceledError ? QNetworkReply::TimeoutError : error;
    co_return TransportError{code, raw->errorString()};
}

} // namespace quill
