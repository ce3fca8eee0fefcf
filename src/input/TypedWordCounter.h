#pragma once

#include <QString>
#include <deque>

namespace quill {

/// Counts the English words the user starts typing. Backspaces undo its state character by character,
/// so retyping a word is not counted twice.
struct TypedWordCounter {
    static constexpr std::size_t kMaximumHistory = 128;

    bool inWord = false;
    /// `inWord` before each of the last typed characters, oldest first.
    std::deque<bool> previous;

    /// The number of words that `characters` starts.
    [[nodiscard]] int insert(const QString& characters);
    /// Undoes the last typed character (a backspace): `inWord` becomes the last value taken off the
    /// history, false when it is empty.
    void undoLastCharacter();
    void reset();
};

} // namespace quill
