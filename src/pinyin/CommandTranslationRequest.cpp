#include "pinyin/CommandTranslationRequest.h"

#include "core/text/Regex.h"
#include "core/text/Text.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/OpenPinyinIntentPrompt.h"
#include "pinyin/PinyinText.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace quill::CommandTranslationCore {

namespace {

using Source = FullPinyinDecoder::CandidateSource;

// clang-format off
constexpr QStringView kLiteralPattern =
    uR"re((?:\[[A-Za-z0-9._@/+:-]{1,64}\]|(?<![A-Za-z0-9_./\\@+-])[vV](?:0|[1-9][0-9]*)\.(?:0|[1-9][0-9]*)\.(?:0|[1-9][0-9]*)(?:-[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?(?![A-Za-z0-9_/\\@+-]|\.[A-Za-z0-9])))re";
// clang-format on

constexpr QStringView kXiaoheSectionHeading = u"可能的机械解码（可能错误，与全文冲突时忽略）：\n";
constexpr QStringView kPhraseSectionHeading =
    u"完整全拼词组命中（本地词典证据，仅供语境消歧，不代表必须翻译）：\n";

constexpr int kPhraseHintCandidates = 3;
constexpr qsizetype kLargestPhraseWindow = 4;
constexpr int kOpenIntentCandidates = 8;

const text::Regex& literalRegex() {
    static const text::Regex regex(kLiteralPattern.toString());
    return regex;
}

struct Range {
    qsizetype start;
    qsizetype end;
};

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

/// Runs of a-z with no ASCII letter on either side: whole runs of ASCII letters that have no capital.
QList<Range> lowercaseWords(const QString& text) {
    QList<Range> words;
    for (qsizetype i = 0; i < text.size();) {
        if (!isAsciiLetter(text.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool lower = true;
        for (; i < text.size() && isAsciiLetter(text.at(i)); ++i)
            lower = lower && text.at(i).unicode() >= u'a';
        if (lower)
            words.append(Range{start, i});
    }
    return words;
}

/// Every occurrence of a source marker; the marker lines frame the user's text in the prompt.
QList<Range> sourceMarkerRanges(const QString& text) {
    QList<Range> ranges;
    for (const QStringView marker : {kSourceOpeningMarker, kSourceClosingMarker}) {
        for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + marker.size()))
            ranges.append(Range{at, at + marker.size()});
    }
    return ranges;
}

QString literalMarker(qsizetype k, const QString& typed) {
    const QString base = QStringLiteral("⟪QX_LITERAL_") + QString::number(k);
    QString marker = base + QStringLiteral("⟫");
    for (qsizetype i = 1; typed.contains(marker); ++i)
        marker = base + u'_' + QString::number(i) + QStringLiteral("⟫");
    return marker;
}

/// Spaces and tabs only: a line break or any other character keeps two words apart.
bool isNarrowWhitespace(char32_t c) {
    return c == U'\t' || text::generalCategory(c) == U_SPACE_SEPARATOR;
}

bool isNarrowWhitespaceGap(QStringView gap) {
    if (gap.isEmpty())
        return false;
    const std::u32string scalars = text::scalars(gap.toString());
    return std::all_of(scalars.begin(), scalars.end(), isNarrowWhitespace);
}

bool isNonLanguageDelimiter(char32_t c) {
    return text::isWhitespace(c) || text::isPunctuation(c) || text::isSymbol(c);
}

bool onlyDelimiters(QStringView text) {
    const std::u32string scalars = text::scalars(text.toString());
    return std::all_of(scalars.begin(), scalars.end(), isNonLanguageDelimiter);
}

QStringList syllablePieces(const QString& syllabified) {
    QStringList pieces;
    for (const QString& word : pinyintext::splitDroppingEmpty(syllabified, u' '))
        pieces += pinyintext::splitDroppingEmpty(word, u'\'');
    return pieces;
}

} // namespace

ProtectedCommandTranslationSource protectSource(const QString& text) {
    QList<Range> ranges = sourceMarkerRanges(text);
    if (literalRegex().isValid()) {
        for (const text::RegexMatch& match : literalRegex().allMatches(text))
            ranges.append(Range{match.start, match.end});
    }
    if (ranges.isEmpty())
        return ProtectedCommandTranslationSource{text, {}};
    // Literals hold no "<" or ">", so they never overlap a source marker.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });

    ProtectedCommandTranslationSource result{text, {}};
    for (qsizetype k = ranges.size() - 1; k >= 0; --k) {
        const Range range = ranges.at(k);
        if (range.start < 0 || range.end > text.size() || range.start >= range.end)
            continue;
        const QString marker = literalMarker(k, text);
        result.literalsByMarker.insert(marker, text.sliced(range.start, range.end - range.start));
        result.maskedText.replace(range.start, range.end - range.start, marker);
    }
    return result;
}

QList<FullPinyinPhraseHint> fullPinyinPhraseHints(const QString& text) {
    const QList<Range> words = lowercaseWords(text);
    QList<FullPinyinPhraseHint> hints;
    if (words.size() < 2)
        return hints;
    // narrowGapAfter[w]: words w and w + 1 are separated by spaces or tabs only.
    std::vector<bool> narrowGapAfter(size_t(words.size()), false);
    for (qsizetype w = 0; w + 1 < words.size(); ++w) {
        narrowGapAfter[size_t(w)] = isNarrowWhitespaceGap(
            QStringView(text).sliced(words.at(w).end, words.at(w + 1).start - words.at(w).end));
    }
    const auto usable = [&](qsizetype first, qsizetype count) {
        for (qsizetype w = first; w + 1 < first + count; ++w) {
            if (!narrowGapAfter[size_t(w)])
                return false;
        }
        return true;
    };
    const auto wordAt = [&](qsizetype w) {
        return QStringView(text).sliced(words.at(w).start, words.at(w).end - words.at(w).start);
    };
    const FullPinyinDecoder& decoder = FullPinyinDecoder::shared();
    QString key;
    qsizetype i = 0;
    while (i < words.size() - 1) {
        bool found = false;
        for (qsizetype n = std::min(kLargestPhraseWindow, words.size() - i); n >= 2; --n) {
            if (!usable(i, n))
                continue;
            // The words are lower-case ASCII already: the lookup key is them joined by "'".
            key.clear();
            for (qsizetype w = i; w < i + n; ++w) {
                if (w > i)
                    key += u'\'';
                key += wordAt(w);
            }
            QStringList candidates = decoder.exactPhraseCandidates(key, kPhraseHintCandidates);
            if (!candidates.isEmpty()) {
                QString source;
                for (qsizetype w = i; w < i + n; ++w) {
                    if (w > i)
                        source += u' ';
                    source += wordAt(w);
                }
                hints.append(FullPinyinPhraseHint{source, std::move(candidates)});
                i += n;
                found = true;
                break;
            }
        }
        if (!found)
            ++i;
    }
    return hints;
}

QList<PinyinGuardFragment> guardFragments(const QList<ShuangpinDecoder::Hint>& hints) {
    QList<PinyinGuardFragment> fragments;
    for (const ShuangpinDecoder::Hint& hint : hints) {
        if (!hint.reliableWordEvidence)
            continue;
        fragments.append(PinyinGuardFragment{hint.encoded, true, false});
        fragments.append(PinyinGuardFragment{hint.pinyin, false, false});
    }
    return fragments;
}

QString userContent(const QString& original, const std::optional<QString>& xiaoheHint,
                    const QList<FullPinyinPhraseHint>& fullPinyinHints) {
    QStringList sections;
    if (xiaoheHint)
        sections.append(kXiaoheSectionHeading.toString() + *xiaoheHint);
    if (!fullPinyinHints.isEmpty()) {
        QStringList lines;
        for (const FullPinyinPhraseHint& hint : fullPinyinHints)
            lines.append(QStringLiteral("- ") + hint.source + QStringLiteral(" → ") +
                         hint.candidates.join(QStringLiteral(" / ")));
        sections.append(kPhraseSectionHeading.toString() + lines.join(u'\n'));
    }
    const QString source =
        kSourceOpeningMarker.toString() + u'\n' + original + u'\n' + kSourceClosingMarker.toString();
    if (sections.isEmpty())
        return source;
    return sections.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + source;
}

bool containsOnlyNonLanguageDelimitersOutside(const QString& span, const QString& text) {
    if (span.isEmpty())
        return false;
    const qsizetype at = text.indexOf(span);
    if (at < 0)
        return false;
    const QStringView whole(text);
    return onlyDelimiters(whole.first(at)) && onlyDelimiters(whole.sliced(at + span.size()));
}

std::optional<OpenPinyinIntentRequest>
openPinyinIntentRequest(const CommandTranslationPlan& plan, bool includeChineseTranslation,
                        const std::optional<QString>& referenceContext,
                        const std::optional<QString>& englishExpressionPreference) {
    const AmbiguousPinyinRoute& route = plan.ambiguityRoute;
    if (route.kind() != AmbiguousPinyinRoute::Kind::globalTwoStep || route.spans().size() != 1)
        return std::nullopt;
    const AmbiguousPinyinSpan& span = route.spans().constFirst();
    if (!containsOnlyNonLanguageDelimitersOutside(span.source, plan.requestText))
        return std::nullopt;

    const auto analysis = FullPinyinDecoder::shared().analyze(span.syllabified, kOpenIntentCandidates);
    QStringList candidates;
    switch (analysis.source) {
    case Source::exactPhrase:
        return std::nullopt; // an exact phrase is left to the two-step strategy
    case Source::segmentedWords:
    case Source::mixedWordCharacter:
        candidates = analysis.candidates;
        break;
    case Source::characterOnly:
    case Source::none:
        break;
    }

    const auto messages =
        OpenPinyinIntentPrompt::build({.requestText = plan.requestText,
                                       .syllabified = span.syllabified,
                                       .candidates = candidates,
                                       .includeChineseTranslation = includeChineseTranslation,
                                       .referenceContext = referenceContext,
                                       .englishExpressionPreference = englishExpressionPreference});

    QList<PinyinGuardFragment> guards;
    if (syllablePieces(span.syllabified).size() >= 2) {
        QString spaced = span.syllabified;
        spaced.replace(u'\'', u' ');
        guards.append(PinyinGuardFragment{spaced, false, true});
        guards.append(PinyinGuardFragment{spaced, true, false});
    }
    const PinyinGuardFragment sourceGuard{span.source, false, true};
    if (!guards.contains(sourceGuard))
        guards.append(sourceGuard);

    return OpenPinyinIntentRequest{
        {Message{QStringLiteral("system"), messages.system, std::nullopt},
         Message{QStringLiteral("user"), messages.user, std::nullopt}},
        candidates,
        guards,
    };
}

QList<PinyinGuardFragment> realtimeGuardFragments(const QString& syllabified, const QString& fallbackPinyin) {
    if (syllablePieces(syllabified).size() < 2)
        return {};
    QString spaced = syllabified;
    spaced.replace(u'\'', u' ');
    return {PinyinGuardFragment{spaced, false, true}, PinyinGuardFragment{fallbackPinyin, true, false}};
}

} // namespace quill::CommandTranslationCore
