#include "pinyin/AsciiTokenAnalysis.h"

#include "core/text/Text.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinDetector.h"
#include "pinyin/PinyinText.h"

#include <algorithm>
#include <array>
#include <unicode/uchar.h>

namespace quill::CommandTranslationCore {

namespace {

struct ToneLetter {
    char16_t toned;
    char16_t plain;
};

constexpr std::array<ToneLetter, 29> kPinyinToneLetters{{
    {u'\u0101', u'a'}, {u'\u00E1', u'a'}, {u'\u01CE', u'a'}, {u'\u00E0', u'a'}, // ā á ǎ à
    {u'\u0113', u'e'}, {u'\u00E9', u'e'}, {u'\u011B', u'e'}, {u'\u00E8', u'e'}, // ē é ě è
    {u'\u012B', u'i'}, {u'\u00ED', u'i'}, {u'\u01D0', u'i'}, {u'\u00EC', u'i'}, // ī í ǐ ì
    {u'\u014D', u'o'}, {u'\u00F3', u'o'}, {u'\u01D2', u'o'}, {u'\u00F2', u'o'}, // ō ó ǒ ò
    {u'\u016B', u'u'}, {u'\u00FA', u'u'}, {u'\u01D4', u'u'}, {u'\u00F9', u'u'}, // ū ú ǔ ù
    {u'\u00FC', u'v'}, {u'\u01D6', u'v'}, {u'\u01D8', u'v'}, {u'\u01DA', u'v'}, // ü ǖ ǘ ǚ
    {u'\u01DC', u'v'},                                                          // ǜ
    {u'\u0144', u'n'}, {u'\u0148', u'n'}, {u'\u01F9', u'n'},                    // ń ň ǹ
    {u'\u1E3F', u'm'},                                                          // ḿ
}};

bool isMark(char32_t c) {
    const int category = text::generalCategory(c);
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
           category == U_COMBINING_SPACING_MARK;
}

bool isLetterOrMark(char32_t c) {
    return text::isLetter(c) || isMark(c);
}

bool isAlphanumeric(char32_t c) {
    const int category = text::generalCategory(c);
    const bool number =
        category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
    return number || isLetterOrMark(c);
}

/// Runs of scalars that satisfy `keep`, in order.
template <typename Keep> QStringList runsOf(const QString& text, Keep keep) {
    QStringList runs;
    std::u32string current;
    for (const char32_t c : text::scalars(text)) {
        if (keep(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            runs.append(text::fromScalars(current));
            current.clear();
        }
    }
    if (!current.empty())
        runs.append(text::fromScalars(current));
    return runs;
}

bool isAsciiLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

} // namespace

bool isHan(char32_t scalar) {
    return text::isHan(scalar);
}

bool containsHan(const QString& text) {
    return text::containsHan(text);
}

QStringList letterTokens(const QString& text) {
    return runsOf(pinyintext::lowered(text), isLetterOrMark);
}

QString foldingPinyinToneMarks(const QString& text) {
    const QString composed = text::nfc(text);
    if (pinyintext::isAscii(composed))
        return composed;
    QString folded;
    folded.reserve(composed.size());
    for (const QString& character : text::graphemes(composed)) {
        if (character.size() == 1) {
            const char16_t unit = character.at(0).unicode();
            const auto it = std::find_if(kPinyinToneLetters.begin(), kPinyinToneLetters.end(),
                                         [unit](const ToneLetter& letter) { return letter.toned == unit; });
            if (it != kPinyinToneLetters.end()) {
                folded += QChar(it->plain);
                continue;
            }
        }
        folded += character;
    }
    return folded;
}

bool containsResegmentedASCIISequence(const QString& text, const QString& fragment,
                                      bool allowingEnglishLoans) {
    QString query;
    for (const QString& token : letterTokens(fragment))
        query += foldingPinyinToneMarks(token);
    query = pinyintext::normalized(query);
    if (query.isEmpty())
        return false;
    const QStringList rawTokens = letterTokens(text);
    if (rawTokens.isEmpty())
        return false;
    QStringList tokens;
    tokens.reserve(rawTokens.size());
    for (const QString& token : rawTokens)
        tokens.append(foldingPinyinToneMarks(token));

    const auto& loans = PinyinDetector::canonicalEnglishPinyinLoans();
    for (qsizetype start = 0; start < tokens.size(); ++start) {
        QString joined;
        for (qsizetype end = start; end < tokens.size(); ++end) {
            joined += tokens.at(end);
            if (pinyintext::normalized(joined) == query) {
                if (!allowingEnglishLoans || end > start || loans.isEmpty() ||
                    !loans.contains(rawTokens.at(start)))
                    return true;
            }
            // Tokens only grow the concatenation: once it is as long as the query it can no longer match.
            if (joined.size() >= query.size())
                break;
        }
    }
    return false;
}

QString searchableWords(const QString& text, bool lowercase) {
    return runsOf(lowercase ? pinyintext::lowered(text) : text, isAlphanumeric).join(u' ');
}

bool isUnrecoverableASCII(const QString& text, bool shuangpin, const PinyinDetector& detector,
                          const std::function<bool(const QString&)>& isEnglish) {
    const QStringList words = runsOf(text, [](char32_t c) { return !text::isWhitespace(c); });
    if (words.isEmpty())
        return false;
    if (pinyintext::lowered(text) != text)
        return false;
    for (const QString& word : words) {
        const auto scalars = text::scalars(word);
        if (!std::all_of(scalars.begin(), scalars.end(), isAsciiLetter))
            return false;
    }
    for (const char16_t vowel : u"aeiouy") {
        if (vowel != 0 && text.contains(QChar(vowel)))
            return false;
    }
    for (const QString& word : words) {
        std::optional<QString> xiaohe;
        if (shuangpin) {
            if (const auto syllables = PinyinDetector::parseShuangpin(word))
                xiaohe = syllables->join(u' ');
        }
        const bool fullPinyin =
            PinyinDetector::greedyParse(word, PinyinDetector::validSyllables()).has_value();
        if (detector.dictionary().contains(pinyintext::lowered(word))) {
            if (word.size() <= 3 && fullPinyin)
                return false;
            if (xiaohe && FullPinyinDecoder::shared().analyze(*xiaohe, 1).source ==
                              FullPinyinDecoder::CandidateSource::exactPhrase)
                return false;
        } else if (xiaohe || fullPinyin) {
            return false;
        }
    }
    const bool everyWordEnglish = std::all_of(words.begin(), words.end(), [&isEnglish](const QString& word) {
        return isEnglish && isEnglish(word);
    });
    return !everyWordEnglish;
}

} // namespace quill::CommandTranslationCore
