#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace quill::legacy {

/// The decoder as it was before its tables became compact and its search ties cheap; kept only so the
/// benchmarks can run it side by side with the current one.
/// Turns syllabified full pinyin (syllables joined by "'", typed words separated by spaces) into ranked
/// Chinese candidates: an exact-phrase lookup first, otherwise a beam search over word and character
/// edges. Immutable after construction; `analyze` keeps its working state local, so any thread may call it.
class LegacyFullPinyinDecoder {
public:
    struct WordCandidate {
        QString text;
        qint64 frequency = 1;
        friend bool operator==(const WordCandidate&, const WordCandidate&) = default;
    };

    /// How the best candidate was formed; the raw values reach prompts and request bodies.
    enum class CandidateSource { exactPhrase, segmentedWords, mixedWordCharacter, characterOnly, none };

    struct CandidateAnalysis {
        QStringList candidates; ///< at most k, best first
        CandidateSource source = CandidateSource::none;
        int wordCoveredSyllables = 0;
        int syllableCount = 0;
        int unknownSyllables = 0;
        int softBoundaryCount = 0;
        bool crossedSoftBoundaries = false;

        /// Only an exact phrase, or several typed words each resolved by words without crossing
        /// between them, counts as reliable; a single word split into several words does not.
        [[nodiscard]] bool hasReliableWordEvidence() const;
        friend bool operator==(const CandidateAnalysis&, const CandidateAnalysis&) = default;
    };

    /// One partial reading of the search.
    struct SearchPath {
        QString text;
        double score = 0.0;
        int wordCoveredSyllables = 0;
        bool crossedSoftBoundaries = false;
    };

    struct ParsedInput {
        QStringList syllables;    ///< lower case
        QSet<int> softBoundaries; ///< index of the first syllable of every typed word after the first
    };

    using CharTable = QHash<QString, QStringList>;
    using WordTable = QHash<QString, QList<WordCandidate>>;
    /// Finds a resource file: (name, extension) -> file path.
    using ResourceLocator = std::function<std::optional<QString>(const QString& name, const QString& ext)>;

    static constexpr auto kCharResource = "pinyin_chars";
    static constexpr auto kCharExtension = "txt";
    static constexpr auto kWordResource = "word_pinyin";
    static constexpr auto kOverrideResource = "pinyin_overrides";
    static constexpr auto kWordExtension = "tsv";

    /// Empty tables: every syllable is unknown.
    LegacyFullPinyinDecoder() = default;
    /// Loads the three resource files through `locate`; missing or unreadable files give empty tables.
    explicit LegacyFullPinyinDecoder(const ResourceLocator& locate);
    /// Builds from tables already loaded; overrides go before the base entries of the same key.
    LegacyFullPinyinDecoder(CharTable chars, const WordTable& baseWords, const WordTable& overrides);

    /// A locator over one folder: `dir`/name.ext.
    [[nodiscard]] static ResourceLocator directoryLocator(const QString& dir);

    [[nodiscard]] CandidateAnalysis analyze(const QString& syllabified, int k) const;
    /// `hasReliableWordEvidence` of the analysis with k = 1.
    [[nodiscard]] bool hasWordCandidates(const QString& syllabified) const;

    [[nodiscard]] const CharTable& charTable() const { return m_charTable; }
    [[nodiscard]] const WordTable& wordTable() const { return m_wordTable; }
    [[nodiscard]] const QSet<QString>& validSyllables() const { return m_validSyllables; }

    [[nodiscard]] static QString rawValue(CandidateSource source);
    [[nodiscard]] static std::optional<CandidateSource> candidateSourceFromRaw(const QString& raw);

    /// Table file parsing, on the NFC form of the text. A CR before LF is kept, so CRLF does not end a
    /// line: files use bare LF.
    [[nodiscard]] static CharTable parseCharTable(const QString& text);
    [[nodiscard]] static WordTable parseWordTable(const QString& text);
    /// The file's text, or none when it is missing, unreadable or not UTF-8.
    [[nodiscard]] static std::optional<QString> readTableFile(const QString& path);

    [[nodiscard]] static ParsedInput parseInput(const QString& syllabified);
    /// Stable by score (highest first), then text in scalar order; first path of each text; at most `limit`.
    [[nodiscard]] static QList<SearchPath> topUniquePaths(const QList<SearchPath>& paths, qsizetype limit);

private:
    CharTable m_charTable;
    WordTable m_wordTable;
    QSet<QString> m_validSyllables;
};

[[nodiscard]] inline size_t qHash(LegacyFullPinyinDecoder::CandidateSource source, size_t seed = 0) noexcept {
    return qHash(LegacyFullPinyinDecoder::rawValue(source), seed);
}

} // namespace quill::legacy
