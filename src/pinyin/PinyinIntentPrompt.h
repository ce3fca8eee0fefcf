#pragma once

#include "pinyin/FullPinyinDecoder.h"

#include <QString>
#include <QStringList>
#include <optional>

/// The Chinese user message of a realtime word translation: recover the Chinese intent of a typed pinyin
/// or shuangpin token and translate it, in one response.
namespace quill::PinyinIntentPrompt {

struct RealtimeInput {
    /// Syllables joined by "'", tokens separated by spaces: the authoritative syllable boundaries.
    QString syllabified;
    /// The keys the user typed; absent for a run accumulated from several tokens.
    std::optional<QString> rawInput;
    /// Accepted for the caller's convenience; not used in the message.
    std::optional<QString> fallbackPinyin;
    std::optional<QString> appContext;    ///< the user's recent English output in the application
    std::optional<QString> screenContext; ///< the real text before the caret
    QStringList candidates;               ///< best first
    /// Which decoder path produced the candidates; asked of the shared decoder when absent.
    std::optional<FullPinyinDecoder::CandidateSource> candidateSource;
    /// Whole-phrase evidence for the syllables; asked of the shared decoder when absent.
    std::optional<bool> hasReliableWordEvidence;
    bool decodeFailed = false;
};

/// The message lines joined by "\n", without a trailing line feed.
[[nodiscard]] QString realtimeUserContent(const RealtimeInput& input);

} // namespace quill::PinyinIntentPrompt
