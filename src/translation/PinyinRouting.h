#pragma once

#include "pinyin/AmbiguousPinyinRoute.h"
#include "pinyin/FullPinyinPhraseHint.h"
#include "pinyin/PinyinDetector.h"

#include <QList>
#include <QString>
#include <functional>

namespace quill {

/// Chooses how a text's ambiguous pinyin is asked about: (text, detector mode, full-pinyin phrase hints)
/// to a route. The operations take it as a seam, so each path can be driven on its own.
using PinyinRouting = std::function<AmbiguousPinyinRoute(const QString& text, PinyinDetector::Mode mode,
                                                         const QList<FullPinyinPhraseHint>& phraseHints)>;

/// The application's routing: the ambiguity router over `detector`, which must outlive the result.
[[nodiscard]] PinyinRouting detectorRouting(const PinyinDetector& detector);

} // namespace quill
