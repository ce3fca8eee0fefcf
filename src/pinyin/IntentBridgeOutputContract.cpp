#include "pinyin/IntentBridgeOutputContract.h"

#include <QStringList>

namespace quill::CommandTranslationCore {

namespace {

constexpr QStringView kUnchangedRule =
    u"- status=\"unchanged\" 只用于原始键盘输入本身就是有效英文的情况；即使标点或大小写是唯一不规范之处，"
    u"也必须使用它；此时 input_type=\"english\"，interpreted_chinese、candidate_index 和 chinese_translation "
    u"均为 null。";

QString buildContract() {
    QStringList lines;
    lines
        << QStringLiteral("# 第四部分：输出协议")
        << QStringLiteral("只返回一个 JSON object，不返回 Markdown、代码块或任何额外文字。")
        << QStringLiteral("JSON schema:") << QStringLiteral("{")
        << QStringLiteral(R"(  "status": "ok" | "unchanged" | "abstain",)")
        << QStringLiteral(R"(  "input_type": "english" | "chinese" | "pinyin" | "mixed" | "uncertain",)")
        << QStringLiteral(R"(  "interpreted_chinese": "从中文、全拼或双拼部分恢复出的中文意图" | null,)")
        << QStringLiteral(R"(  "candidate_index": 1-based integer | null,)")
        << QStringLiteral(R"(  "text": "最终英文替换文本或原始输入",)")
        << QStringLiteral(R"(  "chinese_translation": "最终英文的简体中文翻译" | null)")
        << QStringLiteral("}") << QStringLiteral("字段规则：")
        << QStringLiteral(
               R"(- status="ok" 且 input_type="english"：只在请求的范围内校对英文；interpreted_chinese=null。)")
        << QStringLiteral(
               R"(- status="ok" 且 input_type 为 "chinese"、"pinyin" 或 "mixed"：先把中文意图写入 )"
               R"(interpreted_chinese，再把它翻译成最终英文 text；不要停在中文意图。)")
        << QStringLiteral(
               R"(- interpreted_chinese 与 text 是两种语言：前者必须包含汉字，后者必须是英文；混合输入时 )"
               R"(interpreted_chinese 只写中文或拼音部分对应的中文，不重复已有英文，也不要把最终英文抄进去。)"
               R"(例如 "This feels hen shufu" 的 interpreted_chinese 是 "很舒服"，text 是 )"
               R"("This feels very comfortable"。)")
        << QStringLiteral(R"(- chinese_translation 是最终英文的显示用译文，与 interpreted_chinese 相互独立：)"
                          R"(用户消息要求时，status="ok" 必须给出最终 text 的简洁、自然的简体中文翻译，)"
                          R"(不加语法说明，不扩写；显示译文设为 null 或在 realtime 路径上时，只有 )"
                          R"(chinese_translation 为 null，interpreted_chinese 仍按上面的规则填写。)")
        << QStringLiteral(
               R"(- 要求中文反馈且原文含有 "⟪QX_LITERAL_n⟫" 标记时，每个标记在 text 中原样出现恰好一次，)"
               R"(在 chinese_translation 中也原样出现恰好一次，以便两行都能还原受保护的代码或标签。)")
        << QStringLiteral(
               R"(- candidate_index 只在用户消息给出了编号候选并采用其中之一时填写它的 1-based 编号，)"
               R"(否则为 null。)")
        << kUnchangedRule.toString()
        << QStringLiteral(
               R"(- status="abstain" 且 input_type="uncertain"：用于无法可靠理解的输入；在 )"
               R"("commandTranslation" 中，输入可以归类、但其中含汉字的代码或链接无法在不破坏原文的前提下)"
               R"(变成纯英文时，可以保留实际的 "chinese"、"pinyin" 或 "mixed"；两种情况下 )"
               R"(interpreted_chinese、candidate_index 和 chinese_translation 都为 null。)")
        << QStringLiteral(R"(- status="ok" 时，text 必须是可以直接粘贴的最终英文，不含任何未翻译的汉字。)")
        << QStringLiteral(R"(- text 中不写解释、拼音拆解、候选或分析；换行在 JSON 字符串中写作 \n。)");
    return lines.join(u'\n');
}

} // namespace

const QString& intentBridgeOutputContract() {
    static const QString contract = buildContract();
    return contract;
}

const QString& intentBridgeUnchangedRuleLine() {
    static const QString line = kUnchangedRule.toString();
    return line;
}

} // namespace quill::CommandTranslationCore
