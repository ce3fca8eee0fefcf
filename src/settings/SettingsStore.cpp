#include "settings/SettingsStore.h"

namespace quill {

QString SettingsStore::migrationFlagKey(const QString& key) {
    return key + QStringLiteral(".double-option-default-migrated");
}
QString SettingsStore::unreadableKey(const QString& key) {
    return key + QStringLiteral(".unreadable");
}

SettingsStore::SettingsStore(DefaultsStore& defaults, QString key)
    : m_defaults(defaults)
    , m_key(std::move(key)) {}

void SettingsStore::update(const std::function<void(AppSettings&)>& edit) {
    edit(m_settings);
    persist();
}
void SettingsStore::update(const AppSettings& replacement) {
    m_settings = replacement;
    persist();
}
bool SettingsStore::persist() {
    return false;
}
AppSettings SettingsStore::readStored(const DefaultsStore&, const QString&) {
    return {};
}
AppSettings SettingsStore::normalized(AppSettings settings) {
    return settings;
}
void SettingsStore::store() {}

} // namespace quill
