#include "presets/DeviceProfileUploader.h"

#include "core/async/Sleep.h"
#include "diagnostics/Logger.h"
#include "presets/OfficialConnectionProbe.h"
#include "providers/OfficialEndpoint.h"

#include <QUrl>
#include <limits>

namespace quill {

namespace {

constexpr int kUploadTimeoutMs = 15'000;
constexpr quint64 kMaxRetryDelaySeconds = 3600;

// A decimal unsigned integer with one optional sign; "-" only for zero. No spaces, units or dates.
std::optional<quint64> parseUnsigned(QByteArrayView text) {
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        index = 1;
    }
    if (index == text.size()) {
        return std::nullopt;
    }
    quint64 value = 0;
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    for (; index < text.size(); ++index) {
        const char c = text[index];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<quint64>(c - '0');
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (negative && value != 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

DeviceProfileUploader::DeviceProfileUploader(OfficialSessionProviding& session, Logger& logger, Clock& clock)
    : m_session(session)
    , m_logger(logger)
    , m_clock(clock) {}

std::optional<quint64> DeviceProfileUploader::retryDelaySeconds(const HTTPResponse& response) {
    if (response.statusCode != 429) {
        return std::nullopt;
    }
    const auto header = response.header("Retry-After");
    if (!header || header->isEmpty()) {
        return std::nullopt;
    }
    const auto seconds = parseUnsigned(*header);
    if (!seconds || *seconds < 1 || *seconds > kMaxRetryDelaySeconds) {
        return std::nullopt;
    }
    return seconds;
}

QCoro::Task<void> DeviceProfileUploader::upload(QString baseURL, QByteArray profileJson,
                                                bool retryOnRateLimit, std::stop_token stop) {
    // The dependencies outlive the store that owns this uploader; the coroutine must not touch `this`.
    return run(m_session, m_logger, m_clock, std::move(baseURL), std::move(profileJson), retryOnRateLimit,
               std::move(stop));
}

QCoro::Task<void> DeviceProfileUploader::run(OfficialSessionProviding& session, Logger& logger, Clock& clock,
                                             QString baseURL, QByteArray profileJson, bool retryOnRateLimit,
                                             std::stop_token stop) {
    const QString base = OfficialEndpoint::normalizeBaseURL(baseURL);
    const QUrl url(base + QStringLiteral("/v1/device-profile"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        co_return;
    }
    HTTPRequest request;
    request.method = "POST";
    request.request.setUrl(url);
    request.request.setTransferTimeout(kUploadTimeoutMs);
    request.request.setRawHeader("Content-Type", "application/json");
    request.body = profileJson;

    const auto sent = co_await session.data(std::move(request), base, stop);
    if (!sent) {
        logger.write(LogLevel::Warn, QStringLiteral("device profile sync error"),
                     {{QStringLiteral("error"), OfficialConnectionProbe::describe(sent.error())}});
        co_return;
    }
    const HTTPResponse& response = sent.value().response;
    if (retryOnRateLimit) {
        if (const auto delay = retryDelaySeconds(response)) {
            logger.write(LogLevel::Info, QStringLiteral("device profile sync rate limited"),
                         {{QStringLiteral("retry_after_seconds"), QVariant::fromValue(*delay)}});
            co_await sleepFor(clock, std::chrono::seconds(*delay));
            if (!stop.stop_requested()) {
                co_await run(session, logger, clock, std::move(baseURL), std::move(profileJson), false, stop);
            }
            co_return;
        }
    }
    const int status = response.statusCode.value_or(0);
    if (!response.statusCode || status < 200 || status > 299) {
        logger.write(LogLevel::Warn, QStringLiteral("device profile sync failed"),
                     {{QStringLiteral("status"), status}});
    } else {
        logger.write(LogLevel::Info, QStringLiteral("device profile sync success"));
    }
}

} // namespace quill
