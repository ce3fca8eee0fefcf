/*
 * Checks which of several SingleInstance objects on one folder becomes primary and what reaches
 * the primary over its socket. All of them live in this process and thread, so messages arrive
 * while waitFor runs the event loop, and the lifetime of an object decides how long its claim
 * lasts.
 */
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill::test {
namespace {

// Runs the event loop until done() holds, or gives up once more than limitMs has passed. The
// condition is tested before the clock, so one that already holds returns true without handling an
// event.
bool waitFor(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

TEST(SingleInstance, ASecondStartAsksTheFirstToShowItself) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    int shown = 0;
    first.onShowRequested = [&shown] { ++shown; };
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    EXPECT_EQ(QFileInfo(first.socketPath()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);

    SingleInstance second(folder.path());
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
    // The second claim can return before the first has handled the request, hence the wait.
    EXPECT_TRUE(waitFor([&shown] { return shown == 1; }));
}

TEST(SingleInstance, TheNextStartAfterTheFirstEndedIsPrimary) {
    QTemporaryDir folder;
    {
        // The inner block ends the first instance, whose claim must go with it.
        SingleInstance first(folder.path());
        ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    }
    SingleInstance next(folder.path());
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
}

// A lock file left behind by a copy that ended (here with its own contents) holds no later start back.
TEST(SingleInstance, ALockFileLeftBehindDoesNotHoldTheNextStart) {
    QTemporaryDir folder;
    QFile left(folder.filePath(QStringLiteral("quillorane.lock")));
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("4242\nquillorane\nhost\n");
    left.close();
    SingleInstance next(folder.path());
    EXPECT_EQ(next.claim(), SingleInstance::Role::primary);
    // Shows that the claim over the leftover file is a real one: a further start is turned away.
    SingleInstance after(folder.path());
    EXPECT_EQ(after.claim(), SingleInstance::Role::secondary);
}

// Anything but the one request is ignored.
TEST(SingleInstance, IgnoresOtherMessages) {
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    int shown = 0;
    first.onShowRequested = [&shown] { ++shown; };
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("quit\n");
    ASSERT_TRUE(socket.waitForBytesWritten(2000));
    // The test never closes the socket itself, so the disconnect shows that the other end has
    // dealt with the connection; counting before that could miss a late request.
    EXPECT_TRUE(waitFor([&socket] { return socket.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(shown, 0);
}

} // namespace
} // namespace quill::test
