#pragma once

#include "core/Result.h"
#include "core/async/Clock.h"
#include "providers/HTTPConnectionPool.h"
#include "providers/HTTPReply.h"
#include "providers/HTTPRequest.h"
#include "providers/RequestError.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <stop_token>

namespace quill {

/// Downloads the reply of one request to a user-configured endpoint under an absolute deadline and a
/// 1 MiB limit. Its own connections keep no cookies, cache or credentials and never follow a
/// redirect: a 3xx comes back as the reply. Main thread only.
class CustomAPITransport {
public:
    /// The message of a passed deadline.
    static inline const QString kTimeoutMessage = QStringLiteral("翻译超时，请重试或选择响应更快的模型");
    /// The message of a reply over the limit.
    static inline const QString kTooLongMessage = QStringLiteral("服务返回的内容过长，已停止接收");

    /// `clock` (which measures the deadlines) must outlive the transport.
    explicit CustomAPITransport(Clock& clock);
    ~CustomAPITransport();
    CustomAPITransport(const CustomAPITransport&) = delete;
    CustomAPITransport& operator=(const CustomAPITransport&) = delete;

    /// The application's transport on the real clock, created on first use and released with the
    /// application object.
    [[nodiscard]] static CustomAPITransport& shared();

    /// Sends `request` (method, headers, body and idle time-out set by the caller) and returns the
    /// body and response whatever the status. `deadline` is an uptime of the transport's clock: when
    /// it has passed nothing is sent, and when it passes during the exchange the exchange is aborted;
    /// both give a `network` CustomAPIError. A body over 1,048,576 bytes gives a `response`
    /// CustomAPIError; a stop request gives CancellationError; network failures give TransportError.
    [[nodiscard]] QCoro::Task<Result<HTTPReply, RequestError>> data(HTTPRequest request, Nanoseconds deadline,
                                                                    std::stop_token stop = {});

private:
    Clock& m_clock;
    HTTPConnectionPool m_connections;
};

} // namespace quill
