/*
 * Builds the user message as a list of lines: the task, the typed input and its syllables,
 * numbered candidates, context, then the decision steps and rules. Two facts steer the wording:
 * which decoder path the candidates came from and whether there is whole-phrase evidence. Both
 * come from the input or, when absent there, from the shared decoder, and they pick the candidate
 * heading and the closing evidence rule.
 */
#include "pinyin/PinyinIntentPrompt.h"

#include "pinyin/PinyinIntentRules.h"

#include <algorithm>

namespace quill::PinyinIntentPrompt {

namespace {

using Source = FullPinyinDecoder::CandidateSource;

constexpr QStringView kMultiTokenRawInput = u"（多 token 累积，原始编码不可用）";
constexpr QStringView kReliableHeading = u"拼音候选意图（由完整词组跨度生成，仅供消歧锚点，不要照抄）：";
constexpr QStringView kCombinedHeading = u"局部词组与单字的组合候选（弱证据，不足以单独证明整串是中文）：";
constexpr QStringView kPredecodedHeading =
    u"拼音预解码候选（仅供消歧锚点，按字频生成、不一定成词，不要照抄）：";
constexpr QStringView kScreenContextLabel =
    u"我光标前的真实文本（来自当前输入框，请优先依据这段判断语境、风格、专有名词）：";
constexpr QStringView kAppContextLabel = u"我在当前应用最近的英文输出（仅供语境参考）：";

bool isCombined(Source source) {
    return source == Source::segmentedWords || source == Source::mixedWordCharacter;
}

} // namespace

QString realtimeUserContent(const RealtimeInput& input) {
    namespace rules = PinyinIntentRules;
    const auto& decoder = FullPinyinDecoder::shared();
    // The decoder runs only when the caller gave no source. An empty candidate list still asks it
    // for one result, as the limit is at least 1.
    const Source source =
        input.candidateSource
            ? *input.candidateSource
            : decoder
                  .analyze(input.syllabified,
                           static_cast<int>(std::max<qsizetype>(input.candidates.size(), 1)))
                  .source;
    const bool reliable = input.hasReliableWordEvidence ? *input.hasReliableWordEvidence
                                                        : decoder.hasWordCandidates(input.syllabified);
    // Candidates from any other source are dropped even if the caller passed some; the message
    // then also takes the step-three wording without candidates.
    const bool showCandidates = source == Source::exactPhrase || isCombined(source);
    const QStringList shown = showCandidates ? input.candidates : QStringList();

    QStringList lines;
    lines << rules::kTaskLine.toString() << QString();
    lines << rules::kRawInputLabel.toString() +
                 (input.rawInput ? *input.rawInput : kMultiTokenRawInput.toString());
    lines << rules::kSyllablesLabel.toString() + input.syllabified;
    if (!shown.isEmpty()) {
        lines << QString();
        // Evidence outranks the source, so the last heading is left for an exact phrase without
        // reliable evidence.
        if (reliable)
            lines << kReliableHeading.toString();
        else if (isCombined(source))
            lines << kCombinedHeading.toString();
        else
            lines << kPredecodedHeading.toString();
        // Numbers start at 1 because the answer's candidate_index is 1-based: `shown.at(0)` is
        // printed as "1. ".
        for (qsizetype i = 0; i < shown.size(); ++i)
            lines << QString::number(i + 1) + QStringLiteral(". ") + shown.at(i);
    }
    // At most one context is written. Screen text wins, and an empty string counts as absent, so
    // the application's output can still take its place.
    if (input.screenContext && !input.screenContext->isEmpty())
        lines << QString() << kScreenContextLabel.toString() + *input.screenContext;
    else if (input.appContext && !input.appContext->isEmpty())
        lines << QString() << kAppContextLabel.toString() + *input.appContext;
    lines << QString() << rules::kDecisionOrderHeading.toString();
    lines << rules::kStepOne.toString() << rules::kStepTwo.toString();
    lines << (shown.isEmpty() ? rules::kStepThreeWithoutCandidates : rules::kStepThreeWithCandidates)
                 .toString();
    // Exactly one evidence rule is written. A failed decode comes first, even when the caller also
    // reports reliable evidence.
    if (input.decodeFailed)
        lines << rules::kDecodeFailedRule.toString();
    else if (reliable)
        lines << rules::kReliableEvidenceRule.toString();
    else if (isCombined(source))
        lines << rules::kDynamicCandidatesRule.toString();
    else
        lines << rules::kCharacterOnlyRule.toString();
    lines << rules::kStatusLanguageRule.toString() << rules::kSelfCheckRule.toString();
    return lines.join(u'\n');
}

} // namespace quill::PinyinIntentPrompt
