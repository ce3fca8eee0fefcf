#include "app/SingleInstance.h"

#include "core/paths/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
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
    if (m_lock >= 0) {
        ::close(m_lock); // lets go of the lock; the file stays for the next start to lock
    }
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
    const QByteArray lockPath =
        QFile::encodeName(QDir(m_directory).filePath(m_name + QStringLiteral(".lock")));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
        m_lock = lock;
        writeOwner();
        listen();
        return Role::primary;
    }
    if (lock >= 0) {
        ::close(lock);
    }
    [[maybe_unused]] const bool sent = sendShowRequest();
    return Role::secondary;
}

// Earlier versions told a running copy by the file's contents (a QLockFile): the holder's process id
// and name, host and boot, so that they find this lock held while its process runs, and stale after.
void SingleInstance::writeOwner() const {
    const QByteArray owner =
        QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8() + '\n' +
        QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
        QSysInfo::bootUniqueId() + '\n';
    if (::ftruncate(m_lock, 0) == 0) {
        [[maybe_unused]] const auto written = ::pwrite(m_lock, owner.constData(), size_t(owner.size()), 0);
    }
}

void SingleInstance::listen() {
    // A socket left by a process that died with the lock is ours to replace.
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
