#include "pinyin/IntentBridgeValidator.h"

#include "core/text/Text.h"
#include "pinyin/AsciiTokenAnalysis.h"
#include "pinyin/ModelReplyCleaning.h"
#include "pinyin/PinyinText.h"

#include <algorithm>
#include <array>

namespace quill::CommandTranslationCore {

namespace {

struct HanVariant {
    char16_t from;
    char16_t to;
};

constexpr std::array<HanVariant, 20> kHanVariants{{
    {u'無', u'无'}, {u'於', u'于'}, {u'裡', u'里'}, {u'爲', u'为'}, {u'說', u'说'},
    {u'請', u'请'}, {u'問', u'问'}, {u'話', u'话'}, {u'語', u'语'}, {u'誰', u'谁'},
    {u'謝', u'谢'}, {u'讓', u'让'}, {u'認', u'认'}, {u'記', u'记'}, {u'許', u'许'},
    {u'論', u'论'}, {u'課', u'课'}, {u'調', u'调'}, {u'談', u'谈'}, {u'議', u'议'},
}};

using Kind = IntentBridgePolicy::Kind;

IntentBridgeValidation invalid(const char* reason) {
    return IntentBridgeValidation::invalid(QString::fromLatin1(reason));
}

bool isOneOf(const QString& value, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&value](const char* a) { return value == QLatin1String(a); });
}

/// The lower-cased input type, or an empty text when absent (never an allowed value).
QString loweredInputType(const TranslationPayload& payload) {
    return payload.inputType ? pinyintext::lowered(*payload.inputType) : QString();
}

QString normalizedLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text::trimmed(text);
}

bool candidateMatches(const QString& interpreted, qint64 index, const QStringList& candidates) {
    const QString wanted = canonicalizeHanVariants(text::trimmed(interpreted));
    if (index <= candidates.size() && canonicalizeHanVariants(candidates.at(index - 1)) == wanted)
        return true;
    return std::any_of(candidates.begin(), candidates.end(),
                       [&wanted](const QString& c) { return canonicalizeHanVariants(c) == wanted; });
}

IntentBridgeValidation validateOk(const TranslationPayload& payload, const IntentBridgePolicy& policy) {
    const QString inputType = loweredInputType(payload);
    const bool allowed = policy.kind() == Kind::commandTranslation
                             ? isOneOf(inputType, {"english", "chinese", "pinyin", "mixed"})
                             : inputType == QLatin1String("pinyin");
    if (!allowed)
        return invalid("ok_but_invalid_input_type");

    if (inputType == QLatin1String("english")) {
        if (payload.interpretedChinese)
            return invalid("ok_english_but_interpreted_chinese_present");
    } else {
        if (!payload.interpretedChinese)
            return invalid("ok_but_interpreted_chinese_missing");
        const QString interpreted = text::trimmed(*payload.interpretedChinese);
        if (interpreted.isEmpty())
            return invalid("ok_but_interpreted_chinese_empty");
        if (!containsHan(interpreted))
            return invalid("ok_but_interpreted_chinese_not_han");
        if (policy.kind() != Kind::commandTranslation && payload.candidateIndex) {
            if (*payload.candidateIndex < 1)
                return invalid("candidate_index_non_positive");
            if (!candidateMatches(interpreted, *payload.candidateIndex, policy.candidates()))
                return invalid("candidate_mismatch");
        }
    }

    const QString text = normalizedLineBreaks(payload.text);
    if (text.isEmpty())
        return invalid("ok_but_text_empty");
    if (containsHan(text))
        return invalid("ok_but_text_has_han");

    std::optional<QString> chineseTranslation;
    if (policy.requiresChineseTranslation()) {
        if (!payload.chineseTranslation)
            return invalid("ok_but_chinese_translation_missing");
        const QString translation = text::trimmed(*payload.chineseTranslation);
        if (translation.isEmpty())
            return invalid("ok_but_chinese_translation_empty");
        if (!containsHan(translation))
            return invalid("ok_but_chinese_translation_not_han");
        chineseTranslation = translation;
    }
    return IntentBridgeValidation::valid(
        TranslationOutcome::ok(TranslationOutput{text, chineseTranslation, std::nullopt, std::nullopt, {}}));
}

IntentBridgeValidation validateUnchanged(const TranslationPayload& payload) {
    if (loweredInputType(payload) != QLatin1String("english"))
        return invalid("unchanged_but_invalid_input_type");
    if (payload.interpretedChinese)
        return invalid("unchanged_but_interpreted_chinese_present");
    if (payload.candidateIndex)
        return invalid("unchanged_but_candidate_index_present");
    if (payload.chineseTranslation)
        return invalid("unchanged_but_chinese_translation_present");
    return IntentBridgeValidation::valid(TranslationOutcome::unchanged());
}

IntentBridgeValidation validateAbstain(const TranslationPayload& payload, const IntentBridgePolicy& policy) {
    const QString inputType = loweredInputType(payload);
    const bool command = policy.kind() == Kind::commandTranslation;
    const bool allowed = command ? isOneOf(inputType, {"uncertain", "english", "chinese", "pinyin", "mixed"})
                                 : inputType == QLatin1String("uncertain");
    if (!allowed)
        return invalid("abstain_but_invalid_input_type");
    if (payload.interpretedChinese)
        return invalid("abstain_but_interpreted_chinese_present");
    if (payload.candidateIndex)
        return invalid("abstain_but_candidate_index_present");
    if (payload.chineseTranslation)
        return invalid("abstain_but_chinese_translation_present");
    const bool ambiguous =
        !command || (inputType == QLatin1String("uncertain") && policy.abstainHasPinyinEvidence());
    return IntentBridgeValidation::valid(TranslationOutcome::abstain(
        ambiguous ? TranslationAbstainReason::ambiguousPinyin : TranslationAbstainReason::unreliableOutput));
}

} // namespace

QString canonicalizeHanVariants(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        const auto it = std::find_if(kHanVariants.begin(), kHanVariants.end(),
                                     [c](const HanVariant& v) { return v.from == c.unicode(); });
        if (it != kHanVariants.end())
            c = QChar(it->to);
    }
    return result;
}

IntentBridgeValidation validateIntentBridge(const QString& reply, const IntentBridgePolicy& policy) {
    const auto payload = decodeTranslationPayload(reply);
    if (!payload)
        return invalid("payload_json_decode_failed");
    if (payload->status == QLatin1String("ok"))
        return validateOk(*payload, policy);
    if (payload->status == QLatin1String("unchanged"))
        return validateUnchanged(*payload);
    if (payload->status == QLatin1String("abstain"))
        return validateAbstain(*payload, policy);
    return invalid("unknown_status");
}

} // namespace quill::CommandTranslationCore
