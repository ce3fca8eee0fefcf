#pragma once

#include <cstdint>

namespace quill {

/// The event-source user data of every synthetic event the system posts. The event tap lets events that
/// carry it pass untouched, so our own typing never counts as the user's input.
inline constexpr std::int64_t kOwnEventTag = 0x5155494C; // "QUIL"

} // namespace quill
