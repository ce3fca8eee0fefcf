#pragma once

namespace quill {

class InputSources;

/// Classification of the current keyboard input source.
class KeyboardInputSource {
public:
    enum class State {
        englishKeyboard,       ///< an ASCII-capable keyboard layout
        nonEnglishInputMethod, ///< an input method, or a layout that is not ASCII-capable
        unknown,               ///< no current source, or its kind or ASCII capability is not reported
    };

    KeyboardInputSource() = delete;

    [[nodiscard]] static State currentState(const InputSources& inputSources);
};

} // namespace quill
