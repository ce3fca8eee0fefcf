#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "flows/RealtimeFocusTarget.h"
#include "flows/RealtimeUndoBlacklist.h"
#include "input/RealtimeKeyHandling.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quill {

class AccessibilityReader;
class ContextEngine;
class ConversionHistory;
class FullPinyinDecoder;
class KeystrokeBuffer;
class Logger;
class PinyinDetector;
class RealtimeTranslating;
class ReplaceEngine;
class SettingsStore;
class ToastController;
class Workspace;
struct AppSettings;
struct ContextSnapshot;
struct TranslationOutput;

/// The realtime word flow: follows the word being typed in another application, converts it when the
/// word gesture (a double space) fires, replaces it and its gesture spaces with the English, and takes an
/// undo or a burst of backspaces within 5 s of a replacement as a rejection that blacklists the word in
/// that application for a day. Every key entry point does nothing while realtime conversion is off.
/// Main thread; create with `create()` (its tasks hold it weakly).
class RealtimeController final : public RealtimeKeyHandling,
                                 public std::enable_shared_from_this<RealtimeController> {
    struct Key {};

public:
    /// Answers the current settings record.
    using SettingsSource = std::function<const AppSettings&()>;
    /// The record `store` holds at each call (the store must outlive the source).
    [[nodiscard]] static SettingsSource settingsOf(const SettingsStore& store);

    /// The collaborators; all must outlive the controller and its tasks.
    struct Services {
        const PinyinDetector& detector;
        const FullPinyinDecoder& decoder;
        KeystrokeBuffer& buffer;
        ReplaceEngine& replaceEngine;
        RealtimeTranslating& translator;
        /// The settings record, read at the moment of use.
        SettingsSource settings;
        Logger& logger;
        ContextEngine& contextEngine;
        AccessibilityReader& reader;
        ToastController& toasts;
        ConversionHistory& history;
        const Workspace& workspace;
        Clock& clock;
        /// The current input session, or none.
        RealtimeFocusTarget::LeaseProvider leaseProvider;
        /// Whether a lease is still the current input session.
        RealtimeFocusTarget::LeaseValidator leaseValidator;
        /// This program's process.
        qint64 ownProcessID = 0;
    };

    static constexpr Nanoseconds kUndoWindow = std::chrono::seconds(5);
    static constexpr int kCandidateCount = 8;
    static constexpr Nanoseconds kInlineErrorPause = std::chrono::seconds(2);
    static constexpr double kSelectionHintSeconds = 5;
    static constexpr double kCancelledToastSeconds = 1.5;
    static constexpr double kMessageToastSeconds = 3;

    RealtimeController(Key, Services services);
    [[nodiscard]] static std::shared_ptr<RealtimeController> create(Services services);

    // RealtimeKeyHandling (the event tap).
    [[nodiscard]] bool isRealtimeEnabled() const override;
    [[nodiscard]] QString currentToken() const override;
    void handleInvalidation() override;
    void segmentToken() override;
    void handleUndo() override;
    void handleLetter(const QString& character) override;
    void handleBackspace() override;
    void handlePostReplaceBackspace() override;
    [[nodiscard]] bool triggerCurrentWord(int visibleTrailingSpaces, const QDateTime& triggeredAt) override;

    // Application activity, from the shell's workspace observers.
    /// An application became active: a pending conversion is abandoned.
    void applicationActivated();
    /// An application resigned active; this program's own deactivation invalidates the word state.
    void applicationDeactivated(qint64 processID);

    // State, for the shell and tests.
    [[nodiscard]] bool hasPendingTranslation() const { return m_pending.has_value(); }
    [[nodiscard]] bool isChainActive() const {
        return !m_untranslatedPinyin.isEmpty() || m_pending.has_value();
    }
    [[nodiscard]] const QString& untranslatedPinyin() const { return m_untranslatedPinyin; }
    [[nodiscard]] qint64 taskGeneration() const { return m_taskGeneration; }
    [[nodiscard]] bool skipsNextBackspace() const { return m_skipNextBackspace; }
    [[nodiscard]] bool hasUndoWindow() const { return m_lastReplacement.has_value(); }
    [[nodiscard]] const RealtimeUndoBlacklist& undoBlacklist() const { return m_blacklist; }
    [[nodiscard]] const TaskHandle<void>& currentTranslationTask() const { return m_currentTranslationTask; }

private:
    struct PendingTranslate {
        QString fullPinyin;
        QString rawInput;
        int deleteCount = 0;
    };
    /// The last replacement, for the undo window.
    struct ReplacementMarker {
        /// The word as the user typed it: what an undo brings back and what the gesture looks up.
        QString token;
        qsizetype translatedLength = 0;
        Nanoseconds timestamp{};
    };
    /// One accepted gesture's request.
    struct Request {
        QString fullPinyin;
        std::optional<QString> rawInput;
        int deleteCount = 0;
        QString tail;
        qint64 generation = 0;
        RealtimeFocusTarget focusTarget;
        QDateTime triggeredAt;
        bool decodeFailed = false;
    };

    [[nodiscard]] const AppSettings& settings() const;
    [[nodiscard]] std::optional<QString> frontmostBundleID() const;
    void handleTrigger(int visibleTriggerCharacterCount, const QString& replacementTail,
                       const QDateTime& triggeredAt);
    /// Skips `word` (logged) when the user rejected its conversion in this application.
    [[nodiscard]] bool skipsBlacklisted(const QString& word, const std::optional<QString>& bundleID);
    /// The pinyin reading of `word` when it may be converted here; otherwise the word is skipped (logged).
    [[nodiscard]] std::optional<QString> convertibleReading(const QString& word,
                                                            const std::optional<QString>& bundleID);
    void skipWord();
    /// Logs the skip of a word at a focus that is no place for keys and tells the user, as the sentence
    /// gesture does.
    void tellRefusedFocus(const AccessibilityReader::NonTextFocus& focus);
    void handleAppSwitch();
    void recordUndo(const QString& token, const std::optional<QString>& bundleID);
    void closeUndoWindow();
    [[nodiscard]] bool isStillTargeted(const RealtimeFocusTarget& target, qint64 generation) const;
    void startLoadingFeedback(const RealtimeFocusTarget& target, qint64 generation);
    void resetChainState();

    // The conversion of one request (translation and replacement).
    [[nodiscard]] static QCoro::Task<void> translateAndReplace(std::weak_ptr<RealtimeController> weak,
                                                               Request request, std::stop_token stop);
    void showFeedback(const Request& request, const QString& message);
    void eraseLoadingIfInline(const Request& request);
    void replace(const Request& request, const TranslationOutput& output, const QString& cleaned,
                 const ContextSnapshot& snapshot);
    void saveHistory(const Request& request, const ContextSnapshot& snapshot, const QString& translation,
                     qint64 latencyMs);
    [[nodiscard]] std::function<bool()> focusCheck(const RealtimeFocusTarget& target, qint64 generation);

    Services m_services;
    RealtimeUndoBlacklist m_blacklist;
    TaskHandle<void> m_currentTranslationTask;
    bool m_hasNewInputAfterTrigger = false;
    QString m_untranslatedPinyin;
    QString m_untranslatedRawInput;
    std::optional<PendingTranslate> m_pending;
    int m_totalDeleteCount = 0;
    qint64 m_taskGeneration = 0;
    bool m_skipNextBackspace = false;
    std::optional<QString> m_pendingFeedbackMessage;
    std::optional<ReplacementMarker> m_lastReplacement;
    int m_deletesAfterReplacement = 0;
};

} // namespace quill
