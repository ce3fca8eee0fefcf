#pragma once

#include <QPointer>
#include <QString>
#include <functional>

namespace quill {

class CustomAPIEditor;
class PreferenceSelection;
class PresetStore;

/// What the dashboard does when the status card asks: switch the active preset (after the custom-API
/// editor lets go of unsaved edits), open the configuration page on a new draft, or on the active
/// preset. Main thread only.
class HomeDashboardActions {
public:
    /// The store and the editor must outlive the actions; `onChange` reports a switched preset.
    HomeDashboardActions(PresetStore& store, CustomAPIEditor& editor, std::function<void()> onChange);

    /// The window's page selection; until it is set the page switches are skipped.
    void setSelection(PreferenceSelection* selection);

    /// A preset was chosen in the preset menu.
    void select(const QString& id);
    /// The menu's "go to custom API" entry.
    void goToConfig();
    /// The badge of a custom preset (or of none).
    void editConfig();

private:
    void showConfiguration();

    PresetStore& m_store;
    CustomAPIEditor& m_editor;
    std::function<void()> m_onChange;
    QPointer<PreferenceSelection> m_selection;
};

} // namespace quill
