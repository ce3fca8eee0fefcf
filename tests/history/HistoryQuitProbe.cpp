// Started by HistoryQuitTest: the history store and the logger wired as the application wires them, a
// few conversions queued while another program holds the database, then a quit after the given number
// of milliseconds, while the store is still waiting for the lock.
#include "diagnostics/Logger.h"
#include "history/HistoryStore.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTimer>
#include <optional>

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int quitAfterMs = arguments.value(1).toInt();
    const int conversions = arguments.value(2).toInt();

    // As main: the log drained last, after the store that main owns has closed.
    auto& logger = quill::Logger::shared();
    const auto flushLog = qScopeGuard([&logger] { logger.drain(); });
    quill::HistoryStore history;
    // The application logs with context after its stores are built (startup phases, settings).
    logger.write(quill::LogLevel::Info, QStringLiteral("probe: running"),
                 {{QStringLiteral("phase"), QStringLiteral("started")}}, false);
    for (int i = 0; i < conversions; ++i) {
        history.insert(QStringLiteral("原文"), QStringLiteral("translation"), std::nullopt, 100);
    }
    QTimer::singleShot(quitAfterMs, [] { QCoreApplication::exit(0); });
    return QCoreApplication::exec();
}
