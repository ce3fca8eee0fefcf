#pragma once

#include <QDateTime>
#include <QString>

namespace quill {

/// What the event tap drives in the realtime word flow. The realtime controller implements it; each
/// operation does nothing while realtime conversion is disabled.
class RealtimeKeyHandling {
public:
    virtual ~RealtimeKeyHandling() = default;

    /// Realtime conversion is on (the settings record's `realtimeEnabled`).
    [[nodiscard]] virtual bool isRealtimeEnabled() const = 0;
    /// The word being typed (the keystroke buffer's `currentToken`).
    [[nodiscard]] virtual QString currentToken() const = 0;

    /// Forgets the word being typed, the completed words and any pending or running conversion: after
    /// keys that are not typing (navigation, editing keys, shortcuts) and clicks.
    virtual void handleInvalidation() = 0;
    /// Ends the current word without converting it (unless a conversion runs or is pending).
    virtual void segmentToken() = 0;
    /// The user's undo: rejects a word replacement made at most 5 s ago; any other undo invalidates.
    virtual void handleUndo() = 0;
    /// One typed letter (one character).
    virtual void handleLetter(const QString& character) = 0;
    virtual void handleBackspace() = 0;
    /// A backspace after a replacement (counts the burst that undoes one).
    virtual void handlePostReplaceBackspace() = 0;
    /// Starts converting the current word; false when it did not.
    [[nodiscard]] virtual bool triggerCurrentWord(int visibleTrailingSpaces,
                                                  const QDateTime& triggeredAt) = 0;
};

} // namespace quill
