#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "flows/ElectronAccessibility.h"
#include "pinyin/TranslationAbstainReason.h"
#include "platform/KeyCodes.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quill {

class AccessibilityReader;
class ClipboardContextMonitor;
class ContextEngine;
class KeyPoster;
class Logger;
class Pasteboard;
class SentenceTranslating;
class SettingsStore;
class StatusBarPresenting;
class Workspace;

/// Translates the text selected in another application: copies it with a synthetic command-C, refuses
/// sensitive targets and text and over-long selections, asks for English with a Chinese rendering, then
/// pastes the English over the selection (when the field is provably the one copied from) or leaves it on
/// the clipboard. Shows nothing itself: every outcome leaves through the callbacks. One run at a time; a
/// new trigger cancels the running one. Main thread; create with `create()`.
class HotkeyTranslationCoordinator : public std::enable_shared_from_this<HotkeyTranslationCoordinator> {
    struct Key {};

public:
    /// The collaborators; all must outlive the coordinator and its runs.
    struct Services {
        Logger& logger;
        /// Read once at the start of each run.
        const SettingsStore& settingsStore;
        SentenceTranslating& translator;
        ContextEngine& contextEngine;
        ClipboardContextMonitor& clipboardMonitor;
        /// The general clipboard the monitor watches.
        Pasteboard& pasteboard;
        KeyPoster& keyPoster;
        AccessibilityReader& reader;
        const Workspace& workspace;
        ElectronAccessibility& electron;
        Clock& clock;
    };

    /// What the shell turns into toasts and history rows. A callback that is not set is skipped.
    struct Callbacks {
        /// One row per run that got a reply: original, translation column, application, latency in ms.
        std::function<void(const QString& original, const QString& translation,
                           const std::optional<QString>& appBundleID, qint64 latencyMs)>
            onHistorySave;
        /// The copy is about to start.
        std::function<void()> onTranslationStart;
        /// The English was pasted into the field.
        std::function<void(const QString& original, const QString& translation, const QString& chinese)>
            onTranslationResult;
        /// The English was left on the clipboard only.
        std::function<void(const QString& original, const QString& translation, const QString& chinese)>
            onTranslationClipboardFallback;
        /// Nothing to change; the Chinese rendering when there is one.
        std::function<void(const std::optional<QString>& chinese)> onProofreadUnchanged;
        std::function<void(TranslationAbstainReason reason)> onTranslationAbstain;
        /// A user-facing failure text.
        std::function<void(const QString& message)> onTranslationError;
        /// Nothing usable was copied.
        std::function<void()> onTranslationNoSelection;
        std::function<void()> onTranslationTooLong;
        /// The target or the text is sensitive; nothing was sent.
        std::function<void()> onTranslationSensitiveInput;
    };

    static constexpr Nanoseconds kCopyWait = std::chrono::milliseconds(500);
    static constexpr Nanoseconds kPollInterval = std::chrono::milliseconds(10);
    static constexpr Nanoseconds kInternalCopyGrace = std::chrono::milliseconds(500);
    static constexpr Nanoseconds kPasteSettle = std::chrono::milliseconds(60);
    static constexpr Nanoseconds kProbeTimeout = std::chrono::milliseconds(300);
    /// Longest wait for a paste to show in a field that echoes late.
    static constexpr Nanoseconds kPasteEchoWait = std::chrono::milliseconds(500);

    HotkeyTranslationCoordinator(Key, Services services);
    [[nodiscard]] static std::shared_ptr<HotkeyTranslationCoordinator> create(Services services);

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    /// Reset at the start and at every reported end of a run; held weakly.
    void setStatusPresenter(std::weak_ptr<StatusBarPresenting> presenter) {
        m_statusPresenter = std::move(presenter);
    }

    /// Cancels the running run and starts a new one on the next event-loop turn; returns at once. The run
    /// keeps the coordinator alive until it ends.
    void trigger();
    /// Cancels the running run and resets the status item.
    void cancel();

    /// The task of the latest run (kept after it ended).
    [[nodiscard]] const TaskHandle<void>& currentTask() const { return m_currentTask; }

private:
    struct Run;
    enum class HistoryKind { translated, failed, unchanged, abstained };

    [[nodiscard]] QCoro::Task<void> run(Nanoseconds triggeredAt, std::stop_token stop);
    [[nodiscard]] QCoro::Task<void> deliver(Run& run);
    /// Posts the synthetic copy and waits for it; false when the run ends here. A copy of a cancelled
    /// run may still land first: the run's own is the one after every copy still on its way.
    [[nodiscard]] QCoro::Task<bool> copySelection(qint64 initialChangeCount, std::stop_token stop);
    /// Copies the selection with the copy shortcut into `run.selection`; false when the run ended.
    [[nodiscard]] QCoro::Task<bool> copyTheSelection(Run& run, std::stop_token stop);
    /// From the selection taken to the delivery.
    [[nodiscard]] QCoro::Task<void> continueWithTheSelection(Run& run, std::stop_token stop);
    /// Whether the pasted `english` shows before the caret, waiting for a late paste.
    [[nodiscard]] QCoro::Task<bool> pasteLanded(QString english);
    void postShortcut(keys::KeyCode keyCode);
    /// Puts back what the clipboard held before the synthetic copy (a refused selection never stays).
    void restoreClipboard(const Run& run);
    void resetStatus();
    void recordHistory(const Run& run, HistoryKind kind, const QString& text, qint64 latencyMs);
    [[nodiscard]] qint64 msSince(Nanoseconds from) const;

    Services m_services;
    Callbacks m_callbacks;
    std::weak_ptr<StatusBarPresenting> m_statusPresenter;
    TaskHandle<void> m_currentTask;
    /// Copies posted whose clipboard change no run has seen yet, and the change count before the first.
    int m_copiesInFlight = 0;
    qint64 m_copiesBaseline = 0;
};

} // namespace quill
