#pragma once

#include "core/async/Clock.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace quill {

/// The accessibility operations the target resolver needs, each on the application element of a process.
class AXTargetResolverBackend {
public:
    virtual ~AXTargetResolverBackend() = default;

    /// Reads the application's role and ignores it (some applications build their tree on first touch).
    virtual void prewarmRole(std::int32_t processID) = 0;
    /// Whether an editable focused element of the process is reachable.
    [[nodiscard]] virtual bool focusedElementAvailable(std::int32_t processID) = 0;

    /// What a look for the process's focused element found, the application given longer to tell.
    enum class FocusLook {
        editable,    ///< an editable focused element of the process is reachable
        none,        ///< none was told in time, or the focus takes no text
        switchedOff, ///< the application publishes nothing below its windows: its accessibility is off
    };
    /// The application's own answer about its focus, waited for up to `timeout` (a large document keeps
    /// an application busy for longer than a read's time-out). A backend that cannot wait tells nothing.
    [[nodiscard]] virtual FocusLook awaitFocusedElement(std::int32_t /*processID*/, Nanoseconds /*timeout*/) {
        return FocusLook::none;
    }
    /// The named application attribute as a Boolean; nothing when unreadable or not a number.
    [[nodiscard]] virtual std::optional<bool> booleanAttribute(std::int32_t processID,
                                                               const QString& name) = 0;
    [[nodiscard]] virtual bool isAttributeSettable(std::int32_t processID, const QString& name) = 0;
    /// True when the desktop reports success.
    [[nodiscard]] virtual bool setBooleanAttribute(std::int32_t processID, const QString& name,
                                                   bool value) = 0;
};

} // namespace quill
