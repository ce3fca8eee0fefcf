#pragma once

#include "core/files/FileLook.h"

#include <QString>

namespace quill {

/// Why a file was not opened: something that is no regular file (or too large) sits at its path and is left
/// as it is, or the system refused to open or read it.
struct FileRefusal {
    FileLook look;
    /// errno of a failed open or read; 0 when the file was refused for what it is.
    int error = 0;
    /// Says what was found or what the system answered ("a FIFO", "2147483648 bytes, more than 16777216",
    /// "Permission denied").
    QString reason;

    /// Refused for what sits there, not for an answer of the system.
    [[nodiscard]] bool foreign() const { return error == 0; }
};

} // namespace quill
