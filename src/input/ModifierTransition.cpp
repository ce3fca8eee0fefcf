#include "input/ModifierTransition.h"

namespace quill {

std::optional<ModifierTransition> ModifierTransition::make(keys::KeyCode keyCode, double timestamp,
                                                           keys::ModifierFlags flags) {
    using namespace keys;
    ModifierKey modifier{};
    bool pressed = false;
    ModifierFlags conflicting = 0;
    switch (keyCode) {
    case kCommand:
    case kRightCommand:
        modifier = ModifierKey::command;
        pressed = (flags & kFlagCommand) != 0;
        conflicting = kFlagShift | kFlagControl | kFlagOption;
        break;
    case kOption:
    case kRightOption:
        modifier = ModifierKey::option;
        pressed = (flags & kFlagOption) != 0;
        conflicting = kFlagShift | kFlagControl | kFlagCommand;
        break;
    case kControl:
    case kRightControl:
        modifier = ModifierKey::control;
        pressed = (flags & kFlagControl) != 0;
        conflicting = kFlagShift | kFlagOption | kFlagCommand;
        break;
    case kShift:
        // Each shift key is read from its own device bit; the other one held conflicts.
        modifier = ModifierKey::shift;
        pressed = (flags & kFlagShift) != 0;
        conflicting = kFlagsCommandControlOption | kFlagDeviceRightShift;
        break;
    case kRightShift:
        modifier = ModifierKey::shift;
        pressed = (flags & kFlagDeviceRightShift) != 0;
        conflicting = kFlagsCommandControlOption | kFlagDeviceLeftShift;
        break;
    default:
        return std::nullopt;
    }
    return ModifierTransition{modifier, keyCode, pressed, timestamp, (flags & conflicting) != 0};
}

} // namespace quill
