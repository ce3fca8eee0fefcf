/*
 * Finds pinyin that is still present in an accepted translation and withdraws the result if there
 * is some. One function gathers the fragments to look for, letting the interpreted Chinese decide
 * which ambiguous hints count; the other searches the output text for them. The list built by the
 * first is what the second expects.
 */
#include "pinyin/UntranslatedPinyinGuard.h"

#include "pinyin/AsciiTokenAnalysis.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinText.h"

#include <algorithm>

namespace quill::CommandTranslationCore {

namespace {

constexpr int kHintAnalysisCandidates = 8;

bool occursIn(const QStringList& candidates, const QString& interpreted) {
    return std::any_of(candidates.begin(), candidates.end(), [&interpreted](const QString& candidate) {
        // QString::contains is true for an empty needle, so without the first test an empty
        // candidate would confirm every hint.
        return !candidate.isEmpty() && interpreted.contains(candidate);
    });
}

bool survives(const PinyinGuardFragment& fragment, const QString& output) {
    // This path returns before caseSensitive is looked at, so that flag has no effect on a
    // re-segmented fragment.
    if (fragment.matchResegmented)
        return containsResegmentedASCIISequence(output, fragment.text, true);
    const bool lowercase = !fragment.caseSensitive;
    const QString words = searchableWords(output, lowercase);
    const QString guarded = searchableWords(fragment.text, lowercase);
    // Two empty strings would compare equal below and count as a leak.
    if (words.isEmpty() || guarded.isEmpty())
        return false;
    // The added spaces restrict the search to whole words: "shi" is not found in "a shirt",
    // because " a shirt " does not contain " shi ".
    if (words == guarded || (u' ' + words + u' ').contains(u' ' + guarded + u' '))
        return true;
    // An output made of exactly the fragment's words is the fragment, whatever its case.
    return fragment.caseSensitive && pinyintext::lowered(words) == pinyintext::lowered(guarded);
}

} // namespace

QList<PinyinGuardFragment> outputGuardFragments(const QList<PinyinGuardFragment>& protectedPinyin,
                                                const QList<FullPinyinPhraseHint>& ambiguousFullPinyin,
                                                const std::optional<QString>& inputType,
                                                const std::optional<QString>& interpretedChinese) {
    if ((inputType && pinyintext::lowered(*inputType) == QLatin1String("english")) || !interpretedChinese)
        return protectedPinyin;
    QList<PinyinGuardFragment> fragments = protectedPinyin;
    for (const FullPinyinPhraseHint& hint : ambiguousFullPinyin) {
        if (!occursIn(hint.candidates, *interpretedChinese))
            continue;
        const bool confirmedPhrase =
            occursIn(FullPinyinDecoder::shared().exactPhraseCandidates(hint.source, kHintAnalysisCandidates),
                     *interpretedChinese);
        fragments.append(PinyinGuardFragment{hint.source, false, confirmedPhrase});
    }
    return fragments;
}

TranslationOutcome protectAgainstUntranslatedPinyin(const TranslationOutcome& outcome,
                                                    const QList<PinyinGuardFragment>& fragments) {
    const TranslationOutput* output = outcome.output();
    if (!output)
        return outcome;
    // One surviving fragment is enough to reject the whole output; an empty list rejects nothing.
    const bool leaked =
        std::any_of(fragments.begin(), fragments.end(),
                    [output](const PinyinGuardFragment& f) { return survives(f, output->text); });
    return leaked ? TranslationOutcome::abstain(TranslationAbstainReason::unreliableOutput) : outcome;
}

} // namespace quill::CommandTranslationCore
