#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QUrl>
#include <optional>
#include <utility>

namespace quill {

/// What came back with a reply besides its body.
struct HTTPResponse {
    /// The URL that answered (after any redirect that was followed); empty when unknown.
    QUrl url;
    /// The HTTP status; none when the reply is not an HTTP response.
    std::optional<int> statusCode;
    QList<std::pair<QByteArray, QByteArray>> headers;

    [[nodiscard]] bool isHTTP() const { return statusCode.has_value(); }

    /// The first value of a header field, its name compared without regard to case.
    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const {
        for (const auto& [key, value] : headers) {
            if (name.compare(key, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return std::nullopt;
    }
};

} // namespace quill
