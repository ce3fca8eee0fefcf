#pragma once

#include <QString>

namespace quill::shell_keys {

/// The last launched version.
inline const QString kLastSeenVersion = QStringLiteral("QXLastSeenVersion");
/// The user gave consent.
inline const QString kLegalAgreementAccepted = QStringLiteral("QXLegalAgreementAcceptedV1");
/// The first-run tutorial was begun and is not finished.
inline const QString kFirstRunTutorialPending = QStringLiteral("QXFirstRunTutorialPendingV1");
/// The first-run tutorial was finished.
inline const QString kFirstRunTutorialCompleted = QStringLiteral("QXFirstRunTutorialCompletedV1");

} // namespace quill::shell_keys
