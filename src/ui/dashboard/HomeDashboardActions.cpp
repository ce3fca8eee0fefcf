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

bool HomeDashboardActions::select(const QString& id) {
    if (!m_editor.confirmLeaving()) {
        return false;
    }
    // The store logs a switch the file did not take; the card tells it under the menu.
    auto switched = m_store.setActive(id);
    if (switched.ok()) {
        m_saveFailure.reset();
    } else {
        m_saveFailure = switched.error();
    }
    if (m_onChange) {
        m_onChange();
    }
    return switched.valueOr(false);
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
