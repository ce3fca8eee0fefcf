#pragma once

#include "platform/Observation.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

/// A running application as the services see it.
struct RunningApplication {
    qint64 pid = 0;
    QString bundleIdentifier; ///< desktop-file id or WM_CLASS on Linux
    QString localizedName;
    QDateTime launchDate;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

/// The frontmost application and its changes.
class Workspace {
public:
    /// What an application reports about its version; empty texts are unknown.
    struct ApplicationVersion {
        QString version;
        QString build;
        friend bool operator==(const ApplicationVersion&, const ApplicationVersion&) = default;
    };

    /// The new frontmost application (nothing when none is) and when the desktop made the change, on the
    /// clock of `TapEvent::timestamp` (0 when unknown). The notice may reach the main thread after keys
    /// typed in the new application: their later timestamps tell them apart.
    using ActivationCallback =
        std::function<void(const std::optional<RunningApplication>& application, std::uint64_t timestamp)>;

    virtual ~Workspace() = default;
    /// The application whose window the window manager names active, as of its latest notice: what the
    /// activation notices and their times tell of (see FocusedProcess for how it differs from where keys
    /// go).
    [[nodiscard]] virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    /// Which process holds the keyboard focus, where keys go (see FocusedProcess); a round trip to the
    /// window system, from any thread. By default the frontmost application's.
    [[nodiscard]] virtual std::optional<std::int64_t> keyboardFocusProcess() const {
        const auto front = frontmostApplication();
        return front && front->pid > 0 ? std::optional<std::int64_t>(front->pid) : std::nullopt;
    }
    /// Called on the main thread whenever the frontmost application changes.
    virtual void setOnActivation(ActivationCallback callback) = 0;
    /// The running application with process `pid`; nothing when there is none.
    [[nodiscard]] virtual std::optional<RunningApplication> runningApplication(qint64 pid) const {
        const auto front = frontmostApplication();
        return front && front->pid == pid ? front : std::nullopt;
    }
    /// The version of the running application with process `pid`; nothing when it cannot be read.
    [[nodiscard]] virtual std::optional<ApplicationVersion> applicationVersion(qint64 pid) const {
        (void)pid;
        return std::nullopt;
    }
    /// Calls `callback` on the main thread with the application that stopped being frontmost, whenever
    /// one does; ends when the returned observation is dropped. Null when the desktop cannot tell.
    [[nodiscard]] virtual std::unique_ptr<Observation>
    observeDeactivation(std::function<void(const RunningApplication&)> callback) {
        (void)callback;
        return nullptr;
    }
};

} // namespace quill
