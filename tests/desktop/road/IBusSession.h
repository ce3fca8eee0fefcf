#pragma once

#include "platform/x11/IBusInputMethod.h"

#include <QProcess>
#include <QStringList>
#include <memory>

namespace quill::testing {

/// A daemon of the session started here and stopped by its PID.
class Daemon {
public:
    Daemon(const QString& program, const QStringList& arguments);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

/// ibus-daemon as the user's session runs it, with the engines they chose (as IBus's panel keeps
/// them), stopped on destruction.
class IBusSession {
public:
    /// Whether ibus-daemon and its pinyin engine are installed.
    [[nodiscard]] static bool installed();
    /// Starts it with `engines`; null when it did not come up. `systemLayout`: the keyboard keeps
    /// the layout the desktop set, whatever the engine's own (as with several layouts of the user's).
    [[nodiscard]] static std::unique_ptr<IBusSession> start(const QStringList& engines, bool systemLayout);

    [[nodiscard]] x11::IBusInputMethod& inputMethod() { return *m_ibus; }
    [[nodiscard]] bool running() const { return m_daemon->running(); }

private:
    IBusSession() = default;

    std::unique_ptr<Daemon> m_daemon;
    std::unique_ptr<x11::IBusInputMethod> m_ibus;
};

} // namespace quill::testing
