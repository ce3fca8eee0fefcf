#include "translation/CustomTransportSender.h"

#include "providers/CustomAPITransport.h"

namespace quill {

CustomTransportSender::CustomTransportSender(CustomAPITransport& transport)
    : m_transport(transport) {}

QCoro::Task<Result<HTTPReply, RequestError>>
CustomTransportSender::send(HTTPRequest request, Nanoseconds deadline, std::stop_token stop) {
    auto sending = m_transport.data(std::move(request), deadline, std::move(stop));
    co_return co_await sending;
}

} // namespace quill
