#pragma once

#include "pinyin/AmbiguousPinyinRoute.h"
#include "pinyin/AmbiguousPinyinSpan.h"
#include "pinyin/FullPinyinPhraseHint.h"
#include "pinyin/PinyinDetector.h"

#include <QList>
#include <QString>
#include <functional>

namespace quill {

/// Finds the stretches of a text that read as pinyin but may be something else, scores their risk and
/// picks the translation strategy. Purely local and deterministic; reads the detector and the shared
/// full-pinyin decoder, both immutable, so calls may run on any thread.
class AmbiguousPinyinRouter {
public:
    /// `detector` must outlive the router (the application's one detector).
    explicit AmbiguousPinyinRouter(const PinyinDetector& detector)
        : m_detector(detector) {}

    [[nodiscard]] const PinyinDetector& detector() const { return m_detector.get(); }

    [[nodiscard]] AmbiguousPinyinRoute route(const QString& text, PinyinDetector::Mode mode,
                                             const QList<FullPinyinPhraseHint>& phraseHints) const;
    /// Phrase spans in hint order, then token spans in text order.
    [[nodiscard]] QList<AmbiguousPinyinSpan>
    discoverSpans(const QString& text, PinyinDetector::Mode mode,
                  const QList<FullPinyinPhraseHint>& phraseHints) const;
    /// The highest span score with the one-word and naming adjustments; the lowest integer without spans.
    [[nodiscard]] int riskScore(const QString& text, const QList<AmbiguousPinyinSpan>& spans) const;
    /// At least two English words of the text lie outside the span.
    [[nodiscard]] bool hasEnoughSurroundingEnglish(const QString& text,
                                                   const AmbiguousPinyinSpan& span) const;
    /// Whether the whitespace-delimited chunk around [start, end) looks like code, a placeholder or a path.
    [[nodiscard]] static bool isProtectedTokenRange(qsizetype start, qsizetype end, const QString& text);

private:
    [[nodiscard]] bool isKnownEnglish(const AmbiguousPinyinSpan& span) const;

    std::reference_wrapper<const PinyinDetector> m_detector;
};

} // namespace quill
