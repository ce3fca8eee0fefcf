/*
 * Reads a UTF-8 file with one word per line into a set, trimming and normalizing each line and
 * keeping only those that lowering leaves unchanged.
 */
#include "legacy/LegacyWordList.h"

#include "core/text/Text.h"
#include "pinyin/PinyinText.h"

#include <QFile>
#include <QStringDecoder>

namespace quill::legacy {

namespace {

QString trimmedHorizontally(const QString& line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && text::isInlineWhitespace(line.at(start).unicode()))
        ++start;
    while (end > start && text::isInlineWhitespace(line.at(end - 1).unicode()))
        --end;
    return line.sliced(start, end - start);
}

} // namespace

QSet<QString> legacyWordList(const QString& path) {
    QSet<QString> dictionary;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return dictionary;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString list = decoder(file.readAll());
    // Invalid UTF-8 discards the whole file, and the caller cannot tell this from a failed open or
    // a file without usable words.
    if (decoder.hasError())
        return dictionary;
    dictionary.reserve(list.count(u'\n') + 600);
    for (const QString& raw : list.split(u'\n')) {
        const QString line = pinyintext::normalized(trimmedHorizontally(raw));
        // Lowering is followed by normalizing again, so both sides are compared in the same form.
        if (!line.isEmpty() && pinyintext::normalized(pinyintext::lowered(line)) == line)
            dictionary.insert(line);
    }
    return dictionary;
}

} // namespace quill::legacy
