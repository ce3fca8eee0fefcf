#pragma once

#include "input/ModifierDoubleTapRecognizer.h"
#include "settings/HotKeyConfig.h"

#include <optional>

namespace quill {

/// The state of the preferences window's shortcut recorder. The recorder feeds key presses to
/// `handleKeyDown`, and each modifier transition to `doubleTapRecognizer`; a recognised modifier makes the
/// candidate `HotKeyConfig::doubleModifier(modifier)`.
struct HotKeyRecordingSession {
    /// The answer to a key press during recording.
    struct KeyAction {
        enum class Kind {
            none,         ///< nothing for the recorder to do; the candidate may have changed
            confirm,      ///< Return: accept the candidate
            cancel,       ///< Escape: stop recording
            copyConflict, ///< Command-C cannot be taken as the shortcut here
        };
        Kind kind = Kind::none;
        std::optional<HotKeyConfig> retained; ///< `copyConflict`: the candidate kept
        std::optional<HotKeyConfig> received; ///< `copyConflict`: the chord Command-C

        friend bool operator==(const KeyAction&, const KeyAction&) = default;
    };

    /// `doubleClickInterval`: both limits of the double-tap recogniser, in seconds.
    explicit HotKeyRecordingSession(double doubleClickInterval);

    /// `isExternalEvent`: the key event was posted by another process.
    [[nodiscard]] KeyAction handleKeyDown(keys::KeyCode keyCode, HotKeyConfig::Modifiers modifiers,
                                          bool isExternalEvent);

    std::optional<HotKeyConfig> candidate;
    ModifierDoubleTapRecognizer doubleTapRecognizer;
};

} // namespace quill
