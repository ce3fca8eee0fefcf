#pragma once

#include <QDateTime>
#include <cstdint>

namespace quill {

/// A word gesture announced on the second space, waiting for a possible third.
struct PendingWordGesture {
    std::uint64_t generation = 0; ///< never reused while the recogniser lives
    QDateTime triggeredAt;        ///< when the second space was accepted

    friend bool operator==(const PendingWordGesture&, const PendingWordGesture&) = default;
};

} // namespace quill
