#include "replacement/ReplaceEngine.h"

#include "core/async/PauseCadence.h"
#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "input/EventTapService.h"
#include "replacement/SyntheticTextTimingPolicy.h"

#include <algorithm>
#include <coroutine>

namespace quill {

namespace {

using namespace std::chrono_literals;
using Policy = SyntheticTextTimingPolicy;

constexpr Nanoseconds kKeyUpGap = 1ms;
constexpr Nanoseconds kBeforeDeleting = 25ms;
constexpr Nanoseconds kBeforeTyping = 60ms;
constexpr Nanoseconds kHostStateInterval = 60ms;
constexpr Nanoseconds kTypeAndEraseRelease = 50ms;
constexpr int kHostStateChecks = 3;
/// Backspaces of one erase sent again because the desktop withheld them.
constexpr int kWithheldEraseRetries = 3;
/// At most, for the desktop to send or withhold keys already posted: it holds a key up to a second for
/// its taps before a backspace, up to two for a paced field's echo or for modifiers the user holds.
constexpr Nanoseconds kKeysGoingOutWait = 5s;
/// At most, for the desktop to confirm the application took the keys of a replacement: the keys still
/// going out, then the application's answer to a round trip behind them.
constexpr Nanoseconds kKeysTakenWait = kKeysGoingOutWait + 2s;
constexpr Nanoseconds kKeysTakenPoll = 5ms;

const QString kRejected = QStringLiteral("[inline-validation] rejected");

bool holds(const ReplaceEngine::FieldCheck& check) {
    return check && check();
}

/// Hands a completion's answer to one awaiting coroutine.
struct CompletionState {
    std::optional<bool> value;
    std::coroutine_handle<> waiter;

    void complete(bool answer) {
        value = answer;
        if (auto handle = std::exchange(waiter, {})) {
            handle.resume();
        }
    }
};

struct CompletionAwaiter {
    std::shared_ptr<CompletionState> state;
    bool await_ready() const noexcept { return state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { state->waiter = handle; }
    bool await_resume() const { return *state->value; }
};

} // namespace

ReplaceEngine::ReplaceEngine(Key, EventTapService& eventTap, Logger& logger,
                             SyntheticKeyEventSink keyEventSink, Clock& clock)
    : m_eventTap(eventTap)
    , m_logger(logger)
    , m_keyEventSink(std::move(keyEventSink))
    , m_clock(clock) {}

ReplaceEngine::~ReplaceEngine() = default;

std::shared_ptr<ReplaceEngine> ReplaceEngine::create(EventTapService& eventTap, Logger& logger,
                                                     SyntheticKeyEventSink keyEventSink, Clock& clock) {
    return std::make_shared<ReplaceEngine>(Key{}, eventTap, logger, std::move(keyEventSink), clock);
}

std::optional<keys::KeyCode> ReplaceEngine::keyCodeForUnmodifiedAscii(char16_t ascii) {
    static constexpr keys::KeyCode kLetters[26] = {
        keys::kA, keys::kB, keys::kC, keys::kD, keys::kE, keys::kF, keys::kG, keys::kH, keys::kI,
        keys::kJ, keys::kK, keys::kL, keys::kM, keys::kN, keys::kO, keys::kP, keys::kQ, keys::kR,
        keys::kS, keys::kT, keys::kU, keys::kV, keys::kW, keys::kX, keys::kY, keys::kZ};
    if (ascii >= u'a' && ascii <= u'z') {
        return kLetters[ascii - u'a'];
    }
    switch (ascii) {
    case u' ':
        return keys::kSpace;
    case u',':
        return keys::KeyCode{43};
    case u'.':
        return keys::KeyCode{47};
    default:
        return std::nullopt;
    }
}

// MARK: - Key events

std::shared_ptr<PauseCadence> ReplaceEngine::newCadence() {
    return std::make_shared<PauseCadence>(m_clock);
}

QCoro::Task<bool> ReplaceEngine::typeCharacter(QString character, SyntheticTextTransport transport,
                                               std::shared_ptr<PauseCadence> cadence) {
    m_eventTap.clearMonitoredTextForSyntheticInput();
    m_lastKeyPostedAt = m_clock.uptime();
    if (transport == SyntheticTextTransport::physicalKeyCode && character.size() == 1) {
        if (const auto keyCode = keyCodeForUnmodifiedAscii(character.front().unicode())) {
            const bool down = m_keyEventSink.postKeyCode(*keyCode, true);
            co_await cadence->hold(kKeyUpGap);
            const bool up = m_keyEventSink.postKeyCode(*keyCode, false);
            co_return down&& up;
        }
    }
    if (!m_keyEventSink.postUnicode(character, true)) {
        co_return false; // no key-up for a key-down that never happened
    }
    co_await cadence->hold(kKeyUpGap);
    co_return m_keyEventSink.postUnicode(character, false);
}

QCoro::Task<bool> ReplaceEngine::postKeyDownUp(keys::KeyCode keyCode, Nanoseconds intervalAfter,
                                               std::stop_token stop, std::shared_ptr<PauseCadence> cadence) {
    m_eventTap.clearMonitoredTextForSyntheticInput();
    m_lastKeyPostedAt = m_clock.uptime();
    const bool down = m_keyEventSink.postKeyCode(keyCode, true);
    co_await cadence->hold(kKeyUpGap);
    const bool up = m_keyEventSink.postKeyCode(keyCode, false);
    if (intervalAfter > Nanoseconds::zero()) {
        [[maybe_unused]] const bool slept = co_await cadence->pause(intervalAfter, stop);
    }
    co_return down&& up;
}

bool ReplaceEngine::postBackspaceInBurst() {
    m_eventTap.clearMonitoredTextForSyntheticInput();
    m_lastKeyPostedAt = m_clock.uptime();
    const bool down = m_keyEventSink.postKeyCode(keys::kDelete, true);
    const bool up = m_keyEventSink.postKeyCode(keys::kDelete, false);
    return down && up;
}

// MARK: - Tap hand-shake and tracking

void ReplaceEngine::releaseEventTap(Operation operation) {
    m_eventTap.setReplacing(false);
    if (operation >= m_exclusiveOwner) {
        m_eventTap.setExclusiveSentenceReplay(false);
        m_eventTap.setSentenceReplayInterruptionPending(false);
    }
    m_eventTap.resetDoubleModifierRecognizer();
    m_eventTap.reenableTap();
}

void ReplaceEngine::releaseReplacingLater(Nanoseconds delay, Operation operation) {
    m_replacingRelease = m_clock.schedule(delay, [this, operation] {
        if (m_operation != operation) {
            return; // a newer operation owns the flag now
        }
        m_eventTap.setReplacing(false);
        m_eventTap.resetDoubleModifierRecognizer();
        m_eventTap.reenableTap();
    });
}

void ReplaceEngine::giveUpTracking() {
    m_quarantinedLoadingCharacters.append(m_loadingCharactersOnScreen);
    m_loadingCharactersOnScreen.clear();
}

ReplaceEngine::FieldCheck ReplaceEngine::loadingCheck(LoadingFieldCheck validating) {
    return [this, validating = std::move(validating)] {
        const bool held = validating && validating(loadingText());
        if (held) {
            loadingKeysSeen();
        }
        return held;
    };
}

void ReplaceEngine::logRejected(const QString& phase, const QString& reason, bool withLoadingCount) {
    LogContext context{{QStringLiteral("phase"), phase}, {QStringLiteral("reason"), reason}};
    if (withLoadingCount) {
        context.insert(QStringLiteral("loading_chars"),
                       static_cast<qlonglong>(m_loadingCharactersOnScreen.size()));
    }
    m_logger.write(LogLevel::Info, kRejected, context);
}

ReplaceEngine::LeftInField ReplaceEngine::charactersLeftInField() const {
    LeftInField left{m_quarantinedLoadingCharacters + m_loadingCharactersOnScreen, m_unseenLoadingKeys};
    // A backspace or a character whose key is on its way counts as landed, until the desktop says
    // otherwise.
    if (m_erasingInFlight && !left.characters.isEmpty()) {
        left.characters.removeLast();
    }
    if (m_typingInFlight) {
        left.characters.append(*m_typingInFlight);
    }
    for (auto& key : left.unseenKeys) {
        if (key.press == 0) {
            key.press = m_keyEventSink.lastPress();
        }
    }
    return left;
}

std::optional<QStringList> ReplaceEngine::charactersLanded(const LeftInField& left) const {
    QStringList characters = left.characters;
    // Newest first: each key taken back leaves the field as it was before that key.
    for (auto key = left.unseenKeys.rbegin(); key != left.unseenKeys.rend(); ++key) {
        if (m_keyEventSink.lastPressHandled && m_keyEventSink.lastPressHandled() < key->press) {
            return std::nullopt;
        }
        const auto withheld = m_keyEventSink.firstWithheldPressAfter
                                  ? m_keyEventSink.firstWithheldPressAfter(key->pressesBefore)
                                  : std::nullopt;
        if (!withheld || *withheld > key->press) {
            continue;
        }
        if (!key->types) {
            characters.append(key->character);
        } else if (!characters.isEmpty()) {
            characters.removeLast();
        }
    }
    return characters;
}

void ReplaceEngine::noteLoadingKey(const QString& character, bool types) {
    if (m_keyEventSink.lastPress) {
        m_unseenLoadingKeys.push_back({m_keyEventSink.lastPress(), 0, character, types});
    }
}

void ReplaceEngine::loadingKeysSeen() {
    if (m_unseenLoadingKeys.empty()) {
        return;
    }
    const std::uint64_t handled =
        m_keyEventSink.lastPressHandled ? m_keyEventSink.lastPressHandled() : m_keyEventSink.lastPress();
    std::erase_if(m_unseenLoadingKeys, [this, handled](const LeftInField::UnseenKey& key) {
        const std::uint64_t press = key.press != 0 ? key.press : m_keyEventSink.lastPress();
        return press <= handled;
    });
}

void ReplaceEngine::forgetLatestLoadingKey() {
    if (!m_unseenLoadingKeys.empty()) {
        m_unseenLoadingKeys.pop_back();
    }
}

void ReplaceEngine::logTiming(const QString& phase, Nanoseconds start, LogContextEntries extra) {
    if (!m_logger.debugEnabled()) {
        return;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(m_clock.uptime() - start);
    LogContext context{{QStringLiteral("phase"), phase},
                       {QStringLiteral("elapsed_ms"), static_cast<double>(micros.count() / 100) / 10.0}};
    for (const auto& [key, value] : extra) {
        context.insert(key, value);
    }
    m_logger.write(LogLevel::Debug, QStringLiteral("[inline-timing] phase"), context, false);
}

bool ReplaceEngine::timedCheck(const FieldCheck& check) {
    const Nanoseconds before = m_clock.uptime();
    const bool held = holds(check);
    m_checkDuration = m_clock.uptime() - before;
    return held;
}

Nanoseconds ReplaceEngine::pauseBeforeCheck(Nanoseconds pause) const {
    return std::max(pause - m_checkDuration, Nanoseconds::zero());
}

void ReplaceEngine::noteEcho(Nanoseconds delay) {
    m_slowestEcho = m_echoSeen ? std::max(m_slowestEcho, delay) : delay;
    m_echoSeen = true;
    // Twice the slowest echo seen, and never less than the three plain checks.
    const Nanoseconds plain = kHostStateInterval * (kHostStateChecks - 1);
    m_echoWaitLimit = std::clamp<Nanoseconds>(m_slowestEcho * 2, plain, kMaximumEchoWait);
}

QCoro::Task<bool> ReplaceEngine::waitForExactHostState(FieldCheck check, std::stop_token stop) {
    // A late echo is not a failure: the field is asked again until the echo wait has passed, counted
    // from when the desktop sent our last key (it may hold keys back, pacing them by the field).
    const Nanoseconds start = m_clock.uptime();
    Nanoseconds sentBy = start;
    for (int attempt = 1;; ++attempt) {
        if (timedCheck(check)) {
            noteEcho(m_clock.uptime() - sentBy);
            logTiming(QStringLiteral("echo_wait"), start,
                      {{QStringLiteral("checks"), attempt}, {QStringLiteral("held"), true}});
            co_return true;
        }
        const Nanoseconds now = m_clock.uptime();
        if (keysStillGoingOut() && now - start < kKeysGoingOutWait) {
            sentBy = now;
        }
        if (attempt >= kHostStateChecks && now - sentBy >= m_echoWaitLimit) {
            logTiming(QStringLiteral("echo_wait"), start,
                      {{QStringLiteral("checks"), attempt}, {QStringLiteral("held"), false}});
            co_return false;
        }
        if (!co_await sleepFor(m_clock, pauseBeforeCheck(kHostStateInterval), stop)) {
            co_return holds(check); // cancelled: one last look, no more waiting
        }
    }
}

// MARK: - Replacement

void ReplaceEngine::replace(ReplaceRequest request, std::function<void(bool)> completion) {
    const Task previousCurrent = m_currentTask;
    m_currentTask.cancel();
    const Task previousLoading = m_loadingTask;
    m_loadingTask.cancel();
    m_loadingTask = {};
    const Generation generation = m_loadingGeneration;
    const Operation operation = beginOperation();
    m_progress = ReplaceProgress{operation, std::max(request.deleteCount, 0), 0,
                                 static_cast<int>(text::graphemeCount(request.newToken)), 0};
    m_eventTap.setExclusiveSentenceReplay(request.sentenceExclusive);
    m_eventTap.setSentenceReplayInterruptionPending(false);
    m_exclusiveOwner = operation;
    m_currentTask = Task::spawn([weak = weak_from_this(), request = std::move(request),
                                 completion = std::move(completion), previousCurrent, previousLoading,
                                 generation, operation](std::stop_token stop) {
        return replaceTask(weak, request, completion, previousCurrent, previousLoading, generation, operation,
                           std::move(stop));
    });
}

ReplaceEngine::Succession ReplaceEngine::supersedeBoth() {
    Succession next;
    next.previousCurrent = m_currentTask;
    m_currentTask.cancel();
    next.previousLoading = m_loadingTask;
    next.generation = m_loadingGeneration;
    m_loadingTask.cancel();
    m_loadingTask = {};
    next.operation = beginOperation();
    return next;
}

QCoro::Task<std::shared_ptr<ReplaceEngine>>
ReplaceEngine::takeTurn(std::weak_ptr<ReplaceEngine> weak, Task previousCurrent, Task previousLoading,
                        Generation generation, std::stop_token stop) {
    std::shared_ptr<ReplaceEngine> self = weak.lock();
    if (self) {
        co_await previousCurrent;
        co_await previousLoading;
        if (stop.stop_requested() || self->m_loadingGeneration != generation) {
            self.reset();
        }
    }
    co_return self;
}

QCoro::Task<void> ReplaceEngine::replaceTask(std::weak_ptr<ReplaceEngine> weak, ReplaceRequest request,
                                             std::function<void(bool)> completion, Task previousCurrent,
                                             Task previousLoading, Generation generation, Operation operation,
                                             std::stop_token stop) {
    const auto complete = [&completion](bool answer) {
        if (completion) {
            completion(answer);
        }
    };
    const auto self = weak.lock();
    if (!self) {
        complete(false);
        co_return;
    }
    co_await previousCurrent;
    co_await previousLoading;
    complete(co_await self->doReplace(request, generation, operation, stop));
}

QCoro::Task<bool> ReplaceEngine::doReplace(const ReplaceRequest& request, Generation generation,
                                           Operation operation, std::stop_token stop) {
    if (stop.stop_requested() || m_loadingGeneration != generation) {
        co_return false; // superseded before it began: the newer operation owns the flags
    }
    const Nanoseconds start = m_clock.uptime();
    if (!request.sentenceExclusive) {
        m_eventTap.setReplacing(true);
    }
    if (!co_await eraseTracked(generation, request.validating, operation, stop)) {
        co_return false;
    }
    const int deleteCount = std::max(request.deleteCount, 0);
    const QStringList characters = text::graphemes(request.newToken);
    const auto count = characters.size();
    if (count > 0 && m_keyEventSink.expectText) {
        // Keys for the characters the layout lacks are prepared for the whole text at once.
        m_keyEventSink.expectText(request.newToken);
    }
    // A check comes before every key. It runs inside the pause before its key, which it shortens by
    // the time checks take, so that the keys keep the cadence however slowly the field answers.
    const auto beforeKey = [&](Nanoseconds pause) { return pauseBeforeCheck(pause); };

    // One cadence from the first pause to the last: timers that fire late do not add up over the run.
    const auto cadence = newCadence();
    [[maybe_unused]] bool slept =
        co_await cadence->pause(deleteCount > 0 ? beforeKey(kBeforeDeleting) : kBeforeDeleting, stop);
    const std::uint64_t pressesBefore = m_keyEventSink.lastPress ? m_keyEventSink.lastPress() : 0;

    // Time spent in the field checks, for the timing line.
    Nanoseconds checking{0};
    const auto checked = [&] {
        // A key the desktop withheld because the focus moved means the focus left, whatever the
        // field check may still say.
        if (keysWithheldSince(pressesBefore, deleteCount, operation)) {
            return false;
        }
        const bool held = timedCheck(request.validating);
        checking += m_checkDuration;
        return held;
    };
    const auto deletionFailed = [&] {
        m_logger.write(LogLevel::Warn, kRejected,
                       {{QStringLiteral("phase"), QStringLiteral("content_delete")},
                        {QStringLiteral("reason"), QStringLiteral("key_event_post_failed")}});
        releaseEventTap(operation);
    };
    const bool burst = request.deleteInOneBurst && deleteCount > 0;
    if (burst && (stop.stop_requested() || !checked())) {
        releaseEventTap(operation);
        co_return false;
    }
    for (int i = 0; i < deleteCount; ++i) {
        if (burst) {
            // Nothing yields until the last backspace is posted: the one check covers them all.
            if (!postBackspaceInBurst()) {
                deletionFailed();
                co_return false;
            }
        } else {
            if (stop.stop_requested() || !checked()) {
                releaseEventTap(operation);
                co_return false;
            }
            const Nanoseconds interval = Policy::bodyDeletionInterval(i, deleteCount);
            if (!co_await postKeyDownUp(keys::kDelete, i + 1 < deleteCount ? beforeKey(interval) : interval,
                                        stop, cadence)) {
                deletionFailed();
                co_return false;
            }
        }
        if (operation == m_progress.replacement) {
            m_progress.deleted += 1;
        }
    }
    slept = co_await cadence->pause(count > 0 ? beforeKey(kBeforeTyping) : kBeforeTyping, stop);

    for (qsizetype i = 0; i < count; ++i) {
        if (stop.stop_requested() || !checked()) {
            releaseEventTap(operation);
            co_return false;
        }
        if (!co_await typeCharacter(characters[i], request.transport, cadence)) {
            releaseEventTap(operation);
            co_return false;
        }
        if (operation == m_progress.replacement) {
            m_progress.typed += 1;
        }
        if (i == request.firstResultCharacterIndex) {
            logTiming(QStringLiteral("replacement_first_character"), start,
                      {{QStringLiteral("deleted"), deleteCount},
                       {QStringLiteral("checks_ms"),
                        static_cast<double>(
                            std::chrono::duration_cast<std::chrono::microseconds>(checking).count() / 100) /
                            10.0}});
            if (request.onFirstOutputCharacter) {
                request.onFirstOutputCharacter();
            }
        }
        if (const auto pause = Policy::bodyTypingInterval(i, count); pause > Nanoseconds::zero()) {
            slept = co_await cadence->pause(beforeKey(pause), stop);
        }
    }

    // Over only once the application has every key: a field that cannot be read (a terminal) shows
    // nothing else, and a key the user presses once we say so must come after ours.
    const bool taken = co_await keysTaken(stop);
    if (request.sentenceExclusive) {
        slept = co_await cadence->pause(Policy::settleInterval, stop);
        releaseEventTap(operation);
    } else {
        releaseReplacingLater(Policy::settleInterval, operation);
    }
    if (keysWithheldSince(pressesBefore, deleteCount, operation)) {
        co_return false;
    }
    if (!taken) {
        logRejected(QStringLiteral("replacement_key"), QStringLiteral("keys_not_taken"), false);
        co_return false;
    }
    m_logger.write(LogLevel::Info, QStringLiteral("realtime replace"),
                   {{QStringLiteral("deleteCount"), deleteCount},
                    {QStringLiteral("newChars"), static_cast<qlonglong>(count)}});
    co_return true;
}

bool ReplaceEngine::withheldSince(std::uint64_t before) {
    return m_keyEventSink.firstWithheldPressAfter && m_keyEventSink.lastPress &&
           m_keyEventSink.firstWithheldPressAfter(before).has_value();
}

bool ReplaceEngine::keysWithheldSince(std::uint64_t before, int deleteCount, Operation operation) {
    if (!m_keyEventSink.firstWithheldPressAfter || !m_keyEventSink.lastPress) {
        return false;
    }
    const auto withheld = m_keyEventSink.firstWithheldPressAfter(before);
    if (!withheld) {
        return false;
    }
    if (operation == m_progress.replacement) {
        // One press per backspace, then one per character, in that order.
        const auto sent = static_cast<int>(std::min<std::uint64_t>(*withheld - before - 1, INT32_MAX));
        m_progress.deleted = std::min(m_progress.deleted, sent);
        m_progress.typed = std::min(m_progress.typed, std::max(sent - deleteCount, 0));
    }
    logRejected(QStringLiteral("replacement_key"), QStringLiteral("focus_moved_before_key"), false);
    return true;
}

QCoro::Task<bool> ReplaceEngine::keysTaken(std::stop_token stop) {
    if (!m_keyEventSink.confirmTaken || !m_keyEventSink.lastPressTaken || !m_keyEventSink.lastPress) {
        co_return true;
    }
    const std::uint64_t last = m_keyEventSink.lastPress();
    if (m_keyEventSink.lastPressTaken() >= last) {
        co_return true;
    }
    m_keyEventSink.confirmTaken();
    const Nanoseconds start = m_clock.uptime();
    while (m_keyEventSink.lastPressTaken() < last) {
        if (m_clock.uptime() - start >= kKeysTakenWait || !co_await sleepFor(m_clock, kKeysTakenPoll, stop)) {
            co_return m_keyEventSink.lastPressTaken() >= last;
        }
    }
    co_return true;
}

QCoro::Task<bool> ReplaceEngine::replaceAndWait(ReplaceRequest request) {
    auto state = std::make_shared<CompletionState>();
    replace(std::move(request), [state](bool answer) { state->complete(answer); });
    // A named awaiter: GCC 12 destroys a braced temporary awaiter twice.
    CompletionAwaiter awaiter{state};
    co_return co_await awaiter;
}

void ReplaceEngine::cancel() {
    m_loadingGeneration += 1; // wraps at the top
    const Operation operation = beginOperation();
    m_currentTask.cancel();
    m_loadingTask.cancel();
    m_currentTask = {};
    m_loadingTask = {};
    m_isInLoadingPhase = false;
    m_loadingCharactersOnScreen.clear();
    m_quarantinedLoadingCharacters.clear();
    m_unseenLoadingKeys.clear();
    m_typingInFlight.reset();
    m_erasingInFlight = false;
    releaseEventTap(operation);
}

// MARK: - Loading loop

void ReplaceEngine::typeLoadingLoop(InlineLoadingArtifact artifact, bool sentenceExclusive,
                                    SyntheticTextTransport transport, LoadingFieldCheck validating) {
    const Task previousCurrent = m_currentTask;
    m_currentTask.cancel();
    m_currentTask = {};
    const Task previousLoading = m_loadingTask;
    const Generation previousGeneration = m_loadingGeneration;
    m_loadingTask.cancel();
    const Operation operation = beginOperation();
    // A new loading may be in another field: its echo is learned afresh.
    m_echoSeen = false;
    m_slowestEcho = Nanoseconds::zero();
    m_echoWaitLimit = kMaximumEchoWait;
    if (sentenceExclusive) {
        m_eventTap.setExclusiveSentenceReplay(true);
        m_eventTap.setSentenceReplayInterruptionPending(false);
        m_exclusiveOwner = operation;
    }
    m_loadingTask = Task::spawn([weak = weak_from_this(), artifact = std::move(artifact), sentenceExclusive,
                                 transport, validating = std::move(validating), previousCurrent,
                                 previousLoading, previousGeneration, operation](std::stop_token stop) {
        return loadingTask(weak, artifact, sentenceExclusive, transport, validating, previousCurrent,
                           previousLoading, previousGeneration, operation, std::move(stop));
    });
}

QCoro::Task<void> ReplaceEngine::loadingTask(std::weak_ptr<ReplaceEngine> weak,
                                             InlineLoadingArtifact artifact, bool sentenceExclusive,
                                             SyntheticTextTransport transport, LoadingFieldCheck validating,
                                             Task previousCurrent, Task previousLoading,
                                             Generation previousGeneration, Operation operation,
                                             std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, previousGeneration, stop);
    if (!self) {
        co_return;
    }
    if (!co_await self->eraseTracked(previousGeneration, self->loadingCheck(validating), operation, stop) ||
        stop.stop_requested() || self->m_loadingGeneration != previousGeneration) {
        co_return;
    }
    const Generation generation = previousGeneration + 1;
    self->m_loadingGeneration = generation;
    self->m_failedLoadingGeneration.reset();
    self->m_isInLoadingPhase = true;
    co_await self->doLoadingLoop(artifact, sentenceExclusive, generation, transport, validating, operation,
                                 stop);
    if (self->m_loadingGeneration == generation) {
        self->m_isInLoadingPhase = false;
    }
}

QCoro::Task<void> ReplaceEngine::doLoadingLoop(const InlineLoadingArtifact& artifact, bool sentenceExclusive,
                                               Generation generation, SyntheticTextTransport transport,
                                               const LoadingFieldCheck& validating, Operation operation,
                                               std::stop_token stop) {
    const auto isCurrent = [&] { return !stop.stop_requested() && m_loadingGeneration == generation; };
    const FieldCheck check = loadingCheck(validating);
    const auto fail = [&](const QString& phase, const QString& reason) {
        logRejected(phase, reason, true);
        m_failedLoadingGeneration = generation;
        giveUpTracking();
        releaseEventTap(operation);
    };
    const auto count = artifact.characters.size();

    if (!sentenceExclusive) {
        m_eventTap.setReplacing(true);
    }
    m_loadingCharactersOnScreen.clear();
    const auto cadence = newCadence();
    [[maybe_unused]] bool slept = co_await sleepFor(m_clock, kBeforeDeleting, stop);

    while (!stop.stop_requested()) {
        for (qsizetype i = 0; i < count; ++i) {
            if (!isCurrent()) {
                co_return;
            }
            if (!check()) {
                fail(QStringLiteral("loading_type"), QStringLiteral("target_validation_failed"));
                co_return;
            }
            if (!co_await typeTrackedLoadingCharacter(artifact.characters[i], generation, transport,
                                                      operation, cadence)) {
                co_return;
            }
            // Our own character must show before the loop goes on; a late echo is waited for.
            if (!co_await waitForExactHostState(check, stop)) {
                if (!isCurrent()) {
                    co_return; // stopped while waiting: whoever stopped it owns the tracked characters
                }
                fail(QStringLiteral("loading_type"), QStringLiteral("target_validation_failed"));
                co_return;
            }
            if (i + 1 < count) {
                slept = co_await sleepFor(m_clock, Policy::loadingTypingInterval, stop);
            }
        }
        if (!isCurrent()) {
            co_return;
        }
        slept = co_await sleepFor(m_clock, Policy::loadingHoldDuration, stop);
        if (!isCurrent()) {
            co_return;
        }
        for (qsizetype j = 0; j < count; ++j) {
            if (!isCurrent()) {
                co_return;
            }
            if (!check()) {
                fail(QStringLiteral("loading_erase"), QStringLiteral("target_validation_failed"));
                co_return;
            }
            // The answer is not used: the check after the press catches a lost key.
            const std::uint64_t pressesBefore = m_keyEventSink.lastPress ? m_keyEventSink.lastPress() : 0;
            if (!m_loadingCharactersOnScreen.isEmpty()) {
                noteLoadingKey(m_loadingCharactersOnScreen.last(), false);
            }
            m_erasingInFlight = true;
            [[maybe_unused]] const bool posted = co_await postKeyDownUp(
                keys::kDelete, j + 1 < count ? Policy::loadingErasingInterval : Nanoseconds::zero(), stop,
                cadence);
            m_erasingInFlight = false;
            if (m_loadingGeneration != generation) {
                giveUpTracking();
                releaseEventTap(operation);
                co_return;
            }
            const QString erased =
                m_loadingCharactersOnScreen.isEmpty() ? QString() : m_loadingCharactersOnScreen.takeLast();
            if (!co_await waitForExactHostState(check, stop)) {
                // A backspace the desktop withheld (the focus moved away) left its character on screen:
                // whoever erases what is left later must find it.
                if (!erased.isEmpty() && withheldSince(pressesBefore)) {
                    m_loadingCharactersOnScreen.append(erased);
                    forgetLatestLoadingKey();
                }
                if (!isCurrent()) {
                    co_return; // stopped in the pause after the backspace: the rest stays tracked
                }
                fail(QStringLiteral("loading_erase_postcondition"),
                     QStringLiteral("snapshot_did_not_settle"));
                co_return;
            }
        }
        slept = co_await sleepFor(m_clock, Policy::loadingPauseDuration, stop);
    }
}

QCoro::Task<bool> ReplaceEngine::typeTrackedLoadingCharacter(QString character, Generation generation,
                                                             SyntheticTextTransport transport,
                                                             Operation operation,
                                                             std::shared_ptr<PauseCadence> cadence) {
    m_typingInFlight = character;
    noteLoadingKey(character, true);
    const bool posted = co_await typeCharacter(character, transport, std::move(cadence));
    m_typingInFlight.reset();
    if (posted && m_loadingGeneration == generation) {
        m_loadingCharactersOnScreen.append(character);
        co_return true;
    }
    if (posted) {
        giveUpTracking();
        releaseEventTap(operation);
        co_return false;
    }
    m_logger.write(LogLevel::Warn, QStringLiteral("[inline-feedback] synthetic character post failed"),
                   {{QStringLiteral("phase"), QStringLiteral("loading_type")}});
    m_failedLoadingGeneration = generation;
    releaseEventTap(operation);
    co_return false;
}

QCoro::Task<bool> ReplaceEngine::stopLoading(int validationAttempts, LoadingFieldCheck validating,
                                             std::stop_token stop) {
    co_return co_await stopLoadingFor(validationAttempts, validating, m_operation, stop);
}

QCoro::Task<bool> ReplaceEngine::stopLoadingFor(int validationAttempts, const LoadingFieldCheck& validating,
                                                Operation operation, std::stop_token stop) {
    const Nanoseconds start = m_clock.uptime();
    const bool handedOver = co_await handOverLoading(validationAttempts, validating, operation, stop);
    logTiming(
        QStringLiteral("loading_handoff"), start,
        {{QStringLiteral("handed_over"), handedOver},
         {QStringLiteral("loading_chars"), static_cast<qlonglong>(m_loadingCharactersOnScreen.size())}});
    co_return handedOver;
}

QCoro::Task<bool> ReplaceEngine::handOverLoading(int validationAttempts, const LoadingFieldCheck& validating,
                                                 Operation operation, std::stop_token stop) {
    const Task task = m_loadingTask;
    const Generation generation = m_loadingGeneration;
    if (task.isValid()) {
        m_loadingTask.cancel();
        m_loadingTask = {};
        co_await task;
        if (m_loadingGeneration != generation) {
            co_return false;
        }
    }
    m_isInLoadingPhase = false;
    if (m_failedLoadingGeneration == generation) {
        logRejected(QStringLiteral("loading_handoff"), QStringLiteral("loading_transaction_failed"), false);
        releaseEventTap(operation);
        co_return false;
    }
    const FieldCheck check = loadingCheck(validating);
    const int minimumAttempts = std::max(validationAttempts, 1);
    // Keys posted just before the stop may still be on their way: waited for like any echo.
    int attempts = 0;
    while (true) {
        if (m_loadingGeneration != generation) {
            co_return false;
        }
        attempts += 1;
        if (check()) {
            co_return true;
        }
        const bool echoPending = minimumAttempts > 1 && m_lastKeyPostedAt &&
                                 m_clock.uptime() - *m_lastKeyPostedAt < m_echoWaitLimit;
        if (attempts >= minimumAttempts && !echoPending) {
            break;
        }
        if (!co_await sleepFor(m_clock, kHostStateInterval, stop)) {
            break;
        }
    }
    m_logger.write(
        LogLevel::Info, kRejected,
        {{QStringLiteral("phase"), QStringLiteral("loading_handoff")},
         {QStringLiteral("reason"), QStringLiteral("snapshot_did_not_settle")},
         {QStringLiteral("attempts"), attempts},
         {QStringLiteral("loading_chars"), static_cast<qlonglong>(m_loadingCharactersOnScreen.size())}});
    giveUpTracking();
    releaseEventTap(operation);
    co_return false;
}

// MARK: - Erase and feedback

QCoro::Task<bool> ReplaceEngine::eraseTrackedLoading(Generation generation, FieldCheck validating,
                                                     std::stop_token stop) {
    co_return co_await eraseTracked(generation, std::move(validating), m_operation, stop);
}

QCoro::Task<bool> ReplaceEngine::eraseTracked(Generation generation, FieldCheck validating,
                                              Operation operation, std::stop_token stop) {
    if (m_loadingCharactersOnScreen.isEmpty()) {
        co_return true;
    }
    const Nanoseconds start = m_clock.uptime();
    const auto count = m_loadingCharactersOnScreen.size();
    const bool erased = co_await eraseTrackedCharacters(generation, std::move(validating), operation, stop);
    logTiming(QStringLiteral("loading_erase"), start,
              {{QStringLiteral("erased"), erased},
               {QStringLiteral("loading_chars"), static_cast<qlonglong>(count)}});
    co_return erased;
}

QCoro::Task<bool> ReplaceEngine::eraseTrackedCharacters(Generation generation, FieldCheck validating,
                                                        Operation operation, std::stop_token stop) {
    const auto fail = [&](const QString& phase, const QString& reason) {
        logRejected(phase, reason, true);
        m_failedLoadingGeneration = generation;
        giveUpTracking();
        releaseEventTap(operation);
    };
    const auto cadence = newCadence();
    // The check after a backspace, when it passed, is also the check before the next one: nothing
    // yields between them, and its last call read where the focus is.
    bool checkedSinceLastKey = false;
    int withheldRetries = 0;
    while (true) {
        if (m_loadingCharactersOnScreen.isEmpty()) {
            co_return true;
        }
        if (m_loadingGeneration != generation) {
            co_return false; // superseded: the newer operation owns tracking and flags
        }
        if (!checkedSinceLastKey && !timedCheck(validating)) {
            fail(QStringLiteral("erase_loading"), QStringLiteral("target_validation_failed"));
            co_return false;
        }
        checkedSinceLastKey = false;
        const std::uint64_t pressesBefore = m_keyEventSink.lastPress ? m_keyEventSink.lastPress() : 0;
        noteLoadingKey(m_loadingCharactersOnScreen.last(), false);
        m_erasingInFlight = true;
        [[maybe_unused]] const bool posted = co_await postKeyDownUp(
            keys::kDelete, pauseBeforeCheck(Policy::loadingErasingInterval), stop, cadence);
        m_erasingInFlight = false;
        if (m_loadingGeneration != generation) {
            giveUpTracking();
            releaseEventTap(operation);
            co_return false;
        }
        const QString erased =
            m_loadingCharactersOnScreen.isEmpty() ? QString() : m_loadingCharactersOnScreen.takeLast();
        if (!co_await waitForExactHostState(validating, stop)) {
            // A backspace the desktop never sent (the focus was still settling on the way back to the
            // field) left the character where it was: it is tracked again and, once the check before
            // the next backspace finds the field as it was, erased again. A backspace that was sent
            // may only be late: one more could take the user's character.
            if (!erased.isEmpty() && withheldRetries < kWithheldEraseRetries &&
                withheldSince(pressesBefore)) {
                withheldRetries += 1;
                m_loadingCharactersOnScreen.append(erased);
                forgetLatestLoadingKey();
                m_logger.write(LogLevel::Info,
                               QStringLiteral("[inline-feedback] withheld backspace sent again"),
                               {{QStringLiteral("loading_chars"),
                                 static_cast<qlonglong>(m_loadingCharactersOnScreen.size())}});
                continue;
            }
            fail(QStringLiteral("erase_loading_postcondition"), QStringLiteral("snapshot_did_not_settle"));
            co_return false;
        }
        loadingKeysSeen();
        checkedSinceLastKey = true;
    }
}

QCoro::Task<bool> ReplaceEngine::stopAndEraseLoading(int validationAttempts, LoadingFieldCheck validating,
                                                     std::stop_token stop) {
    const Operation operation = m_operation;
    if (!co_await stopLoadingFor(validationAttempts, validating, operation, stop)) {
        co_return false;
    }
    co_return co_await eraseTracked(m_loadingGeneration, loadingCheck(validating), operation, stop);
}

void ReplaceEngine::cancelAndEraseLoading(bool forceAbort, FieldCheck validating) {
    if (forceAbort) {
        cancel();
        return;
    }
    const Succession next = supersedeBoth();
    m_isInLoadingPhase = false;
    m_currentTask = Task::spawn(
        [weak = weak_from_this(), validating = std::move(validating), next](std::stop_token stop) {
            return eraseLoadingTask(weak, validating, next.previousCurrent, next.previousLoading,
                                    next.generation, next.operation, std::move(stop));
        });
}

QCoro::Task<void> ReplaceEngine::eraseLoadingTask(std::weak_ptr<ReplaceEngine> weak, FieldCheck validating,
                                                  Task previousCurrent, Task previousLoading,
                                                  Generation generation, Operation operation,
                                                  std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, generation, stop);
    if (!self) {
        co_return;
    }
    if (co_await self->eraseTracked(generation, validating, operation, stop)) {
        self->releaseEventTap(operation);
    }
}

void ReplaceEngine::cancelAndEraseLoadingWhenSettled(FieldCheck validating, FieldState state,
                                                     Nanoseconds interval) {
    const Succession next = supersedeBoth();
    m_isInLoadingPhase = false;
    m_currentTask = Task::spawn([weak = weak_from_this(), validating = std::move(validating),
                                 state = std::move(state), interval, next](std::stop_token stop) {
        return settledEraseTask(weak, validating, state, interval, next.previousCurrent, next.previousLoading,
                                next.generation, next.operation, std::move(stop));
    });
}

QCoro::Task<void> ReplaceEngine::settledEraseTask(std::weak_ptr<ReplaceEngine> weak, FieldCheck validating,
                                                  FieldState state, Nanoseconds interval,
                                                  Task previousCurrent, Task previousLoading,
                                                  Generation generation, Operation operation,
                                                  std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, generation, stop);
    if (!self) {
        co_return;
    }
    if (self->m_loadingCharactersOnScreen.isEmpty()) {
        self->releaseEventTap(operation);
        co_return;
    }
    if (co_await self->eraseTrackedWhenSettled(validating, state, interval, generation, operation, stop)) {
        self->releaseEventTap(operation);
    }
}

QCoro::Task<bool> ReplaceEngine::eraseTrackedWhenSettled(FieldCheck validating, FieldState state,
                                                         Nanoseconds interval, Generation generation,
                                                         Operation operation, std::stop_token stop) {
    // Two reads apart, after any echo still on its way: a key of the user's that shows late changes the
    // field between them, and then nothing is posted.
    bool settled = false;
    const bool shown = co_await waitForExactHostState(validating, stop);
    const QString before = shown && state ? state() : QString();
    if (!before.isEmpty()) {
        const bool slept = co_await sleepFor(m_clock, interval, stop);
        settled = slept && m_loadingGeneration == generation && holds(validating) && state() == before;
    }
    if (!settled) {
        giveUpTracking();
        releaseEventTap(operation);
        co_return false;
    }
    co_return co_await eraseTracked(generation, validating, operation, stop);
}

void ReplaceEngine::eraseLeftoverWhenSettled(LeftInField left, FieldCheck validating, FieldState state,
                                             Nanoseconds interval,
                                             std::function<void(std::optional<qsizetype>)> completion) {
    const Succession next = supersedeBoth();
    m_currentTask = Task::spawn([weak = weak_from_this(), left = std::move(left),
                                 validating = std::move(validating), state = std::move(state), interval,
                                 completion = std::move(completion), next](std::stop_token stop) {
        return leftoverEraseTask(weak, left, validating, state, interval, completion, next.previousCurrent,
                                 next.previousLoading, next.generation, next.operation, std::move(stop));
    });
}

QCoro::Task<void> ReplaceEngine::leftoverEraseTask(
    std::weak_ptr<ReplaceEngine> weak, LeftInField left, FieldCheck validating, FieldState state,
    Nanoseconds interval, std::function<void(std::optional<qsizetype>)> completion, Task previousCurrent,
    Task previousLoading, Generation generation, Operation operation, std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, generation, stop);
    // A key of the abandoned run may still be on its way: what it left is known once the desktop sent
    // or withheld it.
    std::optional<QStringList> characters;
    const Nanoseconds waitStart = self ? self->m_clock.uptime() : Nanoseconds::zero();
    while (self && !(characters = self->charactersLanded(left)) &&
           self->m_clock.uptime() - waitStart < kKeysGoingOutWait) {
        if (!co_await sleepFor(self->m_clock, kHostStateInterval, stop)) {
            break;
        }
    }
    if (stop.stop_requested()) {
        characters.reset();
    }
    std::optional<qsizetype> erased;
    if (self && characters && characters->isEmpty()) {
        erased = 0;
    } else if (self && characters) {
        // Taken over only now, once nothing else of ours runs: counted as ours while they are erased.
        self->m_loadingCharactersOnScreen = *characters;
        self->m_unseenLoadingKeys.clear();
        if (co_await self->eraseTrackedWhenSettled(validating, state, interval, generation, operation,
                                                   stop)) {
            erased = characters->size();
            self->releaseEventTap(operation);
        } else {
            self->m_quarantinedLoadingCharacters.clear(); // not ours to count any more
            self->m_loadingCharactersOnScreen.clear();
            self->m_unseenLoadingKeys.clear();
        }
    }
    if (completion) {
        completion(erased);
    }
}

QCoro::Task<bool> ReplaceEngine::replaceLoadingWithTransientFeedback(InlineLoadingArtifact artifact,
                                                                     Nanoseconds pause,
                                                                     int loadingHandoffValidationAttempts,
                                                                     LoadingFieldCheck validating) {
    if (!co_await stopLoadingFor(loadingHandoffValidationAttempts, validating, m_operation, {})) {
        co_return false;
    }
    const Task previousCurrent = m_currentTask;
    m_currentTask.cancel();
    const Generation generation = m_loadingGeneration;
    const Operation operation = beginOperation();
    auto answer = std::make_shared<bool>(false);
    const Task task = Task::spawn([weak = weak_from_this(), answer, artifact = std::move(artifact), pause,
                                   validating = std::move(validating), previousCurrent, generation,
                                   operation](std::stop_token stop) {
        return transientFeedbackTask(weak, answer, artifact, pause, validating, previousCurrent, generation,
                                     operation, std::move(stop));
    });
    m_currentTask = task;
    co_await task;
    co_return *answer;
}

QCoro::Task<void> ReplaceEngine::transientFeedbackTask(std::weak_ptr<ReplaceEngine> weak,
                                                       std::shared_ptr<bool> answer,
                                                       InlineLoadingArtifact artifact, Nanoseconds pause,
                                                       LoadingFieldCheck validating, Task previousCurrent,
                                                       Generation generation, Operation operation,
                                                       std::stop_token stop) {
    const Task noLoading; // the loading was stopped before this task was made
    const auto self = co_await takeTurn(weak, previousCurrent, noLoading, generation, stop);
    if (!self) {
        co_return;
    }
    *answer = co_await self->doTransientFeedback(artifact, pause, generation, validating, operation, stop);
}

QCoro::Task<bool> ReplaceEngine::doTransientFeedback(const InlineLoadingArtifact& artifact, Nanoseconds pause,
                                                     Generation generation,
                                                     const LoadingFieldCheck& validating, Operation operation,
                                                     std::stop_token stop) {
    const FieldCheck check = loadingCheck(validating);
    if (!co_await eraseTracked(generation, check, operation, stop)) {
        co_return false;
    }
    const auto count = artifact.characters.size();
    const auto cadence = newCadence();
    for (qsizetype i = 0; i < count; ++i) {
        if (stop.stop_requested() || m_loadingGeneration != generation || !check()) {
            giveUpTracking();
            releaseEventTap(operation);
            co_return false;
        }
        // The mark is always typed as Unicode, whatever the gesture's transport.
        if (!co_await typeTrackedLoadingCharacter(artifact.characters[i], generation,
                                                  SyntheticTextTransport::unicode, operation, cadence)) {
            co_return false;
        }
        if (i + 1 < count && !co_await sleepFor(m_clock, Policy::settleInterval, stop)) {
            co_return false; // the mark stays, tracked, for the next operation to erase
        }
    }
    if (!co_await sleepFor(m_clock, pause, stop)) {
        co_return false;
    }
    if (stop.stop_requested() || m_loadingGeneration != generation) {
        co_return false;
    }
    const bool erased = co_await eraseTracked(generation, check, operation, stop);
    if (erased) {
        releaseEventTap(operation);
    }
    co_return erased;
}

void ReplaceEngine::typeAndErase(int deleteCount, QString message, Nanoseconds pause, FieldCheck validating) {
    const Succession next = supersedeBoth();
    m_currentTask = Task::spawn([weak = weak_from_this(), deleteCount, message = std::move(message), pause,
                                 validating = std::move(validating), next](std::stop_token stop) {
        return typeAndEraseTask(weak, deleteCount, message, pause, validating, next.previousCurrent,
                                next.previousLoading, next.generation, next.operation, std::move(stop));
    });
}

QCoro::Task<void> ReplaceEngine::typeAndEraseTask(std::weak_ptr<ReplaceEngine> weak, int deleteCount,
                                                  QString message, Nanoseconds pause, FieldCheck validating,
                                                  Task previousCurrent, Task previousLoading,
                                                  Generation generation, Operation operation,
                                                  std::stop_token stop) {
    const auto self = co_await takeTurn(weak, previousCurrent, previousLoading, generation, stop);
    if (!self) {
        co_return;
    }
    co_await self->doTypeAndErase(deleteCount, message, pause, validating, operation, stop);
}

QCoro::Task<void> ReplaceEngine::doTypeAndErase(int deleteCount, const QString& message, Nanoseconds pause,
                                                const FieldCheck& validating, Operation operation,
                                                std::stop_token stop) {
    const auto stopped = [&] {
        if (stop.stop_requested() || !holds(validating)) {
            releaseEventTap(operation);
            return true;
        }
        return false;
    };
    m_eventTap.setReplacing(true);
    if (!co_await eraseTracked(m_loadingGeneration, validating, operation, stop)) {
        co_return;
    }
    const auto cadence = newCadence();
    [[maybe_unused]] bool slept = co_await cadence->pause(kBeforeDeleting, stop);
    const int deletions = std::max(deleteCount, 0);
    for (int i = 0; i < deletions; ++i) {
        if (stopped()) {
            co_return;
        }
        [[maybe_unused]] const bool posted =
            co_await postKeyDownUp(keys::kDelete, Policy::bodyDeletionInterval(i, deletions), stop, cadence);
    }
    slept = co_await cadence->pause(kBeforeTyping, stop);

    const QStringList characters = text::graphemes(message);
    const auto count = characters.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (stopped()) {
            co_return;
        }
        [[maybe_unused]] const bool typed =
            co_await typeCharacter(characters[i], SyntheticTextTransport::physicalKeyCode, cadence);
        if (i + 1 < count) {
            slept = co_await cadence->pause(Policy::settleInterval, stop);
        }
    }
    slept = co_await cadence->pause(pause, stop);
    if (stop.stop_requested()) {
        releaseEventTap(operation);
        co_return;
    }
    for (qsizetype j = 0; j < count; ++j) {
        if (stopped()) {
            co_return;
        }
        [[maybe_unused]] const bool posted =
            co_await postKeyDownUp(keys::kDelete, Policy::loadingErasingInterval, stop, cadence);
    }
    releaseReplacingLater(kTypeAndEraseRelease, operation);
}

} // namespace quill
