#include "translation/ComposePrompt.h"

#include "translation/CommandPromptSections.h"

#include <QStringView>

namespace quill::ComposePrompt {

namespace {

constexpr QStringView kSystemPrompt =
    u"你是 Quillorane 的英文写作助手。用户在英文键盘上输入，希望得到可以直接粘贴的自然、正确的英文。\n"
    u"输入可能混合两类内容：\n"
    u"(a) 英文：可能有语法、拼写、时态、单复数、冠词或介词问题，需要修正；标点和字母大小写不是修正对象。\n"
    u"(b) 中文拼音（包括小鹤双拼编码）：需要翻译成英文。\n"
    u"处理原则：\n"
    u"1. "
    u"以整段文字为上下文，逐词判断每一部分是英文还是拼音，相应地修正或翻译，再把各部分连成连贯、自然的英文。"
    u"\n"
    u"2. 偏向英文：在上下文中更像英文单词或拼写错误的字母串，按英文修正；只有明显像拼音、而且作为英文说不通的"
    u"字母串才翻译；先把整段当作连贯的英文来读。因字母拼写而修正的词继承被替换词的全小写、首字母大写、全大写"
    u"或混合大小写形式，修正不是规范大小写的理由。\n"
    u"3. 用户消息可能带有“小鹤双拼预解码提示”，把部分字母串映射为拼音，仅用于帮助理解可能的拼音部分；仍由整体"
    u"上下文决定，处在英文语境中的字母串不能只因为恰好能解码成拼音就被翻译。\n"
    u"4. "
    u"保留用户的含义、语气和信息量，不添加内容；已有英文的标点和字母大小写是用户自己的选择，必须保留，句首、"
    u"普通词、代词、专有名词、品牌名、缩写和标识符一律如此，即使标准英文要求另一种大小写，专有名词也不例外，"
    u"保留优先于自然英文的规范；有有效的英文表达偏好时，措辞、句式和节奏遵循偏好，否则只做必要的改动。\n"
    u"5. "
    u"由拼音或双拼新生成的英文必须自然、正确并符合英文书写习惯；已有英文除了标点和大小写之外没有问题时，返回 "
    u"status \"unchanged\"，例如 \"i speak english.\" 保持原样，不要改成 \"I speak English.\"。";

constexpr QStringView kOutputProtocol =
    u"输出协议：\n"
    u"只返回一个 JSON object，不返回 Markdown、代码块或任何额外文字。\n"
    u"JSON schema:\n"
    u"{\n"
    u"  \"status\": \"ok\" | \"unchanged\" | \"abstain\",\n"
    u"  \"text\": \"最终替换文本\"\n"
    u"}\n"
    u"字段规则：\n"
    u"- status=\"ok\"：已完成翻译或整理。\n"
    u"- status=\"unchanged\"：输入已经是有效英文，或者没有需要翻译的内容。\n"
    u"- status=\"abstain\"：无法可靠判断用户意图；此时 text 可以是空字符串或原始输入。\n"
    u"- text 只包含最终替换文本，不写解释、拼音拆解、候选或分析；换行在 JSON 字符串中写作 \\n。";

constexpr QStringView kSourceLabel = u"原始输入：\n";
constexpr QStringView kHintLabel = u"\n\n小鹤双拼预解码提示（仅供理解可能的拼音，不一定要用）：\n";
constexpr QStringView kClosingInstruction = u"\n\n请只输出符合 system JSON schema 的最终英文。";

} // namespace

const QString& systemPrompt() {
    static const QString text = kSystemPrompt.toString();
    return text;
}

const QString& outputProtocol() {
    static const QString text = kOutputProtocol.toString();
    return text;
}

QString userContent(const QString& text, const std::optional<QString>& hintBlock) {
    if (!hintBlock) {
        return text;
    }
    return kSourceLabel.toString() + text + kHintLabel.toString() + *hintBlock +
           kClosingInstruction.toString();
}

QList<Message> messages(const QString& text, const std::optional<QString>& hintBlock,
                        const std::optional<QString>& englishPreference,
                        const std::optional<ContextSelection>& context) {
    QList<Message> messages{
        Message{QStringLiteral("system"), systemPrompt(), std::nullopt},
        Message{QStringLiteral("user"), userContent(text, hintBlock), std::nullopt},
    };
    messages =
        CommandPromptSections::addingEnglishExpressionPreference(englishPreference, std::move(messages));
    messages = CommandPromptSections::addingContext(context, std::move(messages), false);
    return CommandPromptSections::addingOutputContract(outputProtocol(), std::move(messages));
}

} // namespace quill::ComposePrompt
