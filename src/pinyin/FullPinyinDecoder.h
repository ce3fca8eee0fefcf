#pragma once

#include "pinyin/PinyinTable.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

/// Turns syllabified full pinyin (syllables joined by "'", typed words separated by spaces) into ranked
/// Chinese candidates: an exact-phrase lookup first, otherwise a beam search over word and character
/// edges. Immutable after construction; `analyze` keeps its working state local, so any thread may call it.
class FullPinyinDecoder {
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

    /// Tables as plain maps: what the parsers give and what tests build by hand.
    using CharTable = QHash<QString, QStringList>;
    using WordTable = QHash<QString, QList<WordCandidate>>;
    /// Finds a resource file: (name, extension) -> file path.
    using ResourceLocator = std::function<std::optional<QString>(const QString& name, const QString& ext)>;

    static constexpr auto kCharResource = "pinyin_chars";
    static constexpr auto kCharExtension = "txt";
    static constexpr auto kWordResource = "word_pinyin";
    static constexpr auto kOverrideResource = "pinyin_overrides";
    static constexpr auto kWordExtension = "tsv";
    /// The three tables above in one file the build makes from them (see `PinyinTableFile`).
    static constexpr auto kCompiledResource = "pinyin_tables";
    static constexpr auto kCompiledExtension = "bin";

    /// Empty tables: every syllable is unknown.
    FullPinyinDecoder() = default;
    /// Loads the three resource files through `locate`; missing or unreadable files give empty tables.
    /// The compiled tables are used instead when `locate` finds them made from those same files.
    explicit FullPinyinDecoder(const ResourceLocator& locate);
    /// Builds from tables already loaded; overrides go before the base entries of the same key.
    FullPinyinDecoder(const CharTable& chars, const WordTable& baseWords, const WordTable& overrides);

    /// The process-wide decoder, loaded on first access (thread-safe; concurrent first callers wait)
    /// from the application's resources, unless `installShared` supplied one first.
    [[nodiscard]] static const FullPinyinDecoder& shared();
    /// Starts loading the shared decoder on a worker thread and returns at once; a later `shared()`
    /// waits for that load instead of loading again. Calls after the first do nothing.
    static void preloadShared();
    /// Makes `decoder` the shared instance. Only possible before the first `shared()` access (returns
    /// false afterwards); used by tests and tools.
    static bool installShared(std::shared_ptr<const FullPinyinDecoder> decoder);
    /// The locator of the shared instance: the "pinyin" folder of the application's resources.
    [[nodiscard]] static ResourceLocator applicationResourceLocator();
    /// A locator over one folder: `dir`/name.ext.
    [[nodiscard]] static ResourceLocator directoryLocator(const QString& dir);

    [[nodiscard]] CandidateAnalysis analyze(const QString& syllabified, int k) const;
    /// The candidates `analyze` gives when `syllabified` is an exact phrase (at most k, best first); empty
    /// when it is none. A plain lookup: no search runs.
    [[nodiscard]] QStringList exactPhraseCandidates(const QString& syllabified, int k) const;
    /// `hasReliableWordEvidence` of the analysis with k = 1.
    [[nodiscard]] bool hasWordCandidates(const QString& syllabified) const;

    [[nodiscard]] const PinyinTable& charTable() const { return m_charTable; }
    [[nodiscard]] const PinyinTable& wordTable() const { return m_wordTable; }
    /// The candidate characters of one syllable, best first.
    [[nodiscard]] QStringList characterCandidates(const QString& syllable) const;
    /// The words of one key (syllables joined by "'"), best first.
    [[nodiscard]] QList<WordCandidate> wordCandidates(const QString& key) const;
    [[nodiscard]] const QSet<QString>& validSyllables() const { return m_validSyllables; }
    /// Syllables of the longest word key.
    [[nodiscard]] int longestWordSyllables() const { return m_longestWordSyllables; }

    [[nodiscard]] static QString rawValue(CandidateSource source);
    [[nodiscard]] static std::optional<CandidateSource> candidateSourceFromRaw(const QString& raw);

    /// What the compiled tables record of the three resource files `locate` finds.
    [[nodiscard]] static quint64 sourceFingerprint(const ResourceLocator& locate);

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
    [[nodiscard]] static QString lookupKey(const QString& syllabified);
    void indexTables(int longestWordSyllables);

    PinyinTable m_charTable;
    PinyinTable m_wordTable;
    QSet<QString> m_validSyllables;
    int m_longestWordSyllables = 0; ///< syllables of the longest word key
};

[[nodiscard]] inline size_t qHash(FullPinyinDecoder::CandidateSource source, size_t seed = 0) noexcept {
    return qHash(FullPinyinDecoder::rawValue(source), seed);
}

} // namespace quill
