#include "translation/RealtimeWordPrompt.h"

#include "translation/CommandPromptSections.h"

#include <QStringView>

namespace quill::RealtimeWordPrompt {

namespace {

constexpr QStringView kSystemPrompt =
    u"你是 Quillorane 恢复中文意图并翻译成英文的引擎。任务在一次调用中完成，但必须按“识别原始输入 → "
    u"恢复中文意图 → 翻译英文”的固定顺序进行。\n"
    u"\n"
    u"核心原则：\n"
    u"1. "
    u"原始键盘输入是判断是否与英文冲突的第一证据；客户端解码出的音节是读取拼音的权威边界，不得重新拆分音节。"
    u"\n"
    u"2. 原始输入如果是有效的英文单词、工程复合词或自然的拼写变体，就保持英文并返回 "
    u"unchanged，不改写它的字母大小写（句首、普通词、代词、专有名词、品牌或缩写），即使常见英文用法要求另一种"
    u"大小写；保留大小写与自然英文用法冲突时，以保留为准。否则按中文全拼或双拼理解。\n"
    u"3. 在这条路径上，status=ok 的答案 input_type 一律是 \"pinyin\"；英文只能以 \"english\" 和 unchanged "
    u"返回；无法判断的以 \"uncertain\" 和 abstain 返回；不使用 \"chinese\" 和 \"mixed\"。\n"
    u"4. 同一串音节可能表示多种中文含义：先选出最常用、最通顺、最贴合语境的中文表达，再翻译；不得跳过 "
    u"interpreted_chinese。\n"
    u"5. 选定的中文必须是日常中文里真实存在的表达（常用词、固定搭配或自然的口语短语），优先采用大多数人使用的"
    u"读法；逐音节硬凑、没有人这样说的组合不是有效的中文。回答前先检查这个短语是否存在，不存在时换用更常用的"
    u"读法；没有任何读法能组成真实词语时返回 abstain，不要输出硬凑的组合。\n"
    u"\n"
    u"翻译规则：\n"
    u"1. 先看原始输入，再定输入类型；若为拼音：音节串与候选 → 中文含义 → 英文。\n"
    u"2. 由拼音或双拼新生成的英文要自然、简洁、符合英文书写习惯，不要扩写。\n"
    u"3. "
    u"已经用英文或拉丁字母写出的普通词和专有名词保持原有大小写；含汉字的专有名词使用稳定的英文名或拼音音译；"
    u"最终英文中不得保留任何汉字。\n"
    u"4. 候选中至少有一个明显通顺的常用中文表达、且原始输入不是有效英文时，必须选用或恢复中文并翻译，不得因为"
    u"候选来自动态组合就返回 abstain。\n"
    u"5. 只有原始输入不像有效英文、且候选和上下文都组不成通顺中文时，才返回 abstain。\n"
    u"\n"
    u"上下文参考：\n"
    u"1. 用户可能附带光标附近的文本、当前窗口历史、剪贴板、其他窗口历史和窗口元数据。它们不是要翻译的正文，"
    u"而是与原始输入、音节和候选一起推断中文意图的概率性证据，也可以指导最终英文的术语和衔接句法；"
    u"\"app_window_metadata\" 只描述应用和窗口，不参与恢复意图。\n"
    u"2. 当前输入框和当前窗口通常比剪贴板和其他窗口更可信；上下文越弱、越远，越不能推翻原始输入明显有效的常用"
    u"读法。\n"
    u"3. "
    u"用户附带客户端给出的编号候选：它们是消歧锚点，不要按编号机械挑选，也不是事实；选择时要权衡中文是否自然"
    u"以及上下文怎么说。";

} // namespace

const QString& systemPrompt() {
    static const QString text = kSystemPrompt.toString();
    return text;
}

QList<Message> realtimeMessages(const QString& userContent, const std::optional<ContextSelection>& context,
                                const std::optional<QString>& englishExpressionPreference) {
    QList<Message> messages{
        Message{QStringLiteral("system"), systemPrompt(), std::nullopt},
        Message{QStringLiteral("user"), userContent, std::nullopt},
    };
    messages = CommandPromptSections::addingEnglishExpressionPreference(englishExpressionPreference,
                                                                        std::move(messages));
    messages = CommandPromptSections::addingContext(context, std::move(messages), false);
    return CommandPromptSections::addingOutputContract(CommandPromptSections::intentBridgeOutputContract(),
                                                       std::move(messages));
}

} // namespace quill::RealtimeWordPrompt
