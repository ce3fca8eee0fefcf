#pragma once

#include "pinyin/AmbiguousPinyinRoute.h"
#include "pinyin/FullPinyinPhraseHint.h"
#include "pinyin/PinyinGuardFragment.h"
#include "pinyin/ProtectedCommandTranslationSource.h"
#include "pinyin/ShuangpinDecoder.h"

#include <QList>
#include <QString>
#include <optional>

namespace quill {

/// Everything the language-model client prepares before it sends a command translation, filled in
/// field order.
struct CommandTranslationPlan {
    ProtectedCommandTranslationSource protectedSource;
    QString requestText;                               ///< the masked text of `protectedSource`
    QList<ShuangpinDecoder::Hint> shuangpinTokenHints; ///< Xiaohe mode only
    std::optional<QString> xiaoheHint;                 ///< Xiaohe mode only: the formatted hint block
    QList<FullPinyinPhraseHint> fullPinyinHints;
    QList<PinyinGuardFragment> protectedPinyin; ///< guards made from the shuangpin token hints
    AmbiguousPinyinRoute ambiguityRoute = AmbiguousPinyinRoute::direct();

    /// `protectedPinyin`, then for a route other than direct one case-insensitive, re-segmented guard
    /// per span source, in span order.
    [[nodiscard]] QList<PinyinGuardFragment> fallbackPinyinGuards() const;
};

} // namespace quill
