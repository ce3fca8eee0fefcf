#pragma once

#include "providers/OfficialSessionError.h"

#include <QNetworkReply>
#include <QString>

/// The tables that turn a status or an error of a request into a user-facing text.
namespace quill::TranslationErrorMessages {

/// An HTTP status of the official route: 400 E11, 401/403 invalid key, 429 too fast, 5xx E30, 0 no
/// network, anything else (402 included, which the round trip answers itself) E31.
[[nodiscard]] QString httpErrorMessage(int statusCode);

/// A failure of the official session.
[[nodiscard]] QString officialSessionErrorMessage(const OfficialSessionError& error);

/// A failure of the network under a request: cancelled, timed out, connection gone, host unreachable,
/// anything else E32.
[[nodiscard]] QString transportErrorMessage(QNetworkReply::NetworkError code);

} // namespace quill::TranslationErrorMessages
