#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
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
    virtual ~Workspace() = default;
    [[nodiscard]] virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    /// Called on the main thread whenever the frontmost application changes.
    virtual void setOnActivation(std::function<void(const std::optional<RunningApplication>&)> callback) = 0;
};

} // namespace quill
