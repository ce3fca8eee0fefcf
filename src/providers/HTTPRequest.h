#pragma once

#include "core/async/Clock.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>
#include <optional>

namespace quill {

/// One HTTP request as the caller prepared it: method, URL, headers and idle time-out live in
/// `request`, the body beside it.
struct HTTPRequest {
    QByteArray method = "GET";
    QNetworkRequest request;
    QByteArray body;
    /// When the whole exchange (redirects included) must end, on `clock`'s uptime. Transports that take
    /// their deadline separately ignore it.
    struct Deadline {
        Clock* clock = nullptr;
        Nanoseconds at{0};
    };
    std::optional<Deadline> deadline;

    [[nodiscard]] QUrl url() const { return request.url(); }
};

} // namespace quill
