#pragma once

namespace quill {

/// Where the first-run tutorial stands.
enum class FirstRunTutorialStage {
    inputSource, ///< waiting for an English keyboard layout
    practice,    ///< waiting for the double space
    translating, ///< the practice sentence is being converted
    success,     ///< the answer stands in the field; completion follows
};

} // namespace quill
