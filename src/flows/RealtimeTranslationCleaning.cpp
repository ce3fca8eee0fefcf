#include "flows/RealtimeTranslationCleaning.h"

#include "core/text/Text.h"

namespace quill {

namespace {

/// Without leading and trailing spaces and tabs (line breaks stay).
QString trimmedInline(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text::isInlineWhitespace(text.at(start).unicode())) {
        ++start;
    }
    while (end > start && text::isInlineWhitespace(text.at(end - 1).unicode())) {
        --end;
    }
    return text.mid(start, end - start);
}

/// Without its first and last character when it starts and ends with `mark` (a lone mark included).
QString unwrapped(const QString& text, QChar mark) {
    if (!text.startsWith(mark) || !text.endsWith(mark)) {
        return text;
    }
    return text.size() >= 2 ? text.mid(1, text.size() - 2) : QString();
}

} // namespace

QString RealtimeTranslationCleaning::cleanTranslation(const QString& text, const QString& original) {
    QString result = text;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text::isNewline(text.at(i).unicode())) {
            continue;
        }
        const QString piece = trimmedInline(text.mid(start, i - start));
        if (!piece.isEmpty()) {
            result = piece;
            break;
        }
        start = i + 1;
    }

    result = unwrapped(result, QLatin1Char('"'));
    result = unwrapped(result, QLatin1Char('\''));
    if (const auto parenthesis = result.indexOf(QLatin1Char('(')); parenthesis >= 0) {
        result = trimmedInline(result.left(parenthesis));
    }
    return result.isEmpty() ? original : result;
}

} // namespace quill
