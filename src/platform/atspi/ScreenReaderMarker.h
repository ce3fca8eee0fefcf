#pragma once

#include <QString>
#include <optional>

namespace quill::atspi {

/// The file that keeps the user's screen-reader value while we hold it changed, so that a start after a
/// crash can put it back. Only a small regular file that is no link is read, replaced or removed: anything
/// else at its path (a FIFO, a socket, a folder, a link, a file far larger than a marker) is never opened
/// or waited on, is left as it is, and is told once on the error output.
class ScreenReaderMarker {
public:
    /// A marker is two bytes; a file larger than this at its path is someone else's.
    static constexpr qint64 kLargest = 64;

    explicit ScreenReaderMarker(QString path);

    /// The value saved in the marker; none when nothing is there, the file says something else, or what is
    /// there is refused.
    [[nodiscard]] std::optional<bool> read() const;
    /// Saves `value`, replacing a marker of ours; false when it could not be written or something else is
    /// there.
    [[nodiscard]] bool write(bool value) const;
    /// Removes the marker; what is refused stays.
    void remove() const;

private:
    /// Whether a marker of ours (or nothing) is at the path; tells what else is there once.
    [[nodiscard]] bool ours() const;

    QString m_path;
    mutable QString m_told;
};

} // namespace quill::atspi
