/*
 * Chains a Qt message handler in front of the one installed before, and keeps the living guard in
 * a global pointer so that static callbacks can reach it. The handler and outside callers both go
 * through endCurrent to endAsOnAQuit, which runs its steps once. Destruction puts the earlier
 * handler back, then clears the pointer.
 */
#include "app/AbruptExitGuard.h"

#include "diagnostics/Logger.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStore.h"

#include <QSignalBlocker>

namespace quill {

namespace {
std::atomic<AbruptExitGuard*> g_guard = nullptr;
std::atomic<QtMessageHandler> g_previousHandler = nullptr;
} // namespace

AbruptExitGuard::AbruptExitGuard(Logger& logger, HistoryStore& history, DesktopTypingActivity& typingActivity)
    : m_logger(logger)
    , m_history(history)
    , m_typingActivity(typingActivity)
    , m_thread(std::this_thread::get_id()) {
    g_guard = this;
    g_previousHandler = qInstallMessageHandler(&AbruptExitGuard::onQtMessage);
}

AbruptExitGuard::~AbruptExitGuard() {
    qInstallMessageHandler(g_previousHandler.exchange(nullptr));
    g_guard = nullptr;
}

void AbruptExitGuard::onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (const QtMessageHandler previous = g_previousHandler) {
        previous(type, context, message);
    }
    // Qt's X connection says this, and nothing else, right before it calls exit(1).
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        endCurrent(QStringLiteral("x_connection_lost"));
    }
}

void AbruptExitGuard::endCurrent(const QString& reason) {
    if (AbruptExitGuard* guard = g_guard) {
        guard->endAsOnAQuit(reason);
    }
}

void AbruptExitGuard::endAsOnAQuit(const QString& reason) {
    // The thread test comes first: a call from another thread returns without setting m_ended, so
    // the main thread can still run the steps below.
    if (std::this_thread::get_id() != m_thread || m_ended.exchange(true)) {
        return;
    }
    m_logger.write(LogLevel::Warn, QStringLiteral("app ending without a quit"),
                   {{QStringLiteral("reason"), reason}});
    {
        // Nothing answers the change now: the windows' X connection is gone.
        const QSignalBlocker quiet(&m_typingActivity);
        (void)m_typingActivity.flush();
    }
    m_history.close();
    // Drained last, so that lines logged while the history closes are written too.
    m_logger.drain();
}

} // namespace quill
