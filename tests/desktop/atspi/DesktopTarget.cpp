/*
 * Starts a program as a child process and drives its window from outside through the xdotool
 * command. The window is looked up afresh on each call, and until it is visible the id is empty,
 * which clicking and activating turn into false. State comes back through a JSON file whose path
 * the child gets on its command line. Nothing here waits for the window or the file to appear, so
 * a caller can poll with `waitUntil`.
 */
#include "DesktopTarget.h"

#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <csignal>
#include <optional>

namespace quill::testing {

// The condition is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last pause.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        // Events are handled between tests so that conditions fed by signals can come true; the
        // sleep keeps an idle loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

std::optional<QString> xdotool(const QStringList& arguments) {
    // A search walks every window and dies of the first one destroyed under it (a toast going away, any
    // other client's window): that says nothing of the windows searched for, so it is asked again. Only
    // a search: it changes nothing, where a command that failed half-way could be done twice.
    const bool searches = !arguments.isEmpty() && arguments.front() == QLatin1String("search");
    for (int attempt = 0;; ++attempt) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        // Also taken when xdotool cannot be started or runs past five seconds.
        if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit) {
            return std::nullopt;
        }
        if (process.exitCode() == 0) {
            return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        }
        // Attempts count from 0, so a search runs at most 21 times; any error but BadWindow ends
        // it at once.
        if (!searches || attempt == 20 || !process.readAllStandardError().contains("BadWindow")) {
            return std::nullopt;
        }
    }
}

bool clickInWindow(const QString& window, int x, int y) {
    // An empty id would move the pointer to the screen's own coordinates and click whatever is there.
    return !window.isEmpty() &&
           xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                    QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
               .has_value();
}

ProgramWindow::ProgramWindow(QString windowName)
    : m_windowName(std::move(windowName)) {}

ProgramWindow::~ProgramWindow() {
    // Without a running child the process id is 0, and kill(0) would signal the test's own process
    // group.
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT);
    test::stopChild(m_process, 5000, 2000);
}

QString ProgramWindow::windowID() const {
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(pid())};
    // xdotool takes the name as a regular expression, so part of a title is enough to match.
    if (!m_windowName.isEmpty()) {
        arguments << QStringLiteral("--name") << m_windowName;
    }
    const auto found = xdotool(arguments);
    // Several matches come one a line; the first is taken.
    return found ? found->section(u'\n', 0, 0) : QString();
}

DesktopTarget::DesktopTarget(const QString& program, const QString& title, const QStringList& arguments)
    : ProgramWindow(title) {
    auto environment = QProcessEnvironment::systemEnvironment();
    // Qt would prefer an inherited address to asking the session for its accessibility bus.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, QStringList{QStringLiteral("--title"), title, QStringLiteral("--dump"),
                                         m_dir.filePath(QStringLiteral("dump.json"))} +
                                 arguments);
    (void)m_process.waitForStarted(5000);
}

QJsonObject DesktopTarget::dump() const {
    QFile file(m_dir.filePath(QStringLiteral("dump.json")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A missing, empty or half-written file gives an empty object, not an error.
    return QJsonDocument::fromJson(file.readAll()).object();
}

// `--sync` waits until the window is active, bounded by the five seconds in `xdotool`.
bool FieldWindow::activate() const {
    const QString id = windowID();
    return !id.isEmpty() &&
           xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}).has_value();
}

} // namespace quill::testing
