#pragma once

#include "platform/KeyCodes.h"

#include <QChar>
#include <QString>
#include <optional>

namespace quill::sim {

/// The simulated keyboard's US layout: which key types a character, and what a key types.
class SimKeyLayout {
public:
    struct Key {
        keys::KeyCode keyCode = 0;
        bool needsShift = false;
    };

    /// The key that types `character`; nothing for characters the layout cannot type.
    [[nodiscard]] static std::optional<Key> keyFor(QChar character);
    /// What `keyCode` types with or without shift; control characters for editing keys (Delete "\x7f",
    /// Return "\r", Tab "\t", Escape "\x1b"), private-use characters for arrows and function keys, empty
    /// for modifier keys.
    [[nodiscard]] static QString charactersFor(keys::KeyCode keyCode, bool shift);
};

} // namespace quill::sim
