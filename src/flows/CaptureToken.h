#pragma once

#include "replacement/InlineLoadingArtifact.h"

#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

namespace quill {

/// One piece of a capture as the overlay shows it: a typed word, a separator, or the word being typed.
struct CaptureToken {
    enum class Role { word, sep, typing };

    /// The id of the typing token, below every segment's.
    static constexpr std::int64_t kTypingID = std::numeric_limits<std::int64_t>::min();

    std::int64_t id = 0;
    Role role = Role::word;
    /// The typed text (the separator's text, the current token for the typing token).
    QString raw;
    std::optional<QString> english;
    /// The mark animated on a word while it is converted.
    std::optional<InlineLoadingArtifact> loadingArtifact;

    friend bool operator==(const CaptureToken&, const CaptureToken&) = default;
};

} // namespace quill
