// An end that never unwinds `main`: Qt's X connection warns that it broke and calls exit(1) from inside
// the event loop. The guard ends as a quit does first.
#include "app/AbruptExitGuard.h"

#include "core/defaults/DefaultsStore.h"
#include "diagnostics/Logger.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStore.h"
#include "support/LogFileMessages.h"

#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace quill {
namespace {

// Another program holds the history database, so a conversion waits in memory when the X server goes:
// the waiting row is logged as dropped (or written) before the process ends, after the line that says why.
TEST(AbruptExitGuardDeathTest, QtsExitOnALostXConnectionEndsAsAQuitDoes) {
    // The child starts afresh (its own logger thread) and runs this body again up to the exit: it finds the
    // folder and the held database of its parent through the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr const char* kFolderVariable = "QUILL_TEST_ABRUPT_EXIT_FOLDER";
    std::optional<QTemporaryDir> own;
    std::unique_ptr<SQLite::Database> holder;
    QString folder = qEnvironmentVariable(kFolderVariable);
    if (folder.isEmpty()) {
        own.emplace();
        folder = own->path();
        qputenv(kFolderVariable, QFile::encodeName(folder));
        holder =
            std::make_unique<SQLite::Database>((folder + QStringLiteral("/history.sqlite")).toStdString(),
                                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        holder->exec("CREATE TABLE held (x INTEGER)");
        holder->exec("BEGIN EXCLUSIVE");
    }
    const QString logs = folder + QStringLiteral("/logs");

    EXPECT_EXIT(
        {
            DefaultsStore defaults;
            Logger::Options logOptions;
            logOptions.logDirectory = logs;
            logOptions.console = [](const QByteArray&) {};
            Logger logger(logOptions);
            HistoryStore::Options historyOptions;
            historyOptions.databasePath = folder + QStringLiteral("/history.sqlite");
            historyOptions.defaults = &defaults;
            historyOptions.logger = &logger;
            HistoryStore history(historyOptions);
            DesktopTypingActivity::Options typingOptions;
            typingOptions.filePath = folder + QStringLiteral("/typing-activity.json");
            typingOptions.logger = &logger;
            DesktopTypingActivity typingActivity(typingOptions);
            const AbruptExitGuard guard(logger, history, typingActivity);
            history.insert(QStringLiteral("原文"), QStringLiteral("translation"), std::nullopt, 100);
            // What Qt's X connection does when it finds the server gone.
            qWarning("The X11 connection broke (error 1). Did the X11 server die?");
            std::exit(1);
        },
        ::testing::ExitedWithCode(1), "The X11 connection broke");
    qunsetenv(kFolderVariable);

    const QStringList messages = testing::logFileMessages(logs);
    const auto ending = messages.indexOf(QStringLiteral("app ending without a quit"));
    ASSERT_GE(ending, 0) << messages.join(u'\n').toStdString();
    const auto dropped = messages.indexOf(
        QStringLiteral("history row dropped: the database did not take it before the store closed"));
    EXPECT_GT(dropped, ending) << messages.join(u'\n').toStdString();
}

} // namespace
} // namespace quill
