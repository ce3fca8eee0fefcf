#pragma once

#include "translation/CustomRequestSender.h"

namespace quill {

class CustomAPITransport;

/// Sends custom-route requests through a custom endpoint transport, whose clock must be the one the
/// deadlines are measured on (the shared transport runs on the real clock).
class CustomTransportSender final : public CustomRequestSender {
public:
    /// `transport` must outlive the sender.
    explicit CustomTransportSender(CustomAPITransport& transport);

    [[nodiscard]] QCoro::Task<Result<HTTPReply, RequestError>> send(HTTPRequest request, Nanoseconds deadline,
                                                                    std::stop_token stop) override;

private:
    CustomAPITransport& m_transport;
};

} // namespace quill
