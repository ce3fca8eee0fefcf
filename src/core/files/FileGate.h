#pragma once

#include "core/Result.h"
#include "core/files/FileRefusal.h"
#include "core/files/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace quill {

/// The one way the application opens a file of its own (settings, typed-word counts, the day's log, the
/// history database and SQLite's files beside it). The path is looked at before it is opened and only a
/// regular file, or nothing, is opened, without waiting (O_NONBLOCK) and checked again on the open
/// descriptor, so a file swapped for a FIFO meanwhile is refused too. Reads are bounded. What is refused is
/// never moved, written or removed here: the caller tells it and goes on without the file.
class FileGate {
public:
    enum class Links {
        follow, ///< a link to a regular file (a dotfiles folder) is read through
        refuse, ///< a link is refused as it is (O_NOFOLLOW)
    };

    /// The whole file, at most `largest` bytes; none when nothing is there (also a link to nothing).
    [[nodiscard]] static Result<std::optional<QByteArray>, FileRefusal> read(const QString& path,
                                                                             qint64 largest, Links links);
    /// The first `count` bytes (fewer when the file is shorter) of a regular file that is no link; none
    /// when nothing is there.
    [[nodiscard]] static Result<std::optional<QByteArray>, FileRefusal> readHead(const QString& path,
                                                                                 qint64 count);
    /// Opens a regular file that is no link for appending, creating it (mode 0600) when nothing is there; one
    /// already larger than `largest` is refused.
    [[nodiscard]] static Result<UniqueFd, FileRefusal>
    openForAppend(const QString& path, std::optional<qint64> largest = std::nullopt);
    /// Refuses what `look` shows unless it is nothing or a regular file (through a link when `links` allows).
    [[nodiscard]] static std::optional<FileRefusal> refusalOf(const FileLook& look, Links links);
};

} // namespace quill
