#include "pinyin/AmbiguousPinyinRouter.h"

#include "core/text/Regex.h"
#include "core/text/Text.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinText.h"

#include <QSet>
#include <algorithm>
#include <array>
#include <limits>
#include <unicode/uchar.h>

namespace quill {

namespace {

constexpr int kGlobalTwoStepAbove = 5;
constexpr int kDirectBelow = 3;
constexpr int kDecoderCandidates = 32;
constexpr qsizetype kMinimumTokenLength = 4;

const std::array<QLatin1StringView, 1> kKnownEnglishPhrases{QLatin1StringView("tai chi")};

// Text that names or labels something is less likely to hide pinyin.
const std::array<QLatin1StringView, 7> kNamingPhrases{
    QLatin1StringView("variable"),        QLatin1StringView("identifier"),
    QLatin1StringView("display name"),    QLatin1StringView("called"),
    QLatin1StringView("customer's name"), QLatin1StringView("function"),
    QLatin1StringView("product name"),
};

const text::Regex& asciiWordPattern() {
    static const text::Regex pattern(QStringLiteral("(?<![A-Za-z])[A-Za-z]+(?![A-Za-z])"));
    return pattern;
}

/// Maximal runs of Unicode letters (Han included).
QStringList letterWords(const QString& text) {
    QStringList words;
    std::u32string current;
    for (const char32_t c : text::scalars(text)) {
        if (text::isLetter(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            words.append(text::fromScalars(current));
            current.clear();
        }
    }
    if (!current.empty())
        words.append(text::fromScalars(current));
    return words;
}

QStringList spaceWords(const QString& text) {
    return pinyintext::splitDroppingEmpty(text, u' ');
}

bool startsWithUppercase(const QString& text) {
    const std::u32string scalars = text::scalars(text);
    return !scalars.empty() && text::generalCategory(scalars.front()) == U_UPPERCASE_LETTER;
}

} // namespace

AmbiguousPinyinRoute AmbiguousPinyinRouter::route(const QString& text, PinyinDetector::Mode mode,
                                                  const QList<FullPinyinPhraseHint>& phraseHints) const {
    QList<AmbiguousPinyinSpan> spans = discoverSpans(text, mode, phraseHints);
    const int score = riskScore(text, spans);
    if (score > kGlobalTwoStepAbove)
        return AmbiguousPinyinRoute::globalTwoStep(std::move(spans));
    if (score < kDirectBelow)
        return AmbiguousPinyinRoute::direct();
    if (spans.size() == 1 && hasEnoughSurroundingEnglish(text, spans.constFirst()))
        return AmbiguousPinyinRoute::localOneCall(spans.constFirst());
    return AmbiguousPinyinRoute::audit(std::move(spans));
}

QList<AmbiguousPinyinSpan>
AmbiguousPinyinRouter::discoverSpans(const QString& text, PinyinDetector::Mode mode,
                                     const QList<FullPinyinPhraseHint>& phraseHints) const {
    const PinyinDetector& detector = m_detector.get();
    QList<AmbiguousPinyinSpan> spans;
    QSet<QString> hintWords;
    for (const FullPinyinPhraseHint& hint : phraseHints) {
        // Phrase hints come from the full-pinyin scan, so they are read as full pinyin whatever the
        // input mode; reading "xian ren" as Xiaohe codes would invent syllables.
        spans.append(AmbiguousPinyinSpan{
            hint.source, detector.syllabify(hint.source, PinyinDetector::Mode::fullPinyin), hint.candidates});
        for (const QString& word : spaceWords(hint.source))
            hintWords.insert(pinyintext::lowered(word));
    }

    const auto& loans = PinyinDetector::canonicalEnglishPinyinLoans();
    for (const text::RegexMatch& match : asciiWordPattern().allMatches(text)) {
        const QString token = match.captured();
        if (pinyintext::lowered(token) != token || hintWords.contains(token) || loans.contains(token))
            continue;
        if (isProtectedTokenRange(match.start, match.end, text))
            continue;
        if (token.size() < kMinimumTokenLength || detector.dictionary().contains(token))
            continue;
        const auto syllables = mode == PinyinDetector::Mode::shuangpin
                                   ? PinyinDetector::parseShuangpin(token)
                                   : PinyinDetector::greedyParse(token, PinyinDetector::validSyllables());
        if (!syllables)
            continue;
        const QString syllabified = syllables->join(u'\'');
        QStringList candidates =
            FullPinyinDecoder::shared().analyze(syllabified, kDecoderCandidates).candidates;
        if (candidates.isEmpty())
            continue;
        spans.append(AmbiguousPinyinSpan{token, syllabified, std::move(candidates)});
    }
    return spans;
}

bool AmbiguousPinyinRouter::isKnownEnglish(const AmbiguousPinyinSpan& span) const {
    const QString lowered = pinyintext::lowered(span.source);
    if (std::find(kKnownEnglishPhrases.begin(), kKnownEnglishPhrases.end(), lowered) !=
        kKnownEnglishPhrases.end())
        return true;
    const QStringList words = spaceWords(lowered);
    if (words.isEmpty())
        return false;
    const PinyinDetector& detector = m_detector.get();
    return std::all_of(words.begin(), words.end(), [&detector](const QString& word) {
        return detector.isCommandTranslationEnglishWord(word);
    });
}

int AmbiguousPinyinRouter::riskScore(const QString& text, const QList<AmbiguousPinyinSpan>& spans) const {
    if (spans.isEmpty())
        return std::numeric_limits<int>::min();
    int score = std::numeric_limits<int>::min();
    bool anyNotEnglish = false;
    for (const AmbiguousPinyinSpan& span : spans) {
        const bool english = isKnownEnglish(span);
        anyNotEnglish = anyNotEnglish || !english;
        int spanScore = english ? 0 : 2;
        if (span.syllabified.contains(u'\''))
            spanScore += 1;
        if (startsWithUppercase(span.source))
            spanScore -= 3;
        score = std::max(score, spanScore);
    }
    if (anyNotEnglish && letterWords(text).size() == 1)
        score += 3;
    const QString lowered = pinyintext::lowered(text);
    if (std::any_of(kNamingPhrases.begin(), kNamingPhrases.end(),
                    [&lowered](QLatin1StringView phrase) { return lowered.contains(phrase); }))
        score -= 5;
    return score;
}

bool AmbiguousPinyinRouter::hasEnoughSurroundingEnglish(const QString& text,
                                                        const AmbiguousPinyinSpan& span) const {
    QSet<QString> spanWords;
    for (const QString& word : letterWords(pinyintext::lowered(span.source)))
        spanWords.insert(word);
    const PinyinDetector& detector = m_detector.get();
    int count = 0;
    for (const QString& word : letterWords(pinyintext::lowered(text))) {
        if (!spanWords.contains(word) && detector.isCommandTranslationEnglishWord(word))
            ++count;
    }
    return count >= 2;
}

bool AmbiguousPinyinRouter::isProtectedTokenRange(qsizetype start, qsizetype end, const QString& text) {
    start = std::clamp<qsizetype>(start, 0, text.size());
    end = std::clamp<qsizetype>(end, start, text.size());
    while (start > 0 && !text::isWhitespace(text.at(start - 1).unicode()))
        --start;
    while (end < text.size() && !text::isWhitespace(text.at(end).unicode()))
        ++end;
    const QStringView chunk = QStringView(text).sliced(start, end - start);
    return chunk.contains(u'`') || chunk.contains(u"${") || chunk.contains(u'/');
}

} // namespace quill
