/*
 * Pure helper rules for a round trip: the output token limit, a short prompt fingerprint for logs,
 * the reading of a header flag and the conversion of a structured reply into an outcome. They
 * share no state, and unusable input gives an empty optional instead of an error.
 */
#include "translation/ChatRoundTripRules.h"

#include "core/text/Text.h"
#include "pinyin/ModelReplyCleaning.h"

#include <QCryptographicHash>
#include <algorithm>

namespace quill::ChatRoundTripRules {

int outputTokenBudget(const QString& text, bool bilingual) {
    const qsizetype n = text::graphemeCount(text);
    if (n <= 40) {
        return bilingual ? 240 : 160;
    }
    if (n <= 120) {
        return bilingual ? 560 : 320;
    }
    // Clamp before narrowing: a huge text must not overflow the multiplication.
    const qsizetype capped = std::min<qsizetype>(n, 10'000);
    // 121 graphemes give 402 tokens, or 724 when bilingual. The upper limits take effect from 370
    // graphemes (900) and 540 (2400).
    return bilingual ? static_cast<int>(std::clamp<qsizetype>(4 * capped + 240, 560, 2400))
                     : static_cast<int>(std::clamp<qsizetype>(2 * capped + 160, 320, 900));
}

// Hashes the first system message only, or the empty string if there is none, and keeps 8 bytes as
// 16 hex digits.
QString systemPromptHash(const QList<Message>& messages) {
    QString system;
    const auto found = std::find_if(messages.begin(), messages.end(),
                                    [](const Message& message) { return message.role == u"system"; });
    if (found != messages.end()) {
        system = found->content;
    }
    const QByteArray digest = QCryptographicHash::hash(system.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

// Case is ignored but spaces are not: " 1" gives none.
std::optional<bool> upstreamFallbackFlag(const std::optional<QByteArray>& headerValue) {
    if (!headerValue) {
        return std::nullopt;
    }
    const QByteArray lowered = headerValue->toLower();
    if (lowered == "1" || lowered == "true" || lowered == "yes") {
        return true;
    }
    if (lowered == "0" || lowered == "false" || lowered == "no") {
        return false;
    }
    return std::nullopt;
}

std::optional<TranslationOutcome> normalizeComposeReply(const QString& reply) {
    const auto payload = CommandTranslationCore::decodeTranslationPayload(reply);
    if (!payload) {
        return std::nullopt;
    }
    if (payload->status == u"ok") {
        QString text = payload->text;
        // Pairs go first; otherwise "\r\n" would become two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        text = text::trimmed(text);
        // An "ok" status with only blank text is unusable, not an empty translation.
        if (text.isEmpty()) {
            return std::nullopt;
        }
        TranslationOutput output;
        output.text = text;
        return TranslationOutcome::ok(std::move(output));
    }
    if (payload->status == u"unchanged") {
        return TranslationOutcome::unchanged();
    }
    if (payload->status == u"abstain") {
        return TranslationOutcome::abstain(TranslationAbstainReason::unreliableOutput);
    }
    return std::nullopt;
}

} // namespace quill::ChatRoundTripRules
