#pragma once

#include "input/KeyboardInputSource.h"

namespace quill {

/// What the home page's gesture sentence tells the user.
enum class HomepageGesturePromptMode {
    ready,                   ///< the double-space gesture works now
    needsEnglishInputSource, ///< an input method is current; an English layout is needed first
    checkingInputSource,     ///< the current input source is not known yet
};

/// The inputs the prompt's mode follows.
struct GesturePromptInputs {
    bool settingsLoaded = false;
    /// The page's own copy of the any-input-source setting (read once loaded).
    bool viewAnyInputSource = false;
    /// The stored setting (read before the page has loaded its copy).
    bool storedAnyInputSource = false;
    KeyboardInputSource::State inputSource = KeyboardInputSource::State::unknown;
};

[[nodiscard]] constexpr HomepageGesturePromptMode gesturePromptMode(const GesturePromptInputs& in) {
    const bool anySource = in.settingsLoaded ? in.viewAnyInputSource : in.storedAnyInputSource;
    if (anySource) {
        return HomepageGesturePromptMode::ready;
    }
    switch (in.inputSource) {
    case KeyboardInputSource::State::englishKeyboard:
        return HomepageGesturePromptMode::ready;
    case KeyboardInputSource::State::nonEnglishInputMethod:
        return HomepageGesturePromptMode::needsEnglishInputSource;
    case KeyboardInputSource::State::unknown:
        break;
    }
    return HomepageGesturePromptMode::checkingInputSource;
}

} // namespace quill
