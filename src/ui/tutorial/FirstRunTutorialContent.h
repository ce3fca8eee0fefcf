#pragma once

#include "translation/TranslationError.h"

#include <QString>

namespace quill {

/// The tutorial's fixed practice sentence, and how a model's answer to it is judged.
class FirstRunTutorialContent {
public:
    FirstRunTutorialContent() = delete;

    /// An English phrase ending in two full-pinyin syllables (更轻松).
    static inline const QString kPracticeSentence = QStringLiteral("Quillorane makes writing geng qingsong");
    static inline const QString kPinyinPart = QStringLiteral("geng qingsong");
    static inline const QString kPinyinCandidate = QStringLiteral("更轻松");

    /// Whether the answer really translated the pinyin: not empty, not the sentence itself, and no
    /// "geng" or "qingsong" left in any case, as a word or inside a run of letters.
    [[nodiscard]] static bool acceptsSuccessfulOutput(const QString& output);
    /// A short reason code of a failed translation, for the log.
    [[nodiscard]] static QString failureReason(const TranslationError& error);
};

} // namespace quill
