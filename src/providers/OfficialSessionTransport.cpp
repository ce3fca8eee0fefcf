#include "providers/OfficialSessionTransport.h"

#include "core/async/RealClock.h"
#include "providers/CustomAPI.h"
#include "providers/CustomAPITransport.h"
#include "providers/HTTPExchange.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>

namespace quill {

namespace {

OfficialSessionTransport* sharedTransport = nullptr;

int effectivePort(const QUrl& url) {
    return url.port(url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

/// The target of a redirect reply, resolved against the URL that sent it.
std::optional<QUrl> redirectTarget(const QUrl& from, const HTTPResponse& response) {
    static constexpr std::array kRedirects{301, 302, 303, 307, 308};
    if (!response.statusCode ||
        std::find(kRedirects.begin(), kRedirects.end(), *response.statusCode) == kRedirects.end()) {
        return std::nullopt;
    }
    const auto location = response.header("Location");
    if (!location || location->isEmpty()) {
        return std::nullopt;
    }
    const QUrl target = from.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
    if (!target.isValid()) {
        return std::nullopt;
    }
    return target;
}

/// The request of the next hop: 303 (and 301/302 after a POST) becomes a GET without a body, as
/// browsers do; 307 and 308 keep method and body.
HTTPRequest redirected(HTTPRequest request, int status, const QUrl& target) {
    request.request.setUrl(target);
    const bool toGet = (status == 303 && request.method != "HEAD") ||
                       ((status == 301 || status == 302) && request.method == "POST");
    if (toGet) {
        request.method = "GET";
        request.body.clear();
        request.request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        request.request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
    }
    return request;
}

} // namespace

OfficialSessionTransport::OfficialSessionTransport()
    : m_connections(RealClock::shared()) {}

OfficialSessionTransport::~OfficialSessionTransport() = default;

OfficialSessionTransport& OfficialSessionTransport::shared() {
    if (!sharedTransport) {
        sharedTransport = new OfficialSessionTransport();
        qAddPostRoutine([] { delete std::exchange(sharedTransport, nullptr); });
    }
    return *sharedTransport;
}

bool OfficialSessionTransport::allowsRedirect(const QUrl& from, const QUrl& to) {
    if (!from.isValid() || !to.isValid()) {
        return false;
    }
    return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
           from.host().compare(to.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(from) == effectivePort(to);
}

QCoro::Task<Result<HTTPReply, RequestError>>
OfficialSessionTransport::send(HTTPRequest request, RedirectGuard guard, std::stop_token stop) {
    const auto timedOut = [] {
        return RequestError{
            TransportError{QNetworkReply::TimeoutError, QStringLiteral("The request timed out")}};
    };
    HTTPExchange::Bounds bounds{CustomAPI::kMaxReplyBytes, nullptr, Nanoseconds{0}};
    if (request.deadline && request.deadline->clock) {
        bounds.clock = request.deadline->clock;
        bounds.deadline = request.deadline->at;
    }
    for (int hop = 0;; ++hop) {
        if (bounds.clock && bounds.deadline <= bounds.clock->uptime()) {
            co_return fail(timedOut());
        }
        auto exchange = HTTPExchange::run(m_connections.handle(), request, bounds, stop);
        auto outcome = co_await exchange;
        if (const auto* stopped = std::get_if<HTTPExchange::Stop>(&outcome)) {
            switch (*stopped) {
            case HTTPExchange::Stop::cancelled:
                co_return fail(RequestError{CancellationError{}});
            case HTTPExchange::Stop::deadline:
                co_return fail(timedOut());
            case HTTPExchange::Stop::oversize:
                break;
            }
            co_return fail(RequestError{CustomAPIError{CustomAPIError::Stage::response,
                                                       CustomAPITransport::kTooLongMessage, std::nullopt}});
        }
        if (auto* error = std::get_if<TransportError>(&outcome)) {
            co_return fail(RequestError{std::move(*error)});
        }
        auto reply = std::get<HTTPReply>(std::move(outcome));
        const QUrl from = request.url();
        const auto target = redirectTarget(from, reply.response);
        if (!target || !allowsRedirect(from, *target) || (guard && !guard(*target))) {
            co_return reply;
        }
        if (hop >= kMaxRedirects) {
            co_return fail(RequestError{
                TransportError{QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects")}});
        }
        request = redirected(std::move(request), *reply.response.statusCode, *target);
    }
}

} // namespace quill
