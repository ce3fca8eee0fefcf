#pragma once

#include <QString>

/// The fixed Chinese texts of the command-translation prompts: the translation rules (system message),
/// the sections appended to every system message, the Chinese-display rule, the two preset English
/// preferences and the labels placed before data in the user message.
namespace quill::CommandPromptTexts {

/// "# 第一部分：翻译与意图恢复" with its sub-sections; the system message of a command request.
[[nodiscard]] const QString& partOnePrompt();
/// "\n\n# 英文表达质量".
[[nodiscard]] const QString& expressionQualitySection();
/// "\n\n# 第二部分：参考上下文", the form that weighs context as evidence of the Chinese intent.
[[nodiscard]] const QString& referenceContextLongSection();
/// "\n\n# 第二部分：参考上下文", the form that lets context help only with situation and terms.
[[nodiscard]] const QString& referenceContextShortSection();
/// "\n\n# 第三部分：应用场景风格".
[[nodiscard]] const QString& appSceneStyleSection();
/// "\n\n在命令翻译中…": style never rewrites English the user already typed correctly.
[[nodiscard]] const QString& styleScopeNote();
/// The output-contract line that replaces the "unchanged" rule while Chinese feedback is shown.
[[nodiscard]] const QString& chineseDisplayRuleLine();
/// The English preference of the formal-writing mode.
[[nodiscard]] const QString& formalPreferenceText();
/// The English preference of the casual-conversation mode.
[[nodiscard]] const QString& casualPreferenceText();
/// Placed before the preference JSON in the user message.
[[nodiscard]] const QString& preferenceLabel();
/// Placed before the reference-context JSON in the user message.
[[nodiscard]] const QString& contextLabel();
/// Separates the reference context from the task in the user message.
[[nodiscard]] const QString& taskLabel();

} // namespace quill::CommandPromptTexts
