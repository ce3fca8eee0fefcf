#pragma once

#include "input/ContextSelection.h"
#include "pinyin/Message.h"

#include <QList>
#include <QString>
#include <optional>

/// The prompt of the compose finalisation: English typed on an English keyboard, possibly with pinyin or
/// Xiaohe codes, turned into the final English. Pure functions.
namespace quill::ComposePrompt {

/// "你是 Quillorane 的英文写作助手。…".
[[nodiscard]] const QString& systemPrompt();
/// "输出协议：\n…": the reply is {"status", "text"}.
[[nodiscard]] const QString& outputProtocol();

/// With a hint block: the source label, the text, the hint label, the block and the closing
/// instruction; without one, the text alone.
[[nodiscard]] QString userContent(const QString& text, const std::optional<QString>& hintBlock);

/// System and user message with the preference, the context (not as a command translation) and the
/// output protocol added.
[[nodiscard]] QList<Message> messages(const QString& text, const std::optional<QString>& hintBlock,
                                      const std::optional<QString>& englishPreference,
                                      const std::optional<ContextSelection>& context);

} // namespace quill::ComposePrompt
