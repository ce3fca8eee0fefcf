#pragma once

#include "input/ContextSelection.h"
#include "pinyin/Message.h"

#include <QList>
#include <QString>
#include <optional>

/// The messages of a realtime word translation: recover the Chinese intent of a typed pinyin or Xiaohe
/// word and translate it, in one reply. Pure functions.
namespace quill::RealtimeWordPrompt {

/// The realtime system prompt, before any section is added.
[[nodiscard]] const QString& systemPrompt();

/// System prompt and `userContent`, then the preference, the context (not as a command translation) and
/// the plain output contract.
[[nodiscard]] QList<Message> realtimeMessages(const QString& userContent,
                                              const std::optional<ContextSelection>& context,
                                              const std::optional<QString>& englishExpressionPreference);

} // namespace quill::RealtimeWordPrompt
