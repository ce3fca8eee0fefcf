#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "platform/AccessibilityTrust.h"
#include "platform/Observation.h"
#include "ui/preferences/PreferenceTab.h"
#include "ui/preferences/PreferencesPageSlots.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quill {

class Logger;
class PreferenceSelection;
class PreferencesTabControl;
class PreferencesView;
class PreferencesViewModel;
class PresetStore;
class SettingsStore;
class ShortcutRecordingTap;
class ToastController;
class UpdateManager;

/// Owns the one preferences window: a fixed 541 × 525 window without a title bar, whose top 52 points
/// hold the tab bar ("首页", "配置", "活动") and whose remaining 473 points show the pages. Keeps the
/// tab bar and the selected page in step, asks the custom-API editor before its page is left, follows
/// the Dock setting when it shows or closes the window, and tells the pages whether the home page is
/// really on screen. Built once by the shell and kept for the life of the process. Main thread only.
class PreferencesWindowController final : public QObject {
    Q_OBJECT
public:
    /// The shell's services; each must outlive the controller.
    struct Services {
        SettingsStore& settingsStore;
        PresetStore& presetStore;
        UpdateManager& updateManager;
        ToastController& toasts;
        Clock& clock;
        /// The event tap the key listener shares with the hot-key recorder; may be null.
        ShortcutRecordingTap* recordingTap = nullptr;
        /// Where a setting that was not saved is logged; the shared logger when null.
        Logger* logger = nullptr;
    };

    /// What the shell does for the window.
    struct Callbacks {
        /// Recording started (true) or stopped (false): the shell unregisters the global hot key and
        /// sets the key listener's recording flag, then registers the hot key again.
        std::function<void(bool)> onHotkeyRecordingChanged;
        /// After every committed setting (also when nothing changed).
        std::function<void()> onChange;
        /// Reads whether the Accessibility permission is held (never prompts, never blocks); the answer
        /// may come later, `unknown` when the desktop gave none in time.
        std::function<void(std::function<void(AccessibilityTrust)>)> readAccessibilityTrust;
        /// The desktop's notice of a possible change of that permission (PermissionProbes); empty, or
        /// answering null, when the desktop does not tell.
        std::function<std::unique_ptr<Observation>(std::function<void()>)> observeAccessibilityTrust;
        std::function<void()> openAccessibilitySettings;
        std::function<void(const QUrl&)> openUrl;
        std::function<void()> exportDiagnostics;
        std::function<void()> showAbout;
        /// The application's presence in the taskbar: shown while `showInDock` is on.
        std::function<void(bool showInDock)> applyDockPolicy;
    };

    PreferencesWindowController(Services services, Callbacks callbacks, PreferencesPageSlots slots = {},
                                QObject* parent = nullptr);
    ~PreferencesWindowController() override;
    PreferencesWindowController(const PreferencesWindowController&) = delete;
    PreferencesWindowController& operator=(const PreferencesWindowController&) = delete;

    /// Brings the window up on the selected page (centred when it was hidden); a later show also
    /// forces a connection check of the active preset.
    void show();
    /// Selects the home page (if the editor lets go), then shows.
    void showMainPage();
    /// Selects the activity page on its history (if the editor lets go), then shows.
    void showHistoryPage();

    [[nodiscard]] QWidget& window() const { return *m_window; }
    [[nodiscard]] PreferenceSelection& selection() const { return *m_selection; }
    [[nodiscard]] PreferencesTabControl& tabControl() const { return *m_tabControl; }
    [[nodiscard]] PreferencesView& view() const { return *m_view; }
    [[nodiscard]] PreferencesViewModel& model() const { return *m_model; }
    [[nodiscard]] bool hasShownBefore() const { return m_hasShownBefore; }
    /// Forced connection checks started by re-shows so far.
    [[nodiscard]] int connectionChecksStarted() const { return m_connectionChecks; }

    /// The tab bar's action for a clicked segment.
    void tabActivated(int segment);
    /// Recomputes whether the home page is really visible.
    void refreshVisualWorkState();

    static constexpr int kWindowButtonCentre = 26;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void syncTab(int index);
    [[nodiscard]] bool confirmLeaving() const;
    void centerWindowOnScreen();
    void applyDockPolicy();
    void showToast(const QString& title, const QString& subtitle, double seconds);

    Services m_services;
    Callbacks m_callbacks;
    PreferencesPageSlots m_slots;
    std::unique_ptr<PreferenceSelection> m_selection;
    std::unique_ptr<PreferencesViewModel> m_model;
    std::unique_ptr<QWidget> m_window;
    PreferencesTabControl* m_tabControl = nullptr;
    PreferencesView* m_view = nullptr;
    QWidget* m_root = nullptr; // the window surface under the tab band and the pages
    std::optional<bool> m_toldDockPolicy;
    bool m_hasShownBefore = false;
    int m_connectionChecks = 0;
    std::optional<TaskHandle<>> m_connectionCheck;
};

} // namespace quill
