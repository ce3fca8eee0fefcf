/*
 * Finds out what a path leads to without opening it, and puts the answer into words. The path
 * itself is examined first and, if it is a link, its target next, so a look holds the target's
 * kind and size along with the fact that a link was crossed.
 */
#include "core/files/FileLook.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quill {

namespace {

// Never sees a link's own mode, because links are resolved before this is called.
FileLook::Kind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileLook::Kind::regular;
    }
    if (S_ISDIR(mode)) {
        return FileLook::Kind::directory;
    }
    if (S_ISFIFO(mode)) {
        return FileLook::Kind::fifo;
    }
    if (S_ISSOCK(mode)) {
        return FileLook::Kind::socket;
    }
    return FileLook::Kind::device; // character and block devices (nothing else is left)
}

} // namespace

FileLook FileLook::at(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    FileLook look;
    struct stat status {};
    // lstat does not follow a final link, which is how a link is told from its target.
    if (::lstat(native.constData(), &status) != 0) {
        if (errno != ENOENT) {
            look.kind = Kind::unreadable;
            look.error = errno;
        }
        // For ENOENT the look goes back as it was constructed, with no error set.
        return look;
    }
    if (S_ISLNK(status.st_mode)) {
        look.link = true;
        // Overwrites the link's own status with the target's, which the kind and size below are
        // taken from.
        if (::stat(native.constData(), &status) != 0) {
            if (errno == ELOOP) {
                look.kind = Kind::linkLoop;
                look.error = ELOOP;
            } else if (errno != ENOENT) {
                look.kind = Kind::unreadable;
                look.error = errno;
            }
            return look; // a link to nothing yet: a write creates its target
        }
    }
    look.kind = kindOf(status.st_mode);
    // Size counts only for regular files; the others report 0.
    look.size = look.kind == Kind::regular ? static_cast<qint64>(status.st_size) : 0;
    return look;
}

bool FileLook::usable(bool linkAllowed) const {
    // A missing path is usable too, so callers must still tell it from a regular file. A link to a
    // folder is refused even when links are allowed.
    return (kind == Kind::missing || kind == Kind::regular) && (!link || linkAllowed);
}

QString FileLook::description() const {
    QString what;
    switch (kind) {
    case Kind::missing:
        what = QStringLiteral("nothing");
        break;
    case Kind::regular:
        what = QStringLiteral("a regular file");
        break;
    case Kind::directory:
        what = QStringLiteral("a folder");
        break;
    case Kind::fifo:
        what = QStringLiteral("a FIFO");
        break;
    case Kind::socket:
        what = QStringLiteral("a socket");
        break;
    case Kind::device:
        what = QStringLiteral("a device");
        break;
    case Kind::linkLoop:
        // Returns early, as the text already names the link and must not get the prefix below.
        return QStringLiteral("a link that loops");
    case Kind::unreadable:
        what = QStringLiteral("something that cannot be looked at (%1)")
                   .arg(QString::fromLocal8Bit(std::strerror(error)));
        break;
    }
    return link ? QStringLiteral("a link to ") + what : what;
}

} // namespace quill
