#include "pinyin/CommandTranslationPlan.h"

namespace quill {

QList<PinyinGuardFragment> CommandTranslationPlan::fallbackPinyinGuards() const {
    QList<PinyinGuardFragment> guards = protectedPinyin;
    if (ambiguityRoute.isDirect())
        return guards;
    for (const auto& span : ambiguityRoute.spans())
        guards.append(PinyinGuardFragment{span.source, false, true});
    return guards;
}

} // namespace quill
