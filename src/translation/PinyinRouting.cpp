#include "translation/PinyinRouting.h"

#include "pinyin/AmbiguousPinyinRouter.h"

namespace quill {

PinyinRouting detectorRouting(const PinyinDetector& detector) {
    return [router = AmbiguousPinyinRouter(detector)](const QString& text, PinyinDetector::Mode mode,
                                                      const QList<FullPinyinPhraseHint>& phraseHints) {
        return router.route(text, mode, phraseHints);
    };
}

} // namespace quill
