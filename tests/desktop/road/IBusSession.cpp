/*
 * Brings up ibus-daemon with the chosen engines and hands back a session only once it lists
 * preloaded engines. The settings are written first, then the daemon is launched, its bus address
 * awaited and a client made for it. Giving up at either wait returns null, and dropping the
 * half-built session stops the daemon through Daemon's destructor.
 */
#include "IBusSession.h"

#include "../atspi/DesktopTarget.h"
#include "support/ChildProcess.h"

#include <QFile>
#include <QStandardPaths>

namespace quill::testing {

using namespace std::chrono_literals;

Daemon::Daemon(const QString& program, const QStringList& arguments) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(program, arguments);
    (void)m_process.waitForStarted(5000);
}

Daemon::~Daemon() {
    test::stopChild(m_process, 3000, 2000);
}

bool IBusSession::installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("ibus-daemon")).isEmpty() &&
           QFile::exists(QStringLiteral("/usr/share/ibus/component/libpinyin.xml"));
}

std::unique_ptr<IBusSession> IBusSession::start(const QStringList& engines, bool systemLayout) {
    if (!installed()) {
        return nullptr;
    }
    // Runs to its end before the daemon is launched, so the values are in place when it comes up.
    // The engines xkb:us::eng and libpinyin are written as ['xkb:us::eng', 'libpinyin'].
    const auto set = [](const char* key, const QString& value) {
        (void)QProcess::execute(QStringLiteral("gsettings"),
                                {QStringLiteral("set"), QStringLiteral("org.freedesktop.ibus.general"),
                                 QString::fromLatin1(key), value});
    };
    set("preload-engines", QStringLiteral("['%1']").arg(engines.join(QStringLiteral("', '"))));
    set("use-system-keyboard-layout", systemLayout ? QStringLiteral("true") : QStringLiteral("false"));
    // The constructor is private, so std::make_unique cannot reach it.
    auto session = std::unique_ptr<IBusSession>(new IBusSession());
    session->m_daemon =
        std::make_unique<Daemon>(QStringLiteral("ibus-daemon"),
                                 QStringList{QStringLiteral("--replace"), QStringLiteral("--panel=disable"),
                                             QStringLiteral("--emoji-extension=disable")});
    const auto environment = QProcessEnvironment::systemEnvironment();
    if (!waitUntil([&] { return !x11::IBusInputMethod::busAddress(environment).isEmpty(); }, 15s)) {
        return nullptr;
    }
    // Members are destroyed in reverse order of declaration, so this client goes before the daemon
    // it talks to.
    session->m_ibus = std::make_unique<x11::IBusInputMethod>(environment, 2000);
    const bool up = waitUntil(
        [&] { return session->m_daemon->running() && !session->m_ibus->preloadedEngines().isEmpty(); }, 15s);
    return up ? std::move(session) : nullptr;
}

} // namespace quill::testing
