#pragma once

#include "translation/CreditRevisionGate.h"

#include <QString>
#include <map>
#include <optional>

namespace quill {

/// Decides which reported credit figures may be shown: only those of the active identity, and never
/// figures of a revision older than one already accepted for it. In memory only.
struct CreditRevisionGateStore {
    std::map<QString, CreditRevisionGate> gates;
    std::optional<QString> activeIdentity;

    /// With `activate`, `identity` becomes the active one first. Figures of another identity are refused
    /// and leave everything unchanged. Without a revision they are accepted only while none has been
    /// accepted for the identity; a negative revision is refused; otherwise a revision at least as high
    /// as the highest accepted one is accepted and becomes the highest.
    bool accepts(std::optional<qint64> revision, const QString& identity, bool activate);
};

} // namespace quill
