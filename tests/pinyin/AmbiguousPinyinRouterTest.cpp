#include "pinyin/AmbiguousPinyinRouter.h"

#include "pinyin/support/PlanningFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Kind = AmbiguousPinyinRoute::Kind;
using Mode = PinyinDetector::Mode;

struct RouteCase {
    const char* name;
    const char* text;
    Mode mode;
    QList<FullPinyinPhraseHint> hints;
    Kind kind;
    QStringList spanSources; ///< sources of the route's spans (empty for direct)
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

QString str(const char* s) {
    return QString::fromUtf8(s);
}

FullPinyinPhraseHint hint(const char* source, const char* candidate) {
    return FullPinyinPhraseHint{str(source), {str(candidate)}};
}

class RouterTable : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouterTable, RoutesAndReportsSpans) {
    const RouteCase& c = GetParam();
    const AmbiguousPinyinRouter router(test::planningDetector());
    const AmbiguousPinyinRoute route = router.route(str(c.text), c.mode, c.hints);
    EXPECT_EQ(route.kind(), c.kind);
    QStringList sources;
    for (const auto& span : route.spans())
        sources.append(span.source);
    EXPECT_EQ(sources, c.spanSources);
}

INSTANTIATE_TEST_SUITE_P(
    Routing, RouterTable,
    ::testing::Values(
        RouteCase{"NoAsciiLetters", "你好世界", Mode::fullPinyin, {}, Kind::direct, {}},
        RouteCase{"OnePinyinWord", "nihao", Mode::fullPinyin, {}, Kind::globalTwoStep, {"nihao"}},
        RouteCase{"OneWordWithPunctuation", "nihao!", Mode::fullPinyin, {}, Kind::globalTwoStep, {"nihao"}},
        RouteCase{"SpanAmongTwoEnglishWords",
                  "nihao hello world",
                  Mode::fullPinyin,
                  {},
                  Kind::localOneCall,
                  {"nihao"}},
        RouteCase{"SpanBesideOneEnglishWord", "nihao hello", Mode::fullPinyin, {}, Kind::audit, {"nihao"}},
        RouteCase{"RepeatedEnglishWordCountsTwice",
                  "hello nihao hello",
                  Mode::fullPinyin,
                  {},
                  Kind::localOneCall,
                  {"nihao"}},
        RouteCase{
            "SpanWordsNeverCount", "nihao nihao", Mode::fullPinyin, {}, Kind::audit, {"nihao", "nihao"}},
        RouteCase{"CapitalisedTokenIsNoSpan", "Nihao hello world", Mode::fullPinyin, {}, Kind::direct, {}},
        RouteCase{"ShortTokensDictionaryWordsAndLoans",
                  "ni hao hello pinyin",
                  Mode::fullPinyin,
                  {},
                  Kind::direct,
                  {}},
        RouteCase{"PathChunkIsProtected", "see src/nihao", Mode::fullPinyin, {}, Kind::direct, {}},
        RouteCase{"PlaceholderChunkIsProtected", "${nihao}", Mode::fullPinyin, {}, Kind::direct, {}},
        RouteCase{"BacktickChunkIsProtected", "`nihao` hello", Mode::fullPinyin, {}, Kind::direct, {}},
        RouteCase{"NamingPhraseLowersRisk", "my variable nihao", Mode::fullPinyin, {}, Kind::direct, {}},
        RouteCase{"NamingPhraseInsideLongerWord", "recalled nihao", Mode::fullPinyin, {}, Kind::direct, {}},
        RouteCase{
            "HanJoinedToTokenIsOneWord", "nihao你好", Mode::fullPinyin, {}, Kind::globalTwoStep, {"nihao"}},
        RouteCase{"UnparsableTokenIsNoSpan", "qwerty", Mode::fullPinyin, {}, Kind::direct, {}},
        RouteCase{"SingleSyllableWordAlone", "shou", Mode::fullPinyin, {}, Kind::audit, {"shou"}},
        RouteCase{"PhraseSpanFirstAndItsWordsSkipped",
                  "ni hao nihao",
                  Mode::fullPinyin,
                  {hint("ni hao", "你好")},
                  Kind::audit,
                  {"ni hao", "nihao"}},
        RouteCase{"KnownEnglishPhrase",
                  "i practice tai chi",
                  Mode::fullPinyin,
                  {hint("tai chi", "太极")},
                  Kind::direct,
                  {}},
        RouteCase{"XiaoheCodeParses", "nihc", Mode::shuangpin, {}, Kind::globalTwoStep, {"nihc"}},
        RouteCase{"FullPinyinIsNoXiaoheCode", "nihao", Mode::shuangpin, {}, Kind::direct, {}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST(AmbiguousPinyinRouterTest, TokenSpanCarriesSyllablesAndDecoderCandidates) {
    const AmbiguousPinyinRouter router(test::planningDetector());
    const auto spans = router.discoverSpans(QStringLiteral("xihuan"), Mode::fullPinyin, {});
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans.at(0).syllabified, QStringLiteral("xi'huan"));
    EXPECT_EQ(spans.at(0).candidates.mid(0, 2),
              (QStringList{QStringLiteral("喜欢"), QStringLiteral("西欢")}));

    const auto xiaohe = router.discoverSpans(QStringLiteral("nihc"), Mode::shuangpin, {});
    ASSERT_EQ(xiaohe.size(), 1);
    EXPECT_EQ(xiaohe.at(0).syllabified, QStringLiteral("ni'hao"));
}

TEST(AmbiguousPinyinRouterTest, PhraseSpansAreReadAsFullPinyinInXiaoheMode) {
    // "xian" as Xiaohe codes would read "xi an"; the phrase came from the full-pinyin scan.
    ASSERT_NE(test::planningDetector().syllabify(QStringLiteral("xian ren"), Mode::shuangpin),
              QStringLiteral("xian ren"));
    const AmbiguousPinyinRouter router(test::planningDetector());
    const QList<FullPinyinPhraseHint> hints{hint("xian ren", "仙人")};
    const auto spans = router.discoverSpans(QStringLiteral("xian ren"), Mode::shuangpin, hints);
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans.at(0),
              (AmbiguousPinyinSpan{QStringLiteral("xian ren"), QStringLiteral("xian ren"), {str("仙人")}}));
    // Two letter words and no apostrophe: a plain span score of 2, so the text goes direct.
    EXPECT_EQ(router.riskScore(QStringLiteral("xian ren"), spans), 2);
}

TEST(AmbiguousPinyinRouterTest, RiskScoreEdges) {
    const AmbiguousPinyinRouter router(test::planningDetector());
    EXPECT_EQ(router.riskScore(QStringLiteral("anything"), {}), std::numeric_limits<int>::min());
    const AmbiguousPinyinSpan capitalised{QStringLiteral("Nihao"), QStringLiteral("ni'hao"), {str("你好")}};
    EXPECT_EQ(router.riskScore(QStringLiteral("say Nihao"), {capitalised}), 0);
    const AmbiguousPinyinSpan english{QStringLiteral("hello world"), QStringLiteral("hello world"), {}};
    EXPECT_EQ(router.riskScore(QStringLiteral("hello world"), {english}), 0);
}

TEST(AmbiguousPinyinRouterTest, ProtectedChunkEndsAtWhitespace) {
    const QString text = QStringLiteral("nihao a/b");
    EXPECT_FALSE(AmbiguousPinyinRouter::isProtectedTokenRange(0, 5, text));
    EXPECT_TRUE(AmbiguousPinyinRouter::isProtectedTokenRange(6, 7, text));
    // Any Unicode white space ends the chunk.
    EXPECT_FALSE(AmbiguousPinyinRouter::isProtectedTokenRange(0, 5, QStringLiteral("nihao\u00A0x/y")));
}

} // namespace
} // namespace quill
