#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

namespace quill {

/// One HTTP request as the caller prepared it: method, URL, headers and idle time-out live in
/// `request`, the body beside it.
struct HTTPRequest {
    QByteArray method = "GET";
    QNetworkRequest request;
    QByteArray body;

    [[nodiscard]] QUrl url() const { return request.url(); }
};

} // namespace quill
