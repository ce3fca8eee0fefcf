#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "input/SyntheticTextTransport.h"
#include "platform/KeyCodes.h"
#include "replacement/InlineLoadingArtifact.h"
#include "replacement/LoadingMarkLedger.h"
#include "replacement/SyntheticKeyEventSink.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace quill {

class EventTapService;
class Logger;
class PauseCadence;
/// Further context of a timing line.
using LogContextEntries = QList<QPair<QString, QVariant>>;

/// Types into other applications' fields with synthetic key events: replaces the characters before the
/// caret, runs the inline loading mark while the model works, shows the transient success mark and
/// type-and-erase messages. Serialises its work through two task slots (every new operation cancels and
/// awaits what runs), checks the caller's field check before every key, and guards against stale work
/// with the loading generation. Owns the event tap's replay flags while it types. Main thread only;
/// create with `create()` (tasks hold the engine weakly).
class ReplaceEngine : public std::enable_shared_from_this<ReplaceEngine> {
    struct Key {};

public:
    using Generation = std::uint64_t;
    /// Does the field still hold what the caller expects?
    using FieldCheck = std::function<bool()>;
    /// Does the field hold what the caller expects followed by exactly the given loading text?
    using LoadingFieldCheck = std::function<bool(const QString& loadingText)>;

    /// One replacement of the characters before the caret.
    struct ReplaceRequest {
        /// Characters before the caret to delete (not negative).
        int deleteCount = 0;
        /// The text typed after them.
        QString newToken;
        /// The sentence command owns the field (true) or the realtime word conversion types (false).
        bool sentenceExclusive = false;
        /// Asked before every backspace and character; false stops the transaction. A missing check
        /// counts as failing.
        FieldCheck validating;
        /// Character index in `newToken` of the first character of the result proper.
        qsizetype firstResultCharacterIndex = 0;
        SyntheticTextTransport transport = SyntheticTextTransport::physicalKeyCode;
        /// Called once, right after the character at `firstResultCharacterIndex` was typed.
        std::function<void()> onFirstOutputCharacter;
        /// The backspaces go out together after one check, with nothing yielding between them (the
        /// desktop's poster paces them), instead of one check and one pause per backspace.
        bool deleteInOneBurst = false;
    };

    ReplaceEngine(Key, EventTapService& eventTap, Logger& logger, SyntheticKeyEventSink keyEventSink,
                  Clock& clock);
    ~ReplaceEngine();
    ReplaceEngine(const ReplaceEngine&) = delete;
    ReplaceEngine& operator=(const ReplaceEngine&) = delete;

    /// The tap, logger and clock must outlive the engine.
    [[nodiscard]] static std::shared_ptr<ReplaceEngine>
    create(EventTapService& eventTap, Logger& logger, SyntheticKeyEventSink keyEventSink, Clock& clock);

    /// The virtual key code of an ASCII byte on the ANSI layout for space, ",", "." and a to z; none for
    /// every other byte (capitals and digits included).
    [[nodiscard]] static std::optional<keys::KeyCode> keyCodeForUnmodifiedAscii(char16_t ascii);

    /// Erases any tracked loading, deletes `deleteCount` characters and types `newToken`; returns at
    /// once. `completion` (optional) runs exactly once on the main thread: true when all was typed.
    void replace(ReplaceRequest request, std::function<void(bool)> completion = {});
    /// `replace`, awaited.
    [[nodiscard]] QCoro::Task<bool> replaceAndWait(ReplaceRequest request);
    /// Abandons everything at once: raises the generation, cancels both tasks, forgets tracked and
    /// quarantined characters (they stay in the field) and releases the tap.
    void cancel();
    /// What the field shows now, as one comparable value (empty: it cannot be read).
    using FieldState = std::function<QString()>;

    /// Longest wait for our own keys to show in a field that echoes late.
    static constexpr Nanoseconds kMaximumEchoWait = std::chrono::milliseconds(500);

    /// Whether `check` held within three tries 60 ms apart, or, on a field seen echoing late, within
    /// the echo wait learned from it (at most `kMaximumEchoWait`; the first wait allows all of it).
    [[nodiscard]] QCoro::Task<bool> waitForExactHostState(FieldCheck check, std::stop_token stop = {});
    /// How long a check waits for our keys to show: learned from the slowest echo seen so far.
    [[nodiscard]] Nanoseconds echoWaitLimit() const { return m_echoWaitLimit; }
    /// Whether the desktop has yet to send keys already posted (it may pace them by the field).
    [[nodiscard]] bool keysStillGoingOut() const { return keysStillGoingOut(m_keyEventSink.latestPress()); }
    /// The latest press posted so far (0: the desktop numbers none).
    [[nodiscard]] PressNumber lastKeyPosted() const { return m_keyEventSink.latestPress(); }
    /// Whether the desktop has yet to handle a press posted up to press `upTo`: keys posted later
    /// (another command's) do not count.
    [[nodiscard]] bool keysStillGoingOut(PressNumber upTo) const {
        return PostedPresses{0, upTo}.stillGoingOut(m_keyEventSink.latestHandled());
    }

    /// Starts the loading loop (type the mark, hold, erase, pause, again); returns at once.
    void typeLoadingLoop(InlineLoadingArtifact artifact, bool sentenceExclusive,
                         SyntheticTextTransport transport, LoadingFieldCheck validating);
    /// Ends the loop; true when the field is confirmed (up to `validationAttempts` checks 60 ms apart) to
    /// show the expected text followed by the loading characters still tracked, which it leaves there.
    [[nodiscard]] QCoro::Task<bool> stopLoading(int validationAttempts, LoadingFieldCheck validating,
                                                std::stop_token stop = {});

    /// Backspaces away the tracked loading characters of `generation`, checking the field before and
    /// after each; true when none are left.
    [[nodiscard]] QCoro::Task<bool> eraseTrackedLoading(Generation generation, FieldCheck validating,
                                                        std::stop_token stop = {});
    /// `stopLoading`, then the erase of what it left.
    [[nodiscard]] QCoro::Task<bool> stopAndEraseLoading(int validationAttempts, LoadingFieldCheck validating,
                                                        std::stop_token stop = {});
    /// `forceAbort`: exactly `cancel()`. Otherwise stops the loop and erases its characters after the
    /// running tasks ended, checking the field at every step; returns at once.
    void cancelAndEraseLoading(bool forceAbort, FieldCheck validating);
    /// Stops the loop without posting anything, then erases its characters only when two reads at
    /// least `interval` apart both pass `validating` and show the same `state`; otherwise forgets them
    /// (they stay in the field). Returns at once.
    void cancelAndEraseLoadingWhenSettled(FieldCheck validating, FieldState state, Nanoseconds interval);
    /// What an abandoned run may have left in the field.
    using LeftInField = LoadingMarkLedger::LeftInField;
    /// Erases what an abandoned operation `left` right before the caret, once the desktop sent or
    /// withheld its keys, when two reads at least `interval` apart both pass `validating` and show the
    /// same `state`; otherwise leaves it. `completion` (optional) hears how many characters were erased,
    /// nothing when they stay. Returns at once.
    void eraseLeftoverWhenSettled(LeftInField left, FieldCheck validating, FieldState state,
                                  Nanoseconds interval,
                                  std::function<void(std::optional<qsizetype>)> completion = {});
    /// Stops the loading, erases it, types `artifact` (as Unicode), keeps it `pause` and erases it; true
    /// when all of that happened.
    [[nodiscard]] QCoro::Task<bool> replaceLoadingWithTransientFeedback(InlineLoadingArtifact artifact,
                                                                        Nanoseconds pause,
                                                                        int loadingHandoffValidationAttempts,
                                                                        LoadingFieldCheck validating);
    /// Deletes `deleteCount` characters, types `message` in their place, keeps it `pause`, then
    /// backspaces it away (what was deleted is not restored); returns at once.
    void typeAndErase(int deleteCount, QString message, Nanoseconds pause, FieldCheck validating);

    // State, for the flows' decisions and for tests.
    [[nodiscard]] Generation loadingGeneration() const { return m_loadingGeneration; }
    [[nodiscard]] const QStringList& loadingCharactersOnScreen() const { return m_marks.onScreen(); }
    [[nodiscard]] std::optional<Generation> failedLoadingGeneration() const {
        return m_failedLoadingGeneration;
    }
    [[nodiscard]] const QStringList& quarantinedLoadingCharacters() const { return m_marks.quarantined(); }
    [[nodiscard]] bool isInLoadingPhase() const { return m_isInLoadingPhase; }
    /// Whether the loading marks typed last, tracked or given up, are the sentence command's.
    [[nodiscard]] bool marksBelongToSentenceCommand() const { return m_sentenceMarks; }
    /// The loading or feedback characters typed and not erased, tracked or given up, in typing order,
    /// with the keys not yet seen to land: what an abandoned run may have left in the field.
    [[nodiscard]] LeftInField charactersLeftInField() const { return m_marks.leftInField(); }
    /// The characters of `left` still in the field: its keys the desktop withheld taken back; nothing
    /// while one of them has yet to go out or be withheld.
    [[nodiscard]] std::optional<QStringList> charactersLanded(const LeftInField& left) const {
        return m_marks.landed(left);
    }

    /// How far the latest replacement got in the field.
    struct ReplaceProgress {
        /// Serial number of the replacement; a new one takes the next.
        std::uint64_t replacement = 0;
        int toDelete = 0;
        int deleted = 0;
        int toType = 0;
        int typed = 0;
        /// Its presses before (see PressNumbers.h): one per backspace, then one per character.
        PressNumber pressesBefore = 0;
        /// Something of the field changed: a backspace or a character was posted.
        [[nodiscard]] bool touched() const { return deleted > 0 || typed > 0; }
    };
    [[nodiscard]] const ReplaceProgress& lastReplaceProgress() const { return m_progress; }
    /// `progress` of a replacement with its keys the desktop withheld (the focus moved) taken back: they
    /// never reached the field, however they were counted when posted. Later replacements do not matter.
    [[nodiscard]] ReplaceProgress withheldTakenBack(ReplaceProgress progress) const;

private:
    using Task = TaskHandle<void>;
    /// Serial number of an operation; the newest one owns the tap's flags.
    using Operation = std::uint64_t;

    /// What an operation that takes over both task slots follows: the tasks it found (now cancelled),
    /// the loading generation they ran under, and its own serial number.
    struct Succession {
        Task previousCurrent;
        Task previousLoading;
        Generation generation = 0;
        Operation operation = 0;
    };
    /// Cancels both tasks, empties the loading slot and begins an operation.
    [[nodiscard]] Succession supersedeBoth();

    // Task bodies (static: they hold the engine weakly until they start).
    /// Waits for the tasks an operation follows; the engine when the operation may still run (it lives,
    /// nothing stopped the operation and the loading generation is still `generation`), else null.
    static QCoro::Task<std::shared_ptr<ReplaceEngine>> takeTurn(std::weak_ptr<ReplaceEngine> weak,
                                                                Task previousCurrent, Task previousLoading,
                                                                Generation generation, std::stop_token stop);
    static QCoro::Task<void> replaceTask(std::weak_ptr<ReplaceEngine> weak, ReplaceRequest request,
                                         std::function<void(bool)> completion, Task previousCurrent,
                                         Task previousLoading, Generation generation, Operation operation,
                                         std::stop_token stop);
    static QCoro::Task<void> loadingTask(std::weak_ptr<ReplaceEngine> weak, InlineLoadingArtifact artifact,
                                         bool sentenceExclusive, SyntheticTextTransport transport,
                                         LoadingFieldCheck validating, Task previousCurrent,
                                         Task previousLoading, Generation previousGeneration,
                                         Operation operation, std::stop_token stop);
    static QCoro::Task<void> eraseLoadingTask(std::weak_ptr<ReplaceEngine> weak, FieldCheck validating,
                                              Task previousCurrent, Task previousLoading,
                                              Generation generation, Operation operation,
                                              std::stop_token stop);
    static QCoro::Task<void> settledEraseTask(std::weak_ptr<ReplaceEngine> weak, FieldCheck validating,
                                              FieldState state, Nanoseconds interval, Task previousCurrent,
                                              Task previousLoading, Generation generation,
                                              Operation operation, std::stop_token stop);
    static QCoro::Task<void> leftoverEraseTask(std::weak_ptr<ReplaceEngine> weak, LeftInField left,
                                               FieldCheck validating, FieldState state, Nanoseconds interval,
                                               std::function<void(std::optional<qsizetype>)> completion,
                                               Task previousCurrent, Task previousLoading,
                                               Generation generation, Operation operation,
                                               std::stop_token stop);
    /// Erases the tracked characters when the field shows them unchanged across two reads `interval`
    /// apart; true when none are left.
    QCoro::Task<bool> eraseTrackedWhenSettled(FieldCheck validating, FieldState state, Nanoseconds interval,
                                              Generation generation, Operation operation,
                                              std::stop_token stop);
    static QCoro::Task<void> transientFeedbackTask(std::weak_ptr<ReplaceEngine> weak,
                                                   std::shared_ptr<bool> answer,
                                                   InlineLoadingArtifact artifact, Nanoseconds pause,
                                                   LoadingFieldCheck validating, Task previousCurrent,
                                                   Generation generation, Operation operation,
                                                   std::stop_token stop);
    static QCoro::Task<void> typeAndEraseTask(std::weak_ptr<ReplaceEngine> weak, int deleteCount,
                                              QString message, Nanoseconds pause, FieldCheck validating,
                                              Task previousCurrent, Task previousLoading,
                                              Generation generation, Operation operation,
                                              std::stop_token stop);

    QCoro::Task<bool> doReplace(const ReplaceRequest& request, Generation generation, Operation operation,
                                std::stop_token stop);
    QCoro::Task<void> doLoadingLoop(const InlineLoadingArtifact& artifact, bool sentenceExclusive,
                                    Generation generation, SyntheticTextTransport transport,
                                    const LoadingFieldCheck& validating, Operation operation,
                                    std::stop_token stop);
    QCoro::Task<bool> doTransientFeedback(const InlineLoadingArtifact& artifact, Nanoseconds pause,
                                          Generation generation, const LoadingFieldCheck& validating,
                                          Operation operation, std::stop_token stop);
    QCoro::Task<void> doTypeAndErase(int deleteCount, const QString& message, Nanoseconds pause,
                                     const FieldCheck& validating, Operation operation, std::stop_token stop);
    QCoro::Task<bool> eraseTracked(Generation generation, FieldCheck validating, Operation operation,
                                   std::stop_token stop);
    QCoro::Task<bool> stopLoadingFor(int validationAttempts, const LoadingFieldCheck& validating,
                                     Operation operation, std::stop_token stop);
    QCoro::Task<bool> handOverLoading(int validationAttempts, const LoadingFieldCheck& validating,
                                      Operation operation, std::stop_token stop);
    QCoro::Task<bool> eraseTrackedCharacters(Generation generation, FieldCheck validating,
                                             Operation operation, std::stop_token stop);
    QCoro::Task<bool> typeTrackedLoadingCharacter(QString character, Generation generation,
                                                  SyntheticTextTransport transport, Operation operation,
                                                  std::shared_ptr<PauseCadence> cadence);

    // Key events. The gap between a key's down and up is a pause of `cadence`, which nothing cuts short.
    [[nodiscard]] std::shared_ptr<PauseCadence> newCadence();
    QCoro::Task<bool> typeCharacter(QString character, SyntheticTextTransport transport,
                                    std::shared_ptr<PauseCadence> cadence);
    QCoro::Task<bool> postKeyDownUp(keys::KeyCode keyCode, Nanoseconds intervalAfter, std::stop_token stop,
                                    std::shared_ptr<PauseCadence> cadence);
    /// A backspace's down and up at once, without the gap: one key of a burst.
    [[nodiscard]] bool postBackspaceInBurst();

    /// Whether the desktop withheld a press posted after press `before`.
    [[nodiscard]] bool withheldSince(PressNumber before);
    /// Whether the desktop withheld a key of the replacement `operation` posted after press `before`
    /// (the focus had moved): its progress then counts only the keys that went out.
    [[nodiscard]] bool keysWithheldSince(PressNumber before, Operation operation);
    /// Waits until the desktop confirms that the application took every key posted so far (or will
    /// never get one of them); false when that is not known within a bound or the wait was cancelled.
    [[nodiscard]] QCoro::Task<bool> keysTaken(std::stop_token stop);
    /// A new operation takes the tap's flags over from every older one.
    [[nodiscard]] Operation beginOperation() { return ++m_operation; }
    /// Clears the replay flags, resets the modifier recogniser and enables the tap again. The exclusive
    /// and interruption flags are left alone when a newer operation than `operation` has set them.
    void releaseEventTap(Operation operation);
    /// Clears only `isReplacing` (with the recogniser reset and re-enable) after `delay`, unless a newer
    /// operation than `operation` has started by then.
    void releaseReplacingLater(Nanoseconds delay, Operation operation);
    [[nodiscard]] FieldCheck loadingCheck(LoadingFieldCheck validating);
    void logRejected(const QString& phase, const QString& reason, bool withLoadingCount);
    /// A DEBUG line with how long a phase of the road took since `start`, to find where time goes.
    void logTiming(const QString& phase, Nanoseconds start, LogContextEntries extra = {});
    /// `check`, timed: its duration is the estimate of the next one.
    [[nodiscard]] bool timedCheck(const FieldCheck& check);
    /// A pause that a field check ends: shortened by the check's estimated duration, so that the check
    /// runs inside the pause and the key after it keeps the cadence.
    [[nodiscard]] Nanoseconds pauseBeforeCheck(Nanoseconds pause) const;

    EventTapService& m_eventTap;
    Logger& m_logger;
    SyntheticKeyEventSink m_keyEventSink;
    Clock& m_clock;

    Task m_currentTask;
    Task m_loadingTask;
    Generation m_loadingGeneration = 0;
    LoadingMarkLedger m_marks{m_keyEventSink};
    std::optional<Generation> m_failedLoadingGeneration;
    bool m_isInLoadingPhase = false;
    bool m_sentenceMarks = false;

    /// Learns how late the field shows our keys; see `echoWaitLimit()`.
    void noteEcho(Nanoseconds delay);

    Nanoseconds m_echoWaitLimit = kMaximumEchoWait;
    /// How long the latest field check took.
    Nanoseconds m_checkDuration{0};
    std::optional<Nanoseconds> m_lastKeyPostedAt;
    Nanoseconds m_slowestEcho{0};
    bool m_echoSeen = false;

    ReplaceProgress m_progress;

    Operation m_operation = 0;
    /// The operation that last wrote the exclusive-replay flag.
    Operation m_exclusiveOwner = 0;
    std::unique_ptr<TimerHandle> m_replacingRelease;
};

} // namespace quill
