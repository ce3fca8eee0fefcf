#pragma once

#include <QString>
#include <array>

/// Base URLs of the product's own hosted service, shared by the settings migrations and the clients.
namespace quill::service {

/// The official service base URL: an HTTPS origin without a trailing slash.
inline constexpr const char* kOfficialBaseURL = "https://api.quillorane.com";

/// Two earlier origins of the official service; stored settings that still name one are moved to
/// `kOfficialBaseURL`.
inline constexpr std::array<const char*, 2> kLegacyBaseURLs{
    "https://quillorane.com",
    "https://gateway.quillorane.com",
};

/// The domain of Google's API endpoints; a base URL containing it (case-sensitive) speaks Gemini.
inline constexpr const char* kGoogleAPIDomain = "googleapis.com";

[[nodiscard]] inline QString officialBaseURL() {
    return QString::fromLatin1(kOfficialBaseURL);
}

[[nodiscard]] inline bool isLegacyBaseURL(const QString& url) {
    for (const char* legacy : kLegacyBaseURLs) {
        if (url == QLatin1String(legacy)) {
            return true;
        }
    }
    return false;
}

} // namespace quill::service
