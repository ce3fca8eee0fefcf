#include "platform/sim/SimDesktop.h"

namespace quill::sim {

SimDesktop::SimDesktop(Clock& clock)
    : m_clock(clock) {}

RunningApplication SimDesktop::launch(const QString& bundleIdentifier, const QString& name) {
    RunningApplication app{m_nextPid++, bundleIdentifier, name, m_clock.now()};
    m_applications.append(app);
    return app;
}

void SimDesktop::activate(qint64 pid) {
    for (const auto& app : std::as_const(m_applications)) {
        if (app.pid == pid) {
            m_frontmost = pid;
            if (m_onActivation) {
                m_onActivation(app);
            }
            return;
        }
    }
}

void SimDesktop::deactivateAll() {
    m_frontmost.reset();
    if (m_onActivation) {
        m_onActivation(std::nullopt);
    }
}

std::optional<RunningApplication> SimDesktop::frontmostApplication() const {
    for (const auto& app : m_applications) {
        if (m_frontmost && app.pid == *m_frontmost) {
            return app;
        }
    }
    return std::nullopt;
}

void SimDesktop::setOnActivation(std::function<void(const std::optional<RunningApplication>&)> callback) {
    m_onActivation = std::move(callback);
}

} // namespace quill::sim
