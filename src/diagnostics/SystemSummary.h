#pragma once

#include <QString>
#include <optional>

namespace quill {

/// The short system description of the diagnostics archive.
struct SystemSummary {
    QString appVersion;      ///< "?" when unknown
    QString appBuild;        ///< "?" when unknown
    QString applicationId;   ///< the desktop-file id; "?" when unknown
    QString operatingSystem; ///< PRETTY_NAME of os-release
    QString architecture;    ///< the machine field of uname
    qint64 physicalMemoryBytes = 0;
    double uptimeSeconds = 0;
    std::optional<qint64> homeVolumeFreeBytes; ///< absent when it cannot be read

    /// The facts of this machine and process now, with the system uptime and the build number given.
    [[nodiscard]] static SystemSummary collect(double uptimeSeconds, const QString& appBuild);

    /// PRETTY_NAME from an os-release file (quotes and escapes removed); empty when it has none.
    [[nodiscard]] static QString prettyNameFromOsRelease(const QByteArray& contents);

    /// The lines "App: …", "BundleID: …", "OS: …", "Architecture: …", "Memory: … GB", "Uptime: …s" and,
    /// when known, "Disk free: … GB", joined by "\n" without a final newline.
    [[nodiscard]] QString text() const;
};

} // namespace quill
