#include "core/defaults/AtomicFileWriter.h"

#include "core/files/FileLook.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {

QString cause(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

AtomicFileWriter::AtomicFileWriter(WriteBytes writeBytes)
    : m_writeBytes(writeBytes ? std::move(writeBytes) : [](int fd, const void* data, size_t size) {
        return ::write(fd, data, size);
    }) {}

QString AtomicFileWriter::resolveLinks(const QString& path) {
    constexpr int kLongestChain = 40; // as the kernel allows
    QFileInfo info(path);
    for (int depth = 0; depth < kLongestChain && info.isSymLink(); ++depth) {
        info.setFile(info.symLinkTarget());
    }
    return info.isSymLink() ? path : info.absoluteFilePath();
}

Result<Ok, QString> AtomicFileWriter::write(const QString& path, const QByteArray& bytes) const {
    // A link that loops, or one that leads nowhere the look can follow, would be replaced by the rename.
    if (const auto look = FileLook::at(path);
        look.kind == FileLook::Kind::linkLoop || look.kind == FileLook::Kind::unreadable) {
        return fail(QStringLiteral("cannot replace %1: it is %2").arg(path, look.description()));
    }
    const QString target = resolveLinks(path);
    const QFileInfo info(target);
    const auto failure = [&target](const QString& step, int code) {
        return fail(QStringLiteral("cannot %1 %2: %3").arg(step, target, cause(code)));
    };
    // A file the user made read-only says "do not change this": the rename below would replace it anyway
    // (it needs only the folder), so it is refused as a read-only folder is. The mode is read, not only
    // asked of the kernel, since a privileged process may write anything.
    if (struct stat status{}; ::stat(QFile::encodeName(target).constData(), &status) == 0) {
        // A FIFO, socket, device or folder someone put there is theirs: the rename would drop it.
        if (!S_ISREG(status.st_mode)) {
            return fail(QStringLiteral("cannot replace %1: it is not a regular file").arg(target));
        }
        if ((status.st_mode & S_IWUSR) == 0) {
            return failure(QStringLiteral("replace the read-only file"), EACCES);
        }
        if (::access(QFile::encodeName(target).constData(), W_OK) != 0 && errno != ENOENT) {
            return failure(QStringLiteral("replace the read-only file"), errno);
        }
    }
    // Beside the file, so that the rename stays on its file system.
    QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                             QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return failure(QStringLiteral("create a temporary file for"), errno);
    }
    const auto discard = [&](int code, const QString& step, bool open) {
        if (open) {
            ::close(fd);
        }
        ::unlink(temporary.constData());
        return failure(step, code);
    };
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        return discard(errno, QStringLiteral("make private the temporary file for"), true);
    }
    const char* data = bytes.constData();
    auto left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = m_writeBytes(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that takes nothing without an error has run out of room as well.
            return discard(written < 0 ? errno : ENOSPC, QStringLiteral("write"), true);
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(fd) != 0) {
        return discard(errno, QStringLiteral("write"), true);
    }
    if (::close(fd) != 0) {
        return discard(errno, QStringLiteral("write"), false);
    }
    if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0) {
        return discard(errno, QStringLiteral("replace"), false);
    }
    return Ok{};
}

} // namespace quill
