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

/// A window of another application with a multi-line editor, which reports its own fields.
class FieldWindow {
public:
    FieldWindow() = default;
    virtual ~FieldWindow() = default;
    FieldWindow(const FieldWindow&) = delete;
    FieldWindow& operator=(const FieldWindow&) = delete;

    [[nodiscard]] virtual bool started() const = 0;
    [[nodiscard]] virtual qint64 pid() const = 0;
    /// The window's own view of its fields: "editor" (its text) and "focus" ("editor" while the editor
    /// has the keyboard focus), more where the window has more fields.
    [[nodiscard]] virtual QJsonObject dump() const = 0;
    /// The X window id (via xdotool), empty when not visible yet.
    [[nodiscard]] virtual QString windowID() const = 0;
    /// Raises and focuses the window through the window manager.
    bool activate() const;
};

/// A field window of a program the test started: its process and a private folder for it. The process
/// is stopped on destruction (continued first, if a test stopped it).
class ProgramWindow : public FieldWindow {
public:
    ~ProgramWindow() override;

    [[nodiscard]] bool started() const override { return m_process.state() == QProcess::Running; }
    [[nodiscard]] qint64 pid() const override { return m_process.processId(); }
    /// The process's first visible window (named `windowName`, when one was given).
    [[nodiscard]] QString windowID() const override;

protected:
    explicit ProgramWindow(QString windowName = {});

    QTemporaryDir m_dir;
    QProcess m_process;

private:
    QString m_windowName;
};

/// One of the small test windows (Qt or GTK), started for accessibility the way the notes say: Qt on
/// xcb with accessibility forced on and without AT_SPI_BUS_ADDRESS.
class DesktopTarget final : public ProgramWindow {
public:
    DesktopTarget(const QString& program, const QString& title, const QStringList& arguments = {});

    /// {"editor","line","password","focus"}.
    [[nodiscard]] QJsonObject dump() const override;
};

/// Runs xdotool with `arguments`; its standard output when it succeeded.
[[nodiscard]] std::optional<QString> xdotool(const QStringList& arguments);

/// A click of the first button at `x`, `y` inside `window` (an id from `windowID()`); false without one.
[[nodiscard]] bool clickInWindow(const QString& window, int x, int y);

} // namespace quill::testing
