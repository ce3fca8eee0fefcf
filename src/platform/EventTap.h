#pragma once

#include "platform/TapEvent.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace quill {

/// The system-wide keyboard and mouse tap: sees every key press, modifier change, mouse-button press and
/// scroll of the session and may swallow a key press. Callbacks arrive on the main thread.
class EventTap {
public:
    /// What the callback does with an event.
    enum class Disposition { pass, swallow };
    using Callback = std::function<Disposition(const TapEvent&)>;
    /// Bit set of `TapEvent::Type` values (bit n for type n).
    using Mask = std::uint64_t;

    /// An installed tap; destroying it removes the tap.
    class Port {
    public:
        virtual ~Port() = default;
        virtual void setEnabled(bool enabled) = 0;
        /// False once the desktop has disabled the tap (time-out, user input) until it is enabled again.
        [[nodiscard]] virtual bool isEnabled() const = 0;
        /// False on desktops that can only observe: a swallow request then lets the event pass.
        [[nodiscard]] virtual bool canSwallowKeys() const = 0;
    };

    virtual ~EventTap() = default;

    /// Installs an active tap for the event types in `mask`; the tap-disabled notifications always reach
    /// `callback`. Null when the desktop refuses (no permission, no backend).
    [[nodiscard]] virtual std::unique_ptr<Port> createTap(Mask mask, Callback callback) = 0;

    /// The desktop's double-click interval in seconds (the user's pointer setting).
    [[nodiscard]] virtual double doubleClickInterval() const = 0;

    [[nodiscard]] static constexpr Mask maskOf(std::initializer_list<TapEvent::Type> types) {
        Mask mask = 0;
        for (const auto type : types) {
            mask |= Mask{1} << static_cast<std::uint32_t>(type);
        }
        return mask;
    }
    [[nodiscard]] static constexpr bool maskContains(Mask mask, TapEvent::Type type) {
        const auto bit = static_cast<std::uint32_t>(type);
        return bit < 64 && (mask & (Mask{1} << bit)) != 0;
    }
};

} // namespace quill
