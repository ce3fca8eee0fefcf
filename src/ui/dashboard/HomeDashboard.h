#pragma once

#include "core/async/Clock.h"
#include "ui/dashboard/HomeDashboardActions.h"
#include "ui/dashboard/HomepageGesturePromptMode.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace quill {

class BrandRow;
class CustomAPIEditor;
class DesktopDiagnostics;
class KeyboardInputSourceMonitor;
class Logger;
class PreferenceSelection;
class PreferencesViewModel;
class PresetStore;
class PrimaryGesturePrompt;
class SettingsStore;
class StatusCard;
class UpdateManager;

/// The top of the home page: the brand row, the gesture sentence and the status card, stacked and
/// centred. It follows the page's settings copy, the input source and whether the page is visibly in
/// use, and turns the card's requests into preset switches and page changes. Main thread only.
class HomeDashboard final : public QWidget {
    Q_OBJECT
public:
    /// Everything must outlive the dashboard; the monitor may be null (no input-source backend).
    struct Environment {
        PresetStore& presetStore;
        SettingsStore& settingsStore;
        UpdateManager& updateManager;
        DesktopDiagnostics& diagnostics;
        CustomAPIEditor& customEditor;
        Clock& clock;
        Logger& logger;
        KeyboardInputSourceMonitor* inputSourceMonitor;
        /// The preferences view's change callback.
        std::function<void()> onChange;
    };

    explicit HomeDashboard(Environment environment, QWidget* parent = nullptr);
    ~HomeDashboard() override;

    /// The window's page selection and the pages' settings copy, once the window exists. Until then
    /// the page counts as not in use and the stored setting decides the prompt.
    void attach(PreferenceSelection& selection, PreferencesViewModel& model);

    [[nodiscard]] HomepageGesturePromptMode promptMode() const;
    [[nodiscard]] BrandRow& brandRow() const { return *m_brandRow; }
    [[nodiscard]] PrimaryGesturePrompt& prompt() const { return *m_prompt; }
    [[nodiscard]] StatusCard& statusCard() const { return *m_card; }
    [[nodiscard]] HomeDashboardActions& actions() { return m_actions; }

private:
    void updatePrompt();
    void updateVisualWork();

    Environment m_env;
    HomeDashboardActions m_actions;
    QPointer<PreferenceSelection> m_selection;
    QPointer<PreferencesViewModel> m_model;
    BrandRow* m_brandRow = nullptr;
    PrimaryGesturePrompt* m_prompt = nullptr;
    StatusCard* m_card = nullptr;
};

} // namespace quill
