#pragma once

#include "platform/SystemInfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace quill {

/// Hardware and software facts of the machine, uploaded to the official service. The field names are
/// the JSON keys.
struct DeviceProfile {
    QString modelIdentifier;
    QString processor;
    qint64 memoryGB = 1;
    QString macOSVersion; ///< the operating system's version, always major.minor.patch
    QString appVersion;
    QString appBuild;

    /// Built fresh from the machine and the application's version texts, with the fallbacks for
    /// whatever is missing.
    [[nodiscard]] static DeviceProfile current(const SystemInfo& system,
                                               const std::optional<QString>& appVersion,
                                               const std::optional<QString>& appBuild);
    /// Physical memory in GiB, halves rounded up, at least 1.
    [[nodiscard]] static qint64 memoryGiB(quint64 bytes);

    [[nodiscard]] QJsonObject toJson() const;
    /// The upload body: compact JSON with sorted keys; nothing when a text cannot be written.
    [[nodiscard]] std::optional<QByteArray> encode() const;
    /// Every key required with its type.
    [[nodiscard]] static std::optional<DeviceProfile> fromJson(const QJsonObject& object);

    friend bool operator==(const DeviceProfile&, const DeviceProfile&) = default;
};

} // namespace quill
