#include "providers/DeviceFingerprint.h"

#include <QCryptographicHash>
#include <QUuid>
#include <algorithm>

namespace quill::DeviceFingerprint {

QString current(DefaultsStore& defaults, const SystemInfo& system, const Clock& clock) {
    if (const auto cached = defaults.string(kFingerprintKey)) {
        if (isValid(*cached)) {
            return *cached;
        }
        defaults.remove(kFingerprintKey);
    }
    const QString fingerprint =
        sha256Hex(hardwareIdentifier(system) + u':' + getOrSetInstallTime(defaults, clock));
    defaults.setString(kFingerprintKey, fingerprint);
    return fingerprint;
}

bool isValid(QStringView text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QString sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString hardwareIdentifier(const SystemInfo& system) {
    if (auto id = system.machineId()) {
        return *id;
    }
    return QStringLiteral("unknown-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString getOrSetInstallTime(DefaultsStore& defaults, const Clock& clock) {
    if (auto stored = defaults.string(kInstallTimeKey)) {
        return *stored;
    }
    const QString today = clock.now().toUTC().toString(QStringLiteral("yyyy-MM-dd"));
    defaults.setString(kInstallTimeKey, today);
    return today;
}

} // namespace quill::DeviceFingerprint
