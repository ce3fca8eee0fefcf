#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace quill {

/// The model's decisions for the ambiguous spans and its final English. Decoded only.
struct AmbiguousPinyinResponse {
    struct Decision {
        QString source; ///< the span's source exactly as sent
        QString choice; ///< the Chinese reading chosen for it

        /// "source" and "choice", both required strings.
        [[nodiscard]] static Result<Decision, QString> fromJson(const QJsonObject& object);
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    QList<Decision> decisions;
    QString text;
    std::optional<QString> chineseTranslation;

    /// "decisions" (an array of decisions) and "text" required; "chinese_translation" may be missing or
    /// null. Any bad element fails the whole value.
    [[nodiscard]] static Result<AmbiguousPinyinResponse, QString> fromJson(const QJsonObject& object);
    /// Decodes the UTF-8 bytes of a JSON object.
    [[nodiscard]] static Result<AmbiguousPinyinResponse, QString> decode(const QByteArray& utf8);

    friend bool operator==(const AmbiguousPinyinResponse&, const AmbiguousPinyinResponse&) = default;
};

} // namespace quill
