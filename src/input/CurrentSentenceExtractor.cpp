#include "input/CurrentSentenceExtractor.h"

#include "core/text/Text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace quill {

namespace {

/// Space separators and tab; line breaks are not white space here.
bool isInlineSpace(QChar unit) {
    return unit == u'\t' || unit.category() == QChar::Separator_Space;
}

bool isTerminator(QChar unit) {
    return unit == u'.' || unit == u'!' || unit == u'?' || unit == u'\u3002' || unit == u'\uFF01' ||
           unit == u'\uFF1F';
}

bool isFullWidthTerminator(QChar unit) {
    return unit == u'\u3002' || unit == u'\uFF01' || unit == u'\uFF1F';
}

/// Closing quotes and brackets that stay with the sentence they end.
bool isClosing(QChar unit) {
    const auto category = unit.category();
    return category == QChar::Punctuation_Close || category == QChar::Punctuation_FinalQuote ||
           unit == u'"' || unit == u'\'';
}

/// Start of the last sentence of `head` by terminators alone. The general sentence rules do not break
/// before a lower-case letter, and pinyin is typed in lower case: "wo xiang chi fan. ni ne" is two
/// sentences. An ASCII terminator ends a sentence only before white space (3.5, example.com, e.g. stay
/// whole); a full-width one ends it also when the next sentence follows at once.
qsizetype lastTerminatorBreak(const QString& head) {
    qsizetype result = 0;
    const qsizetype last = head.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        if (!isTerminator(head.at(i))) {
            continue;
        }
        qsizetype next = i + 1;
        while (next < head.size() && (isTerminator(head.at(next)) || isClosing(head.at(next)))) {
            ++next;
        }
        if (next > last) {
            break; // the terminator ends the last sentence itself
        }
        if (isFullWidthTerminator(head.at(next - 1)) || isFullWidthTerminator(head.at(i)) ||
            head.at(next).isSpace()) {
            result = next;
        }
        i = next - 1;
    }
    return result;
}

/// The last `maximum` characters of `sentence`, moved forward to the next word boundary when the cut
/// would fall inside a word, without the white space it then starts with. A single "word" longer than
/// the limit (no boundary left) is cut by characters.
QString limitedSuffix(const QString& sentence, qsizetype maximum) {
    const QString suffix = text::graphemeSuffix(sentence, maximum);
    if (suffix.size() == sentence.size()) {
        return suffix;
    }
    qsizetype cut = sentence.size() - suffix.size();
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, sentence);
    words.setPosition(cut);
    if (!words.isAtBoundary()) {
        cut = words.toNextBoundary();
    }
    while (cut >= 0 && cut < sentence.size() && sentence.at(cut).isSpace()) {
        ++cut;
    }
    return cut < 0 || cut >= sentence.size() ? suffix : sentence.mid(cut);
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
    tokenStart = std::max(tokenStart, lastTerminatorBreak(head));
    const QString token = head.mid(tokenStart, tokenEnd - tokenStart);
    const QString sentence = text::trimmed(token);
    if (sentence.isEmpty()) {
        return std::nullopt;
    }
    const auto found = token.lastIndexOf(sentence);
    if (found < 0) {
        return std::nullopt;
    }
    const QString limited = limitedSuffix(sentence, kMaximumCharacters);
    const qint64 start = tokenStart + found + (sentence.size() - limited.size());
    const qint64 length = caret - start;
    return CurrentSentenceTarget{limited, AXRange{start, length},
                                 static_cast<int>(text::graphemeCount(text.mid(start, length)))};
}

} // namespace quill
