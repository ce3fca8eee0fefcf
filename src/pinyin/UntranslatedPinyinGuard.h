#pragma once

#include "pinyin/FullPinyinPhraseHint.h"
#include "pinyin/PinyinGuardFragment.h"
#include "pinyin/TranslationOutcome.h"

#include <QList>
#include <QString>
#include <optional>

/// Guarding an accepted output against pinyin that survived untranslated.
namespace quill::CommandTranslationCore {

/// `protectedPinyin`, plus one case-insensitive guard per phrase hint whose candidates occur in the
/// interpreted Chinese (re-segmented when the hint is an exact phrase the interpretation confirms).
/// English input or no interpretation adds nothing.
[[nodiscard]] QList<PinyinGuardFragment> outputGuardFragments(
    const QList<PinyinGuardFragment>& protectedPinyin, const QList<FullPinyinPhraseHint>& ambiguousFullPinyin,
    const std::optional<QString>& inputType, const std::optional<QString>& interpretedChinese);

/// Turns an ok outcome whose text still holds a guarded fragment into abstain(unreliableOutput), so the
/// sentence stays as typed; every other outcome passes unchanged.
[[nodiscard]] TranslationOutcome
protectAgainstUntranslatedPinyin(const TranslationOutcome& outcome,
                                 const QList<PinyinGuardFragment>& fragments);

} // namespace quill::CommandTranslationCore
