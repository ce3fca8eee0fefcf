#pragma once

#include <QString>
#include <QtGlobal>

namespace quill {

/// What sits at a path, looked at with lstat(2) (and stat(2) through a symbolic link) without opening
/// it: opening a FIFO waits for a writer, and a device may do anything.
struct FileLook {
    enum class Kind { missing, regular, directory, fifo, socket, device, linkLoop, unreadable };

    /// What the path leads to, through its links; `missing` also for a link whose target does not exist.
    Kind kind = Kind::missing;
    /// The path itself is a symbolic link.
    bool link = false;
    /// Bytes of a regular file.
    qint64 size = 0;
    /// errno of a look that failed other than for a missing file (`unreadable`: a folder on the way that
    /// may not be searched); ELOOP for `linkLoop`.
    int error = 0;

    [[nodiscard]] static FileLook at(const QString& path);

    /// Nothing there or a regular file; through a link only when `linkAllowed`.
    [[nodiscard]] bool usable(bool linkAllowed) const;
    /// What is there, for a log line: "a FIFO", "a link to a FIFO", "a link that loops".
    [[nodiscard]] QString description() const;
};

} // namespace quill
