#pragma once

#include <QProcess>

namespace quill::testing {

/// A compositing manager (xcompmgr) running in the private session, as on desktops with effects: it
/// owns the screen's _NET_WM_CM_S0 selection while it runs. Stopped by its PID on destruction.
class CompositingManager {
public:
    CompositingManager();
    ~CompositingManager();
    CompositingManager(const CompositingManager&) = delete;
    CompositingManager& operator=(const CompositingManager&) = delete;

    [[nodiscard]] static bool installed();
    /// Whether it owns the compositing selection.
    [[nodiscard]] bool running() const;

private:
    QProcess m_process;
};

} // namespace quill::testing
