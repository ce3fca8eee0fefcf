#pragma once

#include "pinyin/AmbiguousPinyinResponse.h"
#include "pinyin/AmbiguousPinyinSpan.h"
#include "pinyin/TranslationOutcome.h"

#include <QList>
#include <QString>
#include <optional>

/// Reading and checking the model's decisions for ambiguous pinyin spans. Pure functions; every broken
/// contract yields none and the caller decides what to do.
namespace quill::CommandTranslationCore {

/// Strips thinking and fences, then decodes the text whole, its first object or its last object,
/// whichever decodes first.
[[nodiscard]] std::optional<AmbiguousPinyinResponse> decodeAmbiguousPinyinResponse(const QString& reply);

/// An ok outcome when every span has exactly one Han decision, the English holds no Han character and
/// none of the spans' pinyin, and the Chinese translation is present exactly when required; else none.
[[nodiscard]] std::optional<TranslationOutcome>
normalizeAmbiguousPinyin(const QString& reply, const QList<AmbiguousPinyinSpan>& spans,
                         bool requiresChineseTranslation);

/// The spans, in order, whose letters still appear in `text` under any spacing.
[[nodiscard]] QList<AmbiguousPinyinSpan> residualAmbiguousSpans(const QString& text,
                                                                const QList<AmbiguousPinyinSpan>& spans);

} // namespace quill::CommandTranslationCore
