#pragma once

#include <QString>
#include <optional>

namespace quill {

/// Facts about the machine for the device fingerprint and profile. Texts are trimmed; a fact that
/// cannot be read is absent.
class SystemInfo {
public:
    /// The operating system's version numbers; missing parts are 0.
    struct OSVersion {
        int major = 0;
        int minor = 0;
        int patch = 0;

        friend bool operator==(const OSVersion&, const OSVersion&) = default;
    };

    virtual ~SystemInfo() = default;
    /// A stable identifier of this installation of the operating system.
    [[nodiscard]] virtual std::optional<QString> machineId() const = 0;
    /// The hardware model's name.
    [[nodiscard]] virtual std::optional<QString> modelName() const = 0;
    [[nodiscard]] virtual std::optional<QString> cpuModel() const = 0;
    [[nodiscard]] virtual quint64 physicalMemoryBytes() const = 0;
    [[nodiscard]] virtual OSVersion osVersion() const = 0;
};

} // namespace quill
