#include "ui/preferences/PreferencesViewModel.h"

#include "settings/InlineFeedbackCustomization.h"
#include "settings/SettingsStore.h"

namespace quill {

namespace {

// The placeholders the pages show before the first load.
AppSettings placeholderState() {
    AppSettings state;
    state.historyRetention = 100;
    return state;
}

} // namespace

PreferencesViewModel::PreferencesViewModel(SettingsStore& store,
                                           std::function<void(const QString&, double)> showStatusToast,
                                           std::function<void()> onChange, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_showStatusToast(std::move(showStatusToast))
    , m_onChange(std::move(onChange))
    , m_state(placeholderState()) {}

void PreferencesViewModel::reload() {
    m_settingsLoaded = false;
    m_state = m_store.settings();
    Q_EMIT stateChanged();
}

void PreferencesViewModel::setSettingsLoaded(bool loaded) {
    m_settingsLoaded = loaded;
}

void PreferencesViewModel::setRecordingHotkey(bool recording) {
    if (recording == m_recordingHotkey) {
        return;
    }
    m_recordingHotkey = recording;
    Q_EMIT stateChanged();
}

void PreferencesViewModel::commit(const std::function<void(AppSettings&)>& write) {
    AppSettings copy = m_store.settings();
    write(copy);
    copy = SettingsStore::normalized(std::move(copy));
    if (!(copy == m_store.settings())) {
        // persist() stores the record and calls the store's change callback.
        m_store.update(copy);
    }
    if (m_onChange) {
        m_onChange();
    }
}

void PreferencesViewModel::setProofreadAfterTranslation(bool on) {
    m_state.proofreadAfterTranslation = on;
    Q_EMIT stateChanged();
    commit([on](AppSettings& s) { s.proofreadAfterTranslation = on; });
    if (m_showStatusToast) {
        m_showStatusToast(proofreadToastTitle(on), kProofreadToastSeconds);
    }
}

void PreferencesViewModel::setAppearanceMode(AppearanceMode mode) {
    m_state.appearanceMode = mode;
    Q_EMIT stateChanged();
    commit([mode](AppSettings& s) { s.appearanceMode = mode; });
}

void PreferencesViewModel::setShowInDock(bool show) {
    m_state.showInDock = show;
    Q_EMIT stateChanged();
    if (m_settingsLoaded) {
        commit([show](AppSettings& s) { s.showInDock = show; });
    }
}

void PreferencesViewModel::setShuangpin(bool shuangpin) {
    m_state.shuangpin = shuangpin;
    Q_EMIT stateChanged();
    commit([shuangpin](AppSettings& s) { s.shuangpin = shuangpin; });
}

void PreferencesViewModel::setCustomInlineFeedbackEnabled(bool enabled) {
    m_state.customInlineFeedbackEnabled = enabled;
    Q_EMIT stateChanged();
    commit([enabled](AppSettings& s) {
        s.customInlineFeedbackEnabled = enabled;
        s.inlineLoadingStyle = InlineLoadingStyle::dots;
    });
}

QString PreferencesViewModel::setCustomInlineLoadingText(const QString& typed) {
    const QString clean = InlineFeedbackCustomization::sanitize(typed);
    m_state.customInlineLoadingText = clean;
    Q_EMIT stateChanged();
    commit([&clean](AppSettings& s) { s.customInlineLoadingText = clean; });
    return clean;
}

QString PreferencesViewModel::setCustomInlineSuccessText(const QString& typed) {
    const QString clean = InlineFeedbackCustomization::sanitize(typed);
    m_state.customInlineSuccessText = clean;
    Q_EMIT stateChanged();
    commit([&clean](AppSettings& s) { s.customInlineSuccessText = clean; });
    return clean;
}

void PreferencesViewModel::setEnglishExpressionPreferenceMode(EnglishExpressionPreferenceMode mode) {
    m_state.englishExpressionPreferenceMode = mode;
    Q_EMIT stateChanged();
    commit([mode](AppSettings& s) { s.englishExpressionPreferenceMode = mode; });
}

void PreferencesViewModel::setSpaceGestureMode(SpaceGestureMode mode) {
    m_state.spaceGestureMode = mode;
    Q_EMIT stateChanged();
    commit([mode](AppSettings& s) { s.spaceGestureMode = mode; });
}

void PreferencesViewModel::setDoubleSpaceAnyInputSource(bool any) {
    m_state.doubleSpaceAnyInputSource = any;
    Q_EMIT stateChanged();
    commit([any](AppSettings& s) { s.doubleSpaceAnyInputSource = any; });
}

void PreferencesViewModel::commitHotkey(const HotKeyConfig& hotkey) {
    m_state.hotkey = hotkey;
    Q_EMIT stateChanged();
    commit([&hotkey](AppSettings& s) { s.hotkey = hotkey; });
}

QString PreferencesViewModel::proofreadToastTitle(bool on) {
    return on ? QStringLiteral("已开启语法纠正") : QStringLiteral("已关闭语法纠正");
}

} // namespace quill
