#pragma once

#include "pinyin/FullPinyinDecoder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quill {

/// Xiaohe double pinyin: every syllable is two keys, the initial and the final. Turns codes back into
/// full pinyin, builds one hint per code-like token of a text and formats the hints for the prompt.
/// Pure functions over constant tables; callable from any thread.
class ShuangpinDecoder {
public:
    struct Hint {
        QString encoded;               ///< the token as typed (lower-case ASCII letters)
        QString pinyin;                ///< decoded syllables joined by single spaces
        QStringList chineseCandidates; ///< best first; may be empty
        FullPinyinDecoder::CandidateSource candidateSource = FullPinyinDecoder::CandidateSource::none;
        bool reliableWordEvidence = false;
        friend bool operator==(const Hint&, const Hint&) = default;
    };

    /// Tells whether a lower-case token is English.
    using EnglishTest = std::function<bool(const QString& token)>;

    ShuangpinDecoder() = delete;

    /// The initial a key names ("" for a, o and e), or none for a key outside the layout.
    [[nodiscard]] static std::optional<QString> initial(QChar key);
    /// The final that `key` gives after `initialKey`, or none.
    [[nodiscard]] static std::optional<QString> final(QChar key, QChar initialKey);
    /// Full pinyin of a code (syllables joined by single spaces), or none. Syllables are not checked.
    [[nodiscard]] static std::optional<QString> decode(const QString& token);
    /// Maximal runs of ASCII letters, in order.
    [[nodiscard]] static QStringList asciiLetterTokens(const QString& text);
    /// One hint per lower-case token of two or more letters that is not English and decodes, analysed by
    /// `decoder` (the shared decoder by default) with k = 8.
    [[nodiscard]] static QList<Hint> makeTokenHints(const QString& text, const EnglishTest& isEnglish,
                                                    bool usePromptCandidatePolicy);
    [[nodiscard]] static QList<Hint> makeTokenHints(const QString& text, const EnglishTest& isEnglish,
                                                    bool usePromptCandidatePolicy,
                                                    const FullPinyinDecoder& decoder);
    /// The prompt-policy hints that have candidates.
    [[nodiscard]] static QList<Hint> commandTranslationTokenHints(const QString& text,
                                                                  const EnglishTest& isEnglish);
    /// One line per hint joined by "\n", or none for no hints.
    [[nodiscard]] static std::optional<QString> formattedHintBlock(const QList<Hint>& hints);
};

} // namespace quill
