#pragma once

#include "core/async/Clock.h"
#include "core/async/TaskHandle.h"
#include "presets/AutomaticRegistrationOutcome.h"

#include <QObject>
#include <functional>
#include <stop_token>

namespace quill {

/// Registers the installation with the official service in the background: one attempt at a time
/// (every start request joins the attempt in flight), transient failures retried after a fixed delay
/// without limit, a ready callback after each successful attempt. Only the outcome of the newest attempt
/// is acted upon. Main thread only.
class FirstRunRegistrationCoordinator final : public QObject {
    Q_OBJECT

public:
    using Attempt = std::function<QCoro::Task<AutomaticRegistrationOutcome>(std::stop_token)>;

    /// `clock` (which times the retries) must outlive the coordinator.
    FirstRunRegistrationCoordinator(Clock& clock, Nanoseconds retryDelay, Attempt attempt,
                                    std::function<void()> onReady, QObject* parent = nullptr);
    ~FirstRunRegistrationCoordinator() override;

    /// Cancels a pending retry, joins or starts an attempt and gives its outcome.
    [[nodiscard]] QCoro::Task<AutomaticRegistrationOutcome> prepare();
    /// Starts an attempt unless one is in flight; returns at once.
    void prewarm();
    /// Invalidates and cancels the attempt in flight and the pending retry.
    void cancel();

    [[nodiscard]] bool isAttempting() const { return m_attemptTask.isValid(); }
    [[nodiscard]] bool isWaitingToRetry() const { return m_retryTask.isValid(); }
    [[nodiscard]] qint64 generation() const { return m_generation; }

private:
    [[nodiscard]] TaskHandle<AutomaticRegistrationOutcome> startAttempt();
    void finishAttempt(qint64 generation, const AutomaticRegistrationOutcome& outcome);
    void scheduleRetry();

    Clock& m_clock;
    Nanoseconds m_retryDelay;
    Attempt m_attempt;
    std::function<void()> m_onReady;
    TaskHandle<AutomaticRegistrationOutcome> m_attemptTask;
    TaskHandle<> m_retryTask;
    qint64 m_generation = 0;
};

} // namespace quill
