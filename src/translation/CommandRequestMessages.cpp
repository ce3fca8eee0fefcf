/*
 * Lays out a command request as one system and one user message, then passes both through the
 * shared prompt sections in a fixed order.
 */
#include "translation/CommandRequestMessages.h"

#include "pinyin/CommandTranslationRequest.h"
#include "translation/CommandPromptSections.h"
#include "translation/CommandPromptTexts.h"

namespace quill::CommandRequestMessages {

// States every setting explicitly, also when it is off, so the model never has to infer one from a
// missing line. With proofreading on and both others off, the values read 开启, 不使用 and null.
QString settingsHeader(bool proofread, bool shuangpin, bool includeChineseTranslation) {
    return QStringLiteral("校对：") + (proofread ? QStringLiteral("开启") : QStringLiteral("关闭")) +
           QStringLiteral("\n小鹤双拼：") +
           (shuangpin ? QStringLiteral("可能出现") : QStringLiteral("不使用")) +
           QStringLiteral("\n内部中文意图 interpreted_chinese：按输入类型和 status "
                          "规则填写，不受显示开关影响。\n显示用中文译文 chinese_translation：") +
           (includeChineseTranslation ? QStringLiteral("status=ok 时填写")
                                      : QStringLiteral("null（仅省略此字段）"));
}

QList<Message> build(const Input& input) {
    const QString user =
        settingsHeader(input.proofread, input.shuangpin, input.includeChineseTranslation) +
        QStringLiteral("\n\n") +
        CommandTranslationCore::userContent(input.sourceText, input.xiaoheHint, input.fullPinyinHints);
    QList<Message> messages{
        Message{QStringLiteral("system"), CommandPromptTexts::partOnePrompt(), std::nullopt},
        Message{QStringLiteral("user"), user, std::nullopt},
    };
    // The preference goes in before the context so that the context ends up in front of it and the
    // task label separates the two.
    messages = CommandPromptSections::addingEnglishExpressionPreference(input.englishPreference,
                                                                        std::move(messages));
    // Passing true adds the style-scope note even when there is no context or it came from another
    // route.
    messages = CommandPromptSections::addingContext(input.context, std::move(messages), true);
    return CommandPromptSections::addingOutputContract(
        CommandPromptSections::outputContract(input.includeChineseTranslation), std::move(messages));
}

} // namespace quill::CommandRequestMessages
