#pragma once

namespace quill {

/// The colour scheme a view draws with.
enum class ColorScheme {
    light,
    dark,
};

} // namespace quill
