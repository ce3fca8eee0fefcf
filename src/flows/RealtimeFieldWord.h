#pragma once

#include <QString>
#include <QtGlobal>

namespace quill {

/// How much of the buffered word a readable field shows before its caret. The buffer follows keys, and
/// keys can miss what changed the field (another program's edit, a key the buffer took for typing): the
/// replacement deletes no more than the field shows of the word.
class RealtimeFieldWord {
public:
    RealtimeFieldWord() = delete;

    /// The number of characters at the end of `word` that the field's text before the caret ends with,
    /// once up to `trailingSpaces` spaces right before the caret are set aside (a field may not show
    /// the gesture's spaces yet). A part of the word counts only where no letter precedes it in the
    /// field. Letters compare without case: an editor's autocorrect may have capitalised the word. 0 when
    /// the field does not end with the word or a part of it.
    [[nodiscard]] static qsizetype shownLength(const QString& textBeforeCaret, const QString& word,
                                               int trailingSpaces);
};

} // namespace quill
