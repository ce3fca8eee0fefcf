#include "diagnostics/LogRedaction.h"

namespace quill {

QString LogRedaction::sanitizeText(const QString& text) {
    return text;
}
QVariantMap LogRedaction::sanitize(const QVariantMap& context) {
    return context;
}
QVariant LogRedaction::sanitizeContextValue(const QVariant& value, const QString&) {
    return value;
}
const QStringList& LogRedaction::sensitiveKeyFragments() {
    static const QStringList list;
    return list;
}
const QSet<QString>& LogRedaction::safeStringContextKeys() {
    static const QSet<QString> set;
    return set;
}

} // namespace quill
