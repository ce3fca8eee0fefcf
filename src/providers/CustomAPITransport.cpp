#include "providers/CustomAPITransport.h"

#include "core/async/RealClock.h"
#include "providers/CustomAPI.h"
#include "providers/HTTPExchange.h"

#include <QCoreApplication>

namespace quill {

namespace {

CustomAPITransport* sharedTransport = nullptr;

CustomAPIError timeoutError() {
    return {CustomAPIError::Stage::network, CustomAPITransport::kTimeoutMessage, std::nullopt};
}

} // namespace

CustomAPITransport::CustomAPITransport(Clock& clock)
    : m_clock(clock)
    , m_connections(clock) {}

CustomAPITransport::~CustomAPITransport() = default;

CustomAPITransport& CustomAPITransport::shared() {
    if (!sharedTransport) {
        sharedTransport = new CustomAPITransport(RealClock::shared());
        // Network objects must go before the application object does.
        qAddPostRoutine([] { delete std::exchange(sharedTransport, nullptr); });
    }
    return *sharedTransport;
}

QCoro::Task<Result<HTTPReply, RequestError>>
CustomAPITransport::data(HTTPRequest request, Nanoseconds deadline, std::stop_token stop) {
    if (deadline <= m_clock.uptime()) {
        co_return fail(RequestError{timeoutError()});
    }
    const HTTPExchange::Bounds bounds{CustomAPI::kMaxReplyBytes, &m_clock, deadline};
    auto exchange = HTTPExchange::run(m_connections.handle(), std::move(request), bounds, std::move(stop));
    auto outcome = co_await exchange;
    if (auto* reply = std::get_if<HTTPReply>(&outcome)) {
        co_return std::move(*reply);
    }
    if (auto* error = std::get_if<TransportError>(&outcome)) {
        co_return fail(RequestError{std::move(*error)});
    }
    switch (std::get<HTTPExchange::Stop>(outcome)) {
    case HTTPExchange::Stop::cancelled:
        co_return fail(RequestError{CancellationError{}});
    case HTTPExchange::Stop::deadline:
        co_return fail(RequestError{timeoutError()});
    case HTTPExchange::Stop::oversize:
        break;
    }
    co_return fail(
        RequestError{CustomAPIError{CustomAPIError::Stage::response, kTooLongMessage, std::nullopt}});
}

} // namespace quill
