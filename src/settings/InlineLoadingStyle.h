#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// Style of the loading artifact typed into the field.
enum class InlineLoadingStyle {
    dots,
    randomKaomoji,
};

template <> struct RawCases<InlineLoadingStyle> {
    static constexpr std::array<std::pair<InlineLoadingStyle, const char*>, 2> kCases{{
        {InlineLoadingStyle::dots, "dots"},
        {InlineLoadingStyle::randomKaomoji, "randomKaomoji"},
    }};
};

} // namespace quill
