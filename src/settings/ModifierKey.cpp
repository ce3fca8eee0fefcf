/*
 * Maps the stored modifier roles to the key names shown in labels, so control reads "Super" and
 * command reads "Ctrl".
 */
#include "settings/ModifierKey.h"

namespace quill {

QString symbol(ModifierKey key) {
    switch (key) {
    case ModifierKey::command:
        return QStringLiteral("Ctrl");
    case ModifierKey::option:
        return QStringLiteral("Alt");
    case ModifierKey::control:
        return QStringLiteral("Super");
    case ModifierKey::shift:
        return QStringLiteral("Shift");
    }
    // Reached only by a value outside the four enumerators.
    return {};
}

QString doubleTapLabel(ModifierKey key) {
    const QString name = symbol(key);
    return name + QLatin1Char(' ') + name;
}

} // namespace quill
