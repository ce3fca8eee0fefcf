#include "pinyin/AmbiguousPinyinNormalization.h"

#include "pinyin/support/PlanningFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace core = CommandTranslationCore;

QString str(const char* s) {
    return QString::fromUtf8(s);
}

AmbiguousPinyinSpan span(const char* source, const char* syllabified) {
    return AmbiguousPinyinSpan{str(source), str(syllabified), {}};
}

const QList<AmbiguousPinyinSpan> kNihao{span("ni hao", "ni hao")};
const QList<AmbiguousPinyinSpan> kTwo{span("xihuan", "xi'huan"), span("xian", "xian")};

struct NormalizeCase {
    const char* name;
    std::string reply;
    QList<AmbiguousPinyinSpan> spans;
    bool requiresChineseTranslation;
    const char* text = nullptr; ///< null: rejected
    const char* interpreted = nullptr;
    const char* chineseTranslation = nullptr;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NormalizeCase& c, std::ostream* os) {
    *os << c.name;
}

class Normalization : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(Normalization, ChecksTheDecisionReply) {
    const NormalizeCase& c = GetParam();
    const auto outcome = core::normalizeAmbiguousPinyin(QString::fromStdString(c.reply), c.spans,
                                                        c.requiresChineseTranslation);
    if (!c.text) {
        EXPECT_FALSE(outcome) << outcome->output()->text.toStdString();
        return;
    }
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->isOk());
    const std::optional<QString> translation =
        c.chineseTranslation ? std::optional(str(c.chineseTranslation)) : std::nullopt;
    EXPECT_EQ(*outcome->output(),
              (TranslationOutput{str(c.text), translation, str(c.interpreted), std::nullopt, {}}));
}

std::string reply(const std::string& decisions, const std::string& text, const std::string& extra = {}) {
    return R"({"decisions":[)" + decisions + R"(],"text":")" + text + "\"" + extra + "}";
}

const std::string kHello = reply(R"({"source":"ni hao","choice":"你好"})", "Hello, friend");

INSTANTIATE_TEST_SUITE_P(
    Replies, Normalization,
    ::testing::Values(
        NormalizeCase{"BareObject", kHello, kNihao, false, "Hello, friend", "你好"},
        NormalizeCase{"FencedWithProse", "Sure:\n```json\n" + kHello + "\n```\nDone.", kNihao, false,
                      "Hello, friend", "你好"},
        NormalizeCase{"LastObjectAfterAnExample", R"(e.g. {"decisions":"none"} then )" + kHello, kNihao,
                      false, "Hello, friend", "你好"},
        NormalizeCase{"ThinkingStripped", "<think>{}</think>" + kHello, kNihao, false, "Hello, friend",
                      "你好"},
        NormalizeCase{"TextTrimmed", reply(R"({"source":"ni hao","choice":"你好"})", "  Hi \\n"), kNihao,
                      false, "Hi", "你好"},
        NormalizeCase{"ChoicesJoinedInSpanOrder",
                      reply(R"({"source":"xian","choice":"西安"},{"source":"xihuan","choice":"喜欢"})",
                            "I like it there"),
                      kTwo, false, "I like it there", "喜欢；西安"},
        NormalizeCase{
            "DuplicateSource",
            reply(R"({"source":"ni hao","choice":"你好"},{"source":"ni hao","choice":"你好"})", "Hello"),
            kNihao, false},
        NormalizeCase{"UnknownSource", reply(R"({"source":"nihao","choice":"你好"})", "Hello"), kNihao,
                      false},
        NormalizeCase{"TooFewDecisions", reply(R"({"source":"xihuan","choice":"喜欢"})", "Like"), kTwo,
                      false},
        NormalizeCase{"TooManyDecisions",
                      reply(R"({"source":"ni hao","choice":"你好"},{"source":"x","choice":"西"})", "Hello"),
                      kNihao, false},
        NormalizeCase{"ChoiceWithoutHan", reply(R"({"source":"ni hao","choice":"nihao"})", "Hello"), kNihao,
                      false},
        NormalizeCase{"TextWithHan", reply(R"({"source":"ni hao","choice":"你好"})", "Hello 你好"), kNihao,
                      false},
        NormalizeCase{"EmptyText", reply(R"({"source":"ni hao","choice":"你好"})", " "), kNihao, false},
        NormalizeCase{"PinyinSurvives", reply(R"({"source":"ni hao","choice":"你好"})", "Ni hao, friend"),
                      kNihao, false},
        NormalizeCase{"TonedSpanMatchesPlainText",
                      reply(R"({"source":"nǐhǎo","choice":"你好"})", "say nihao"),
                      {span("nǐhǎo", "ni'hao")},
                      false},
        NormalizeCase{"LoanWordTolerated",
                      reply(R"({"source":"pinyin","choice":"拼音"})", "Type pinyin here"),
                      {span("pinyin", "pin'yin")},
                      false,
                      "Type pinyin here",
                      "拼音"},
        NormalizeCase{"SplitLoanRejected",
                      reply(R"({"source":"pinyin","choice":"拼音"})", "Type pin yin"),
                      {span("pinyin", "pin'yin")},
                      false},
        NormalizeCase{"NullTranslationWhenNotRequired",
                      kHello.substr(0, kHello.size() - 1) + R"(,"chinese_translation":null})", kNihao, false,
                      "Hello, friend", "你好"},
        NormalizeCase{
            "TranslationWhenNotRequired",
            reply(R"({"source":"ni hao","choice":"你好"})", "Hello", R"(,"chinese_translation":"")"), kNihao,
            false},
        NormalizeCase{
            "BlankTranslationWhenRequired",
            reply(R"({"source":"ni hao","choice":"你好"})", "Hello", R"(,"chinese_translation":"  ")"),
            kNihao, true},
        NormalizeCase{
            "LatinTranslationWhenRequired",
            reply(R"({"source":"ni hao","choice":"你好"})", "Hello", R"(,"chinese_translation":"OK")"),
            kNihao, true},
        NormalizeCase{
            "RequiredTranslationKeptAsGiven",
            reply(R"({"source":"ni hao","choice":"你好"})", "Hello", R"(,"chinese_translation":" 你好 ")"),
            kNihao, true, "Hello", "你好", " 你好 "},
        NormalizeCase{"NotJson", "no decisions", kNihao, false}),
    [](const ::testing::TestParamInfo<NormalizeCase>& info) { return std::string(info.param.name); });

TEST(AmbiguousPinyinNormalizationTest, ResidualSpans) {
    const QList<AmbiguousPinyinSpan> spans{span("nihao", "ni'hao"), span("xihuan", "xi'huan")};
    EXPECT_EQ(core::residualAmbiguousSpans(QStringLiteral("I said ni hao"), spans),
              QList<AmbiguousPinyinSpan>{spans.at(0)});
    EXPECT_TRUE(core::residualAmbiguousSpans(QStringLiteral("I said hello"), spans).isEmpty());
}

} // namespace
} // namespace quill
