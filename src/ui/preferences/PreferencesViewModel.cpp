/*
 * Mirrors the settings record in m_state for the preferences pages and carries a control's change
 * back to the store. Each setter writes its value into m_state and emits stateChanged first, so
 * the pages react at once, and only then goes to commit. commit edits a fresh copy of the stored
 * record, not m_state, so mirrored values that were never stored cannot slip in with another
 * control's change. When the store refuses, m_state is read back from it and a second stateChanged
 * takes the optimistic value off the pages.
 */
#include "ui/preferences/PreferencesViewModel.h"

#include "diagnostics/Logger.h"
#include "settings/InlineFeedbackCustomization.h"
#include "settings/SettingsStore.h"

namespace quill {

namespace {

// The placeholders the pages show before the first load.
AppSettings placeholderState() {
    AppSettings state;
    // Everything else keeps the defaults of AppSettings; the constructor does not read the store,
    // so this shows until reload.
    state.historyRetention = 100;
    return state;
}

// The result goes into the log line of a refused save. It mostly follows the field that the setter
// writes, not the enumerator: inputScheme logs as "shuangpin".
QString controlName(PreferencesViewModel::Control control) {
    using C = PreferencesViewModel::Control;
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added control.
    switch (control) {
    case C::hotkey:
        return QStringLiteral("hotkey");
    case C::proofread:
        return QStringLiteral("proofreadAfterTranslation");
    case C::appearance:
        return QStringLiteral("appearanceMode");
    case C::dock:
        return QStringLiteral("showInDock");
    case C::inputScheme:
        return QStringLiteral("shuangpin");
    case C::customFeedback:
        return QStringLiteral("customInlineFeedbackEnabled");
    case C::loadingText:
        return QStringLiteral("customInlineLoadingText");
    case C::successText:
        return QStringLiteral("customInlineSuccessText");
    case C::englishPreference:
        return QStringLiteral("englishExpressionPreferenceMode");
    case C::spaceGesture:
        return QStringLiteral("spaceGestureMode");
    case C::anyInputSource:
        return QStringLiteral("doubleSpaceAnyInputSource");
    }
    // Reached only by a value outside the enumerators; the log line then carries an empty name.
    return {};
}

} // namespace

PreferencesViewModel::PreferencesViewModel(SettingsStore& store,
                                           std::function<void(const QString&, double)> showStatusToast,
                                           std::function<void()> onChange, Logger* logger, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_logger(logger != nullptr ? *logger : Logger::shared())
    , m_showStatusToast(std::move(showStatusToast))
    , m_onChange(std::move(onChange))
    , m_state(placeholderState()) {}

void PreferencesViewModel::reload() {
    // Cleared before stateChanged goes out: if a page answers the signal by setting its Dock
    // switch, setShowInDock then changes only the mirror and writes nothing.
    m_settingsLoaded = false;
    m_saveFailure.reset();
    m_state = m_store.settings();
    Q_EMIT stateChanged();
}

void PreferencesViewModel::setSettingsLoaded(bool loaded) {
    m_settingsLoaded = loaded;
}

void PreferencesViewModel::setRecordingHotkey(bool recording) {
    // Repeating the current value emits nothing, so listeners hear only real starts and stops.
    if (recording == m_recordingHotkey) {
        return;
    }
    m_recordingHotkey = recording;
    Q_EMIT stateChanged();
}

// The write callback runs synchronously, exactly once, on a local copy, which is why callers may
// capture their arguments by reference. Returning false means only that the store refused the
// update; a value equal to the stored one counts as success.
bool PreferencesViewModel::commit(Control control, const std::function<void(AppSettings&)>& write) {
    AppSettings copy = m_store.settings();
    write(copy);
    // Normalising comes before the comparison, so an edit that normalises back to the stored
    // record causes no write.
    copy = SettingsStore::normalized(std::move(copy));
    bool stored = true;
    if (!(copy == m_store.settings())) {
        // The store persists the record and then calls its change callback.
        if (auto written = m_store.update(copy); written.ok()) {
            // A stored change to any control clears the failure, even one that belongs to another
            // control. A commit with nothing to store does not get here and leaves the failure
            // standing.
            if (m_saveFailure) {
                m_saveFailure.reset();
                Q_EMIT stateChanged();
            }
        } else {
            stored = false;
            m_logger.write(LogLevel::Warn, QStringLiteral("setting not saved: %1").arg(controlName(control)),
                           {{QStringLiteral("reason"), written.error()}});
            // Set before both signals, so a slot that reads saveFailure() finds the control and
            // its cause.
            m_saveFailure = SaveFailure{control, written.error()};
            // The controls show what the next start will load.
            const bool loaded = m_settingsLoaded;
            // The whole record is taken back, not just the refused field, because the setter has
            // already put the new value into m_state.
            m_state = m_store.settings();
            m_settingsLoaded = loaded;
            Q_EMIT stateChanged();
            Q_EMIT saveRefused();
        }
    }
    // Runs after a refusal too, when the store still holds the old record, so the callback must
    // not take the call as proof of a change.
    if (m_onChange) {
        m_onChange();
    }
    return stored;
}

void PreferencesViewModel::setProofreadAfterTranslation(bool on) {
    m_state.proofreadAfterTranslation = on;
    Q_EMIT stateChanged();
    // The toast tells a stored change only.
    if (commit(Control::proofread, [on](AppSettings& s) { s.proofreadAfterTranslation = on; }) &&
        m_showStatusToast) {
        m_showStatusToast(proofreadToastTitle(on), kProofreadToastSeconds);
    }
}

void PreferencesViewModel::setAppearanceMode(AppearanceMode mode) {
    m_state.appearanceMode = mode;
    Q_EMIT stateChanged();
    (void)commit(Control::appearance, [mode](AppSettings& s) { s.appearanceMode = mode; });
}

void PreferencesViewModel::setShowInDock(bool show) {
    m_state.showInDock = show;
    Q_EMIT stateChanged();
    // Before loading is finished the switch moves on the page only; the stored value and the Dock
    // policy stay as they are.
    if (m_settingsLoaded) {
        (void)commit(Control::dock, [show](AppSettings& s) { s.showInDock = show; });
    }
}

void PreferencesViewModel::setShuangpin(bool shuangpin) {
    m_state.shuangpin = shuangpin;
    Q_EMIT stateChanged();
    (void)commit(Control::inputScheme, [shuangpin](AppSettings& s) { s.shuangpin = shuangpin; });
}

void PreferencesViewModel::setCustomInlineFeedbackEnabled(bool enabled) {
    m_state.customInlineFeedbackEnabled = enabled;
    Q_EMIT stateChanged();
    (void)commit(Control::customFeedback, [enabled](AppSettings& s) {
        s.customInlineFeedbackEnabled = enabled;
        // Switching either way resets the stored loading style to dots, so turning the feature off
        // and on again does not bring back an earlier style.
        s.inlineLoadingStyle = InlineLoadingStyle::dots;
    });
}

QString PreferencesViewModel::setCustomInlineLoadingText(const QString& typed) {
    // The mirror and the store both get the sanitized text, never the raw typing.
    const QString clean = InlineFeedbackCustomization::sanitize(typed);
    m_state.customInlineLoadingText = clean;
    Q_EMIT stateChanged();
    (void)commit(Control::loadingText, [&clean](AppSettings& s) { s.customInlineLoadingText = clean; });
    // Read from m_state after commit rather than returned from clean: a refused save has by then
    // put the stored text back, and the field must show that one.
    return m_state.customInlineLoadingText;
}

QString PreferencesViewModel::setCustomInlineSuccessText(const QString& typed) {
    const QString clean = InlineFeedbackCustomization::sanitize(typed);
    m_state.customInlineSuccessText = clean;
    Q_EMIT stateChanged();
    (void)commit(Control::successText, [&clean](AppSettings& s) { s.customInlineSuccessText = clean; });
    // As with the loading text, this is the cleaned text after success and the previously stored
    // one after a refusal.
    return m_state.customInlineSuccessText;
}

void PreferencesViewModel::setEnglishExpressionPreferenceMode(EnglishExpressionPreferenceMode mode) {
    m_state.englishExpressionPreferenceMode = mode;
    Q_EMIT stateChanged();
    (void)commit(Control::englishPreference,
                 [mode](AppSettings& s) { s.englishExpressionPreferenceMode = mode; });
}

void PreferencesViewModel::setSpaceGestureMode(SpaceGestureMode mode) {
    m_state.spaceGestureMode = mode;
    Q_EMIT stateChanged();
    (void)commit(Control::spaceGesture, [mode](AppSettings& s) { s.spaceGestureMode = mode; });
}

void PreferencesViewModel::setDoubleSpaceAnyInputSource(bool any) {
    m_state.doubleSpaceAnyInputSource = any;
    Q_EMIT stateChanged();
    (void)commit(Control::anyInputSource, [any](AppSettings& s) { s.doubleSpaceAnyInputSource = any; });
}

// Stores the whole hot-key configuration in one commit, so a refusal brings back the complete old
// trigger and not a mix of the two.
void PreferencesViewModel::commitHotkey(const HotKeyConfig& hotkey) {
    m_state.hotkey = hotkey;
    Q_EMIT stateChanged();
    (void)commit(Control::hotkey, [&hotkey](AppSettings& s) { s.hotkey = hotkey; });
}

QString PreferencesViewModel::proofreadToastTitle(bool on) {
    return on ? QStringLiteral("已开启语法纠正") : QStringLiteral("已关闭语法纠正");
}

} // namespace quill
