#include "pinyin/ExistingCaseRestoration.h"

#include "core/text/Regex.h"
#include "core/text/Text.h"
#include "pinyin/PinyinText.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <unicode/uchar.h>

namespace quill::CommandTranslationCore {

namespace {

bool isLetterOrMark(char32_t c) {
    if (text::isLetter(c))
        return true;
    const int category = text::generalCategory(c);
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
           category == U_COMBINING_SPACING_MARK;
}

bool isAsciiLetters(const QString& word) {
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

/// Lower-case form -> the distinct ASCII spellings the user typed.
QHash<QString, QSet<QString>> sourceSpellings(const QString& source) {
    QHash<QString, QSet<QString>> spellings;
    std::u32string current;
    const auto flush = [&] {
        const QString word = text::fromScalars(current);
        current.clear();
        // A Latin word joined to other letters (accents, Han) is not a plain English spelling.
        if (isAsciiLetters(word))
            spellings[pinyintext::lowered(word)].insert(word);
    };
    for (const char32_t c : text::scalars(source)) {
        if (isLetterOrMark(c))
            current.push_back(c);
        else if (!current.empty())
            flush();
    }
    if (!current.empty())
        flush();
    return spellings;
}

/// Start offsets of the first letter run of every sentence of `output`.
QSet<qsizetype> sentenceStartingRuns(const QString& output, const QList<text::RegexMatch>& runs) {
    QSet<qsizetype> starts;
    qsizetype next = 0;
    for (const auto& [begin, end] : text::sentenceRanges(output)) {
        while (next < runs.size() && runs.at(next).start < begin)
            ++next;
        if (next < runs.size() && runs.at(next).start < end)
            starts.insert(runs.at(next).start);
    }
    return starts;
}

} // namespace

QString restoringUnambiguousExistingCase(const QString& source, const QString& output) {
    static const text::Regex letterRun(QStringLiteral("\\p{L}+"));
    if (!letterRun.isValid())
        return output;
    const QHash<QString, QSet<QString>> spellings = sourceSpellings(source);
    const QList<text::RegexMatch> runs = letterRun.allMatches(output);
    const QSet<qsizetype> sentenceStarts = sentenceStartingRuns(output, runs);

    QString result = output;
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        const QString word = it->captured();
        if (!isAsciiLetters(word))
            continue;
        const auto found = spellings.constFind(pinyintext::lowered(word));
        if (found == spellings.cend() || found->size() != 1)
            continue;
        QString spelling = *found->cbegin();
        // Pinyin "ta he wo" must not turn "He and I" into "he and I": a sentence keeps its capital.
        if (sentenceStarts.contains(it->start) && word.at(0).isUpper())
            spelling[0] = spelling.at(0).toUpper();
        result.replace(it->start, it->length(), spelling);
    }
    return result;
}

} // namespace quill::CommandTranslationCore
