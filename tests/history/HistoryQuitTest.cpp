// Quits of a process whose history database another program holds (a browser, a backup tool): each ends
// cleanly, with every conversion it could not write logged as dropped.
#include "support/LogFileMessages.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

/// One run of the probe: its own folders and a second connection that holds its database exclusively.
struct HeldRun {
    QTemporaryDir home;
    std::unique_ptr<SQLite::Database> holder;
    QProcess probe;
    int conversions = 0;

    QString folder(const char* name) const { return home.path() + u'/' + QLatin1String(name); }

    void start(int quitAfterMs, int rows) {
        conversions = rows;
        ASSERT_TRUE(QDir().mkpath(folder("data") + QStringLiteral("/quillorane")));
        const QString database = folder("data") + QStringLiteral("/quillorane/history.sqlite");
        holder = std::make_unique<SQLite::Database>(database.toStdString(),
                                                    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        holder->exec("CREATE TABLE held (x INTEGER)");
        holder->exec("BEGIN EXCLUSIVE");
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder("data"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), folder("state"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder("cache"));
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(QUILL_HISTORY_QUIT_PROBE),
                    {QString::number(quitAfterMs), QString::number(rows)});
    }

    /// The messages of the log lines, in order.
    QStringList loggedMessages() const {
        return quill::testing::logFileMessages(folder("state") + QStringLiteral("/quillorane/logs"));
    }
};

// Quits at several points of the wait for the lock (the store waits 5 s for it), five processes at a
// time: a fault of the way out may show in some runs and not in others.
TEST(HistoryQuitTest, AQuitWhileAnotherProgramHoldsTheDatabaseEndsCleanlyAndLogsEveryDroppedRow) {
    constexpr std::array kQuitAfterMs{0, 20, 80, 200, 450};
    constexpr int kRounds = 2;
    constexpr int kAtOnce = static_cast<int>(kQuitAfterMs.size());
    int run = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<HeldRun>> runs;
        for (int i = 0; i < kAtOnce; ++i, ++run) {
            runs.push_back(std::make_unique<HeldRun>());
            runs.back()->start(kQuitAfterMs[static_cast<std::size_t>(run) % kQuitAfterMs.size()],
                               1 + run % 3);
        }
        for (auto& held : runs) {
            SCOPED_TRACE(held->probe.arguments().join(u' ').toStdString());
            ASSERT_TRUE(held->probe.waitForFinished(60000)) << held->probe.errorString().toStdString();
            const QString errors = QString::fromLocal8Bit(held->probe.readAllStandardError());
            EXPECT_EQ(held->probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
            EXPECT_EQ(held->probe.exitCode(), 0) << errors.toStdString();
            const QStringList messages = held->loggedMessages();
            EXPECT_EQ(messages.filter(QStringLiteral("history row dropped")).size(), held->conversions)
                << messages.join(u'\n').toStdString();
            EXPECT_FALSE(messages.filter(QStringLiteral("history database operation failed")).isEmpty())
                << messages.join(u'\n').toStdString();
        }
    }
}

} // namespace
