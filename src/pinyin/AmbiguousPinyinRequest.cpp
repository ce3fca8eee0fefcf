#include "pinyin/AmbiguousPinyinRequest.h"

#include "core/json/JsonWriter.h"

#include <QJsonArray>

namespace quill {

AmbiguousPinyinRequest::CandidateEvidence AmbiguousPinyinRequest::CandidateEvidence::fromAnalysis(
    const FullPinyinDecoder::CandidateAnalysis& analysis) {
    const bool exact = analysis.source == FullPinyinDecoder::CandidateSource::exactPhrase;
    return CandidateEvidence{FullPinyinDecoder::rawValue(analysis.source), analysis.wordCoveredSyllables,
                             analysis.syllableCount, exact ? analysis.candidates : QStringList()};
}

QJsonObject AmbiguousPinyinRequest::CandidateEvidence::toJson() const {
    return QJsonObject{
        {QStringLiteral("decoder_source"), decoderSource},
        {QStringLiteral("word_covered_syllables"), wordCoveredSyllables},
        {QStringLiteral("syllable_count"), syllableCount},
        {QStringLiteral("exact_phrase_candidates"), QJsonArray::fromStringList(exactPhraseCandidates)}};
}

QJsonObject AmbiguousPinyinRequest::Span::toJson() const {
    return QJsonObject{{QStringLiteral("source"), source},
                       {QStringLiteral("syllabified"), syllabified},
                       {QStringLiteral("candidates"), QJsonArray::fromStringList(candidates)},
                       {QStringLiteral("candidate_evidence"), candidateEvidence.toJson()}};
}

QJsonObject AmbiguousPinyinRequest::toJson() const {
    QJsonArray spanArray;
    for (const Span& span : spans)
        spanArray.append(span.toJson());
    QJsonObject object{{QStringLiteral("input"), input},
                       {QStringLiteral("spans"), spanArray},
                       {QStringLiteral("proofread"), proofread},
                       {QStringLiteral("includeChineseTranslation"), includeChineseTranslation}};
    if (referenceContext)
        object.insert(QStringLiteral("referenceContext"), *referenceContext);
    if (englishExpressionPreference)
        object.insert(QStringLiteral("englishExpressionPreference"), *englishExpressionPreference);
    return object;
}

QByteArray AmbiguousPinyinRequest::serialized() const {
    const auto written = json::writeJson(QJsonValue(toJson()), json::JsonWriteOptions{.escapeSlash = false});
    return written.ok() ? written.value() : QByteArrayLiteral("{}");
}

} // namespace quill
