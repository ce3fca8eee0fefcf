/*
 * The helpers for case, splitting, counting and normalization first scan for ASCII text, which
 * they can handle unit by unit, and pass the rest to the Unicode functions of text. Splitting and
 * counting share one test, so both take the same path for a given string.
 */
#include "pinyin/PinyinText.h"

#include "core/text/Text.h"

namespace quill::pinyintext {

bool isAscii(const QString& s) {
    for (const QChar c : s) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

namespace {

/// ASCII without CR: every unit is a grapheme of its own.
bool isSimpleAscii(const QString& s) {
    // CR LF forms a single grapheme cluster, so text with a CR can't be split by units.
    for (const QChar c : s) {
        if (c.unicode() >= 0x80 || c.unicode() == u'\r')
            return false;
    }
    return true;
}

} // namespace

QString lowered(const QString& s) {
    if (!isAscii(s))
        return text::lowerRoot(s);
    // Without a capital the string is returned as it is, sharing its data.
    for (const QChar c : s) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            return s.toLower();
    }
    return s;
}

QStringList characters(const QString& s) {
    if (!isSimpleAscii(s))
        return text::graphemes(s);
    QStringList result;
    result.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i)
        result.append(s.sliced(i, 1));
    return result;
}

QString normalized(const QString& s) {
    return isAscii(s) ? s : text::nfc(s);
}

qsizetype characterCount(const QString& s) {
    return isSimpleAscii(s) ? s.size() : text::graphemeCount(s);
}

char asciiChar(const QString& grapheme) {
    if (grapheme.size() != 1 || grapheme.at(0).unicode() >= 0x80)
        return 0;
    return static_cast<char>(grapheme.at(0).unicode());
}

QStringList splitDroppingEmpty(const QString& s, QChar separator) {
    return s.split(separator, Qt::SkipEmptyParts);
}

} // namespace quill::pinyintext
