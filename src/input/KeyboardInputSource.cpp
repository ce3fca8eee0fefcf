#include "input/KeyboardInputSource.h"

#include "platform/InputSources.h"

namespace quill {

KeyboardInputSource::State KeyboardInputSource::currentState(const InputSources& inputSources) {
    const auto source = inputSources.currentKeyboardInputSource();
    if (!source || !source->kind || !source->isASCIICapable) {
        return State::unknown;
    }
    if (*source->kind == InputSources::Kind::keyboardLayout && *source->isASCIICapable) {
        return State::englishKeyboard;
    }
    return State::nonEnglishInputMethod;
}

} // namespace quill
