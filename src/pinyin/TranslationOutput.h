#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quill {

/// The result of a successful translation.
struct TranslationOutput {
    QString text; ///< the English that replaces the user's sentence
    std::optional<QString> chineseTranslation;
    std::optional<QString> interpretedChinese;
    /// Label of the ambiguity strategy that produced the text; set only by the language-model client.
    std::optional<QString> ambiguityStrategy;
    /// The official service's usage settlements of this result, confirmed after delivery.
    QStringList settlementIDs;

    friend bool operator==(const TranslationOutput&, const TranslationOutput&) = default;
};

} // namespace quill
