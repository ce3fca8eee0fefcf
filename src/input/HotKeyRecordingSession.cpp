#include "input/HotKeyRecordingSession.h"

#include <algorithm>
#include <array>

namespace quill {

namespace {

constexpr std::array<keys::KeyCode, 20> kFunctionKeys{
    keys::kF1,  keys::kF2,  keys::kF3,  keys::kF4,  keys::kF5,  keys::kF6,  keys::kF7,
    keys::kF8,  keys::kF9,  keys::kF10, keys::kF11, keys::kF12, keys::kF13, keys::kF14,
    keys::kF15, keys::kF16, keys::kF17, keys::kF18, keys::kF19, keys::kF20,
};

} // namespace

HotKeyRecordingSession::HotKeyRecordingSession(double doubleClickInterval)
    : doubleTapRecognizer(std::nullopt, doubleClickInterval, doubleClickInterval) {}

HotKeyRecordingSession::KeyAction HotKeyRecordingSession::handleKeyDown(keys::KeyCode keyCode,
                                                                        HotKeyConfig::Modifiers modifiers,
                                                                        bool isExternalEvent) {
    doubleTapRecognizer.clearState();
    if (keyCode == keys::kReturn) {
        return {KeyAction::Kind::confirm, std::nullopt, std::nullopt};
    }
    if (keyCode == keys::kEscape) {
        return {KeyAction::Kind::cancel, std::nullopt, std::nullopt};
    }
    const HotKeyConfig::Modifiers chordModifiers{ModifierKey::command, ModifierKey::option,
                                                 ModifierKey::control};
    if (modifiers.isDisjoint(chordModifiers) &&
        std::find(kFunctionKeys.begin(), kFunctionKeys.end(), keyCode) == kFunctionKeys.end()) {
        return {};
    }
    const HotKeyConfig::Modifiers commandOnly{ModifierKey::command};
    if (keyCode == keys::kC && modifiers == commandOnly &&
        (isExternalEvent || (candidate && candidate->isDoubleModifier()))) {
        return {KeyAction::Kind::copyConflict, candidate, HotKeyConfig::keyChord(keys::kC, commandOnly)};
    }
    candidate = HotKeyConfig::keyChord(keyCode, modifiers);
    return {};
}

} // namespace quill
