#pragma once

#include "platform/KeyCodes.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace quill {

/// The text typed into the current field since the last boundary (Return, a click, a change of
/// application), at most `kMaximumCharacters` characters (grapheme clusters). The sentence command uses
/// a snapshot of it when the field cannot be read.
struct MonitoredTextTracker {
    static constexpr qsizetype kMaximumCharacters = 2000;

    std::int32_t processID = 0;
    QString text;
    /// The text is a faithful record since a boundary; false after input after which the field's content
    /// can no longer be followed.
    bool acceptsTyping = true;

    /// Follows one key press in process `processID` with its `characters`.
    void consume(keys::KeyCode keyCode, const QString& characters, std::int32_t processID,
                 bool hasCommandControlOrOption, bool isASCIIInput);
    /// The text without its last `consumedTrailingSpaces` characters, which must all be spaces (those
    /// are then dropped from the record too); nothing when that leaves only white space.
    [[nodiscard]] std::optional<QString> takeSentenceCommandSnapshot(int consumedTrailingSpaces);
    /// Empties the text and sets whether typing is followed from here.
    void reset(bool accepting) {
        text.clear();
        acceptsTyping = accepting;
    }
};

} // namespace quill
