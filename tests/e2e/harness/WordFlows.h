#pragma once

#include "DesktopRig.h"
#include "flows/ElectronAccessibility.h"
#include "flows/HotkeyTranslationCoordinator.h"
#include "flows/RealtimeController.h"
#include "flows/RealtimeTranslating.h"
#include "input/KeystrokeBuffer.h"

#include <memory>
#include <optional>

namespace quill::e2e {

/// The hot-key selection translation and the realtime word flow on a rig, wired as the application wires
/// them: the coordinator's callbacks become toasts and history rows, a double tap of the hot-key modifier
/// invalidates the realtime word and starts a selection translation, Escape cancels it, the event tap
/// hands its realtime keys to the realtime controller, and application activity reaches the controller.
/// Also the user's part in them.
class WordFlows {
public:
    /// The rig, the models and the history must outlive the flows.
    WordFlows(DesktopRig& rig, SentenceTranslating& commandModel, RealtimeTranslating& realtimeModel,
              ConversionHistory& history);
    /// Hands the tap its idle realtime hook back and lets the rig's work run to its end.
    ~WordFlows();
    WordFlows(const WordFlows&) = delete;
    WordFlows& operator=(const WordFlows&) = delete;

    /// Connects the flows; call once the rig's sentence command has started.
    void connect();
    /// A double space converts the word, a triple space the sentence.
    void useWordGesture();

    /// The record the realtime controller reads.
    [[nodiscard]] const AppSettings& settings() const {
        return pinnedSettings ? *pinnedSettings : m_rig.settingsStore.settings();
    }

    // The user.
    /// Puts `text` in the focused field with `selected` (its first occurrence) selected.
    void select(const QString& text, const QString& selected);
    /// Two taps of Command, the default hot key.
    void doubleTapCommand();
    /// Command-Z.
    void undo();
    /// Another application comes to the front with an empty field.
    RunningApplication
    switchToOtherApplication(const QString& bundleIdentifier = QStringLiteral("org.example.Chat"));

    KeystrokeBuffer buffer;
    ElectronAccessibility electron;
    /// Replaces the store's record for the realtime controller (the store keeps realtime conversion on).
    std::optional<AppSettings> pinnedSettings;
    std::shared_ptr<HotkeyTranslationCoordinator> hotkey;
    std::shared_ptr<RealtimeController> realtimeController;

private:
    void connectHotkeyFeedback();

    DesktopRig& m_rig;
    ConversionHistory& m_history;
    std::unique_ptr<Observation> m_deactivation;
};

} // namespace quill::e2e
