#pragma once

namespace quill {

/// What one run of a text diff is.
enum class TextDiffStyle {
    unchanged,
    inserted,
    deleted,
};

} // namespace quill
