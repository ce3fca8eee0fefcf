#pragma once

#include <QUrl>

/// The maker's website and its legal pages: the one place that names them (the settings, the
/// onboarding and the about window open these). The service's API host serves the API only.
namespace quill::about_links {

inline constexpr const char* kSite = "https://quillorane.com";

[[nodiscard]] inline QUrl site() {
    return QUrl(QString::fromLatin1(kSite));
}
[[nodiscard]] inline QUrl terms() {
    return QUrl(QString::fromLatin1(kSite) + QStringLiteral("/terms"));
}
[[nodiscard]] inline QUrl privacy() {
    return QUrl(QString::fromLatin1(kSite) + QStringLiteral("/privacy"));
}

} // namespace quill::about_links
