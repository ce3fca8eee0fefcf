#pragma once

#include "core/Result.h"
#include "core/async/Clock.h"
#include "providers/HTTPReply.h"
#include "providers/HTTPRequest.h"
#include "providers/RequestError.h"

#include <QCoro/QCoroTask>
#include <stop_token>

namespace quill {

/// Sends one request of the custom route: the body and response whatever the status, or why none came.
/// `deadline` is an uptime of the translation client's clock.
class CustomRequestSender {
public:
    virtual ~CustomRequestSender() = default;
    [[nodiscard]] virtual QCoro::Task<Result<HTTPReply, RequestError>>
    send(HTTPRequest request, Nanoseconds deadline, std::stop_token stop) = 0;
};

} // namespace quill
