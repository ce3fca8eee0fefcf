#include "presets/OfficialConnectionProbe.h"

#include "providers/ProviderAdapter.h"

#include <QUrl>
#include <limits>

namespace quill {

namespace {

const QString kCheckModel = QStringLiteral("deepseek-flash");
constexpr int kCheckTimeoutMs = 15'000;
constexpr int kCreditTimeoutMs = 10'000;

bool isSuccess(int status) {
    return status >= 200 && status <= 299;
}

QString sessionErrorName(const OfficialSessionError& error) {
    using Kind = OfficialSessionError::Kind;
    switch (error.kind) {
    case Kind::server:
        return QStringLiteral("official session: server status %1").arg(error.status);
    case Kind::cancelled:
        return QStringLiteral("official session: cancelled");
    case Kind::invalidConfiguration:
        return QStringLiteral("official session: invalid configuration");
    case Kind::invalidResponse:
        return QStringLiteral("official session: invalid response");
    case Kind::installationRefused:
        return QStringLiteral("official session: installation refused");
    case Kind::unauthorized:
        return QStringLiteral("official session: unauthorized");
    case Kind::rateLimited:
        return QStringLiteral("official session: rate limited");
    case Kind::timedOut:
        return QStringLiteral("official session: timed out");
    case Kind::offline:
        return QStringLiteral("official session: offline");
    case Kind::cannotConnect:
        return QStringLiteral("official session: cannot connect");
    case Kind::network:
        return QStringLiteral("official session: network");
    case Kind::keychain:
        return QStringLiteral("official session: keychain");
    case Kind::redirected:
        return QStringLiteral("official session: redirected");
    }
    return QStringLiteral("official session error");
}

} // namespace

std::optional<HTTPRequest> OfficialConnectionProbe::checkRequest(const QString& normalizedBase) {
    const QUrl url(normalizedBase + QStringLiteral("/v1/chat/completions"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    const QList<Message> messages{Message{QStringLiteral("user"), QStringLiteral("ceshi"), std::nullopt}};
    auto body = ProviderAdapter::encodeRequest(kCheckModel, 0, 4, messages, LLMProvider::openai,
                                               ProviderAdapter::cachedOptions(kCheckModel));
    if (!body) {
        return std::nullopt;
    }
    HTTPRequest request;
    request.method = "POST";
    request.request.setUrl(url);
    request.request.setTransferTimeout(kCheckTimeoutMs);
    request.request.setRawHeader("Content-Type", "application/json");
    request.body = std::move(*body);
    return request;
}

HTTPRequest OfficialConnectionProbe::creditQuery(const QString& normalizedBase) {
    HTTPRequest request;
    request.method = "GET";
    request.request.setUrl(QUrl(normalizedBase + QStringLiteral("/v1/credits/status")));
    request.request.setTransferTimeout(kCreditTimeoutMs);
    return request;
}

QCoro::Task<ConnectionCheckResult> OfficialConnectionProbe::run(OfficialSessionProviding& session,
                                                                HTTPRequest check, QString normalizedBase,
                                                                std::stop_token stop) {
    const auto checked = co_await session.data(std::move(check), normalizedBase, stop);
    if (!checked) {
        co_return ConnectionCheckResult::fail(describe(checked.error()));
    }
    const auto& checkResponse = checked.value().response;
    if (!checkResponse.statusCode) {
        co_return ConnectionCheckResult::fail(QStringLiteral("upstream_invalid_response"));
    }
    if (!isSuccess(*checkResponse.statusCode)) {
        co_return ConnectionCheckResult::fail(
            QStringLiteral("upstream_http_%1").arg(*checkResponse.statusCode));
    }

    const auto credits = co_await session.data(creditQuery(normalizedBase), normalizedBase, stop);
    if (!credits) {
        co_return ConnectionCheckResult::fail(describe(credits.error()));
    }
    const auto& creditResponse = credits.value().response;
    if (!creditResponse.statusCode) {
        co_return ConnectionCheckResult::fail(QStringLiteral("credits_invalid_response"));
    }
    if (*creditResponse.statusCode == 402) {
        co_return ConnectionCheckResult::exhausted();
    }
    if (!isSuccess(*creditResponse.statusCode)) {
        co_return ConnectionCheckResult::fail(
            QStringLiteral("credits_http_%1").arg(*creditResponse.statusCode));
    }
    const auto readHeader = [&](QByteArrayView name) -> std::optional<qint64> {
        const auto value = creditResponse.header(name);
        return value ? parseSignedInteger(*value) : std::nullopt;
    };
    co_return ConnectionCheckResult::ok(readHeader("X-Credits-Remaining"), readHeader("X-Credits-Bonus"));
}

std::optional<qint64> OfficialConnectionProbe::parseSignedInteger(QByteArrayView text) {
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        index = 1;
    }
    if (index == text.size()) {
        return std::nullopt;
    }
    // Accumulated as a negative number so that the minimum value fits.
    qint64 value = 0;
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    for (; index < text.size(); ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        if (value < (kMin + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == kMin) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

QString OfficialConnectionProbe::describe(const RequestError& error) {
    if (std::holds_alternative<CancellationError>(error)) {
        return QStringLiteral("cancelled");
    }
    if (const auto* transport = std::get_if<TransportError>(&error)) {
        return transport->message;
    }
    if (const auto* custom = std::get_if<CustomAPIError>(&error)) {
        return custom->message;
    }
    return sessionErrorName(std::get<OfficialSessionError>(error));
}

} // namespace quill
