#pragma once

#include "core/async/Clock.h"
#include "platform/Workspace.h"

#include <QList>
#include <functional>
#include <optional>

namespace quill::sim {

/// The simulated desktop: applications and the frontmost one, driven by tests and the demo.
/// Deterministic: everything happens on the caller's thread, timed by the given clock.
class SimDesktop final : public Workspace {
public:
    explicit SimDesktop(Clock& clock);

    [[nodiscard]] Clock& clock() const { return m_clock; }

    /// Adds a running application and returns it (pids are assigned in order from 1000).
    RunningApplication launch(const QString& bundleIdentifier, const QString& name);
    /// Brings `pid` to the front (notifies the activation callback); unknown pids are ignored.
    void activate(qint64 pid);
    [[nodiscard]] const QList<RunningApplication>& applications() const { return m_applications; }

    [[nodiscard]] std::optional<RunningApplication> frontmostApplication() const override;
    void setOnActivation(std::function<void(const std::optional<RunningApplication>&)> callback) override;

private:
    Clock& m_clock;
    QList<RunningApplication> m_applications;
    std::optional<qint64> m_frontmost;
    qint64 m_nextPid = 1000;
    std::function<void(const std::optional<RunningApplication>&)> m_onActivation;
};

} // namespace quill::sim
