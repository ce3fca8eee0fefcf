#pragma once

#include "platform/KeyCodes.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace quill {

/// The text typed into the current field since the last boundary (Return, a click, a change of
/// application), at most `kMaximumCharacters` characters (grapheme clusters). The sentence command uses
/// a snapshot of it when the field cannot be read. Runs on every key press, so it keeps its character
/// count and only segments text near the ends.
class MonitoredTextTracker {
public:
    static constexpr qsizetype kMaximumCharacters = 2000;

    /// Follows one key press in process `processID` with its `characters`.
    void consume(keys::KeyCode keyCode, const QString& characters, std::int32_t processID,
                 bool hasCommandControlOrOption, bool isASCIIInput);
    /// The text without its last `consumedTrailingSpaces` characters, which must all be spaces (those
    /// are then dropped from the record too); nothing when that leaves only white space.
    [[nodiscard]] std::optional<QString> takeSentenceCommandSnapshot(int consumedTrailingSpaces);
    /// Empties the text and sets whether typing is followed from here.
    void reset(bool accepting);

    [[nodiscard]] std::int32_t processID() const { return m_processID; }
    [[nodiscard]] const QString& text() const { return m_text; }
    /// The text is a faithful record since a boundary; false after input after which the field's content
    /// can no longer be followed.
    [[nodiscard]] bool acceptsTyping() const { return m_acceptsTyping; }
    /// The text's length in characters.
    [[nodiscard]] qsizetype characterCount() const { return m_characterCount; }

private:
    void append(const QString& characters);
    void dropLastCharacters(qsizetype count);

    std::int32_t m_processID = 0;
    QString m_text;
    qsizetype m_characterCount = 0;
    bool m_acceptsTyping = true;
};

} // namespace quill
