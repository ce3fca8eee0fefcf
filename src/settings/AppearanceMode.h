#pragma once

#include "settings/RawEnum.h"

namespace quill {

/// Light, dark or system appearance of the application and its windows; stored by name.
enum class AppearanceMode {
    system,
    light,
    dark,
};

template <> struct RawCases<AppearanceMode> {
    static constexpr std::array<std::pair<AppearanceMode, const char*>, 3> kCases{{
        {AppearanceMode::system, "system"},
        {AppearanceMode::light, "light"},
        {AppearanceMode::dark, "dark"},
    }};
};

} // namespace quill
