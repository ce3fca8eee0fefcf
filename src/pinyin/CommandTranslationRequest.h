#pragma once

#include "pinyin/CommandTranslationPlan.h"
#include "pinyin/FullPinyinPhraseHint.h"
#include "pinyin/OpenPinyinIntentRequest.h"
#include "pinyin/PinyinGuardFragment.h"
#include "pinyin/ProtectedCommandTranslationSource.h"
#include "pinyin/ShuangpinDecoder.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

/// Preparing a command translation request: literal protection, phrase hints, guard fragments, the user
/// content between the source markers and the one-call open pinyin intent request. Pure functions.
namespace quill::CommandTranslationCore {

inline constexpr QStringView kSourceOpeningMarker = u"<<<QUILLORANE_SOURCE>>>";
inline constexpr QStringView kSourceClosingMarker = u"<<<END_QUILLORANE_SOURCE>>>";

/// Replaces every protected literal by a marker "⟪QX_LITERAL_k⟫" (k counts matches from 0, left to
/// right; a suffix "_i" avoids markers the text already holds). Source markers typed inside the text
/// are protected the same way, so the text can never close the source block it is placed in.
[[nodiscard]] ProtectedCommandTranslationSource protectSource(const QString& text);

/// Runs of 2 to 4 lower-case words, separated only by spaces or tabs, that the shared decoder knows as
/// an exact phrase; largest window first, scanning left to right.
[[nodiscard]] QList<FullPinyinPhraseHint> fullPinyinPhraseHints(const QString& text);

/// For each hint with reliable word evidence: the typed token (case-sensitive), then its pinyin.
[[nodiscard]] QList<PinyinGuardFragment> guardFragments(const QList<ShuangpinDecoder::Hint>& hints);

/// The optional Xiaohe and phrase-hint sections, then `original` between the source marker lines.
/// `original` is inserted as it is: pass the masked text of `protectSource`.
[[nodiscard]] QString userContent(const QString& original, const std::optional<QString>& xiaoheHint,
                                  const QList<FullPinyinPhraseHint>& fullPinyinHints);

/// True when the first occurrence of `span` in `text` has only punctuation, symbols and white space
/// around it. False for an empty span or one that does not occur.
[[nodiscard]] bool containsOnlyNonLanguageDelimitersOutside(const QString& span, const QString& text);

/// The complete one-call request for a plan whose whole text is one global two-step span that does not
/// analyse as an exact phrase; none for every other plan (the caller then uses its other strategies).
[[nodiscard]] std::optional<OpenPinyinIntentRequest>
openPinyinIntentRequest(const CommandTranslationPlan& plan, bool includeChineseTranslation,
                        const std::optional<QString>& referenceContext,
                        const std::optional<QString>& englishExpressionPreference);

/// The guards of a realtime word: with two or more syllables, the syllables joined by spaces
/// (case-insensitive, matched re-segmented) and the full-pinyin form (case-sensitive); else none.
[[nodiscard]] QList<PinyinGuardFragment> realtimeGuardFragments(const QString& syllabified,
                                                                const QString& fallbackPinyin);

} // namespace quill::CommandTranslationCore
