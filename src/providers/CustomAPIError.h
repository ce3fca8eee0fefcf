#pragma once

#include "settings/RawEnum.h"

#include <QString>
#include <optional>

namespace quill {

/// The failure of a call on the custom route; `message` is the user-facing sentence.
struct CustomAPIError {
    /// Where the call failed.
    enum class Stage {
        configuration,
        network,
        http,
        response,
        translation,
    };

    Stage stage = Stage::response;
    QString message;
    std::optional<QString> details; ///< the technical report of an HTTP failure

    friend bool operator==(const CustomAPIError&, const CustomAPIError&) = default;
};

template <> struct RawCases<CustomAPIError::Stage> {
    static constexpr std::array<std::pair<CustomAPIError::Stage, const char*>, 5> kCases{{
        {CustomAPIError::Stage::configuration, "configuration"},
        {CustomAPIError::Stage::network, "network"},
        {CustomAPIError::Stage::http, "http"},
        {CustomAPIError::Stage::response, "response"},
        {CustomAPIError::Stage::translation, "translation"},
    }};
};

} // namespace quill
