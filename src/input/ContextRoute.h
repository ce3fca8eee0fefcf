#pragma once

#include <cstdint>

namespace quill {

/// The flow that asked for reference context; carried to the language-model client uninterpreted.
enum class ContextRoute : std::uint8_t {
    realtime = 0,
    compose = 1,
    command = 2,
};

} // namespace quill
