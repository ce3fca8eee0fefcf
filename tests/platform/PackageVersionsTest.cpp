#include "platform/x11/PackageVersions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::x11 {
namespace {

/// A `dpkg-query` first on PATH that tells its process id through a FIFO and then hangs.
class HangingDpkgQuery {
public:
    HangingDpkgQuery()
        : m_path(qgetenv("PATH")) {
        const QString fifo = m_folder.path() + QStringLiteral("/started");
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Read and write: opening never waits, and the script's open finds a reader.
        m_fifo = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        QFile script(m_folder.path() + QStringLiteral("/dpkg-query"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(fifo) + "'\nexec sleep 600\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_path);
    }
    ~HangingDpkgQuery() {
        qputenv("PATH", m_path);
        ::close(m_fifo);
    }
    HangingDpkgQuery(const HangingDpkgQuery&) = delete;
    HangingDpkgQuery& operator=(const HangingDpkgQuery&) = delete;

    /// The process id of the query once it runs; 0 when none started within 10 s.
    [[nodiscard]] pid_t awaitStart() const {
        pollfd ready{m_fifo, POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1) {
            return 0;
        }
        char text[32] = {};
        const auto got = ::read(m_fifo, text, sizeof text - 1);
        return got > 0 ? static_cast<pid_t>(std::atol(text)) : 0;
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
    int m_fifo = -1;
};

// The application waits for the shared pool as it ends: a look-up stuck in dpkg-query (a busy or locked
// package database) must not hold the quit. Ending the look-ups kills the query at once.
TEST(PackageVersions, AQuitNeverWaitsForAPackageLookUp) {
    HangingDpkgQuery dpkg;
    pid_t query = 0;
    {
        PackageVersions versions;
        versions.prefetch(QStringLiteral("/usr/bin/quillorane-test-tool"));
        query = dpkg.awaitStart();
        ASSERT_GT(query, 0) << "the look-up never ran dpkg-query";
    }
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(2000)) << "the look-up still runs";
    EXPECT_EQ(::kill(query, 0), -1) << "dpkg-query was left running";
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
} // namespace quill::x11
