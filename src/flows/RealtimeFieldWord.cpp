#include "flows/RealtimeFieldWord.h"

#include "core/text/Text.h"

namespace quill {

namespace {

bool isSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0);
}

} // namespace

qsizetype RealtimeFieldWord::shownLength(const QString& textBeforeCaret, const QString& word,
                                         int trailingSpaces) {
    QStringView shown(textBeforeCaret);
    for (int i = 0; i < trailingSpaces && !shown.isEmpty() && isSpace(shown.back()); ++i) {
        shown.chop(1);
    }
    const qsizetype whole = text::graphemeCount(word);
    for (qsizetype count = whole; count > 0; --count) {
        const QString part = text::graphemeSuffix(word, count);
        if (!shown.endsWith(part, Qt::CaseInsensitive)) {
            continue;
        }
        // A part of the word counts only as a word of its own, not as the end of another.
        const QStringView before = shown.chopped(part.size());
        if (count == whole || before.isEmpty() || !text::isLetter(before.back().unicode())) {
            return count;
        }
    }
    return 0;
}

} // namespace quill
