#pragma once

#include "platform/KeyCodes.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace quill {

/// One input event as the system-wide event tap sees it.
struct TapEvent {
    /// Event types (values of the original desktop's event tap).
    enum class Type : std::uint32_t {
        leftMouseDown = 1,
        rightMouseDown = 3,
        keyDown = 10,
        flagsChanged = 12,
        scrollWheel = 22,
        otherMouseDown = 25,
        tapDisabledByTimeout = 0xFFFFFFFE,   ///< the desktop disabled the tap: its callback was too slow
        tapDisabledByUserInput = 0xFFFFFFFF, ///< the desktop disabled the tap because of user input
    };

    /// Where an event came from. Only `hidSystem` is input from the hardware.
    enum class SourceState : std::int32_t {
        privateState = -1,   ///< posted by a process with its own private state (our synthetic events)
        combinedSession = 0, ///< posted by another process into the session
        hidSystem = 1,       ///< the keyboard or mouse
    };

    /// The characters of the key event, when the desktop could build a key event from the tap event.
    struct KeyCharacters {
        std::optional<QString> characters;                  ///< what the key types with its modifiers
        std::optional<QString> charactersIgnoringModifiers; ///< what the key types without modifiers
    };

    Type type = Type::keyDown;
    std::uint64_t timestamp = 0; ///< nanoseconds of system uptime
    keys::KeyCode keyCode = 0;
    keys::ModifierFlags flags = 0; ///< generic and device modifier bits
    bool isAutorepeat = false;
    std::int64_t userData = 0; ///< event-source user data; our own events carry `kOwnEventTag`
    SourceState sourceState = SourceState::hidSystem;
    std::optional<KeyCharacters> keyEvent; ///< absent when no key event can be made from this event

    [[nodiscard]] bool isPointer() const {
        return type == Type::leftMouseDown || type == Type::rightMouseDown || type == Type::otherMouseDown ||
               type == Type::scrollWheel;
    }
    [[nodiscard]] bool isMouseDown() const {
        return type == Type::leftMouseDown || type == Type::rightMouseDown || type == Type::otherMouseDown;
    }
    [[nodiscard]] bool isTapDisabled() const {
        return type == Type::tapDisabledByTimeout || type == Type::tapDisabledByUserInput;
    }
    [[nodiscard]] bool isFromHardware() const { return sourceState == SourceState::hidSystem; }
    [[nodiscard]] double timestampSeconds() const { return static_cast<double>(timestamp) / 1e9; }
};

} // namespace quill
