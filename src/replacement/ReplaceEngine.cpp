#include "replacement/ReplaceEngine.h"

#include "core/async/PauseCadence.h"
#include "diagnostics/Logger.h"
#include "input/EventTapService.h"
#include "replacement/ReplaceEngineShared.h"

namespace quill {

using namespace replace_engine;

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

ReplaceEngine::FieldCheck ReplaceEngine::loadingCheck(LoadingFieldCheck validating) {
    return [this, validating = std::move(validating)] {
        const bool held = validating && validating(m_marks.text());
        if (held) {
            m_marks.keysSeen();
        }
        return held;
    };
}

void ReplaceEngine::logRejected(const QString& phase, const QString& reason, bool withLoadingCount) {
    LogContext context{{QStringLiteral("phase"), phase}, {QStringLiteral("reason"), reason}};
    if (withLoadingCount) {
        context.insert(QStringLiteral("loading_chars"), static_cast<qlonglong>(m_marks.count()));
    }
    m_logger.write(LogLevel::Info, kRejected, context);
}

// MARK: - Replacement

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

void ReplaceEngine::cancel() {
    m_loadingGeneration += 1; // wraps at the top
    const Operation operation = beginOperation();
    m_currentTask.cancel();
    m_loadingTask.cancel();
    m_currentTask = {};
    m_loadingTask = {};
    m_isInLoadingPhase = false;
    m_marks.clear();
    m_sentenceMarks = false;
    releaseEventTap(operation);
}

// MARK: - Loading loop

// MARK: - Erase and feedback

} // namespace quill
