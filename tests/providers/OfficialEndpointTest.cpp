/*
 * Checks how `OfficialEndpoint::normalizeBaseURL()` cuts known API paths off the end of a base
 * URL.
 */
#include "providers/OfficialEndpoint.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(OfficialEndpoint, DropsEachKnownSuffixOnceInOrder) {
    // Only one version suffix goes, so `/v1/v1` leaves `/v1`. Suffixes match in either letter
    // case, and both slashes of `/api//` go. The last row matches no suffix and comes back
    // unchanged, outer blanks and host case included.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"https://api.example.com", "https://api.example.com"},
        {"https://api.example.com/", "https://api.example.com"},
        {"https://api.example.com/v1/chat/completions/", "https://api.example.com"},
        {"https://api.example.com/V1/Chat/Completions", "https://api.example.com"},
        {"https://api.example.com/api/v2/", "https://api.example.com/api"},
        {"https://api.example.com/v1/v1", "https://api.example.com/v1"},
        {"https://api.example.com/v1beta/models", "https://api.example.com"},
        {"https://api.example.com/api//", "https://api.example.com/api"},
        {" https://Api.Example.com/x ", " https://Api.Example.com/x "},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(OfficialEndpoint::normalizeBaseURL(QString::fromLatin1(input)),
                  QString::fromLatin1(expected))
            << input;
    }
}

} // namespace
} // namespace quill
