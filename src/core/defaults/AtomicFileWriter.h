#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

namespace quill {

/// Replaces a file's content whole or not at all: the bytes go to a temporary file in the folder of the
/// file they replace, are synced, and the temporary file is renamed over it. A path that is a symbolic
/// link (a dotfiles setup) keeps its link: what is replaced is the link's target.
class AtomicFileWriter {
public:
    /// Puts bytes into an open file: the system's write(2), or a fault a test injects.
    using WriteBytes = std::function<ssize_t(int fd, const void* data, size_t size)>;

    explicit AtomicFileWriter(WriteBytes writeBytes = {});

    /// Writes `bytes` as the file's new content (mode 0600). A file that exists without its owner's write
    /// permission, or that is not a regular file (a FIFO, a socket, a device; also behind a link), and a
    /// link that loops, are left as they are and the write refused. The error names the file and
    /// the cause the system gave ("No space left on device", "Permission denied").
    [[nodiscard]] Result<Ok, QString> write(const QString& path, const QByteArray& bytes) const;

    /// `path` with its symbolic links followed, also to a target that does not exist yet; `path` itself
    /// when it is no link or the links go round in a circle.
    [[nodiscard]] static QString resolveLinks(const QString& path);

private:
    WriteBytes m_writeBytes;
};

} // namespace quill
