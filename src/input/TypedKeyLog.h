#pragma once

#include "platform/KeyCodes.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace quill {

/// The latest key presses since the last boundary of the tracked text, with their desktop timestamps. A
/// change of application is announced on its own path and may arrive after the first keys typed in the
/// new application; this log lets the tracked text be rebuilt from the keys typed after the change.
class TypedKeyLog {
public:
    /// Enough for the keys typed while a change of application is on its way.
    static constexpr std::size_t kCapacity = 64;

    /// One key press as the tracked text consumes it.
    struct Key {
        std::uint64_t timestamp = 0;
        keys::KeyCode keyCode = 0;
        QString characters;
        bool hasCommandControlOrOption = false;
        bool isASCIIInput = false;
    };

    void record(Key key);
    void clear();
    /// The keys typed after `timestamp`, oldest first; nothing when some of them were dropped. A key of the
    /// same instant is not counted: it may have come first.
    [[nodiscard]] std::optional<std::vector<Key>> after(std::uint64_t timestamp) const;

private:
    std::deque<Key> m_keys;
    std::optional<std::uint64_t> m_droppedUpTo; // timestamp of the newest key dropped for capacity
};

} // namespace quill
