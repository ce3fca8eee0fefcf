#pragma once

#include "pinyin/TranslationPayload.h"

#include <QString>
#include <optional>

/// Finding the JSON payload in a model reply that may be wrapped in reasoning blocks, thinking
/// preambles, Markdown fences or chatter. Pure functions; nothing here throws or logs.
namespace quill::CommandTranslationCore {

/// Removes closed <think>, <reasoning> and <thought> blocks, cuts at an unclosed one, and skips a
/// thinking preamble (or a long Chinese lead-in) up to the first "{". Trimmed.
[[nodiscard]] QString stripThinkingContent(const QString& reply);
/// The inside of a text whose first line opens and whose last line closes a ``` fence; else the text.
[[nodiscard]] QString stripMarkdownFence(const QString& text);
/// The first balanced {...} from the first "{", braces inside JSON strings ignored; none if unbalanced.
[[nodiscard]] std::optional<QString> extractFirstJSONObject(const QString& text);
/// The last balanced {...} ending at the last "}", scanning backwards; none if unbalanced.
[[nodiscard]] std::optional<QString> extractLastJSONObject(const QString& text);
/// The payload decoded from the text's UTF-8; none on any decoding error.
[[nodiscard]] std::optional<TranslationPayload> decodeTranslationPayloadJSON(const QString& text);
/// Cleans the reply, then decodes it whole, else its first object (final even when that fails), else
/// its last object.
[[nodiscard]] std::optional<TranslationPayload> decodeTranslationPayload(const QString& reply);

} // namespace quill::CommandTranslationCore
