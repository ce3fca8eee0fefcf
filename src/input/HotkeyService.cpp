#include "input/HotkeyService.h"

namespace quill {

HotkeyService::HotkeyService(HotKeys& hotKeys)
    : m_hotKeys(hotKeys) {}

HotKeys::ModifierMask HotkeyService::modifierMask(HotKeyConfig::Modifiers modifiers) {
    HotKeys::ModifierMask mask = 0;
    if (modifiers.contains(ModifierKey::command)) {
        mask |= HotKeys::kCommandKey;
    }
    if (modifiers.contains(ModifierKey::option)) {
        mask |= HotKeys::kOptionKey;
    }
    if (modifiers.contains(ModifierKey::control)) {
        mask |= HotKeys::kControlKey;
    }
    if (modifiers.contains(ModifierKey::shift)) {
        mask |= HotKeys::kShiftKey;
    }
    return mask;
}

bool HotkeyService::start(const HotKeyConfig& hotkey) {
    stop();
    m_currentConfig = hotkey;
    const auto chord = hotkey.chord();
    if (!chord) {
        return true;
    }
    auto handler = m_hotKeys.installHandler([this](HotKeys::HotKeyID id) { handlePress(id); });
    if (!handler) {
        return fail(handler.error());
    }
    m_handler = std::move(handler).value();
    auto registration = m_hotKeys.registerHotKey(chord->keyCode, modifierMask(chord->modifiers), kHotKeyID);
    if (!registration) {
        m_handler.reset();
        return fail(registration.error());
    }
    m_hotKey = std::move(registration).value();
    return true;
}

void HotkeyService::stop() {
    m_hotKey.reset();
    m_handler.reset();
}

bool HotkeyService::fail(HotKeys::Status status) {
    if (onRegistrationFailure) {
        onRegistrationFailure(status);
    }
    return false;
}

void HotkeyService::handlePress(HotKeys::HotKeyID id) {
    // Only the id is compared, as the registration is ours alone.
    if (id.id == kHotKeyID.id && onTranslate) {
        onTranslate();
    }
}

} // namespace quill
