#pragma once

#include "core/async/Clock.h"
#include "core/defaults/DefaultsStore.h"
#include "platform/SystemInfo.h"

#include <QString>
#include <QStringView>

/// A stable identifier of the machine: the SHA-256 of its hardware identifier and the day the
/// fingerprint was first computed with these defaults. Sent with bootstrap requests.
namespace quill::DeviceFingerprint {

/// The cached fingerprint.
inline const QString kFingerprintKey = QStringLiteral("quillorane.deviceFingerprint");
/// The install day, yyyy-MM-dd in UTC, written once.
inline const QString kInstallTimeKey = QStringLiteral("quillorane.installTime");

/// The cached fingerprint when it is valid; otherwise (dropping an invalid one) computes, caches and
/// returns it.
[[nodiscard]] QString current(DefaultsStore& defaults, const SystemInfo& system, const Clock& clock);
/// Exactly 64 characters, each 0–9 or a–f.
[[nodiscard]] bool isValid(QStringView text);
/// Lower-case hexadecimal SHA-256 of the UTF-8 bytes of `text`.
[[nodiscard]] QString sha256Hex(const QString& text);
/// The machine identifier, or "unknown-" and a fresh unique text when there is none.
[[nodiscard]] QString hardwareIdentifier(const SystemInfo& system);
/// The stored install day as it is, or today's (UTC) stored on first use.
[[nodiscard]] QString getOrSetInstallTime(DefaultsStore& defaults, const Clock& clock);

} // namespace quill::DeviceFingerprint
