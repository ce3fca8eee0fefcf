/*
 * Loads pinyin tables and ranks Chinese candidates for syllabified input. Construction fills a
 * character table and a word table, from one compiled file or by parsing text files, then derives
 * the valid syllables and the longest word length. The analysis looks up the whole input as one
 * word key and, only if that fails, describes word and character edges by position and lets the
 * beam search combine them. One process-wide decoder sits in a slot with a mutex and a once flag;
 * installing or preloading it has an effect only until its first access is recorded there.
 */
#include "pinyin/FullPinyinDecoder.h"

#include "core/resources/AppResources.h"
#include "core/text/Text.h"
#include "pinyin/PinyinBeamSearch.h"
#include "pinyin/PinyinTableFile.h"
#include "pinyin/PinyinText.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <malloc.h>
#include <mutex>
#include <thread>
#include <vector>

namespace quill {

namespace {

// Given to a syllable that has no character entries. A first-ranked character scores about -8 and
// a word edge at least 4.19, so this placeholder is much the weaker choice.
constexpr double kUnknownEdgeScore = -18.0;
constexpr QStringView kUnknownEdgeText = u"\u00B7";

/// Calls `line` for each line of `text`: lines end at an LF, but a CR directly before the LF joins the
/// two lines (CR LF is one character).
template <typename LineFn> void forEachLine(QStringView text, LineFn&& line) {
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1)) {
        // Skipping without moving `start` keeps the CR LF inside the line: "a\r\nb\nc" gives
        // "a\r\nb" and then "c".
        if (at > 0 && text.at(at - 1) == u'\r')
            continue;
        line(text.sliced(start, at - start));
        start = at + 1;
    }
    // The rest after the last LF is passed on even when empty, so text ending in LF gives one
    // extra empty line. Callers must tolerate that; both skip it because it has no TAB.
    line(text.sliced(start));
}

/// Base-10 integer with an optional sign; none when it does not parse or overflows.
std::optional<qint64> parseFrequency(QStringView s) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    // Rejects empty text as well as a lone sign.
    if (i == s.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 the digit 7 still fits (the qint64 maximum), while 8 is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    // The value is at most the qint64 maximum, so negating it cannot overflow. The lowest qint64
    // itself does not parse, because its digits exceed that maximum.
    return negative ? -value : value;
}

/// Entries "word frequency" separated by "|", leading spaces ignored; a missing or unreadable
/// frequency is 1.
void addEntries(PinyinTable::Builder& builder, QStringView rest) {
    // When `from` equals the size, one last round sees an empty entry and skips it, so empty text
    // and a trailing bar add nothing. "ab 12||cd" adds "ab" with 12 and "cd" with 1.
    for (qsizetype from = 0; from <= rest.size();) {
        qsizetype bar = rest.indexOf(u'|', from);
        if (bar < 0)
            bar = rest.size();
        QStringView entry = rest.sliced(from, bar - from);
        from = bar + 1;
        qsizetype start = 0;
        while (start < entry.size() && entry.at(start) == u' ')
            ++start;
        entry = entry.sliced(start);
        if (entry.isEmpty())
            continue;
        // The first space ends the word and all that follows must be one integer. "ab 5 6"
        // therefore gives "ab" with frequency 1, because "5 6" does not parse.
        const qsizetype space = entry.indexOf(u' ');
        if (space < 0)
            builder.addEntry(entry, 1);
        else
            builder.addEntry(entry.first(space), parseFrequency(entry.sliced(space + 1)).value_or(1));
    }
}

/// Syllable, TAB, candidate characters; lines without a syllable or characters are skipped.
void addCharLines(PinyinTable::Builder& builder, const QString& text) {
    forEachLine(QStringView(text), [&builder](QStringView line) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0 || tab == line.size() - 1)
            return;
        builder.beginKey(line.first(tab));
        // Characters are added in file order, and that order matters: `analyze` takes the position
        // of a character among its syllable's entries as its rank.
        for (const QString& character : pinyintext::characters(line.sliced(tab + 1).toString()))
            builder.addEntry(character);
    });
}

/// Key, TAB, entries; lines without a TAB or without entries are skipped.
void addWordLines(PinyinTable::Builder& builder, const QString& text, bool overriding) {
    forEachLine(QStringView(text), [&builder, overriding](QStringView line) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            return;
        builder.beginKey(line.first(tab), overriding);
        addEntries(builder, line.sliced(tab + 1));
    });
}

// Normalizes before splitting, so keys and characters are stored in one Unicode form.
PinyinTable charTableOf(const QString& text) {
    PinyinTable::Builder builder;
    addCharLines(builder, pinyintext::normalized(text));
    return std::move(builder).build();
}

PinyinTable wordTableOf(const QString& base, const QString& overrides) {
    const QString normalizedBase = pinyintext::normalized(base);
    const QString normalizedOverrides = pinyintext::normalized(overrides);
    // The pool holds a part of the text; entries and keys are about one per 20 units.
    const qsizetype units = normalizedBase.size() + normalizedOverrides.size();
    PinyinTable::Builder builder;
    // Sizes are estimates from the text length: 1,600,000 units ask for 80,000, 100,000 and
    // 1,600,000.
    builder.reserve(units / 20, units / 16, units);
    // Base lines go in first and the override lines second with the flag set; the constructor that
    // takes plain maps feeds its builder in the same order.
    addWordLines(builder, normalizedBase, false);
    addWordLines(builder, normalizedOverrides, true);
    return std::move(builder).build();
}

std::optional<QString> locateResource(const FullPinyinDecoder::ResourceLocator& locate, const char* name,
                                      const char* ext) {
    // Calling an empty std::function throws, so a missing locator counts as "resource not found".
    if (!locate)
        return std::nullopt;
    return locate(QString::fromLatin1(name), QString::fromLatin1(ext));
}

using SourcePaths = std::array<std::optional<QString>, 3>;

// The positions are fixed: characters, words, overrides. `loadTables` reads them by index and the
// fingerprint is taken over the same array, so a file that is not found keeps its place as an
// empty optional.
SourcePaths sourcePaths(const FullPinyinDecoder::ResourceLocator& locate) {
    using Decoder = FullPinyinDecoder;
    return {locateResource(locate, Decoder::kCharResource, Decoder::kCharExtension),
            locateResource(locate, Decoder::kWordResource, Decoder::kWordExtension),
            locateResource(locate, Decoder::kOverrideResource, Decoder::kWordExtension)};
}

// A file that was not found and one that cannot be read both become empty text, which parses to an
// empty table instead of stopping the load.
QString textOf(const std::optional<QString>& path) {
    return path ? FullPinyinDecoder::readTableFile(*path).value_or(QString()) : QString();
}

// Counts separators plus one, so "ni'hao'ma" is 3. A table without keys gives 0, and then
// `analyze` builds no word edges.
int longestKeySyllables(const PinyinTable& words) {
    int longest = 0;
    for (qsizetype k = 0; k < words.size(); ++k)
        longest = std::max(longest, int(words.keyAt(k).count(u'\'')) + 1);
    return longest;
}

/// The compiled tables when `locate` finds them made from the files in `sources`, else the parsed files.
PinyinTableFile::Tables loadTables(const FullPinyinDecoder::ResourceLocator& locate,
                                   const SourcePaths& sources) {
    using Decoder = FullPinyinDecoder;
    // Two things can send control on to the text files: no compiled file is found, or loading it
    // against the fingerprint of the present sources gives nothing.
    if (const auto compiled =
            locateResource(locate, Decoder::kCompiledResource, Decoder::kCompiledExtension)) {
        if (auto tables = PinyinTableFile::load(*compiled, PinyinTableFile::sourceFingerprint(sources)))
            return std::move(*tables);
    }
    // The 0 only fills the field until the next statement, which needs the finished word table to
    // measure its keys.
    PinyinTableFile::Tables tables{charTableOf(textOf(sources[0])),
                                   wordTableOf(textOf(sources[1]), textOf(sources[2])), 0};
    tables.longestWordSyllables = longestKeySyllables(tables.words);
    // Reading the files takes a few megabytes for a moment; hand them back rather than keep them
    // resident for the life of the process.
    malloc_trim(0);
    return tables;
}

/// The shared instance: an installed one, else loaded from the application's resources.
struct SharedSlot {
    // Destroying a joinable std::thread ends the process. This body runs before the members are
    // destroyed, so the loader finishes while the mutex, flag and pointers it uses still exist.
    ~SharedSlot() {
        if (loader.joinable())
            loader.join();
    }
    // Guards `loader`, `accessed` and `installed`. `instance` is not under it: it is written once
    // inside `call_once` and read only after that call returns.
    std::mutex mutex;
    std::thread loader;
    std::once_flag once;
    // Set when the first access begins, before any loading, and never cleared.
    bool accessed = false;
    std::shared_ptr<const FullPinyinDecoder> installed;
    std::shared_ptr<const FullPinyinDecoder> instance;
};

SharedSlot& sharedSlot() {
    // A local static is created on first use, in a thread-safe way, and destroyed at exit, where
    // its destructor waits for a running loader.
    static SharedSlot slot;
    return slot;
}

} // namespace

/// The syllables of `syllabified` in lower case joined by "'", as `parseInput` reads them; in one pass
/// when the input is ASCII.
QString FullPinyinDecoder::lookupKey(const QString& syllabified) {
    // The loop below lowers only A to Z, so other input takes the general path. Both must build
    // the key that `analyze` looks up, or the two exact lookups would disagree.
    if (!pinyintext::isAscii(syllabified))
        return parseInput(syllabified).syllables.join(u'\'');
    QString key;
    key.reserve(syllabified.size());
    // A separator is remembered here and written only when another character follows, so leading,
    // trailing and repeated ones vanish: " Ni  hao' " becomes "ni'hao".
    bool separate = false;
    for (const QChar c : syllabified) {
        if (c == u' ' || c == u'\'') {
            separate = !key.isEmpty();
            continue;
        }
        if (separate)
            key += u'\'';
        separate = false;
        key += c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
    }
    return key;
}

bool FullPinyinDecoder::CandidateAnalysis::hasReliableWordEvidence() const {
    // An exact phrase returns from `analyze` before unknown syllables are counted, so that count
    // can rule out only results of the search.
    if (unknownSyllables != 0 || wordCoveredSyllables < 1)
        return false;
    return source == CandidateSource::exactPhrase ||
           (source == CandidateSource::segmentedWords && softBoundaryCount > 0 && !crossedSoftBoundaries);
}

FullPinyinDecoder::FullPinyinDecoder(const ResourceLocator& locate) {
    PinyinTableFile::Tables tables = loadTables(locate, sourcePaths(locate));
    m_charTable = std::move(tables.chars);
    m_wordTable = std::move(tables.words);
    // Must come after the two moves, because it reads the keys of `m_charTable`.
    indexTables(tables.longestWordSyllables);
}

quint64 FullPinyinDecoder::sourceFingerprint(const ResourceLocator& locate) {
    return PinyinTableFile::sourceFingerprint(sourcePaths(locate));
}

FullPinyinDecoder::FullPinyinDecoder(const CharTable& chars, const WordTable& baseWords,
                                     const WordTable& overrides) {
    PinyinTable::Builder charBuilder(true);
    for (auto it = chars.cbegin(); it != chars.cend(); ++it) {
        charBuilder.beginKey(it.key());
        for (const QString& character : it.value())
            charBuilder.addEntry(character);
    }
    m_charTable = std::move(charBuilder).build();
    PinyinTable::Builder wordBuilder;
    // The overrides come second, and the pointer comparison marks that pass as the overriding one.
    for (const auto* table : {&baseWords, &overrides}) {
        for (auto it = table->cbegin(); it != table->cend(); ++it) {
            wordBuilder.beginKey(it.key(), table == &overrides);
            for (const WordCandidate& candidate : it.value())
                wordBuilder.addEntry(candidate.text, candidate.frequency);
        }
    }
    m_wordTable = std::move(wordBuilder).build();
    indexTables(longestKeySyllables(m_wordTable));
}

// The longest word length is passed in, not measured here, because compiled tables already bring
// it along.
void FullPinyinDecoder::indexTables(int longestWordSyllables) {
    m_validSyllables.reserve(m_charTable.size());
    for (qsizetype k = 0; k < m_charTable.size(); ++k)
        m_validSyllables.insert(m_charTable.keyAt(k).toString());
    m_longestWordSyllables = longestWordSyllables;
}

// The syllable is looked up as given; lower-casing happens in `parseInput`, not here.
QStringList FullPinyinDecoder::characterCandidates(const QString& syllable) const {
    return m_charTable.texts(syllable);
}

QList<FullPinyinDecoder::WordCandidate> FullPinyinDecoder::wordCandidates(const QString& key) const {
    QList<WordCandidate> candidates;
    for (const PinyinTable::Entry& entry : m_wordTable.entries(key))
        candidates.append(WordCandidate{m_wordTable.text(entry).toString(), entry.frequency});
    return candidates;
}

const FullPinyinDecoder& FullPinyinDecoder::shared() {
    auto& slot = sharedSlot();
    // Concurrent first callers block here until `instance` is set. If loading throws, the flag
    // stays unset and the next caller tries again.
    std::call_once(slot.once, [&slot] {
        std::shared_ptr<const FullPinyinDecoder> installed;
        {
            // Marking the access and taking the installed decoder under one lock leaves no gap: an
            // install comes earlier and is used, or later and is refused. The lock ends before the
            // slow load, so other users of the slot need not wait for it.
            const std::lock_guard lock(slot.mutex);
            slot.accessed = true;
            installed = slot.installed;
        }
        slot.instance = installed ? std::move(installed)
                                  : std::make_shared<const FullPinyinDecoder>(applicationResourceLocator());
    });
    return *slot.instance;
}

void FullPinyinDecoder::preloadShared() {
    auto& slot = sharedSlot();
    const std::lock_guard lock(slot.mutex);
    // `joinable` covers the time between starting the worker and its recording the access;
    // `accessed` covers a load begun by a direct `shared()` call.
    if (slot.loader.joinable() || slot.accessed)
        return;
    // The worker's `shared()` needs the mutex held here, so it gets past that point only after
    // this function returns.
    slot.loader = std::thread([] { [[maybe_unused]] const FullPinyinDecoder& decoder = shared(); });
}

bool FullPinyinDecoder::installShared(std::shared_ptr<const FullPinyinDecoder> decoder) {
    auto& slot = sharedSlot();
    const std::lock_guard lock(slot.mutex);
    // A null decoder is refused too, so false does not always mean too late. Before the first
    // access a second install replaces the first.
    if (slot.accessed || !decoder)
        return false;
    slot.installed = std::move(decoder);
    return true;
}

FullPinyinDecoder::ResourceLocator FullPinyinDecoder::applicationResourceLocator() {
    return [](const QString& name, const QString& ext) {
        return AppResources::shared().url(QStringLiteral("pinyin/") + name, ext);
    };
}

FullPinyinDecoder::ResourceLocator FullPinyinDecoder::directoryLocator(const QString& dir) {
    // `dir` is captured by value, so the locator may outlive the argument. Name "pinyin_chars"
    // with "txt" gives the path of pinyin_chars.txt in that folder.
    return [dir](const QString& name, const QString& ext) -> std::optional<QString> {
        const QString path = QDir(dir).filePath(name + QLatin1Char('.') + ext);
        return QFile::exists(path) ? std::optional<QString>(path) : std::nullopt;
    };
}

std::optional<QString> FullPinyinDecoder::readTableFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Decoded straight from the mapped file: no second copy of the bytes.
    const qint64 size = file.size();
    // An empty file is not mapped and goes through `readAll`, so it yields empty text, not "none".
    // A failed mapping takes the same path.
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    // `fromRawData` does not own the bytes: they stay valid only while `file` keeps the mapping,
    // so `bytes` must not leave this function.
    const QByteArray bytes =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size) : file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoding happens in the conversion to QString, so the type must be spelled out and
    // `hasError` asked only afterwards. The result owns its text and outlives the mapping.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

FullPinyinDecoder::CharTable FullPinyinDecoder::parseCharTable(const QString& text) {
    const PinyinTable table = charTableOf(text);
    CharTable hash;
    hash.reserve(table.size());
    // Going through the built table applies the same line rules as loading. The order of entries
    // within a key is kept; the order of keys is lost in the hash.
    for (qsizetype k = 0; k < table.size(); ++k) {
        QStringList characters;
        for (const PinyinTable::Entry& entry : table.entriesAt(k))
            characters.append(table.text(entry).toString());
        hash.insert(table.keyAt(k).toString(), characters);
    }
    return hash;
}

FullPinyinDecoder::WordTable FullPinyinDecoder::parseWordTable(const QString& text) {
    const PinyinTable table = wordTableOf(text, QString());
    WordTable hash;
    hash.reserve(table.size());
    for (qsizetype k = 0; k < table.size(); ++k) {
        QList<WordCandidate> candidates;
        for (const PinyinTable::Entry& entry : table.entriesAt(k))
            candidates.append(WordCandidate{table.text(entry).toString(), entry.frequency});
        hash.insert(table.keyAt(k).toString(), candidates);
    }
    return hash;
}

FullPinyinDecoder::ParsedInput FullPinyinDecoder::parseInput(const QString& syllabified) {
    ParsedInput parsed;
    const QStringList words = pinyintext::splitDroppingEmpty(syllabified, u' ');
    for (qsizetype w = 0; w < words.size(); ++w) {
        // The number of syllables so far is the index of the next one: "ni'hao shi'jie" gives four
        // syllables and the boundary 2. A typed word made only of apostrophes adds no syllable, so
        // a boundary may also equal the final count.
        if (w > 0)
            parsed.softBoundaries.insert(static_cast<int>(parsed.syllables.size()));
        for (const QString& part : pinyintext::splitDroppingEmpty(words.at(w), u'\''))
            parsed.syllables.append(pinyintext::lowered(part));
    }
    return parsed;
}

QList<FullPinyinDecoder::SearchPath> FullPinyinDecoder::topUniquePaths(const QList<SearchPath>& paths,
                                                                       qsizetype limit) {
    return PinyinBeamSearch::topUnique(paths, limit);
}

FullPinyinDecoder::CandidateAnalysis FullPinyinDecoder::analyze(const QString& syllabified, int k) const {
    CandidateAnalysis analysis;
    // Without a positive limit or any syllable the default analysis is returned, with source
    // `none` and zero counts.
    if (k < 1)
        return analysis;
    const ParsedInput input = parseInput(syllabified);
    const auto n = static_cast<int>(input.syllables.size());
    if (n == 0)
        return analysis;
    analysis.syllableCount = n;
    analysis.softBoundaryCount = static_cast<int>(input.softBoundaries.size());

    // Spaces and apostrophes are equal in this key, so "xi an" finds the entry "xi'an". Such a hit
    // leaves `crossedSoftBoundaries` false even when it spans typed words.
    const auto exact = m_wordTable.entries(input.syllables.join(u'\''));
    if (!exact.empty()) {
        for (size_t e = 0; e < exact.size() && e < size_t(k); ++e)
            analysis.candidates.append(m_wordTable.text(exact[e]).toString());
        analysis.source = CandidateSource::exactPhrase;
        analysis.wordCoveredSyllables = n;
        return analysis;
    }

    // The width is 32 for k = 1 and 60 for k = 5; the edge limit is 8 and 10. Widening k before
    // multiplying avoids int overflow.
    const qsizetype beamWidth = std::max<qsizetype>(12 * qsizetype(k), 32);
    const qsizetype edgeLimit = 2 * std::max<qsizetype>(k, 4);

    std::vector<bool> isBoundary(size_t(n) + 1, false);
    for (const int b : input.softBoundaries) {
        // The upper end is included because `parseInput` can report a boundary after the last
        // syllable.
        if (b >= 0 && b <= n)
            isBoundary[size_t(b)] = true;
    }
    // Boundaries below each position, to tell whether i < b < j for some boundary b.
    std::vector<int> boundariesBelow(size_t(n) + 2, 0);
    // Entry p + 1 counts the boundaries at positions 0 to p. For "ni hao ma", with boundaries 1
    // and 2, the array is 0, 0, 1, 2, 2.
    for (int p = 0; p <= n; ++p)
        boundariesBelow[size_t(p) + 1] = boundariesBelow[size_t(p)] + (isBoundary[size_t(p)] ? 1 : 0);

    // Appends the edges that leave position i. An edge to j covers syllables i to j - 1.
    const auto edgesAt = [&](int i, std::vector<PinyinBeamSearch::Edge>& edges) {
        QString key;
        // No key is longer than the longest word, so longer keys are neither built nor looked up.
        for (int j = i + 1; j <= std::min(n, i + m_longestWordSyllables); ++j) {
            // The key grows by one syllable each round, "ni" and then "ni'hao", so it is not
            // rebuilt for every length.
            if (j > i + 1)
                key += u'\'';
            key += input.syllables.at(j - 1);
            const auto found = m_wordTable.entries(key);
            // Counts boundaries from i + 1 to j - 1; one at either end is not crossed. In "ni hao
            // ma", edge 0 to 2 gives 1 - 0, so it crosses, while edge 1 to 2 gives 1 - 1.
            const bool crosses = boundariesBelow[size_t(j)] - boundariesBelow[size_t(i) + 1] > 0;
            const int covered = j - i;
            for (size_t e = 0; e < found.size() && qsizetype(e) < edgeLimit; ++e) {
                // Coverage weighs most, frequency only by its logarithm, and each word costs 0.5.
                // Two syllables with frequency 99 score 8 + 4.61 - 0.5 = 12.11. Frequencies can be
                // parsed as zero or negative; raising them to 1 keeps the logarithm defined.
                const double score =
                    4.0 * covered + std::log(double(std::max<qint64>(found[e].frequency, 1)) + 1.0) - 0.5;
                edges.push_back({j, m_wordTable.text(found[e]), score, covered, crosses});
            }
        }
        const auto chars = m_charTable.entries(input.syllables.at(i));
        if (!chars.empty()) {
            for (size_t r = 0; r < chars.size() && qsizetype(r) < edgeLimit; ++r) {
                // Rank 3 after the first syllable scores -8 - 0.9 - 0.15 = -9.05. The covered
                // count of 0 in the edge keeps characters out of the word coverage judged below.
                const double score = -8.0 - 0.3 * double(r) - (i > 0 ? 0.15 : 0.0);
                edges.push_back({i + 1, m_charTable.text(chars[r]), score, 0, false});
            }
        } else {
            // Ensures that every position has an edge to the next one, so an unknown syllable does
            // not cut the input in two.
            edges.push_back({i + 1, kUnknownEdgeText, kUnknownEdgeScore, 0, false});
        }
    };
    const QList<SearchPath> final = PinyinBeamSearch::run(n, isBoundary, beamWidth, k, edgesAt);

    // Counts occurrences, so a repeated unknown syllable counts each time, even where a word edge
    // covers it.
    for (const QString& syllable : input.syllables) {
        if (!m_charTable.contains(syllable))
            ++analysis.unknownSyllables;
    }
    if (final.isEmpty()) {
        analysis.source = CandidateSource::none;
        return analysis;
    }
    for (const auto& path : final)
        analysis.candidates.append(path.text);
    // Coverage, crossing and source describe the first path only; the other candidates may have
    // been formed differently.
    const SearchPath& best = final.constFirst();
    analysis.wordCoveredSyllables = best.wordCoveredSyllables;
    analysis.crossedSoftBoundaries = best.crossedSoftBoundaries;
    // A single word over the whole input has already returned as an exact phrase, so full coverage
    // here means at least two words. With n = 4, a coverage of 2 is mixed.
    if (best.wordCoveredSyllables == n)
        analysis.source = CandidateSource::segmentedWords;
    else if (best.wordCoveredSyllables == 0)
        analysis.source = CandidateSource::characterOnly;
    else
        analysis.source = CandidateSource::mixedWordCharacter;
    return analysis;
}

QStringList FullPinyinDecoder::exactPhraseCandidates(const QString& syllabified, int k) const {
    QStringList candidates;
    if (k < 1)
        return candidates;
    const auto exact = m_wordTable.entries(lookupKey(syllabified));
    for (size_t e = 0; e < exact.size() && e < size_t(k); ++e)
        candidates.append(m_wordTable.text(exact[e]).toString());
    return candidates;
}

bool FullPinyinDecoder::hasWordCandidates(const QString& syllabified) const {
    // One candidate is enough, because the verdict rests on the best path alone.
    return analyze(syllabified, 1).hasReliableWordEvidence();
}

QString FullPinyinDecoder::rawValue(CandidateSource source) {
    // There is no default case, so compilers can warn when an enumerator is added but not handled.
    // These strings are also what `qHash` hashes and what `candidateSourceFromRaw` compares.
    switch (source) {
    case CandidateSource::exactPhrase:
        return QStringLiteral("exact_phrase");
    case CandidateSource::segmentedWords:
        return QStringLiteral("segmented_words");
    case CandidateSource::mixedWordCharacter:
        return QStringLiteral("mixed_word_character");
    case CandidateSource::characterOnly:
        return QStringLiteral("character_only");
    case CandidateSource::none:
        break;
    }
    return QStringLiteral("none");
}

std::optional<FullPinyinDecoder::CandidateSource>
FullPinyinDecoder::candidateSourceFromRaw(const QString& raw) {
    // Reuses `rawValue`, so the two directions cannot drift apart, but a new enumerator must be
    // added to this list by hand. "none" gives the enumerator `none`; unrecognized text gives an
    // empty optional.
    for (const auto source :
         {CandidateSource::exactPhrase, CandidateSource::segmentedWords, CandidateSource::mixedWordCharacter,
          CandidateSource::characterOnly, CandidateSource::none}) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

} // namespace quill
