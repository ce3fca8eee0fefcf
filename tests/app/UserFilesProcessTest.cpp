// The application binary over whatever a user's disk, backup tool or dotfiles manager may leave at the paths
// it opens: each start goes on, each SIGTERM ends it, nothing found there is moved, replaced or removed
// unless a log line names where it was kept, and each thing found is told once.
#include "PrivateApplication.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <SQLiteCpp/Database.h>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using quill::test::PrivateApplication;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build starts several times slower (its first window most): on two loaded cores a start
// took more than 5 s. A hang, which is what is caught here, waits for good in either build.
constexpr qint64 kSlowdown = 6;
#else
constexpr qint64 kSlowdown = 1;
#endif
constexpr qint64 kStartMs = 5000 * kSlowdown;
constexpr qint64 kQuitMs = 2000 * kSlowdown;
constexpr std::size_t kAtOnce = 4; // applications run side by side

/// Where the application keeps a file, relative to its private home.
struct UserPath {
    const char* name;
    QString relative;
    bool besideDatabase; // a side file: a database is there already
};

/// What is put at the path.
struct Thing {
    const char* name;
    std::function<void(const QByteArray& path, const QByteArray& elsewhere)> make;
};

QString userName(const UserPath& path, const Thing& thing) {
    return QStringLiteral("%1 at %2").arg(QLatin1String(thing.name), QLatin1String(path.name));
}

void makeFifo(const QByteArray& path, const QByteArray&) {
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
}

const std::vector<Thing>& things() {
    static const std::vector<Thing> all{
        {"FIFO", makeFifo},
        {"socket",
         [](const QByteArray& path, const QByteArray&) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof address.sun_path);
             std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(fd);
         }},
        {"folder",
         [](const QByteArray& path, const QByteArray&) { ASSERT_EQ(::mkdir(path.constData(), 0700), 0); }},
        {"link to a FIFO",
         [](const QByteArray& path, const QByteArray& elsewhere) {
             makeFifo(elsewhere, {});
             ASSERT_EQ(::symlink(elsewhere.constData(), path.constData()), 0);
         }},
        {"link that loops",
         [](const QByteArray& path, const QByteArray&) {
             const QByteArray self = QFileInfo(QFile::decodeName(path)).fileName().toLocal8Bit();
             ASSERT_EQ(::symlink(self.constData(), path.constData()), 0);
         }},
        {"2 GiB sparse file",
         [](const QByteArray& path, const QByteArray&) {
             const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, off_t{2} << 30), 0);
             ::close(fd);
         }},
        {"file of mode 0000",
         [](const QByteArray& path, const QByteArray&) {
             const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "{}\n", 3), 3);
             ::close(fd);
             ASSERT_EQ(::chmod(path.constData(), 0), 0);
         }},
    };
    return all;
}

std::vector<UserPath> userPaths() {
    const QString day = QStringLiteral("state/quillorane/logs/quillorane-%1.log")
                            .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    return {
        {"settings", QStringLiteral("config/quillorane/defaults.json"), false},
        {"typed-word counts", QStringLiteral("data/quillorane/typing-activity.json"), false},
        {"history database", QStringLiteral("data/quillorane/history.sqlite"), false},
        {"history journal", QStringLiteral("data/quillorane/history.sqlite-journal"), true},
        {"history write-ahead log", QStringLiteral("data/quillorane/history.sqlite-wal"), true},
        {"history shared index", QStringLiteral("data/quillorane/history.sqlite-shm"), true},
        {"day's log", day, false},
        {"single-instance lock", QStringLiteral("runtime/quillorane.lock"), false},
        {"single-instance socket", QStringLiteral("runtime/quillorane.socket"), false},
    };
}

/// lstat's answer, compared before and after.
struct Entry {
    mode_t mode = 0;
    ino_t inode = 0;
    off_t size = 0;
    QString linkTarget;
    friend bool operator==(const Entry&, const Entry&) = default;
};

std::optional<Entry> entryAt(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return Entry{status.st_mode, status.st_ino, status.st_size,
                 S_ISLNK(status.st_mode) ? QFile::symLinkTarget(path) : QString()};
}

/// Where the entry with `inode` now is in `folder`; empty when it is gone.
QString findInode(const QString& folder, ino_t inode) {
    for (const auto& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const auto entry = entryAt(folder + u'/' + name);
        if (entry && entry->inode == inode) {
            return folder + u'/' + name;
        }
    }
    return {};
}

/// Users are not root; root opens a file of mode 0000. When run as root the application runs as nobody.
bool dropsPrivileges() {
    return ::geteuid() == 0;
}
constexpr uid_t kNobody = 65534;

int chownEntry(const char* path, const struct stat*, int, FTW*) {
    (void)::lchown(path, kNobody, kNobody); // links too; a failure shows in the application's start
    return 0;
}

/// The binary under test; another build's (an older one, to see a test fail there) when named.
QString application() {
    return qEnvironmentVariable("QUILL_APPLICATION_UNDER_TEST", QStringLiteral(QUILL_APPLICATION));
}

/// One application over one thing at one path.
class Case {
public:
    Case(const UserPath& where, const Thing& thing)
        : m_name(userName(where, thing)) {
        m_path = m_app.folder("") + where.relative;
        const QString folder = QFileInfo(m_path).absolutePath();
        QDir().mkpath(folder);
        QDir().mkpath(m_app.folder("elsewhere"));
        if (where.besideDatabase) {
            SQLite::Database db((folder + QStringLiteral("/history.sqlite")).toStdString(),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE kept (x INTEGER)");
        }
        thing.make(QFile::encodeName(m_path),
                   QFile::encodeName(m_app.folder("elsewhere") + QStringLiteral("/target")));
        m_before = entryAt(m_path);
        m_targetBefore = entryAt(m_app.folder("elsewhere") + QStringLiteral("/target"));
        m_output = m_app.folder("output");
        if (dropsPrivileges()) {
            ::nftw(QFile::encodeName(QFileInfo(m_app.folder("")).absolutePath()).constData(), chownEntry, 16,
                   FTW_PHYS);
            m_app.process().setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                    ::_exit(97);
                }
            });
        }
        m_app.process().setStandardOutputFile(m_output);
    }

    void start() {
        m_clock.start();
        m_app.process().start(application(), {});
        EXPECT_TRUE(m_app.process().waitForStarted(static_cast<int>(kStartMs))) << m_name.toStdString();
    }

    /// Polls the start; true once it has finished or failed to within its time.
    bool pollStart() {
        if (m_startedMs >= 0 || m_startFailed) {
            return true;
        }
        if (consoleText().contains(QStringLiteral(" started on "))) {
            m_startedMs = m_clock.elapsed();
            m_app.process().terminate();
            m_clock.restart();
            return true;
        }
        if (m_app.process().state() == QProcess::NotRunning || m_clock.elapsed() > kStartMs) {
            m_startFailed = true;
            return true;
        }
        return false;
    }

    /// Waits for the end after SIGTERM; true when it came within its time.
    bool waitForQuit() {
        const qint64 left = std::max<qint64>(kQuitMs - m_clock.elapsed(), 1);
        const bool ended = m_app.process().waitForFinished(static_cast<int>(left));
        m_quitMs = m_clock.elapsed();
        return ended;
    }

    void check() {
        SCOPED_TRACE(m_name.toStdString());
        ASSERT_GE(m_startedMs, 0)
            << "the start did not finish within " << kStartMs << " ms (state " << m_app.process().state()
            << ", exit code " << m_app.process().exitCode() << "):\n"
            << consoleText().toStdString()
            << QString::fromLocal8Bit(m_app.process().readAllStandardError()).toStdString();
        ASSERT_TRUE(waitForQuit()) << "SIGTERM did not end it within " << kQuitMs << " ms";
        EXPECT_EQ(m_app.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app.process().exitCode(), 0);

        // Told once: the lines that name the path itself (not a side file beside it).
        const QRegularExpression naming(QRegularExpression::escape(m_path) + QStringLiteral("(?![-\\w])"));
        const QString errors = QString::fromLocal8Bit(m_app.process().readAllStandardError());
        // The logger's own notice goes to the error output (the day's log may be what is tested).
        QStringList told = toldLines().filter(naming);
        told +=
            errors.split(u'\n').filter(QRegularExpression(QStringLiteral("^quillorane: "))).filter(naming);
        ASSERT_EQ(told.size(), 1) << "told " << told.size() << " times:\n"
                                  << told.join(u'\n').toStdString() << "\n"
                                  << consoleText().toStdString();

        // Left as it was, or kept whole where the line says.
        ASSERT_TRUE(m_before.has_value());
        const auto after = entryAt(m_path);
        if (after && after->inode == m_before->inode) {
            EXPECT_EQ(*after, *m_before) << "changed in place";
        } else {
            const QString kept = findInode(QFileInfo(m_path).absolutePath(), m_before->inode);
            ASSERT_FALSE(kept.isEmpty()) << "gone: what was there was replaced or removed";
            EXPECT_EQ(entryAt(kept), m_before);
            EXPECT_TRUE(told.first().contains(kept))
                << "kept at a place no line names: " << kept.toStdString();
        }
        EXPECT_EQ(entryAt(m_app.folder("elsewhere") + QStringLiteral("/target")), m_targetBefore)
            << "what the link leads to was changed";
    }

    [[nodiscard]] qint64 startedMs() const { return m_startedMs; }
    [[nodiscard]] qint64 quitMs() const { return m_quitMs; }
    [[nodiscard]] const QString& name() const { return m_name; }

private:
    [[nodiscard]] QString consoleText() const {
        QFile file(m_output);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    /// The messages of the log lines echoed on the console (the day's log may be what is tested).
    [[nodiscard]] QStringList toldLines() const {
        QStringList messages;
        for (const auto& line : consoleText().split(u'\n')) {
            const auto object = QJsonDocument::fromJson(line.toUtf8()).object();
            if (object.contains(QStringLiteral("msg"))) {
                messages.append(object.value(QStringLiteral("msg")).toString());
            }
        }
        return messages;
    }

    QString m_name;
    PrivateApplication m_app;
    QString m_path;
    QString m_output;
    std::optional<Entry> m_before;
    std::optional<Entry> m_targetBefore;
    QElapsedTimer m_clock;
    qint64 m_startedMs = -1;
    qint64 m_quitMs = -1;
    bool m_startFailed = false;
};

/// Runs every case, `kAtOnce` at a time.
void runAll(std::vector<std::unique_ptr<Case>>& cases) {
    for (std::size_t from = 0; from < cases.size(); from += kAtOnce) {
        const std::size_t to = std::min(cases.size(), from + kAtOnce);
        for (std::size_t i = from; i < to; ++i) {
            cases[i]->start();
        }
        for (bool all = false; !all;) {
            all = true;
            for (std::size_t i = from; i < to; ++i) {
                all = cases[i]->pollStart() && all;
            }
            QThread::msleep(10); // the grain of the start's measure
        }
        for (std::size_t i = from; i < to; ++i) {
            cases[i]->check();
        }
    }
}

// Every path the application opens, with each of the things a user's disk may hold there.
TEST(UserFilesProcessTest, WhateverSitsAtAPathTheStartGoesOnAndAQuitEndsIt) {
    std::vector<std::unique_ptr<Case>> cases;
    for (const auto& where : userPaths()) {
        for (const auto& thing : things()) {
            // A socket at the instance's socket path is one a copy that ended left: its own to replace.
            if (QLatin1String(where.name) == QLatin1String("single-instance socket") &&
                QLatin1String(thing.name) == QLatin1String("socket")) {
                continue;
            }
            cases.push_back(std::make_unique<Case>(where, thing));
        }
    }
    runAll(cases);
}

// The two that held the application for good: a FIFO at the typed-word counts held the start in its open
// (SIGTERM did nothing), one at the day's log held every quit in the logger's drain.
TEST(UserFilesProcessTest, AFifoAtTheTypedWordCountsOrTheDaysLogHoldsNeitherStartNorQuit) {
    std::vector<std::unique_ptr<Case>> cases;
    const auto paths = userPaths();
    for (const auto& where : {paths[1], paths[6]}) {
        cases.push_back(std::make_unique<Case>(where, things().front()));
    }
    runAll(cases);
}

} // namespace
