#include "presets/FirstRunRegistrationCoordinator.h"

#include "core/async/Sleep.h"

#include <QPointer>

namespace quill {

FirstRunRegistrationCoordinator::FirstRunRegistrationCoordinator(Clock& clock, Nanoseconds retryDelay,
                                                                 Attempt attempt,
                                                                 std::function<void()> onReady,
                                                                 QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_retryDelay(retryDelay)
    , m_attempt(std::move(attempt))
    , m_onReady(std::move(onReady)) {}

FirstRunRegistrationCoordinator::~FirstRunRegistrationCoordinator() {
    m_attemptTask.cancel();
    m_retryTask.cancel();
}

QCoro::Task<AutomaticRegistrationOutcome> FirstRunRegistrationCoordinator::prepare() {
    if (m_retryTask.isValid()) {
        m_retryTask.cancel();
        m_retryTask = {};
    }
    const auto task = startAttempt();
    co_return co_await task;
}

void FirstRunRegistrationCoordinator::prewarm() {
    (void)startAttempt();
}

void FirstRunRegistrationCoordinator::cancel() {
    ++m_generation;
    m_attemptTask.cancel();
    m_attemptTask = {};
    m_retryTask.cancel();
    m_retryTask = {};
}

TaskHandle<AutomaticRegistrationOutcome> FirstRunRegistrationCoordinator::startAttempt() {
    if (m_attemptTask.isValid()) {
        return m_attemptTask;
    }
    const qint64 generation = ++m_generation;
    QPointer<FirstRunRegistrationCoordinator> self(this);
    m_attemptTask = TaskHandle<AutomaticRegistrationOutcome>::spawn(
        [self, generation](std::stop_token stop) -> QCoro::Task<AutomaticRegistrationOutcome> {
            if (!self) {
                co_return AutomaticRegistrationOutcome::failed(AutomaticRegistrationFailure::cancelled);
            }
            // The attempt function is copied so that it outlives a coordinator destroyed meanwhile.
            const Attempt attempt = self->m_attempt;
            const auto outcome = co_await attempt(stop);
            if (self) {
                self->finishAttempt(generation, outcome);
            }
            co_return outcome;
        });
    return m_attemptTask;
}

void FirstRunRegistrationCoordinator::finishAttempt(qint64 generation,
                                                    const AutomaticRegistrationOutcome& outcome) {
    if (generation != m_generation) {
        return;
    }
    m_attemptTask = {};
    const auto failure = outcome.failure();
    if (!failure) {
        if (m_onReady) {
            m_onReady();
        }
        return;
    }
    if (*failure == AutomaticRegistrationFailure::cancelled ||
        *failure == AutomaticRegistrationFailure::invalidConfiguration) {
        // Waiting does not make these any better.
        return;
    }
    scheduleRetry();
}

void FirstRunRegistrationCoordinator::scheduleRetry() {
    m_retryTask.cancel();
    QPointer<FirstRunRegistrationCoordinator> self(this);
    m_retryTask = TaskHandle<>::spawn(
        [self, &clock = m_clock, delay = m_retryDelay](std::stop_token stop) -> QCoro::Task<void> {
            if (!self) {
                co_return;
            }
            (void)co_await sleepFor(clock, delay, stop);
            if (!self || stop.stop_requested()) {
                co_return;
            }
            self->m_retryTask = {};
            self->prewarm();
        });
}

} // namespace quill
