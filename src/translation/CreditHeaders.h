#pragma once

#include "providers/HTTPResponse.h"

#include <QByteArray>
#include <optional>

/// The credit figures the official service reports in the headers of its replies.
namespace quill::CreditHeaders {

inline constexpr const char* kRemaining = "X-Credits-Remaining";
inline constexpr const char* kBonus = "X-Credits-Bonus";
inline constexpr const char* kRevision = "X-Credit-Revision";
inline constexpr const char* kSettlement = "X-Credit-Settlement";

/// A header value as a signed 64-bit decimal: trimmed, an optional "+" or "-", then digits only.
/// Anything else (empty, a fraction, letters, out of range) gives none. No range check beyond that.
[[nodiscard]] std::optional<qint64> parseInteger(const QByteArray& value);

[[nodiscard]] std::optional<qint64> creditsRemaining(const HTTPResponse& response);
[[nodiscard]] std::optional<qint64> creditsBonus(const HTTPResponse& response);
[[nodiscard]] std::optional<qint64> creditRevision(const HTTPResponse& response);

} // namespace quill::CreditHeaders
