#include "pinyin/ShuangpinDecoder.h"

#include "pinyin/support/PinyinFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Hint = ShuangpinDecoder::Hint;
using Source = FullPinyinDecoder::CandidateSource;

TEST(ShuangpinDecoderTest, DecodesCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"nihc", "ni hao"},
        {"NIHC", "ni hao"},
        {"uuii", "shu chi"},
        {"vsil", "zhong chuang"},
        {"jsxs", "jiong xiong"},
        {"aa", "a"},
        {"ah", "ang"},
        {"ai", "i"},
        {"bae", "ba e"},
        {"bv", "bui"},
        {"ew", "ei"},
        {"eg", "eng"},
        {"oz", "ou"},
        {"en", "iao"},
        {"er", "uan"},
        {"ou", "u"},
        {"ob", "ou"},
        {"yo", "yuo"},
        {"bo", "bo"},
        {"wo", "wo"},
        {"gk", "guai"},
        {"jk", "jing"},
        {"hx", "hua"},
        {"qx", "qia"},
        {"ls", "long"},
        {"lv", "lui"},
        {"ab", "ai"},
        {"ae", "an"},
        {"ee", "e"},
        {"oo", "o"},
        {"ao", "ao"},
        {"af", "en"},
    };
    for (const auto& [code, pinyin] : cases)
        EXPECT_EQ(ShuangpinDecoder::decode(QString::fromLatin1(code)), QString::fromLatin1(pinyin)) << code;

    for (const char* code : {"bax", "b", "", "b1", "1b", "ni-", "n\u00e9"})
        EXPECT_EQ(ShuangpinDecoder::decode(QString::fromUtf8(code)), std::nullopt) << code;
}

TEST(ShuangpinDecoderTest, AsciiLetterTokens) {
    EXPECT_EQ(ShuangpinDecoder::asciiLetterTokens(QStringLiteral("ni3hao, wo'men 你好 ok")),
              (QStringList{QStringLiteral("ni"), QStringLiteral("hao"), QStringLiteral("wo"),
                           QStringLiteral("men"), QStringLiteral("ok")}));
    EXPECT_EQ(ShuangpinDecoder::asciiLetterTokens(QStringLiteral("caf\u00e9x")),
              (QStringList{QStringLiteral("caf"), QStringLiteral("x")}));
}

TEST(ShuangpinDecoderTest, TokenHintsSkipCapitalsSingleLettersEnglishAndUndecodable) {
    const auto isEnglish = [](const QString& token) { return token == QStringLiteral("ok"); };
    const auto hints =
        ShuangpinDecoder::makeTokenHints(QStringLiteral("Nihc a ok bax nihc"), isEnglish, true);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints.at(0), (Hint{QStringLiteral("nihc"),
                                 QStringLiteral("ni hao"),
                                 {QStringLiteral("你好"), QStringLiteral("拟好"), QStringLiteral("你号")},
                                 Source::exactPhrase,
                                 true}));
    // The same token twice gives two hints.
    EXPECT_EQ(ShuangpinDecoder::makeTokenHints(QStringLiteral("nihc nihc"), {}, false).size(), 2);
}

TEST(ShuangpinDecoderTest, CandidatePolicies) {
    struct Case {
        const char* code;
        bool promptPolicy;
        Source source;
        bool hasCandidates;
        bool reliable;
    };
    const Case cases[] = {
        // ni hao shi jie: segmented into words inside one token, so never reliable.
        {"nihcuijp", true, Source::segmentedWords, true, false},
        {"nihcuijp", false, Source::segmentedWords, false, false},
        // ni hao de: words and characters.
        {"nihcde", true, Source::mixedWordCharacter, true, false},
        {"nihcde", false, Source::mixedWordCharacter, true, false},
        // ta de: characters only.
        {"tade", true, Source::characterOnly, false, false},
        {"tade", false, Source::characterOnly, false, false},
        // An unknown syllable (bui) keeps candidates only under the prompt policy.
        {"nihcbv", true, Source::mixedWordCharacter, true, false},
        {"nihcbv", false, Source::mixedWordCharacter, false, false},
    };
    for (const auto& c : cases) {
        const auto hints = ShuangpinDecoder::makeTokenHints(QString::fromLatin1(c.code), {}, c.promptPolicy);
        ASSERT_EQ(hints.size(), 1) << c.code;
        EXPECT_EQ(hints.at(0).candidateSource, c.source) << c.code;
        EXPECT_EQ(!hints.at(0).chineseCandidates.isEmpty(), c.hasCandidates) << c.code << c.promptPolicy;
        EXPECT_EQ(hints.at(0).reliableWordEvidence, c.reliable) << c.code;
    }
    // The command-translation hints keep only hints with candidates.
    const auto command = ShuangpinDecoder::commandTranslationTokenHints(QStringLiteral("tade nihc"), {});
    ASSERT_EQ(command.size(), 1);
    EXPECT_EQ(command.at(0).encoded, QStringLiteral("nihc"));
}

TEST(ShuangpinDecoderTest, FormattedHintBlock) {
    EXPECT_EQ(ShuangpinDecoder::formattedHintBlock({}), std::nullopt);
    const QList<Hint> hints{
        {QStringLiteral("nihc"),
         QStringLiteral("ni hao"),
         {QStringLiteral("你好"), QStringLiteral("拟好")},
         Source::exactPhrase,
         true},
        {QStringLiteral("nihcde"),
         QStringLiteral("ni hao de"),
         {QStringLiteral("你好的")},
         Source::mixedWordCharacter,
         false},
        {QStringLiteral("tade"), QStringLiteral("ta de"), {}, Source::characterOnly, false},
    };
    EXPECT_EQ(ShuangpinDecoder::formattedHintBlock(hints),
              QStringLiteral("nihc -> ni hao；中文候选：你好 / 拟好\n"
                             "nihcde -> ni hao de；局部词组组合候选（弱证据）：你好的\n"
                             "tade -> ta de"));
    EXPECT_EQ(ShuangpinDecoder::formattedHintBlock(hints.first(2))->count(u'\n'), 1);
}

} // namespace
} // namespace quill
