#pragma once

#include "providers/HTTPResponse.h"

#include <QByteArray>

namespace quill {

/// A finished exchange: the body and the response, whatever the status.
struct HTTPReply {
    QByteArray body;
    HTTPResponse response;
};

} // namespace quill
