#pragma once

#include <QString>

namespace quill {

/// What the about window shows of this build and machine.
struct AboutDetails {
    QString version;
    QString buildNumber;
    /// The short form of the device fingerprint.
    QString deviceIdentifier;

    /// Fills in "1.0" and "1" for a missing version or build number and shortens the fingerprint.
    [[nodiscard]] static AboutDetails from(const QString& version, const QString& buildNumber,
                                           const QString& fingerprint);
    /// The last six characters of a fingerprint longer than five, upper-cased.
    [[nodiscard]] static QString shortDeviceIdentifier(const QString& fingerprint);
    /// "Version 1.2 (34)".
    [[nodiscard]] QString versionLine() const;

    friend bool operator==(const AboutDetails&, const AboutDetails&) = default;
};

} // namespace quill
