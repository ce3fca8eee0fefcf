#pragma once

#include <QMap>
#include <QString>

namespace quill {

/// The user's text with the literals that must pass through unchanged replaced by markers.
struct ProtectedCommandTranslationSource {
    QString maskedText;
    QMap<QString, QString> literalsByMarker; ///< marker -> the literal it replaced

    friend bool operator==(const ProtectedCommandTranslationSource&,
                           const ProtectedCommandTranslationSource&) = default;
};

} // namespace quill
