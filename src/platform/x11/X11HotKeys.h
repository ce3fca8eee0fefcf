#pragma once

#include "platform/HotKeys.h"

#include <memory>

namespace quill::x11 {

class X11Desktop;

/// Global hot keys as passive key grabs on the root window, one per Caps Lock / Num Lock / Scroll Lock
/// combination. A chord another client holds gives `kHotKeyTakenStatus`. The handlers run when the
/// chord's key is let go: while it is down our own grab is active and posted keys would come back to us.
class X11HotKeys final : public HotKeys {
public:
    static constexpr Status kHotKeyTakenStatus = -9878;
    static constexpr Status kUnknownKeyStatus = -9870;
    /// The server refused the grab for another reason.
    static constexpr Status kRefusedStatus = -50;

    explicit X11HotKeys(X11Desktop& desktop);
    ~X11HotKeys() override;
    X11HotKeys(const X11HotKeys&) = delete;
    X11HotKeys& operator=(const X11HotKeys&) = delete;

    [[nodiscard]] Result<std::unique_ptr<Handler>, Status>
    installHandler(std::function<void(HotKeyID)> onPressed) override;
    [[nodiscard]] Result<std::unique_ptr<Registration>, Status>
    registerHotKey(keys::KeyCode keyCode, ModifierMask modifiers, HotKeyID id) override;

    /// The X modifier state of a registration mask.
    [[nodiscard]] static unsigned int stateOf(ModifierMask modifiers);

private:
    struct State;
    class X11Handler;
    class X11Registration;
    std::shared_ptr<State> m_state;
};

} // namespace quill::x11
