#pragma once

#include "platform/HotKeys.h"
#include "settings/HotKeyConfig.h"

#include <functional>
#include <memory>
#include <optional>

namespace quill {

/// Owns the one global hot-key registration of a key-chord shortcut. A double-tap shortcut registers
/// nothing here (the event tap recognises it). Main thread only.
class HotkeyService {
public:
    /// The registration's identifier: signature "QXTC", id 1.
    static constexpr HotKeys::HotKeyID kHotKeyID{0x51585443, 1};

    explicit HotkeyService(HotKeys& hotKeys);
    HotkeyService(const HotkeyService&) = delete;
    HotkeyService& operator=(const HotkeyService&) = delete;

    /// Replaces the registration by one for `hotkey`; true on success and for a double-tap shortcut.
    /// On failure nothing stays registered and `onRegistrationFailure` receives the desktop's status.
    [[nodiscard]] bool start(const HotKeyConfig& hotkey);
    /// Unregisters; `currentConfig()` is kept so the same shortcut can be registered again.
    void stop();

    /// The shortcut last asked for, registered or not.
    [[nodiscard]] const std::optional<HotKeyConfig>& currentConfig() const { return m_currentConfig; }
    [[nodiscard]] bool isRegistered() const { return m_hotKey != nullptr; }

    /// The registration mask of a chord's modifiers (command 0x100, option 0x800, control 0x1000,
    /// shift 0x200).
    [[nodiscard]] static HotKeys::ModifierMask modifierMask(HotKeyConfig::Modifiers modifiers);

    std::function<void()> onTranslate;
    std::function<void(HotKeys::Status)> onRegistrationFailure;

private:
    void handlePress(HotKeys::HotKeyID id);
    [[nodiscard]] bool fail(HotKeys::Status status);

    HotKeys& m_hotKeys;
    std::unique_ptr<HotKeys::Registration> m_hotKey;
    std::unique_ptr<HotKeys::Handler> m_handler;
    std::optional<HotKeyConfig> m_currentConfig;
};

} // namespace quill
