#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace quill::stub {

/// One request as the stub service received it.
struct StubRequest {
    QByteArray method;
    QString path;      ///< percent-decoded path, without the query
    QByteArray target; ///< the request target exactly as sent (path and query, still encoded)
    /// Header fields as the server parsed them (sorted by name, case-insensitively).
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString route; ///< name of the route that answered; empty when none matched

    /// The first value of a header field, looked up without regard to case.
    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const {
        for (const auto& [key, value] : headers) {
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    }
    [[nodiscard]] bool hasHeader(QByteArrayView name) const { return header(name).has_value(); }
};

} // namespace quill::stub
