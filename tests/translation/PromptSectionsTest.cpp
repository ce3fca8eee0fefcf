/*
 * Pins the wording that prompt builders hand to the model and the way sections are joined onto a
 * message list. The golden tests build a full request, flatten it to a role-by-role transcript and
 * compare that with a stored file, so a change to shared wording can show up in several of them at
 * once. The section tests work on tiny messages instead and check exact strings, which shows where
 * each addition lands: guidance goes after the system text, context and preference go before the
 * user text. The helpers supply fixed inputs so that differences come from the builder under test.
 */
#include "OperationsTestSupport.h"
#include "pinyin/IntentBridgeOutputContract.h"
#include "translation/AmbiguousPinyinResolverPrompt.h"
#include "translation/CommandPromptSections.h"
#include "translation/CommandPromptTexts.h"
#include "translation/CommandRequestMessages.h"
#include "translation/ComposePrompt.h"
#include "translation/RealtimeWordPrompt.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace sections = CommandPromptSections;
namespace texts = CommandPromptTexts;
using test::matchesGolden;
using test::transcript;

// Returns the same two blocks for any route, so when two cases differ in their output the route is
// the cause. The first block has a line break inside it, which the stored transcripts therefore
// cover as well.
ContextSelection contextOf(ContextRoute route) {
    return ContextSelection{
        route,
        {ContextBlock{ContextSource::otherWindowHistory, QStringLiteral("Input: 延迟\nOutput: latency")},
         ContextBlock{ContextSource::metadata, QStringLiteral("Terminal / build logs")}},
        1000};
}

// One-letter contents make additions easy to see: whatever stands after "S" or before "U" was put
// there by the function under test.
QList<Message> twoMessages() {
    return {Message{QStringLiteral("system"), QStringLiteral("S"), std::nullopt},
            Message{QStringLiteral("user"), QStringLiteral("U"), std::nullopt}};
}

// The fixed texts, pinned as the model receives them.

TEST(PromptGoldenTest, DirectCommandRequestPlain) {
    CommandRequestMessages::Input input;
    input.sourceText = QStringLiteral("我们 ship it tomorrow, yan chi is fine");
    // The phrase hint covers only the pinyin part of a sentence that mixes Chinese, English and
    // pinyin, so the stored text shows the hint beside input it does not fully explain.
    input.fullPinyinHints = {FullPinyinPhraseHint{QStringLiteral("yan chi"), {QStringLiteral("延迟")}}};
    input.proofread = true;
    EXPECT_TRUE(
        matchesGolden(QStringLiteral("direct-plain.txt"), transcript(CommandRequestMessages::build(input))));
}

// The counterpart of the plain request: the Xiaohe hint, the display translation, the preference
// and the context are set together, which pins their order relative to each other. The source
// already holds a literal placeholder, as text would after protected parts were taken out.
TEST(PromptGoldenTest, DirectCommandRequestWithEverySection) {
    CommandRequestMessages::Input input;
    input.sourceText = QStringLiteral("wo men ⟪QX_LITERAL_0⟫ ok");
    input.xiaoheHint = QStringLiteral("womf → wo men → 我们");
    input.shuangpin = true;
    input.includeChineseTranslation = true;
    input.englishPreference = texts::formalPreferenceText();
    input.context = contextOf(ContextRoute::command);
    EXPECT_TRUE(matchesGolden(QStringLiteral("direct-bilingual-context-formal.txt"),
                              transcript(CommandRequestMessages::build(input))));
}

TEST(PromptGoldenTest, ResolverRequest) {
    AmbiguousPinyinResolverPrompt::Input input;
    input.text = QStringLiteral("the yan chi of a/b is high, huan hao");
    // Both spans occur in this text, separated by ordinary English and a slash, so the stored
    // request shows how several spans and the untouched words around them are presented together.
    input.spans = {test::yanChiSpan(), AmbiguousPinyinSpan{QStringLiteral("huan hao"),
                                                           QStringLiteral("huan hao"),
                                                           {QStringLiteral("欢好")}}};
    input.proofread = true;
    input.includeChineseTranslation = true;
    // The resolver input takes the context already rendered as reference text, not the selection
    // itself, unlike the command request above.
    input.referenceContext = contextOf(ContextRoute::command).promptReference();
    input.englishPreference = texts::casualPreferenceText();
    EXPECT_TRUE(matchesGolden(QStringLiteral("resolver.txt"),
                              transcript(AmbiguousPinyinResolverPrompt::messages(input))));
    // The stored file covers the request with a Chinese translation. This checks the other form of
    // the system prompt, where the answer format fixes the field to null.
    EXPECT_TRUE(
        AmbiguousPinyinResolverPrompt::systemPrompt(false).contains(u"\"chinese_translation\":null}"));
}

TEST(PromptGoldenTest, ComposeRequestWithHints) {
    const auto messages =
        ComposePrompt::messages(QStringLiteral("i want to womf go"), QStringLiteral("womf → wo men"),
                                texts::casualPreferenceText(), contextOf(ContextRoute::compose));
    EXPECT_TRUE(matchesGolden(QStringLiteral("compose.txt"), transcript(messages)));
}

TEST(PromptGoldenTest, RealtimeRequest) {
    // The user content is a marker in brackets, because building it from candidates is a separate
    // step; this test is about the text placed around it. The last argument leaves out the
    // expression preference.
    const auto messages = RealtimeWordPrompt::realtimeMessages(
        QStringLiteral("(realtime user content)"), contextOf(ContextRoute::realtime), std::nullopt);
    EXPECT_TRUE(matchesGolden(QStringLiteral("realtime.txt"), transcript(messages)));
}

// The leading line breaks are part of the contract: sections are appended directly to the system
// text, so a section that lost its "\n\n" would run into the paragraph before it.
TEST(PromptGoldenTest, QuotedTextsBeginAsTheyMust) {
    EXPECT_TRUE(texts::partOnePrompt().startsWith(u"# 第一部分：翻译与意图恢复"));
    EXPECT_TRUE(texts::expressionQualitySection().startsWith(u"\n\n# 英文表达质量"));
    EXPECT_TRUE(texts::referenceContextLongSection().startsWith(u"\n\n# 第二部分：参考上下文"));
    EXPECT_TRUE(texts::referenceContextShortSection().startsWith(u"\n\n# 第二部分：参考上下文"));
    EXPECT_TRUE(texts::appSceneStyleSection().startsWith(u"\n\n# 第三部分：应用场景风格"));
    EXPECT_TRUE(texts::styleScopeNote().startsWith(u"\n\n在命令翻译中"));
    EXPECT_TRUE(texts::chineseDisplayRuleLine().startsWith(u"- 显示中文反馈时"));
    EXPECT_TRUE(texts::formalPreferenceText().startsWith(u"采用成熟、克制、专业而自然的书面英文"));
    EXPECT_TRUE(texts::casualPreferenceText().startsWith(
        u"采用英语母语者在真实生活中会顺口说出或随手发出的日常英文"));
    EXPECT_TRUE(ComposePrompt::systemPrompt().startsWith(u"你是 Quillorane 的英文写作助手。"));
    EXPECT_TRUE(ComposePrompt::outputProtocol().startsWith(u"输出协议：\n"));
    // These anchors are looked up one by one and named in the failure message, so a lost heading
    // or example is reported by its own text instead of as a difference in a long transcript.
    for (const QString& anchor :
         {QStringLiteral("## 角色与目标"), QStringLiteral("## 最高优先级"), QStringLiteral("## 处理顺序"),
          QStringLiteral("## 输入识别"), QStringLiteral("### 中文、全拼与双拼"),
          QStringLiteral("完整全拼词组命中"), QStringLiteral("### 已有英文"),
          QStringLiteral("### 受保护内容"), QStringLiteral("⟪QX_LITERAL_0⟫"), QStringLiteral("## 校对规则"),
          QStringLiteral("\"this are english!!!\""), QStringLiteral("\"this is english!!!\"")}) {
        EXPECT_TRUE(texts::partOnePrompt().contains(anchor)) << anchor.toStdString();
    }
}

// What the three operations add to a list of messages.

TEST(PromptSectionsTest, PreferenceIsCutAndWrittenAsJson) {
    // Without a preference the list must come back equal, with no empty label or JSON object in
    // the user message.
    EXPECT_EQ(sections::addingEnglishExpressionPreference(std::nullopt, twoMessages()), twoMessages());

    // The input has 2 + 598 = 600 characters and the expected JSON keeps 2 + 498 = 500 of them.
    // The cut is made before escaping: the slash becomes two characters in the JSON, yet it counts
    // as one towards the 500.
    const QString preference = QStringLiteral("a/") + QString(598, u'字');
    const auto messages = sections::addingEnglishExpressionPreference(preference, twoMessages());
    EXPECT_EQ(messages[0], twoMessages()[0]);
    const QString expected = texts::preferenceLabel() + QStringLiteral("{\"content\":\"a\\/") +
                             QString(498, u'字') + QStringLiteral("\"}\n\nU");
    EXPECT_EQ(messages[1].content, expected);

    // The mode alone yields no text for these two values. The caller gets nullopt, which the
    // function above treats as "add nothing".
    EXPECT_FALSE(sections::englishPreferenceText(EnglishExpressionPreferenceMode::automatic).has_value());
    EXPECT_FALSE(sections::englishPreferenceText(EnglishExpressionPreferenceMode::custom).has_value());
    EXPECT_EQ(sections::englishPreferenceText(EnglishExpressionPreferenceMode::formalWriting),
              texts::formalPreferenceText());
    EXPECT_EQ(sections::englishPreferenceText(EnglishExpressionPreferenceMode::casualConversation),
              texts::casualPreferenceText());
}

TEST(PromptSectionsTest, ContextSectionsByRouteAndKind) {
    const QString quality = texts::expressionQualitySection();
    const QString style = texts::appSceneStyleSection();
    const QString note = texts::styleScopeNote();
    const QString shortForm = texts::referenceContextShortSection();
    const QString longForm = texts::referenceContextLongSection();
    struct Case {
        const char* name;
        std::optional<ContextSelection> context;
        bool commandTranslation;
        QString systemSuffix;
        bool userGetsContext;
    };
    // Without a context the flag decides whether the style note is added. With a command context
    // the note is there although the flag is false, even when the selection has no blocks. The
    // realtime route is the one case that takes the long reference section, and an empty selection
    // leaves the user message alone.
    const QList<Case> cases{
        {"no context, command", std::nullopt, true, quality + shortForm + style + note, false},
        {"no context, not command", std::nullopt, false, quality + shortForm + style, false},
        {"no blocks", ContextSelection{ContextRoute::command, {}, 1000}, false,
         quality + shortForm + style + note, false},
        {"selection route", contextOf(ContextRoute::command), false, quality + shortForm + style + note,
         true},
        {"compose route", contextOf(ContextRoute::compose), false, quality + shortForm + style, true},
        {"realtime route", contextOf(ContextRoute::realtime), false, quality + longForm + style, true},
    };
    for (const Case& c : cases) {
        const auto messages = sections::addingContext(c.context, twoMessages(), c.commandTranslation);
        EXPECT_EQ(messages[0].content, QStringLiteral("S") + c.systemSuffix) << c.name;
        // The reference is dereferenced only when the case says the user message gets it, so a row
        // with true needs a selection that has blocks.
        const QString user = c.userGetsContext ? texts::contextLabel() + *c.context->promptReference() +
                                                     texts::taskLabel() + QStringLiteral("U")
                                               : QStringLiteral("U");
        EXPECT_EQ(messages[1].content, user) << c.name;
    }
}

TEST(PromptSectionsTest, OtherRolesAndOrderAreKept) {
    // The system message stands last on purpose: the functions must find messages by role, not by
    // position, and must carry the reasoning text of a message through when they replace its
    // content.
    const QList<Message> input{
        Message{QStringLiteral("assistant"), QStringLiteral("A"), QStringLiteral("why")},
        Message{QStringLiteral("user"), QStringLiteral("U"), std::nullopt},
        Message{QStringLiteral("system"), QStringLiteral("S"), QStringLiteral("kept")}};
    // The order of these calls shapes the result. The preference is put before "U" first and the
    // context then goes before both, so the task label is followed by the preference. The contract
    // comes last and therefore ends the system text.
    auto messages = sections::addingEnglishExpressionPreference(QStringLiteral("p"), input);
    messages = sections::addingContext(contextOf(ContextRoute::command), messages, true);
    messages = sections::addingOutputContract(QStringLiteral("C"), messages);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], input[0]);
    EXPECT_EQ(messages[1].role, QStringLiteral("user"));
    EXPECT_TRUE(messages[1].content.endsWith(texts::taskLabel() + texts::preferenceLabel() +
                                             QStringLiteral("{\"content\":\"p\"}\n\nU")));
    EXPECT_EQ(messages[2].reasoning_content, QStringLiteral("kept"));
    EXPECT_TRUE(messages[2].content.endsWith(texts::styleScopeNote() + QStringLiteral("\n\nC")));
}

TEST(PromptSectionsTest, ChineseDisplayContractSwapsTheUnchangedRule) {
    const QString& plain = sections::outputContract(false);
    const QString& display = sections::outputContract(true);
    EXPECT_EQ(plain, CommandTranslationCore::intentBridgeOutputContract());
    // Counting instead of searching proves a swap: the display rule stands in the contract once
    // and the unchanged rule is gone, while the plain contract holds the unchanged rule once.
    EXPECT_EQ(display.count(texts::chineseDisplayRuleLine()), 1);
    EXPECT_FALSE(display.contains(CommandTranslationCore::intentBridgeUnchangedRuleLine()));
    EXPECT_EQ(plain.count(CommandTranslationCore::intentBridgeUnchangedRuleLine()), 1);
}

// The interpreted_chinese line is identical in both headers, because that field does not depend on
// the display switch. The other three lines change with the flags.
TEST(PromptSectionsTest, RequestSettingsHeader) {
    EXPECT_EQ(CommandRequestMessages::settingsHeader(true, true, true),
              QStringLiteral(
                  "校对：开启\n小鹤双拼：可能出现\n内部中文意图 interpreted_chinese：按输入类型和 status "
                  "规则填写，不受显示开关影响。\n显示用中文译文 chinese_translation：status=ok 时填写"));
    EXPECT_EQ(CommandRequestMessages::settingsHeader(false, false, false),
              QStringLiteral(
                  "校对：关闭\n小鹤双拼：不使用\n内部中文意图 interpreted_chinese：按输入类型和 status "
                  "规则填写，不受显示开关影响。\n显示用中文译文 chinese_translation：null（仅省略此字段）"));
}

} // namespace
} // namespace quill
