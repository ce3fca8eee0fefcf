#include "providers/OfficialEndpoint.h"

#include <array>

namespace quill::OfficialEndpoint {

namespace {

constexpr std::array<const char*, 11> kSuffixes{
    "/chat/completions",
    "/v1/chat/completions",
    "/completions",
    "/v1/completions",
    "/v1beta/models",
    "/v1/models",
    "/models",
    "/v1beta",
    "/v1",
    "/v2",
    "/v3",
};

void dropTrailingSlash(QString& text) {
    if (text.endsWith(u'/')) {
        text.chop(1);
    }
}

} // namespace

QString normalizeBaseURL(const QString& baseURL) {
    QString text = baseURL;
    dropTrailingSlash(text);
    for (const char* suffix : kSuffixes) {
        const QLatin1String entry(suffix);
        if (text.toLower().endsWith(entry)) {
            text.chop(entry.size());
        }
    }
    dropTrailingSlash(text);
    return text;
}

} // namespace quill::OfficialEndpoint
