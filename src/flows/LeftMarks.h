#pragma once

#include "flows/SentenceCommandRequest.h"
#include "replacement/ReplaceEngine.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quill {

/// Loading marks a run left in its field, as its keys counted them, and how they read in the field's
/// text. `request` reads its field over accessibility. A value; its answers are pure.
struct LeftMarks {
    SentenceCommandRequest request;
    ReplaceEngine::LeftInField left;
    /// The loading mark the run typed, all of it: the field shows its first characters, whichever keys
    /// the engine still counted when the run was stopped.
    QStringList loop;

    /// Whether `other` reads the same field (one record per field).
    [[nodiscard]] bool sameFieldAs(const SentenceCommandRequest& other) const;
    /// The sentence as read, from its start to the caret.
    [[nodiscard]] QString sentence() const;
    /// What the user finds in the field with `marks` after the sentence.
    [[nodiscard]] QString sentenceWith(const QStringList& marks) const;
    /// The marks of ours that `text`, the field's whole text, holds after the sentence: the text before
    /// and after them as when the sentence was read, between them the first marks of those the run typed
    /// (as its keys landed or, with the desktop's word on withheld keys, `landed`), or else the first
    /// characters of its loading mark. Nothing when the text reads otherwise.
    [[nodiscard]] std::optional<QStringList> in(const QString& text,
                                                const std::optional<QStringList>& landed) const;
    /// `in` with `after` for the text after the caret.
    [[nodiscard]] std::optional<QStringList> between(const QString& text, const QString& after,
                                                     const std::optional<QStringList>& landed) const;
    /// What the field's whole `text` holds in the place of the sentence and marks, when it reads
    /// otherwise than the sentence as typed.
    [[nodiscard]] std::optional<QString> fieldNow(const std::optional<QString>& text) const;
    /// Whether `field` shows any character of the marks.
    [[nodiscard]] bool holdsAMark(const QString& field) const;
    /// How many characters after the sentence `field` shows, when it shows a mark of ours.
    [[nodiscard]] qlonglong shownIn(const QString& field) const;
    /// How many characters follow the sentence in `field`, when it starts with the sentence.
    [[nodiscard]] std::optional<qlonglong> afterSentence(const QString& field) const;
};

} // namespace quill
