#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace quill {

/// The model's JSON reply to a command translation. Decoded only; values are not checked here (the
/// reply validation decides what unknown or inconsistent values mean).
struct TranslationPayload {
    QString status; ///< "ok", "unchanged" or "abstain" as asked
    QString text;
    std::optional<QString> inputType; ///< "english", "chinese", "pinyin", "mixed" or "uncertain" as asked
    std::optional<QString> interpretedChinese;
    /// 1-based number of the adopted candidate. A JSON number without a fraction (1 or 1.0) that fits
    /// in 64 bits; 1.5 or a string makes the whole reply undecodable.
    std::optional<qint64> candidateIndex;
    std::optional<QString> chineseTranslation;

    /// Keys "status", "text" (required strings), "input_type", "interpreted_chinese", "candidate_index",
    /// "chinese_translation" (missing or null is absent; another JSON type fails the whole value).
    [[nodiscard]] static Result<TranslationPayload, QString> fromJson(const QJsonObject& object);
    /// Decodes the UTF-8 bytes of a JSON object.
    [[nodiscard]] static Result<TranslationPayload, QString> decode(const QByteArray& utf8);

    friend bool operator==(const TranslationPayload&, const TranslationPayload&) = default;
};

} // namespace quill
