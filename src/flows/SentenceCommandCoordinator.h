#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "flows/SentenceCommandAbortReason.h"
#include "flows/SentenceCommandEnds.h"
#include "flows/SentenceCommandOwner.h"
#include "flows/SentenceCommandRequest.h"
#include "flows/SentenceCommandServices.h"
#include "platform/KeyCodes.h"
#include "platform/Workspace.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

namespace quill {

class InlineSentenceDelivery;
class InlineSentenceFeedback;
class FieldStory;
class MonitoredSentencePreparation;
class SentenceAcquisition;
class SentenceProcessor;
class SentenceTargetChecks;
class TriggerSpaceSettlement;

/// The sentence command's lifecycle, as the application runs it: starts a command for each recognised
/// gesture, keeps at most one running, remembers which gesture the running one belongs to and the
/// request it is processing, tells whether the focus still belongs to that request, and aborts it when
/// the user interrupts, the focus moves or the permissions are lost. Ownership is decided by token
/// equality, so a finishing older task never clears a newer command's state. Main thread; create with
/// `create()` (a running command keeps the coordinator alive).
class SentenceCommandCoordinator final : public SentenceCommandOwner,
                                         public std::enable_shared_from_this<SentenceCommandCoordinator> {
    struct Key {};

public:
    SentenceCommandCoordinator(Key, const SentenceCommandServices& services);
    ~SentenceCommandCoordinator() override;
    SentenceCommandCoordinator(const SentenceCommandCoordinator&) = delete;
    SentenceCommandCoordinator& operator=(const SentenceCommandCoordinator&) = delete;

    /// The services must outlive the coordinator and every command it runs.
    [[nodiscard]] static std::shared_ptr<SentenceCommandCoordinator>
    create(const SentenceCommandServices& services);

    /// The program is quitting: the running command stops, and the waits of one already stopped end now,
    /// while the event loop can still let them end.
    void close();
    /// A recognised gesture: replaces any running command by a new one, unless the gesture's input
    /// session is already over.
    void startSentenceCommand(const std::optional<QString>& monitoredText, const SentenceCommandToken& token);
    /// Stops the running command (only the one of `matching`, when given) unless the interrupting input is
    /// not newer than its gesture; erases a loading mark the field verifiably still holds.
    void abortActiveSentenceCommand(SentenceCommandAbortReason reason,
                                    const std::optional<SentenceCommandToken>& matching,
                                    std::optional<std::uint64_t> beforeActivitySequence) override;
    /// The user's first input during an exclusive replay.
    void abortInterruptedSentenceCommand(SentenceCommandAbortReason reason,
                                         std::optional<keys::KeyCode> keyCode,
                                         std::optional<std::uint64_t> beforeActivitySequence);
    /// True when input counted at `beforeActivitySequence` is not newer than the running gesture.
    [[nodiscard]] bool isStaleSentenceInterruption(std::optional<std::uint64_t> beforeActivitySequence) const;
    /// Whether the focus verifiably left the request's target (a read that cannot answer does not count).
    [[nodiscard]] bool sentenceCommandFocusLeft(const SentenceCommandRequest& request) const;
    /// The focus came to `application` (another application became frontmost, or the focus moved inside
    /// it): loading characters a command left in its field there are erased once the field verifiably
    /// still ends with exactly them.
    void applicationActivated(const std::optional<RunningApplication>& application);
    /// Loading characters the latest command that left any left in its field, waiting for the user to
    /// come back (as if its last keys landed; the desktop may still withhold them).
    [[nodiscard]] QStringList leftoverLoadingCharacters() const;

    // State, for the application's observers and for tests.
    [[nodiscard]] const std::optional<SentenceCommandRequest>& activeSentenceCommandRequest() const {
        return m_activeRequest;
    }
    [[nodiscard]] const std::optional<SentenceCommandToken>& sentenceCommandTaskToken() const {
        return m_taskToken;
    }
    [[nodiscard]] bool isRunning() const { return m_task.isValid() && !m_task.isFinished(); }
    /// Whether an abort would find anything to stop (a task, finished or not, or a stored request).
    [[nodiscard]] bool hasCommandToStop() const { return m_task.isValid() || m_activeRequest.has_value(); }

    // SentenceCommandOwner
    void storeActiveRequest(const SentenceCommandRequest& request) override;
    void clearActiveRequest(const SentenceCommandToken& token) override;
    bool endCommand(const SentenceCommandToken& token, const SentenceCommandEnds::EndLine& line,
                    LogContext context, LogLevel level) override;

private:
    /// Ends the command of a gesture whose input session was over before it could start.
    void endBeforeStart(const SentenceCommandToken& token);
    [[nodiscard]] static QCoro::Task<void> runCommand(std::weak_ptr<SentenceCommandCoordinator> weak,
                                                      std::optional<QString> monitoredText,
                                                      SentenceCommandToken token, std::stop_token stop);
    /// Stops the engine, and erases the loading it typed only while the field verifiably still shows it
    /// right after the request's sentence.
    void stopFieldWork(const std::optional<SentenceCommandRequest>& request,
                       SentenceCommandAbortReason reason, bool byUserInput);
    void cancelTask();
    /// The running command's run has started and goes on: it ends the command itself.
    [[nodiscard]] bool runGoesOn() const { return isRunning() && m_task.isStarted(); }
    /// Names the abort of the command of `request` (or of the running task): its end, unless its run goes
    /// on (`running`) and ends it.
    void noteAbort(const std::optional<SentenceCommandRequest>& request, LogContext context, bool running);
    /// The running command (its request, else its task) as the presenter of its toasts.
    [[nodiscard]] std::optional<ToastController::Owner> commandToastOwner() const;
    /// Takes down the toast `owner` showed, if it still shows: an aborted command's progress, never
    /// another command's notice.
    void dismissToastOf(std::optional<ToastController::Owner> owner);

    SentenceCommandServices m_services;
    SentenceCommandEnds m_ends;
    std::shared_ptr<SentenceTargetChecks> m_checks;
    /// What runs left in their fields and what the user was told of it; takes marks back.
    std::shared_ptr<FieldStory> m_story;
    std::unique_ptr<InlineSentenceFeedback> m_feedback;
    std::unique_ptr<InlineSentenceDelivery> m_delivery;
    std::unique_ptr<SentenceProcessor> m_processor;
    std::unique_ptr<TriggerSpaceSettlement> m_settlement;
    std::unique_ptr<MonitoredSentencePreparation> m_preparation;
    std::unique_ptr<SentenceAcquisition> m_acquisition;

    TaskHandle<void> m_task;
    std::optional<SentenceCommandToken> m_taskToken;
    std::optional<SentenceCommandRequest> m_activeRequest;
};

} // namespace quill
