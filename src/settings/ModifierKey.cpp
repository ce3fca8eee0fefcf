#include "settings/ModifierKey.h"

namespace quill {

QString symbol(ModifierKey key) {
    switch (key) {
    case ModifierKey::command:
        return QStringLiteral("⌘");
    case ModifierKey::option:
        return QStringLiteral("⌥");
    case ModifierKey::control:
        return QStringLiteral("⌃");
    case ModifierKey::shift:
        return QStringLiteral("⇧");
    }
    return {};
}

} // namespace quill
