#pragma once

#include <QString>
#include <optional>

namespace quill {

/// Facts about the machine for the device fingerprint and profile.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    [[nodiscard]] virtual std::optional<QString> machineId() const = 0;
    [[nodiscard]] virtual QString modelName() const = 0;
    [[nodiscard]] virtual QString cpuModel() const = 0;
    [[nodiscard]] virtual qint64 physicalMemoryBytes() const = 0;
    [[nodiscard]] virtual QString osVersion() const = 0;
};

} // namespace quill
