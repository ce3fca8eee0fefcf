#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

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

    /// A preset was chosen in the preset menu. False when the switch was not stored (the active preset
    /// stays; `saveFailure()` says why) or did not happen.
    [[nodiscard]] bool select(const QString& id);
    /// Why the last switch from the menu did not reach the disk, until a switch is stored.
    [[nodiscard]] const std::optional<QString>& saveFailure() const { return m_saveFailure; }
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
    std::optional<QString> m_saveFailure;
};

} // namespace quill
