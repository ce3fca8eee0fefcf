#pragma once

#include "pinyin/Message.h"
#include "pinyin/TranslationOutcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

/// The small pure rules of one model request: output-token budget, prompt hash, upstream fallback flag
/// and the compose reply check.
namespace quill::ChatRoundTripRules {

/// Output tokens allowed for a reply to `text` (n grapheme clusters): up to 40 → 160 (240 bilingual);
/// 41–120 → 320 (560); above → 2n + 160 within 320–900 (4n + 240 within 560–2400).
[[nodiscard]] int outputTokenBudget(const QString& text, bool bilingual);

/// First 16 lower-case hexadecimal digits of the SHA-256 of the first system message (UTF-8); of the
/// empty string when there is none. For the log only.
[[nodiscard]] QString systemPromptHash(const QList<Message>& messages);

/// "1", "true", "yes" → true; "0", "false", "no" → false, compared without case and without trimming;
/// anything else, or no header, → none.
[[nodiscard]] std::optional<bool> upstreamFallbackFlag(const std::optional<QByteArray>& headerValue);

/// The compose reply check: "ok" with a text that is not empty after line-break normalisation and
/// trimming → ok with that text; "unchanged" → unchanged; "abstain" → abstain(unreliableOutput);
/// anything else or an undecodable reply → none.
[[nodiscard]] std::optional<TranslationOutcome> normalizeComposeReply(const QString& reply);

} // namespace quill::ChatRoundTripRules
