#pragma once

#include "input/PendingWordGesture.h"
#include "input/SpaceGestureScope.h"

#include <optional>

namespace quill {

/// The recogniser's answer to one key press.
struct DoubleSpaceGestureDecision {
    enum class Kind {
        pendingWord, ///< a word gesture waits for resolution (word mode, second space)
        recognized,  ///< a gesture is complete
        none,        ///< no gesture; the recogniser's state was cleared
        armed,       ///< this space may start a gesture
    };

    Kind kind = Kind::none;
    std::optional<PendingWordGesture> token; ///< only for `pendingWord`
    std::optional<SpaceGestureScope> scope;  ///< only for `recognized`

    [[nodiscard]] static DoubleSpaceGestureDecision pendingWord(PendingWordGesture token) {
        return {Kind::pendingWord, std::move(token), std::nullopt};
    }
    [[nodiscard]] static DoubleSpaceGestureDecision recognized(SpaceGestureScope scope) {
        return {Kind::recognized, std::nullopt, scope};
    }
    [[nodiscard]] static DoubleSpaceGestureDecision none() { return {}; }
    [[nodiscard]] static DoubleSpaceGestureDecision armed() {
        return {Kind::armed, std::nullopt, std::nullopt};
    }

    [[nodiscard]] bool isRecognized(SpaceGestureScope s) const {
        return kind == Kind::recognized && scope == s;
    }

    friend bool operator==(const DoubleSpaceGestureDecision&, const DoubleSpaceGestureDecision&) = default;
};

} // namespace quill
