#include "ui/about/AboutDetails.h"

namespace quill {

AboutDetails AboutDetails::from(const QString& version, const QString& buildNumber,
                                const QString& fingerprint) {
    return {version.isEmpty() ? QStringLiteral("1.0") : version,
            buildNumber.isEmpty() ? QStringLiteral("1") : buildNumber, shortDeviceIdentifier(fingerprint)};
}

QString AboutDetails::shortDeviceIdentifier(const QString& fingerprint) {
    // The seven characters a1b2c3d give 1B2C3D; six or fewer are kept whole, and an empty
    // fingerprint stays empty.
    return (fingerprint.size() > 5 ? fingerprint.right(6) : fingerprint).toUpper();
}

QString AboutDetails::versionLine() const {
    return QStringLiteral("Version %1 (%2)").arg(version, buildNumber);
}

} // namespace quill
