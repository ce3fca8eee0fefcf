#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// The kinds of reference context, in rank order (a smaller rank wins de-duplication).
enum class ContextSource {
    currentField,         ///< text around the caret of the focused field
    currentWindowHistory, ///< text recently delivered into the same window
    clipboard,            ///< text the user copied
    otherWindowHistory,   ///< text recently delivered into another window
    metadata,             ///< the application's name and identifier and the window title
};

template <> struct RawCases<ContextSource> {
    static constexpr std::array<std::pair<ContextSource, const char*>, 5> kCases{{
        {ContextSource::currentField, "current_field"},
        {ContextSource::currentWindowHistory, "current_window_history"},
        {ContextSource::clipboard, "clipboard"},
        {ContextSource::otherWindowHistory, "other_window_history"},
        {ContextSource::metadata, "app_window_metadata"},
    }};
};

/// De-duplication rank: the declaration order.
[[nodiscard]] constexpr int rank(ContextSource source) {
    return static_cast<int>(source);
}

/// Fixed weight used by trimming and budgeting.
[[nodiscard]] constexpr double weight(ContextSource source) {
    switch (source) {
    case ContextSource::currentField:
        return 0.45;
    case ContextSource::currentWindowHistory:
        return 0.25;
    case ContextSource::clipboard:
        return 0.15;
    case ContextSource::otherWindowHistory:
        return 0.10;
    case ContextSource::metadata:
        return 0.05;
    }
    return 0;
}

/// Order of the blocks of a selection (ascending): the text at the caret comes last.
[[nodiscard]] constexpr int blockOrderKey(ContextSource source) {
    switch (source) {
    case ContextSource::currentField:
        return 4;
    case ContextSource::currentWindowHistory:
        return 3;
    case ContextSource::clipboard:
        return 1;
    case ContextSource::otherWindowHistory:
        return 0;
    case ContextSource::metadata:
        return 2;
    }
    return 0;
}

/// Age, in seconds, at which an item's retention and relevance have halved.
[[nodiscard]] constexpr double halfLifeSeconds(ContextSource source) {
    return source == ContextSource::clipboard ? 900.0 : 2700.0;
}

} // namespace quill
