#pragma once

#include "settings/AppSettings.h"

#include <QObject>
#include <QString>
#include <functional>

namespace quill {

class SettingsStore;

/// The state of the preferences pages that mirrors the settings record, and the one way a control
/// changes it: copy the stored record, write the field, normalise, and only when the copy differs
/// store it, persist it and let the store announce it; then always call `onChange`. Main thread only.
class PreferencesViewModel final : public QObject {
    Q_OBJECT
public:
    /// `showStatusToast(title, seconds)` shows a title toast; `onChange` runs after every commit.
    PreferencesViewModel(SettingsStore& store, std::function<void(const QString&, double)> showStatusToast,
                         std::function<void()> onChange, QObject* parent = nullptr);

    /// Copies the stored record into the mirrored state and clears `settingsLoaded`.
    void reload();
    /// True from the event-loop turn after a reload; the Dock switch commits only then.
    void setSettingsLoaded(bool loaded);
    [[nodiscard]] bool settingsLoaded() const { return m_settingsLoaded; }

    /// The mirrored state (placeholders until the first reload).
    [[nodiscard]] const AppSettings& state() const { return m_state; }
    [[nodiscard]] bool isRecordingHotkey() const { return m_recordingHotkey; }
    void setRecordingHotkey(bool recording);

    void setProofreadAfterTranslation(bool on);
    void setAppearanceMode(AppearanceMode mode);
    void setShowInDock(bool show);
    void setShuangpin(bool shuangpin);
    void setCustomInlineFeedbackEnabled(bool enabled);
    /// Both return the cleaned text, which the field shows when it differs from what was typed.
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

private:
    void commit(const std::function<void(AppSettings&)>& write);

    SettingsStore& m_store;
    std::function<void(const QString&, double)> m_showStatusToast;
    std::function<void()> m_onChange;
    AppSettings m_state;
    bool m_settingsLoaded = false;
    bool m_recordingHotkey = false;
};

} // namespace quill
