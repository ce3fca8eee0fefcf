#include "settings/HotKeyConfig.h"

namespace quill {

std::optional<HotKeyConfig::KeyChord> HotKeyConfig::chord() const {
    if (const auto* c = std::get_if<KeyChord>(&m_value)) {
        return *c;
    }
    return std::nullopt;
}

std::optional<ModifierKey> HotKeyConfig::doubleModifierKey() const {
    if (const auto* m = std::get_if<ModifierKey>(&m_value)) {
        return *m;
    }
    return std::nullopt;
}

QString HotKeyConfig::displayName() const {
    return {};
}
QString HotKeyConfig::selectionFallbackPrompt() const {
    return {};
}
QString HotKeyConfig::displayName(keys::KeyCode, Modifiers) {
    return {};
}
QString HotKeyConfig::keyName(keys::KeyCode) {
    return {};
}
QJsonObject HotKeyConfig::toJson() const {
    return {};
}
std::optional<HotKeyConfig> HotKeyConfig::fromJson(const QJsonObject&) {
    return std::nullopt;
}
std::size_t HotKeyConfig::hash() const {
    return 0;
}

} // namespace quill
