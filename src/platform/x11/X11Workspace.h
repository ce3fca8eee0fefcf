#pragma once

#include "platform/FocusedProcess.h"
#include "platform/Workspace.h"
#include "platform/x11/PackageVersions.h"
#include "platform/x11/ServerTimeline.h"
#include "platform/x11/XForward.h"

#include <cstdint>
#include <map>
#include <memory>

class QTimer;

namespace quill::x11 {

class X11Desktop;

/// The frontmost application from the window manager's _NET_ACTIVE_WINDOW: its process from the
/// X-Resource extension (right for sandboxed applications) or _NET_WM_PID, its identifier from
/// _GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE or WM_CLASS, its name from its desktop file, its version
/// from the desktop file's X-AppVersion or else the Debian package owning its executable.
/// Changes come from PropertyNotify on the root window; the brief "no active window" between two
/// windows is debounced. A change carries the server time of its PropertyNotify. Which process holds the
/// keyboard focus it asks `focusedProcess`.
class X11Workspace final : public Workspace {
public:
    X11Workspace(X11Desktop& desktop, FocusedProcess focusedProcess);
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    /// As of the last change the window manager announced (read on every key, so never a round trip).
    [[nodiscard]] std::optional<RunningApplication> frontmostApplication() const override;
    [[nodiscard]] std::optional<std::int64_t> keyboardFocusProcess() const override;
    void setOnActivation(ActivationCallback callback) override;
    [[nodiscard]] std::optional<RunningApplication> runningApplication(qint64 pid) const override;
    /// Asks dpkg once per executable, ahead of need for each frontmost application.
    [[nodiscard]] std::optional<ApplicationVersion> applicationVersion(qint64 pid) const override;
    [[nodiscard]] std::unique_ptr<Observation>
    observeDeactivation(std::function<void(const RunningApplication&)> callback) override;

    /// The application owning `window`; nothing when it cannot be told.
    [[nodiscard]] std::optional<RunningApplication> applicationOf(XResourceId window) const;

private:
    class Subscription;
    [[nodiscard]] std::optional<RunningApplication> readFrontmostApplication() const;
    void activeWindowChanged(std::uint32_t serverTime);
    void settle();

    X11Desktop& m_desktop;
    FocusedProcess m_focusedProcess;
    int m_listener = 0;
    std::unique_ptr<QTimer> m_debounce;
    std::optional<RunningApplication> m_front;
    ServerTimeline m_serverTime;
    std::uint64_t m_changeTime = 0; // of the last PropertyNotify, on the tap's clock
    ActivationCallback m_onActivation;
    std::shared_ptr<std::map<int, std::function<void(const RunningApplication&)>>> m_deactivationObservers;
    int m_nextObserver = 1;
    PackageVersions m_packages;
};

} // namespace quill::x11
