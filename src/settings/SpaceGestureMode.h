/*
 * Pairs each space-gesture mode with a raw text spelled like its enumerator, so the RawEnum
 * templates can encode, decode and list the modes.
 */
#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// What a double or triple space does.
enum class SpaceGestureMode {
    sentenceOnDouble,
    wordOnDoubleSentenceOnTriple,
};

template <> struct RawCases<SpaceGestureMode> {
    static constexpr std::array<std::pair<SpaceGestureMode, const char*>, 2> kCases{{
        {SpaceGestureMode::sentenceOnDouble, "sentenceOnDouble"},
        {SpaceGestureMode::wordOnDoubleSentenceOnTriple, "wordOnDoubleSentenceOnTriple"},
    }};
};

} // namespace quill
