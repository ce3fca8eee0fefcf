#pragma once

#include "core/async/Clock.h"
#include "providers/HTTPResponse.h"
#include "providers/OfficialSessionProviding.h"

#include <QByteArray>
#include <optional>

namespace quill {

class Logger;

/// Uploads the device profile of a registered installation, with one retry when the service asks to
/// wait (429 with a short Retry-After). Keeps no state; every outcome is only logged.
class DeviceProfileUploader {
public:
    /// All three must outlive the uploader and its uploads.
    DeviceProfileUploader(OfficialSessionProviding& session, Logger& logger, Clock& clock);

    /// One upload of `profileJson` under the normalised `baseURL`; at most one retry after a 429.
    [[nodiscard]] QCoro::Task<void> upload(QString baseURL, QByteArray profileJson, bool retryOnRateLimit,
                                           std::stop_token stop);

    /// The wait a 429 asks for: its Retry-After as whole seconds in 1…3600; none for any other status,
    /// a missing, malformed or out-of-range header.
    [[nodiscard]] static std::optional<quint64> retryDelaySeconds(const HTTPResponse& response);

private:
    [[nodiscard]] static QCoro::Task<void> run(OfficialSessionProviding& session, Logger& logger,
                                               Clock& clock, QString baseURL, QByteArray profileJson,
                                               bool retryOnRateLimit, std::stop_token stop);

    OfficialSessionProviding& m_session;
    Logger& m_logger;
    Clock& m_clock;
};

} // namespace quill
