#pragma once

#include <QNetworkReply>
#include <QString>

namespace quill {

/// A failure of the network itself (no connection, DNS, TLS, idle time-out): no HTTP reply arrived.
/// `code` is Qt's classification; an idle time-out is reported as TimeoutError.
struct TransportError {
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;
    QString message;

    friend bool operator==(const TransportError&, const TransportError&) = default;
};

} // namespace quill
