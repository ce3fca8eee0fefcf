#include "app/SingleInstance.h"

#include "core/files/FileLook.h"
#include "core/paths/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {

constexpr int kSocketWaitMs = 2000;

bool fromSameUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString directory, QString name)
    : m_directory(std::move(directory))
    , m_name(std::move(name)) {}

SingleInstance::~SingleInstance() {
    m_server.close();
    m_lock.reset(); // lets go of the lock; the file stays for the next start to lock
}

QString SingleInstance::defaultDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() || !QDir(runtime).exists() ? paths::appStateDir() : runtime;
}

QString SingleInstance::socketPath() const {
    return QDir(m_directory).filePath(m_name + QStringLiteral(".socket"));
}

SingleInstance::Role SingleInstance::claim() {
    [[maybe_unused]] const auto folder = paths::ensurePrivateDir(m_directory);
    // A lock, not the file's presence, tells a running copy: a file left by one that ended holds no
    // one back, and nothing waits for the disk on the way to the key listener.
    const QString lockPath = QDir(m_directory).filePath(m_name + QStringLiteral(".lock"));
    // Only a regular file is locked, and never waited for: what else sits there is the user's.
    const auto look = FileLook::at(lockPath);
    UniqueFd lock(look.usable(false)
                      ? ::open(QFile::encodeName(lockPath).constData(),
                               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600)
                      : -1);
    const int openError = errno;
    if (struct stat status{};
        lock.valid() && (::fstat(lock.get(), &status) != 0 || !S_ISREG(status.st_mode))) {
        lock.reset();
    }
    if (lock.valid() && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
        m_lock = std::move(lock);
        writeOwner();
        listen();
        return Role::primary;
    }
    if (lock.valid()) {
        lock.reset();
        [[maybe_unused]] const bool sent = sendShowRequest();
        return Role::secondary;
    }
    // The lock cannot be taken at all: a copy that answers is the running one; without one this start runs.
    if (sendShowRequest()) {
        return Role::secondary;
    }
    m_problems.append(look.usable(false)
                          ? QStringLiteral("%1 cannot be opened (%2); running without the lock")
                                .arg(lockPath, QString::fromLocal8Bit(std::strerror(openError)))
                          : QStringLiteral("%1 is %2; left as it is, running without the lock")
                                .arg(lockPath, look.description()));
    listen();
    return Role::primary;
}

// Earlier versions told a running copy by the file's contents (a QLockFile): the holder's process id
// and name, host and boot, so that they find this lock held while its process runs, and stale after.
void SingleInstance::writeOwner() {
    // What an earlier copy wrote takes a few hundred bytes: a larger file there is someone else's.
    constexpr off_t kLargestOwner = 4096;
    if (struct stat status{}; ::fstat(m_lock.get(), &status) != 0 || status.st_size > kLargestOwner) {
        m_problems.append(QStringLiteral("%1 holds more than a lock of ours; its content is left as it is")
                              .arg(QDir(m_directory).filePath(m_name + QStringLiteral(".lock"))));
        return;
    }
    const QByteArray owner =
        QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8() + '\n' +
        QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
        QSysInfo::bootUniqueId() + '\n';
    if (::ftruncate(m_lock.get(), 0) == 0) {
        [[maybe_unused]] const auto written =
            ::pwrite(m_lock.get(), owner.constData(), size_t(owner.size()), 0);
    }
}

void SingleInstance::listen() {
    // A socket left by a process that died with the lock is ours to replace; anything else there is not.
    if (const auto look = FileLook::at(socketPath());
        look.link || (look.kind != FileLook::Kind::socket && look.kind != FileLook::Kind::missing)) {
        m_problems.append(QStringLiteral("%1 is %2; left as it is, a second start cannot reach this one")
                              .arg(socketPath(), look.description()));
        return;
    }
    QLocalServer::removeServer(socketPath());
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    [[maybe_unused]] const bool listening = m_server.listen(socketPath());
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!fromSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) {
                    socket->abort(); // not one of ours
                }
                return;
            }
            const QByteArray line = socket->readLine(64);
            socket->disconnectFromServer();
            if (line == QByteArray(kShowRequest) && onShowRequested) {
                onShowRequested();
            }
        });
    }
}

bool SingleInstance::sendShowRequest() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kSocketWaitMs)) {
        return false;
    }
    socket.write(kShowRequest);
    const bool written = socket.waitForBytesWritten(kSocketWaitMs);
    socket.disconnectFromServer();
    return written;
}

} // namespace quill
