#pragma once

#include <cstdint>

namespace quill {

/// A text range in UTF-16 code units, as accessibility reports selections.
struct AXRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    friend bool operator==(const AXRange&, const AXRange&) = default;
};

} // namespace quill
