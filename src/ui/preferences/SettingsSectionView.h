#pragma once

#include "core/async/Clock.h"
#include "ui/preferences/PreferencesViewModel.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>

class QVBoxLayout;

namespace quill {

class CapsuleButton;
class InlineFeedbackField;
class SettingsDropdown;
class ShortcutRecordingTap;
class ShortcutTile;
class SmallPillToggle;
class TextLinkButton;
class ThemedText;

/// The settings list of the home page: the selection-translation trigger, grammar correction,
/// appearance, Dock, input scheme; the lab group; the diagnostics export; the four links. Every
/// control edits the view model, which stores the change at once.
class SettingsSectionView final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        /// A status toast: title, subtitle (empty for none), seconds.
        std::function<void(const QString&, const QString&, double)> showToast;
        std::function<void(bool)> onHotkeyRecordingChanged;
        std::function<void()> exportDiagnostics;
        std::function<void(const QUrl&)> openUrl;
        std::function<void()> showAbout;
    };

    SettingsSectionView(PreferencesViewModel& model, ShortcutRecordingTap* tap, Clock& clock, Actions actions,
                        QWidget* parent = nullptr);

    [[nodiscard]] ShortcutTile& shortcutTile() const { return *m_tile; }
    [[nodiscard]] SmallPillToggle& proofreadToggle() const { return *m_proofread; }
    [[nodiscard]] SmallPillToggle& dockToggle() const { return *m_dock; }
    [[nodiscard]] SmallPillToggle& customFeedbackToggle() const { return *m_customFeedback; }
    [[nodiscard]] SmallPillToggle& anyInputSourceToggle() const { return *m_anyInputSource; }
    [[nodiscard]] SettingsDropdown& appearanceMenu() const { return *m_appearance; }
    [[nodiscard]] SettingsDropdown& inputSchemeMenu() const { return *m_inputScheme; }
    [[nodiscard]] SettingsDropdown& englishPreferenceMenu() const { return *m_englishPreference; }
    [[nodiscard]] SettingsDropdown& spaceGestureMenu() const { return *m_spaceGesture; }
    [[nodiscard]] InlineFeedbackField& loadingField() const { return *m_loadingField; }
    [[nodiscard]] InlineFeedbackField& successField() const { return *m_successField; }
    [[nodiscard]] QWidget& feedbackFields() const { return *m_feedbackFields; }
    [[nodiscard]] CapsuleButton& exportButton() const { return *m_export; }
    /// The line under the row whose change was not saved; hidden while none failed.
    [[nodiscard]] ThemedText& saveFailureLine() const { return *m_saveFailure; }

private:
    using Control = PreferencesViewModel::Control;

    void sync();
    void syncSaveFailure();

    PreferencesViewModel& m_model;
    Actions m_actions;
    ShortcutTile* m_tile = nullptr;
    SmallPillToggle* m_proofread = nullptr;
    SmallPillToggle* m_dock = nullptr;
    SmallPillToggle* m_customFeedback = nullptr;
    SmallPillToggle* m_anyInputSource = nullptr;
    SettingsDropdown* m_appearance = nullptr;
    SettingsDropdown* m_inputScheme = nullptr;
    SettingsDropdown* m_englishPreference = nullptr;
    SettingsDropdown* m_spaceGesture = nullptr;
    InlineFeedbackField* m_loadingField = nullptr;
    InlineFeedbackField* m_successField = nullptr;
    QWidget* m_feedbackFields = nullptr;
    QWidget* m_feedbackHairline = nullptr;
    CapsuleButton* m_export = nullptr;
    ThemedText* m_saveFailure = nullptr;
    QVBoxLayout* m_saveFailureBox = nullptr;
    std::map<Control, std::pair<QVBoxLayout*, QWidget*>> m_rows; // each control's row in its group
};

} // namespace quill
