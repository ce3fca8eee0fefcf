#pragma once

#include "settings/AppSettings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace quill {

class Logger;
class SettingsStore;

/// The state of the preferences pages that mirrors the settings record, and the one way a control
/// changes it: copy the stored record, write the field, normalise, and only when the copy differs
/// store it, persist it and let the store announce it; then always call `onChange`. A change the file
/// did not take is logged, the mirrored state shows the stored record again, and `saveFailure()` names
/// the control until the next change is stored or the pages reload. Main thread only.
class PreferencesViewModel final : public QObject {
    Q_OBJECT
public:
    /// The controls that store a setting, for telling which change was not stored.
    enum class Control {
        hotkey,
        proofread,
        appearance,
        dock,
        inputScheme,
        customFeedback,
        loadingText,
        successText,
        englishPreference,
        spaceGesture,
        anyInputSource,
    };
    struct SaveFailure {
        Control control;
        /// Why the file did not take it, as the system said.
        QString cause;
    };
    /// The line shown at a control whose change was not stored.
    static inline const QString kSaveFailed = QStringLiteral("设置未能保存，已恢复为原来的值");

    /// `showStatusToast(title, seconds)` shows a title toast; `onChange` runs after every commit; failures
    /// go to `logger` (the shared one when null).
    PreferencesViewModel(SettingsStore& store, std::function<void(const QString&, double)> showStatusToast,
                         std::function<void()> onChange, Logger* logger = nullptr, QObject* parent = nullptr);

    /// Copies the stored record into the mirrored state and clears `settingsLoaded`.
    void reload();
    /// True from the event-loop turn after a reload; the Dock switch commits only then.
    void setSettingsLoaded(bool loaded);
    [[nodiscard]] bool settingsLoaded() const { return m_settingsLoaded; }

    /// The last change that was not stored, until a change is stored or the pages reload.
    [[nodiscard]] const std::optional<SaveFailure>& saveFailure() const { return m_saveFailure; }

    /// The mirrored state (placeholders until the first reload).
    [[nodiscard]] const AppSettings& state() const { return m_state; }
    [[nodiscard]] bool isRecordingHotkey() const { return m_recordingHotkey; }
    void setRecordingHotkey(bool recording);

    void setProofreadAfterTranslation(bool on);
    void setAppearanceMode(AppearanceMode mode);
    void setShowInDock(bool show);
    void setShuangpin(bool shuangpin);
    void setCustomInlineFeedbackEnabled(bool enabled);
    /// Both return the cleaned text (the stored one when the change was not stored), which the field
    /// shows when it differs from what was typed.
    QString setCustomInlineLoadingText(const QString& typed);
    QString setCustomInlineSuccessText(const QString& typed);
    void setEnglishExpressionPreferenceMode(EnglishExpressionPreferenceMode mode);
    void setSpaceGestureMode(SpaceGestureMode mode);
    void setDoubleSpaceAnyInputSource(bool any);
    /// The recorder's commit: the recorded trigger becomes the stored one.
    void commitHotkey(const HotKeyConfig& hotkey);

    /// The grammar-correction toast's title.
    [[nodiscard]] static QString proofreadToastTitle(bool on);
    static constexpr double kProofreadToastSeconds = 3.5;

Q_SIGNALS:
    /// After any mirrored value changed.
    void stateChanged();
    /// After a change the file did not take, once `saveFailure()` names it and `stateChanged()` went.
    void saveRefused();

private:
    /// True when the change is stored (or there was nothing to store).
    [[nodiscard]] bool commit(Control control, const std::function<void(AppSettings&)>& write);

    SettingsStore& m_store;
    Logger& m_logger;
    std::function<void(const QString&, double)> m_showStatusToast;
    std::function<void()> m_onChange;
    AppSettings m_state;
    bool m_settingsLoaded = false;
    bool m_recordingHotkey = false;
    std::optional<SaveFailure> m_saveFailure;
};

} // namespace quill
