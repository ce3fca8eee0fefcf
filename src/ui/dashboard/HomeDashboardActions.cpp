#include "ui/dashboard/HomeDashboardActions.h"

#include "presets/CustomAPIEditor.h"
#include "presets/PresetStore.h"
#include "ui/preferences/PreferenceSelection.h"

namespace quill {

HomeDashboardActions::HomeDashboardActions(PresetStore& store, CustomAPIEditor& editor,
                                           std::function<void()> onChange)
    : m_store(store)
    , m_editor(editor)
    , m_onChange(std::move(onChange)) {}

void HomeDashboardActions::setSelection(PreferenceSelection* selection) {
    m_selection = selection;
}

void HomeDashboardActions::select(const QString& id) {
    if (!m_editor.confirmLeaving()) {
        return;
    }
    m_store.setActive(id);
    if (m_onChange) {
        m_onChange();
    }
}

void HomeDashboardActions::goToConfig() {
    // The page first, so that the editor's own question about unsaved edits shows over it.
    showConfiguration();
    m_editor.create();
}

void HomeDashboardActions::editConfig() {
    if (const auto active = m_store.activePreset()) {
        m_editor.select(*active);
    }
    showConfiguration();
}

void HomeDashboardActions::showConfiguration() {
    if (m_selection) {
        m_selection->setSelectedTab(PreferenceTab::config);
    }
}

} // namespace quill
