#pragma once

namespace quill {

/// What a completed space gesture converts.
enum class SpaceGestureScope { word, sentence };

} // namespace quill
