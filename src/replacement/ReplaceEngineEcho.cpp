#include "core/async/Sleep.h"
#include "diagnostics/Logger.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ReplaceEngineShared.h"

#include <algorithm>

// Reading the field back: echo waits learned from the field, timed checks and the timing log.
namespace quill {

using namespace replace_engine;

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

void ReplaceEngine::noteEcho(Nanoseconds delay) {
    m_slowestEcho = m_echoSeen ? std::max(m_slowestEcho, delay) : delay;
    m_echoSeen = true;
    // Twice the slowest echo seen, and never less than the three plain checks.
    const Nanoseconds plain = kHostStateInterval * (kHostStateChecks - 1);
    m_echoWaitLimit = std::clamp<Nanoseconds>(m_slowestEcho * 2, plain, kMaximumEchoWait);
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

} // namespace quill
