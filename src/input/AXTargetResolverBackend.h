#pragma once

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
    /// The named application attribute as a Boolean; nothing when unreadable or not a number.
    [[nodiscard]] virtual std::optional<bool> booleanAttribute(std::int32_t processID,
                                                               const QString& name) = 0;
    [[nodiscard]] virtual bool isAttributeSettable(std::int32_t processID, const QString& name) = 0;
    /// True when the desktop reports success.
    [[nodiscard]] virtual bool setBooleanAttribute(std::int32_t processID, const QString& name,
                                                   bool value) = 0;
};

} // namespace quill
