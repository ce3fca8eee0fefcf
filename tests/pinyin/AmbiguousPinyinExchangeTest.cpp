#include "pinyin/AmbiguousPinyinRequest.h"
#include "pinyin/AmbiguousPinyinResponse.h"
#include "pinyin/support/PinyinFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

AmbiguousPinyinRequest sampleRequest() {
    FullPinyinDecoder::CandidateAnalysis analysis;
    analysis.candidates = {QStringLiteral("你好")};
    analysis.source = FullPinyinDecoder::CandidateSource::exactPhrase;
    analysis.wordCoveredSyllables = 2;
    analysis.syllableCount = 2;
    AmbiguousPinyinRequest request;
    request.input = QStringLiteral("say nihao to a/b");
    request.spans = {{QStringLiteral("nihao"),
                      QStringLiteral("ni'hao"),
                      {QStringLiteral("你好")},
                      AmbiguousPinyinRequest::CandidateEvidence::fromAnalysis(analysis)}};
    request.includeChineseTranslation = true;
    return request;
}

TEST(AmbiguousPinyinRequestTest, SerialisesWithSortedKeysAndOptionalKeysOnlyWhenPresent) {
    auto request = sampleRequest();
    EXPECT_EQ(
        request.serialized(),
        QByteArray(R"({"includeChineseTranslation":true,"input":"say nihao to a/b","proofread":false,)"
                   R"("spans":[{"candidate_evidence":{"decoder_source":"exact_phrase",)"
                   R"("exact_phrase_candidates":["你好"],"syllable_count":2,"word_covered_syllables":2},)"
                   R"("candidates":["你好"],"source":"nihao","syllabified":"ni'hao"}]})"));

    request.referenceContext = QStringLiteral("ctx");
    request.englishExpressionPreference = QStringLiteral("casual");
    const QByteArray withOptional = request.serialized();
    EXPECT_TRUE(
        withOptional.startsWith(R"({"englishExpressionPreference":"casual","includeChineseTranslation")"));
    EXPECT_TRUE(withOptional.contains(R"("proofread":false,"referenceContext":"ctx","spans")"));

    request.input = QString(QChar(0xD800)); // a lone surrogate cannot be written
    EXPECT_EQ(request.serialized(), QByteArray("{}"));
}

TEST(AmbiguousPinyinRequestTest, EvidenceListsCandidatesOnlyForExactPhrases) {
    FullPinyinDecoder::CandidateAnalysis analysis;
    analysis.candidates = {QStringLiteral("你好世界")};
    analysis.source = FullPinyinDecoder::CandidateSource::segmentedWords;
    analysis.wordCoveredSyllables = 4;
    analysis.syllableCount = 4;
    const auto evidence = AmbiguousPinyinRequest::CandidateEvidence::fromAnalysis(analysis);
    EXPECT_EQ(evidence.decoderSource, QStringLiteral("segmented_words"));
    EXPECT_EQ(evidence.wordCoveredSyllables, 4);
    EXPECT_TRUE(evidence.exactPhraseCandidates.isEmpty());
}

TEST(AmbiguousPinyinResponseTest, Decodes) {
    const auto response = AmbiguousPinyinResponse::decode(
        R"({"decisions":[{"source":"nihao","choice":"你好","note":1}],"text":"Hello","chinese_translation":null})");
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response.value(),
              (AmbiguousPinyinResponse{
                  {{QStringLiteral("nihao"), QStringLiteral("你好")}}, QStringLiteral("Hello"), {}}));

    for (const char* json :
         {R"({"text":"x"})", R"({"decisions":{},"text":"x"})", R"({"decisions":[],"text":null})",
          R"({"decisions":[{"source":"a"}],"text":"x"})", R"({"decisions":["a"],"text":"x"})",
          R"({"decisions":[],"text":"x","chinese_translation":false})"}) {
        EXPECT_FALSE(AmbiguousPinyinResponse::decode(json).ok()) << json;
    }
}

} // namespace
} // namespace quill
