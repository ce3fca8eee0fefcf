#pragma once

#include "pinyin/WordSet.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace quill {

/// Decides, token by token, whether letters are English or pinyin, and splits pinyin into syllables.
/// Immutable after construction, so one instance is shared by every flow and thread.
class PinyinDetector {
public:
    enum class Mode { fullPinyin, shuangpin };

    /// The result of `evaluate`: too short, English, pinyin (with its syllables) or not pinyin.
    class Verdict {
    public:
        enum class Kind { tooShort, english, pinyin, notPinyin };

        [[nodiscard]] static Verdict tooShort() { return Verdict(Kind::tooShort, {}); }
        [[nodiscard]] static Verdict english() { return Verdict(Kind::english, {}); }
        [[nodiscard]] static Verdict pinyin(QStringList syllables) {
            return Verdict(Kind::pinyin, std::move(syllables));
        }
        [[nodiscard]] static Verdict notPinyin() { return Verdict(Kind::notPinyin, {}); }

        [[nodiscard]] Kind kind() const { return m_kind; }
        /// The syllables of a `pinyin` verdict (lower case, in order); empty for the other kinds.
        [[nodiscard]] const QStringList& syllables() const { return m_syllables; }
        friend bool operator==(const Verdict&, const Verdict&) = default;

    private:
        Verdict(Kind kind, QStringList syllables)
            : m_kind(kind)
            , m_syllables(std::move(syllables)) {}
        Kind m_kind;
        QStringList m_syllables;
    };

    static constexpr auto kSystemWordListPath = "/usr/share/dict/words";

    /// Builds `dictionary` from the word list at `wordListPath` (ignored silently when unreadable), the
    /// built-in lists and `additionalEnglishWords` (lower-cased).
    explicit PinyinDetector(const QSet<QString>& additionalEnglishWords = {},
                            const QString& wordListPath = QString::fromLatin1(kSystemWordListPath));

    /// The English words, in NFC; callers test membership of a lower-cased word.
    [[nodiscard]] const WordSet& dictionary() const { return m_dictionary; }

    [[nodiscard]] Verdict evaluate(const QString& token, Mode mode) const;
    [[nodiscard]] bool isCommandTranslationEnglishWord(const QString& word) const;
    /// The reading to translate when a token must be translated although it may be English, or none.
    [[nodiscard]] std::optional<QString> forcedTranslationToken(const QString& token, bool shuangpin) const;
    /// Each space-separated word that parses becomes its syllables joined by "'"; others stay as typed.
    [[nodiscard]] QString syllabify(const QString& text, Mode mode) const;

    /// Xiaohe syllables of a token when every one is a valid syllable, else none.
    [[nodiscard]] static std::optional<QStringList> parseShuangpin(const QString& token);
    /// Longest match first (6 characters down to 2; 1 only at the end), no backtracking; exact and
    /// case-sensitive. None for an empty token or when some position matches nothing.
    [[nodiscard]] static std::optional<QStringList> greedyParse(const QString& token,
                                                                const QSet<QString>& syllables);

    /// The shared decoder's syllables, or the 61-syllable fallback when it has none; chosen once.
    [[nodiscard]] static const QSet<QString>& validSyllables();
    /// The choice `validSyllables` makes, for a given decoder syllable set.
    [[nodiscard]] static QSet<QString> syllablesOrFallback(const QSet<QString>& decoderSyllables);
    [[nodiscard]] static const QSet<QString>& fallbackSyllables();
    /// English words that also parse as pinyin and still count as English ("pinyin").
    [[nodiscard]] static const QSet<QString>& canonicalEnglishPinyinLoans();

private:
    [[nodiscard]] std::optional<QStringList> parse(const QString& lowered, Mode mode) const;

    WordSet m_dictionary;
};

} // namespace quill
