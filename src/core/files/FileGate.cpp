/*
 * Opens files for bounded reading or for appending, and turns whatever it will not open into a
 * refusal. Both ways in follow the same order: look at the path, refuse by kind and size, open
 * without waiting, then check the open descriptor again. Reading treats a missing file as an empty
 * optional, while appending creates it. No state is kept between calls.
 */
#include "core/files/FileGate.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace quill {

namespace {

// O_NONBLOCK keeps the open of a FIFO from waiting for its other end, O_NOCTTY keeps a terminal
// from becoming the controlling one, and O_CLOEXEC closes the descriptor on exec.
constexpr int kNoWait = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

FileRefusal systemRefusal(const FileLook& look, int code) {
    return {look, code, QString::fromLocal8Bit(std::strerror(code))};
}

// The code is 0 because no system call failed; the limit itself is the reason.
FileRefusal tooLarge(const FileLook& look, qint64 size, qint64 largest) {
    return {look, 0, QStringLiteral("%1 bytes, more than %2").arg(size).arg(largest)};
}

/// The open descriptor's own answer: what was looked at may have been swapped since.
std::optional<FileRefusal> recheck(int fd, FileLook look, std::optional<qint64> largest) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return systemRefusal(look, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        look.kind = S_ISDIR(status.st_mode)    ? FileLook::Kind::directory
                    : S_ISFIFO(status.st_mode) ? FileLook::Kind::fifo
                    : S_ISSOCK(status.st_mode) ? FileLook::Kind::socket
                                               : FileLook::Kind::device;
        return FileRefusal{look, 0, look.description()};
    }
    // A file of exactly the largest size passes.
    if (largest && status.st_size > *largest) {
        look.size = status.st_size;
        return tooLarge(look, status.st_size, *largest);
    }
    return std::nullopt;
}

/// Reads at most `limit` bytes; `tooLargeAt`, when set, is the size past which the file is refused.
Result<QByteArray, FileRefusal> readUpTo(int fd, const FileLook& look, qint64 limit,
                                         std::optional<qint64> tooLargeAt) {
    QByteArray bytes;
    char buffer[16384];
    // With a limit of 100 up to 101 bytes are read: a file of 100 ends first and is accepted,
    // while a 101st byte leads to refusal. Without a refusal size the read stops at `limit` and
    // the rest of the file is ignored.
    const qint64 wanted = tooLargeAt ? *tooLargeAt + 1 : limit; // one more shows a file that grew
    while (bytes.size() < wanted) {
        // The request never passes what is still wanted: for 20000 bytes a full buffer asks for
        // 16384, then 3616. A short read just goes round again.
        const auto n =
            ::read(fd, buffer, static_cast<size_t>(std::min<qint64>(sizeof buffer, wanted - bytes.size())));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return fail(systemRefusal(look, errno));
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, n);
    }
    if (tooLargeAt && bytes.size() > *tooLargeAt) {
        // The size told here is at most one past the limit, since reading stopped there, not the
        // file's full length.
        return fail(tooLarge(look, bytes.size(), *tooLargeAt));
    }
    return bytes;
}

Result<std::optional<QByteArray>, FileRefusal> openAndRead(const QString& path, FileGate::Links links,
                                                           qint64 limit, std::optional<qint64> tooLargeAt) {
    const auto look = FileLook::at(path);
    if (auto refused = FileGate::refusalOf(look, links)) {
        return fail(std::move(*refused));
    }
    if (look.kind == FileLook::Kind::missing) {
        return std::optional<QByteArray>{};
    }
    if (tooLargeAt && look.size > *tooLargeAt) {
        return fail(tooLarge(look, look.size, *tooLargeAt));
    }
    // With links refused, O_NOFOLLOW makes the open fail if the last part of the path became a
    // link after the look.
    const int flags = O_RDONLY | kNoWait | (links == FileGate::Links::refuse ? O_NOFOLLOW : 0);
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), flags));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return std::optional<QByteArray>{}; // gone since the look
        }
        return fail(systemRefusal(look, errno));
    }
    if (auto refused = recheck(fd.get(), look, tooLargeAt)) {
        return fail(std::move(*refused));
    }
    auto bytes = readUpTo(fd.get(), look, limit, tooLargeAt);
    if (!bytes.ok()) {
        return fail(std::move(bytes).error());
    }
    return std::optional<QByteArray>{std::move(bytes).value()};
}

} // namespace

std::optional<FileRefusal> FileGate::refusalOf(const FileLook& look, Links links) {
    if (look.usable(links == Links::follow)) {
        return std::nullopt;
    }
    // Only an unreadable path passes on its system code; other refusals, a looping link included,
    // carry 0 and are told by the description.
    return FileRefusal{look, look.kind == FileLook::Kind::unreadable ? look.error : 0, look.description()};
}

Result<std::optional<QByteArray>, FileRefusal> FileGate::read(const QString& path, qint64 largest,
                                                              Links links) {
    // The same number bounds the read and sets the refusal, so a longer file is never returned cut
    // short.
    return openAndRead(path, links, largest, largest);
}

Result<std::optional<QByteArray>, FileRefusal> FileGate::readHead(const QString& path, qint64 count) {
    // No refusal size is given, so a file of any length is accepted and only its start is read.
    return openAndRead(path, Links::refuse, count, std::nullopt);
}

Result<UniqueFd, FileRefusal> FileGate::openForAppend(const QString& path, std::optional<qint64> largest) {
    const QByteArray native = QFile::encodeName(path);
    // The second attempt is for a path that changed between look and open; any other failure
    // returns at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto look = FileLook::at(path);
        if (auto refused = refusalOf(look, Links::refuse)) {
            return fail(std::move(*refused));
        }
        if (largest && look.size > *largest) {
            return fail(tooLarge(look, look.size, *largest));
        }
        const bool create = look.kind == FileLook::Kind::missing;
        // O_EXCL makes creation fail if something appeared since the look, so an unexamined file
        // is never opened. An existing file is opened without O_CREAT, so one removed meanwhile
        // gives ENOENT instead of being made anew.
        const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | kNoWait | (create ? O_CREAT | O_EXCL : 0);
        UniqueFd fd(::open(native.constData(), flags, S_IRUSR | S_IWUSR));
        if (!fd.valid()) {
            if ((create && errno == EEXIST) || (!create && errno == ENOENT)) {
                continue; // made or removed between the look and the open: look again
            }
            return fail(systemRefusal(look, errno));
        }
        if (auto refused = recheck(fd.get(), look, largest)) {
            return fail(std::move(*refused));
        }
        return fd;
    }
    // Reached only when both attempts lost that race, so the refusal carries a fresh look and
    // EAGAIN.
    return fail(systemRefusal(FileLook::at(path), EAGAIN));
}

} // namespace quill
