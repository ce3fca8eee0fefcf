#pragma once

#include "stub-service/StubReply.h"
#include "stub-service/StubRequest.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace quill::stub {

/// Answers a request when no scripted reply is waiting for its route. Runs on a server thread.
using StubHandler = std::function<StubReply(const StubRequest&)>;

/// One entry of the stub service's route table.
struct StubRoute {
    QString name;        ///< the key for scripted replies and recorded requests, e.g. "openai.chat"
    QByteArray method;   ///< "POST", "GET", ...
    QString pathPattern; ///< ICU regular expression that must match the whole decoded path
    StubHandler handler;
};

} // namespace quill::stub
