#pragma once

#include <QString>
#include <optional>

namespace quill {

/// Why a translation was withheld. Logs carry the raw value.
enum class TranslationAbstainReason {
    ambiguousPinyin,  ///< "ambiguous_pinyin"
    unreliableOutput, ///< "unreliable_output"
};

[[nodiscard]] QString rawValue(TranslationAbstainReason reason);
/// Exact, case-sensitive match of a raw value; none for any other text.
[[nodiscard]] std::optional<TranslationAbstainReason> translationAbstainReasonFromRaw(const QString& raw);

} // namespace quill
