#include "input/CurrentSentenceExtractor.h"

#include "core/text/Text.h"

#include <algorithm>

namespace quill {

namespace {

/// Space separators and tab; line breaks are not white space here.
bool isInlineSpace(QChar unit) {
    return unit == u'\t' || unit.category() == QChar::Separator_Space;
}

} // namespace

std::optional<CurrentSentenceTarget> CurrentSentenceExtractor::target(const QString& text,
                                                                      qint64 caretUTF16) {
    const qint64 caret = std::min<qint64>(caretUTF16, text.size());
    if (caret < 1) {
        return std::nullopt;
    }
    qint64 end = caret;
    while (true) {
        const QChar unit = text.at(end - 1);
        if (unit.isSurrogate() || !isInlineSpace(unit)) {
            break;
        }
        if (end - 1 == 0) {
            return std::nullopt;
        }
        end -= 1;
    }
    const QChar last = text.at(end - 1);
    if (last == u'\n' || last == u'\r') {
        return std::nullopt;
    }

    const QString head = text.left(end);
    qsizetype tokenStart = 0;
    qsizetype tokenEnd = head.size();
    for (const auto& [start, stop] : text::sentenceRanges(head)) {
        if (start <= head.size() - 1 && head.size() - 1 < stop) {
            tokenStart = start;
            tokenEnd = stop;
            break;
        }
    }
    const QString token = head.mid(tokenStart, tokenEnd - tokenStart);
    const QString sentence = text::trimmed(token);
    if (sentence.isEmpty()) {
        return std::nullopt;
    }
    const auto found = token.lastIndexOf(sentence);
    if (found < 0) {
        return std::nullopt;
    }
    const QString limited = text::graphemeSuffix(sentence, kMaximumCharacters);
    const qint64 start = tokenStart + found + (sentence.size() - limited.size());
    const qint64 length = caret - start;
    return CurrentSentenceTarget{limited, AXRange{start, length},
                                 static_cast<int>(text::graphemeCount(text.mid(start, length)))};
}

} // namespace quill
