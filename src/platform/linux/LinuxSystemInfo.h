#pragma once

#include "platform/SystemInfo.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace quill::linux_platform {

/// Machine facts from the usual Linux sources: /etc/machine-id, the DMI product name, /proc/cpuinfo,
/// os-release and sysconf. Each call reads afresh.
class LinuxSystemInfo final : public SystemInfo {
public:
    /// Where the facts come from; tests hand in file contents of their own.
    struct Sources {
        /// The contents of a file by absolute path; nothing when it cannot be read.
        std::function<std::optional<QByteArray>(const QString& path)> readFile;
        std::function<quint64()> physicalMemoryBytes;
    };

    /// This machine.
    LinuxSystemInfo();
    explicit LinuxSystemInfo(Sources sources);

    [[nodiscard]] std::optional<QString> machineId() const override;
    [[nodiscard]] std::optional<QString> modelName() const override;
    [[nodiscard]] std::optional<QString> cpuModel() const override;
    [[nodiscard]] quint64 physicalMemoryBytes() const override;
    [[nodiscard]] OSVersion osVersion() const override;

    /// The bytes up to the first zero byte as UTF-8 (invalid sequences replaced), trimmed; nothing
    /// when empty.
    [[nodiscard]] static std::optional<QString> cleanText(const QByteArray& bytes);
    /// The leading dotted numbers of an os-release VERSION_ID ("22.04" → 22.4.0).
    [[nodiscard]] static OSVersion parseVersion(const QString& versionID);
    /// The value of `key` in os-release text (quotes removed).
    [[nodiscard]] static std::optional<QString> osReleaseValue(const QByteArray& osRelease,
                                                               const QString& key);
    /// The first "model name" of /proc/cpuinfo text.
    [[nodiscard]] static std::optional<QString> cpuModelName(const QByteArray& cpuinfo);

private:
    Sources m_sources;
};

} // namespace quill::linux_platform
