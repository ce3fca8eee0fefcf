/*
 * Converts abstain reasons to their raw strings and back; parsing compares against rawValue, so
 * each spelling is written once.
 */
#include "pinyin/TranslationAbstainReason.h"

namespace quill {

QString rawValue(TranslationAbstainReason reason) {
    switch (reason) {
    case TranslationAbstainReason::ambiguousPinyin:
        return QStringLiteral("ambiguous_pinyin");
    case TranslationAbstainReason::unreliableOutput:
        break;
    }
    return QStringLiteral("unreliable_output");
}

std::optional<TranslationAbstainReason> translationAbstainReasonFromRaw(const QString& raw) {
    // A new reason must be added to this list as well, or its raw value won't be recognised.
    for (const auto reason :
         {TranslationAbstainReason::ambiguousPinyin, TranslationAbstainReason::unreliableOutput}) {
        if (rawValue(reason) == raw)
            return reason;
    }
    return std::nullopt;
}

} // namespace quill
