/*
 * Checks the user message that asks for Chinese intent and its English translation in one
 * response. The message is split into lines and compared mainly by position, so a line added or
 * moved in the builder shifts the indexes used here. The candidate source and the evidence flag
 * decide which heading stands over the candidates, whether they appear, and which evidence rule
 * follows. If the input carries neither, the shared decoder supplies them. A golden file pins the
 * complete wording of three messages.
 */
#include "pinyin/PinyinIntentPrompt.h"

#include "pinyin/support/PlanningFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Source = FullPinyinDecoder::CandidateSource;
using PinyinIntentPrompt::RealtimeInput;

QString str(const char* s) {
    return QString::fromUtf8(s);
}

// Splitting keeps empty lines, so each blank separator takes up an index of its own.
QStringList linesOf(const RealtimeInput& input) {
    return PinyinIntentPrompt::realtimeUserContent(input).split(u'\n');
}

/// The line that begins with `opening`, or a null text.
QString lineStarting(const QStringList& lines, const char* opening) {
    for (const QString& line : lines) {
        if (line.startsWith(str(opening)))
            return line;
    }
    // A null text tells "no such line" apart from a line that was found; callers test it with
    // isNull.
    return {};
}

// Sets both the source and the evidence flag, so the shared decoder has no say in messages built
// from it. Both contexts stay unset, and tests change single fields afterwards.
RealtimeInput input(Source source, bool reliable, QStringList candidates = {str("喜欢"), str("西欢")}) {
    RealtimeInput in;
    in.syllabified = QStringLiteral("xi'huan");
    in.rawInput = QStringLiteral("xihuan");
    in.candidates = std::move(candidates);
    in.candidateSource = source;
    in.hasReliableWordEvidence = reliable;
    return in;
}

TEST(PinyinIntentPromptTest, FixedLinesInOrder) {
    const QStringList lines = linesOf(input(Source::exactPhrase, true));
    // Stops the test if the message is too short, because reading a line past the end of the list
    // is not allowed. The exact count is checked further down.
    ASSERT_GE(lines.size(), 16);
    EXPECT_EQ(lines.at(0), str("请在一次响应中先恢复中文意图，再把它翻译成最自然的英文。"));
    EXPECT_EQ(lines.at(1), QString());
    EXPECT_EQ(lines.at(2), str("原始键盘输入：xihuan"));
    EXPECT_EQ(lines.at(3), str("客户端解码音节（权威音节边界，不要重新拆分）：xi'huan"));
    EXPECT_EQ(lines.at(4), QString());
    EXPECT_EQ(lines.at(5), str("拼音候选意图（由完整词组跨度生成，仅供消歧锚点，不要照抄）："));
    // Candidates keep their given order and are numbered from 1, which is what the "1-based"
    // wording in step three refers to.
    EXPECT_EQ(lines.at(6), str("1. 喜欢"));
    EXPECT_EQ(lines.at(7), str("2. 西欢"));
    EXPECT_EQ(lines.at(8), QString());
    EXPECT_EQ(lines.at(9), str("判定顺序："));
    EXPECT_TRUE(lines.at(10).startsWith(str("- 第一步")));
    EXPECT_TRUE(lines.at(11).startsWith(str("- 第二步")));
    EXPECT_TRUE(lines.at(12).startsWith(str("- 第三步")));
    // The one rule in this block that changes with the evidence; the table of evidence cases
    // covers its other forms.
    EXPECT_TRUE(lines.at(13).startsWith(str("- 客户端有完整词组证据")));
    EXPECT_EQ(lines.at(14), str("- status=ok 时 interpreted_chinese 必须是中文，text 必须是对应英文；"
                                "status=unchanged/abstain 时 interpreted_chinese=null。"));
    EXPECT_TRUE(lines.at(15).startsWith(str("- 最后自查：")));
    EXPECT_EQ(lines.size(), 16);
    EXPECT_FALSE(PinyinIntentPrompt::realtimeUserContent(input(Source::exactPhrase, true)).endsWith(u'\n'));
}

// A missing raw input and an empty one differ: the first prints the placeholder in brackets, the
// second prints the label with nothing after it.
TEST(PinyinIntentPromptTest, RawInputLine) {
    RealtimeInput in = input(Source::exactPhrase, true);
    in.rawInput.reset();
    EXPECT_EQ(linesOf(in).at(2), str("原始键盘输入：（多 token 累积，原始编码不可用）"));
    // The optional now holds a value, although that value is a null text, so the input counts as
    // given.
    in.rawInput = QString();
    EXPECT_EQ(linesOf(in).at(2), str("原始键盘输入："));
}

struct EvidenceCase {
    const char* name;
    Source source;
    bool reliable;
    bool decodeFailed;
    const char* heading;  ///< null: no candidate block
    const char* evidence; ///< opening of the evidence rule
    // Whether step three speaks of candidate numbers. It has to be false where the candidates are
    // hidden, since there would be no numbers to point at.
    bool numberedStepThree;
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EvidenceCase& c, std::ostream* os) {
    *os << c.name;
}

class EvidenceRules : public ::testing::TestWithParam<EvidenceCase> {};

TEST_P(EvidenceRules, HeadingAndRules) {
    const EvidenceCase& c = GetParam();
    RealtimeInput in = input(c.source, c.reliable);
    in.decodeFailed = c.decodeFailed;
    const QStringList lines = linesOf(in);
    // Without a candidate block the decision rules move up: index 4 is the single blank line and
    // index 5 already holds their heading.
    if (c.heading) {
        EXPECT_EQ(lines.at(5), str(c.heading));
        EXPECT_EQ(lines.at(6), str("1. 喜欢"));
    } else {
        EXPECT_EQ(lines.at(4), QString());
        EXPECT_EQ(lines.at(5), str("判定顺序："));
    }
    EXPECT_FALSE(lineStarting(lines, c.evidence).isNull()) << c.evidence;
    const QString stepThree = lineStarting(lines, "- 第三步");
    EXPECT_EQ(stepThree.contains(QStringLiteral("1-based")), c.numberedStepThree);
}

// Heading and rule are chosen separately. For the heading, reliable evidence comes before the
// source. For the rule, a failed decode comes first, then reliable evidence, then the source; so a
// reliable exact phrase with a failed decode keeps the phrase heading but gets the failure rule.
// An exact phrase without reliable evidence is treated as weak. The last two rows still pass two
// candidates, so it is the source that hides them, not an empty list.
INSTANTIATE_TEST_SUITE_P(
    Evidence, EvidenceRules,
    ::testing::Values(EvidenceCase{"ReliableWinsHeadingOverSource", Source::segmentedWords, true, false,
                                   "拼音候选意图（由完整词组跨度生成，仅供消歧锚点，不要照抄）：",
                                   "- 客户端有完整词组证据", true},
                      EvidenceCase{"DecodeFailureWinsOverReliable", Source::exactPhrase, true, true,
                                   "拼音候选意图（由完整词组跨度生成，仅供消歧锚点，不要照抄）：",
                                   "- 客户端解码失败", true},
                      EvidenceCase{"CombinedCandidates", Source::mixedWordCharacter, false, false,
                                   "局部词组与单字的组合候选（弱证据，不足以单独证明整串是中文）：",
                                   "- 这些是动态组合候选", true},
                      EvidenceCase{"ExactPhraseWithoutReliableEvidence", Source::exactPhrase, false, false,
                                   "拼音预解码候选（仅供消歧锚点，按字频生成、不一定成词，不要照抄）：",
                                   "- 客户端只有逐字候选", true},
                      EvidenceCase{"CharacterOnlyHidesCandidates", Source::characterOnly, false, false,
                                   nullptr, "- 客户端只有逐字候选", false},
                      EvidenceCase{"NoneHidesCandidates", Source::none, false, false, nullptr,
                                   "- 客户端只有逐字候选", false}),
    [](const ::testing::TestParamInfo<EvidenceCase>& info) { return std::string(info.param.name); });

// The character-only source hides the candidates, which puts the context line at index 5.
TEST(PinyinIntentPromptTest, ContextLines) {
    RealtimeInput in = input(Source::characterOnly, false);
    in.screenContext = QStringLiteral("Dear team,");
    in.appContext = QStringLiteral("Thanks!");
    QStringList lines = linesOf(in);
    EXPECT_EQ(lines.at(4), QString());
    EXPECT_EQ(
        lines.at(5),
        str("我光标前的真实文本（来自当前输入框，请优先依据这段判断语境、风格、专有名词）：Dear team,"));
    // The text before the cursor wins; the recent output of the application is then left out
    // altogether, not added as a second line.
    EXPECT_EQ(lines.filter(QStringLiteral("Thanks!")).size(), 0);

    // An empty screen context counts as none, so the application context takes its place. Raw
    // input behaves differently: there an empty text counts as given.
    in.screenContext = QString();
    lines = linesOf(in);
    EXPECT_EQ(lines.at(5), str("我在当前应用最近的英文输出（仅供语境参考）：Thanks!"));
    EXPECT_EQ(lines.at(6), QString());
    EXPECT_EQ(lines.at(7), str("判定顺序："));
}

TEST(PinyinIntentPromptTest, AsksTheSharedDecoderOnlyWhenEvidenceIsMissing) {
    // The decoder knows ni'hao as an exact phrase with whole-phrase evidence.
    RealtimeInput in;
    in.syllabified = QStringLiteral("ni'hao");
    in.rawInput = QStringLiteral("nihao");
    in.candidates = {str("你好")};
    // Neither source nor evidence has been set up to here, so the strong heading can only come
    // from asking the decoder.
    QStringList lines = linesOf(in);
    EXPECT_EQ(lines.at(5), str("拼音候选意图（由完整词组跨度生成，仅供消歧锚点，不要照抄）："));
    EXPECT_FALSE(lineStarting(lines, "- 客户端有完整词组证据").isNull());

    // Given source and evidence win over what the decoder would say.
    in.candidateSource = Source::segmentedWords;
    // Both fields now contradict the decoder. If it were still asked, ni'hao would get the
    // whole-phrase heading again.
    in.hasReliableWordEvidence = false;
    lines = linesOf(in);
    EXPECT_EQ(lines.at(5), str("局部词组与单字的组合候选（弱证据，不足以单独证明整串是中文）："));
    EXPECT_FALSE(lineStarting(lines, "- 这些是动态组合候选").isNull());
}

TEST(PinyinIntentPromptTest, GoldenMessages) {
    // Pins the wording of the rule lines that are given by content only.
    RealtimeInput reliable = input(Source::segmentedWords, true);
    reliable.screenContext = QStringLiteral("Honestly, I");
    RealtimeInput failed = input(Source::mixedWordCharacter, false);
    failed.rawInput.reset();
    failed.decodeFailed = true;
    failed.appContext = QStringLiteral("See you soon.");
    const RealtimeInput characters = input(Source::characterOnly, false);
    QString transcript;
    // The first element spells out its pair type, which fixes the type of the list; the others
    // convert to it from plain braces.
    for (const auto& [name, in] :
         {std::pair{"reliable", reliable}, {"decode-failed", failed}, {"character-only", characters}})
        transcript += QStringLiteral("--- %1 ---\n").arg(QLatin1String(name)) +
                      PinyinIntentPrompt::realtimeUserContent(in) + u'\n';
    // A change of wording in the builder has to be made in the golden file too. On a mismatch the
    // full transcript is printed for comparison.
    EXPECT_TRUE(test::matchesGolden(QStringLiteral("realtime-user-messages.txt"), transcript))
        << transcript.toStdString();
}

} // namespace
} // namespace quill
