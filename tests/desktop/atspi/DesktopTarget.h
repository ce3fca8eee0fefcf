#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

namespace quill::testing {

/// Polls `condition` (running the event loop in between) until it holds or `timeout` passes.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// One of the small test windows (Qt or GTK), started for accessibility the way the notes say: Qt on
/// xcb with accessibility forced on and without AT_SPI_BUS_ADDRESS. Stopped (and continued first, if
/// a test stopped it) on destruction.
class DesktopTarget {
public:
    DesktopTarget(const QString& program, const QString& title, const QStringList& arguments = {});
    ~DesktopTarget();
    DesktopTarget(const DesktopTarget&) = delete;
    DesktopTarget& operator=(const DesktopTarget&) = delete;

    [[nodiscard]] bool started() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    /// The target's own view of its fields: {"editor","line","password","focus"}.
    [[nodiscard]] QJsonObject dump() const;
    /// The X window id (via xdotool), 0 when not visible yet.
    [[nodiscard]] QString windowID() const;
    /// Raises and focuses the window through the window manager.
    bool activate() const;

private:
    QTemporaryDir m_dir;
    QString m_title;
    QProcess m_process;
};

/// Runs xdotool with `arguments`; its standard output when it succeeded.
[[nodiscard]] std::optional<QString> xdotool(const QStringList& arguments);

} // namespace quill::testing
