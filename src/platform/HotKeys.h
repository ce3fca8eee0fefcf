#pragma once

#include "core/Result.h"
#include "platform/KeyCodes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace quill {

/// The desktop's global hot keys: a chord that reaches the system from any application, in place of the
/// focused application. Registration and the press handler live on the main thread.
class HotKeys {
public:
    using Status = std::int32_t;
    static constexpr Status kNoError = 0;

    /// Modifier mask of a registration.
    using ModifierMask = std::uint32_t;
    static constexpr ModifierMask kCommandKey = 0x100;
    static constexpr ModifierMask kShiftKey = 0x200;
    static constexpr ModifierMask kOptionKey = 0x800;
    static constexpr ModifierMask kControlKey = 0x1000;

    /// Identifies a registration in the press handler.
    struct HotKeyID {
        std::uint32_t signature = 0; ///< a four-character code
        std::uint32_t id = 0;
        friend bool operator==(const HotKeyID&, const HotKeyID&) = default;
    };

    /// An installed press handler; destroying it removes the handler.
    class Handler {
    public:
        virtual ~Handler() = default;
    };
    /// A registered hot key; destroying it unregisters the chord.
    class Registration {
    public:
        virtual ~Registration() = default;
    };

    virtual ~HotKeys() = default;

    /// Installs the handler that receives the identifier of every pressed hot key of this application.
    [[nodiscard]] virtual Result<std::unique_ptr<Handler>, Status>
    installHandler(std::function<void(HotKeyID)> onPressed) = 0;
    /// Registers `keyCode` with `modifiers`; a chord the desktop refuses (e.g. taken by another
    /// application) gives its non-zero status.
    [[nodiscard]] virtual Result<std::unique_ptr<Registration>, Status>
    registerHotKey(keys::KeyCode keyCode, ModifierMask modifiers, HotKeyID id) = 0;
};

} // namespace quill
