/*
 * Loads a character table and a word table keyed by pinyin and turns syllabified input into ranked
 * candidates. analyze splits the input into syllables and soft boundaries, tries the whole key in
 * the word table, and otherwise hands LegacyPinyinBeamSearch::run a callback that lists the scored
 * edges leaving a position. The first path that comes back decides the source and coverage fields,
 * which hasReliableWordEvidence then judges. Edges point at strings inside the tables, so the
 * tables must not change while a search runs.
 */
#include "legacy/LegacyFullPinyinDecoder.h"

#include "core/text/Text.h"
#include "legacy/LegacyPinyinBeamSearch.h"
#include "pinyin/PinyinText.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quill::legacy {

namespace {

constexpr qsizetype kReservedSyllables = 450;
constexpr qsizetype kReservedWordKeys = 90000;
constexpr double kUnknownEdgeScore = -18.0;
const QString kUnknownEdgeText = QStringLiteral("\u00B7");

/// Lines separated by LF; a CR directly before the LF joins the two lines (CR LF is one character).
QStringList tableLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r')) {
            lines.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is added even without a closing LF, so empty text gives one empty line; the
    // table parsers drop it because it has no tab.
    lines.append(text.sliced(start));
    return lines;
}

/// Base-10 integer with an optional sign; none when it does not parse or overflows.
std::optional<qint64> parseFrequency(QStringView s) {
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    if (i == s.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, so the step below cannot overflow: with 922337203685477580 so
        // far, a digit 7 gives the largest qint64 and an 8 is refused. The sign is applied last,
        // so the most negative qint64 is refused as well.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Splits the part after the tab into candidates in file order: "AB 120|CD" gives AB with frequency
// 120 and CD with the default 1. A number that does not parse also gives 1, and blank entries are
// dropped.
QList<LegacyFullPinyinDecoder::WordCandidate> parseEntries(QStringView rest) {
    QList<LegacyFullPinyinDecoder::WordCandidate> entries;
    for (QStringView entry : rest.split(u'|')) {
        qsizetype start = 0;
        while (start < entry.size() && entry.at(start) == u' ')
            ++start;
        entry = entry.sliced(start);
        if (entry.isEmpty())
            continue;
        const qsizetype space = entry.indexOf(u' ');
        LegacyFullPinyinDecoder::WordCandidate candidate;
        if (space < 0) {
            candidate.text = entry.toString();
        } else {
            candidate.text = entry.first(space).toString();
            candidate.frequency = parseFrequency(entry.sliced(space + 1)).value_or(1);
        }
        entries.append(std::move(candidate));
    }
    return entries;
}

std::optional<QString> readResource(const LegacyFullPinyinDecoder::ResourceLocator& locate, const char* name,
                                    const char* ext) {
    if (!locate)
        return std::nullopt;
    const auto path = locate(QString::fromLatin1(name), QString::fromLatin1(ext));
    if (!path)
        return std::nullopt;
    return LegacyFullPinyinDecoder::readTableFile(*path);
}

} // namespace

bool LegacyFullPinyinDecoder::CandidateAnalysis::hasReliableWordEvidence() const {
    // An exact phrase reaches this with unknownSyllables still 0, because analyze returns before
    // counting, so its syllables need not be in the character table.
    if (unknownSyllables != 0 || wordCoveredSyllables < 1)
        return false;
    return source == CandidateSource::exactPhrase ||
           (source == CandidateSource::segmentedWords && softBoundaryCount > 0 && !crossedSoftBoundaries);
}

LegacyFullPinyinDecoder::LegacyFullPinyinDecoder(const ResourceLocator& locate)
    : LegacyFullPinyinDecoder(
          parseCharTable(readResource(locate, kCharResource, kCharExtension).value_or(QString())),
          parseWordTable(readResource(locate, kWordResource, kWordExtension).value_or(QString())),
          parseWordTable(readResource(locate, kOverrideResource, kWordExtension).value_or(QString()))) {}

LegacyFullPinyinDecoder::LegacyFullPinyinDecoder(CharTable chars, const WordTable& baseWords,
                                                 const WordTable& overrides)
    : m_charTable(std::move(chars))
    , m_wordTable(baseWords) {
    m_validSyllables.reserve(m_charTable.size());
    for (auto it = m_charTable.cbegin(); it != m_charTable.cend(); ++it)
        m_validSyllables.insert(it.key());
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        QSet<QString> overridden;
        for (const auto& candidate : it.value())
            overridden.insert(candidate.text);
        // Override entries lead and base entries with other texts follow: override [A 5] over base
        // [B 3, A 9] becomes [A 5, B 3]. The order matters, since an exact lookup takes the first
        // k entries and the search the first edgeLimit, without sorting by frequency.
        QList<WordCandidate> merged = it.value();
        for (const auto& candidate : m_wordTable.value(it.key())) {
            if (!overridden.contains(candidate.text))
                merged.append(candidate);
        }
        m_wordTable.insert(it.key(), std::move(merged));
    }
}

LegacyFullPinyinDecoder::ResourceLocator LegacyFullPinyinDecoder::directoryLocator(const QString& dir) {
    return [dir](const QString& name, const QString& ext) -> std::optional<QString> {
        const QString path = QDir(dir).filePath(name + QLatin1Char('.') + ext);
        return QFile::exists(path) ? std::optional<QString>(path) : std::nullopt;
    };
}

std::optional<QString> LegacyFullPinyinDecoder::readTableFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder converts lazily, when its result becomes a QString, so hasError means something
    // only after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

LegacyFullPinyinDecoder::CharTable LegacyFullPinyinDecoder::parseCharTable(const QString& text) {
    CharTable table;
    table.reserve(kReservedSyllables);
    for (const QString& line : tableLines(pinyintext::normalized(text))) {
        const qsizetype tab = line.indexOf(u'\t');
        // Needs a key before the tab and something after it. A repeated key replaces the earlier
        // line, as insert overwrites.
        if (tab <= 0 || tab == line.size() - 1)
            continue;
        table.insert(line.first(tab), pinyintext::characters(line.sliced(tab + 1)));
    }
    return table;
}

LegacyFullPinyinDecoder::WordTable LegacyFullPinyinDecoder::parseWordTable(const QString& text) {
    WordTable table;
    table.reserve(kReservedWordKeys);
    for (const QString& line : tableLines(pinyintext::normalized(text))) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            continue;
        auto entries = parseEntries(QStringView(line).sliced(tab + 1));
        if (entries.isEmpty())
            continue;
        table.insert(line.first(tab), std::move(entries));
    }
    return table;
}

LegacyFullPinyinDecoder::ParsedInput LegacyFullPinyinDecoder::parseInput(const QString& syllabified) {
    ParsedInput parsed;
    const QStringList words = pinyintext::splitDroppingEmpty(syllabified, u' ');
    for (qsizetype w = 0; w < words.size(); ++w) {
        // The boundary is the syllable count so far: "ni'hao shi'jie" gives four syllables and the
        // boundary 2. It lies between 0 and the final count, and equal values merge in the set.
        if (w > 0)
            parsed.softBoundaries.insert(static_cast<int>(parsed.syllables.size()));
        for (const QString& part : pinyintext::splitDroppingEmpty(words.at(w), u'\''))
            parsed.syllables.append(pinyintext::lowered(part));
    }
    return parsed;
}

QList<LegacyFullPinyinDecoder::SearchPath>
LegacyFullPinyinDecoder::topUniquePaths(const QList<SearchPath>& paths, qsizetype limit) {
    return LegacyPinyinBeamSearch::topUnique(paths, limit);
}

LegacyFullPinyinDecoder::CandidateAnalysis LegacyFullPinyinDecoder::analyze(const QString& syllabified,
                                                                            int k) const {
    CandidateAnalysis analysis;
    if (k < 1)
        return analysis;
    const ParsedInput input = parseInput(syllabified);
    const auto n = static_cast<int>(input.syllables.size());
    if (n == 0)
        return analysis;
    analysis.syllableCount = n;
    analysis.softBoundaryCount = static_cast<int>(input.softBoundaries.size());

    // The joined key ignores soft boundaries, so "ni hao" and "ni'hao" find the same entry. On a
    // hit unknownSyllables and crossedSoftBoundaries keep their defaults.
    const auto exact = m_wordTable.constFind(input.syllables.join(u'\''));
    if (exact != m_wordTable.cend() && !exact->isEmpty()) {
        for (qsizetype e = 0; e < exact->size() && e < k; ++e)
            analysis.candidates.append(exact->at(e).text);
        analysis.source = CandidateSource::exactPhrase;
        analysis.wordCoveredSyllables = n;
        return analysis;
    }

    const qsizetype beamWidth = std::max<qsizetype>(12 * qsizetype(k), 32);
    const qsizetype edgeLimit = 2 * std::max<qsizetype>(k, 4);

    std::vector<bool> isBoundary(size_t(n) + 1, false);
    for (const int b : input.softBoundaries) {
        if (b >= 0 && b <= n)
            isBoundary[size_t(b)] = true;
    }
    // Boundaries below each position, to tell whether i < b < j for some boundary b.
    std::vector<int> boundariesBelow(size_t(n) + 2, 0);
    for (int p = 0; p <= n; ++p)
        boundariesBelow[size_t(p) + 1] = boundariesBelow[size_t(p)] + (isBoundary[size_t(p)] ? 1 : 0);

    const auto edgesAt = [&](int i, std::vector<LegacyPinyinBeamSearch::Edge>& edges) {
        QString key;
        for (int j = i + 1; j <= n; ++j) {
            if (j > i + 1)
                key += u'\'';
            key += input.syllables.at(j - 1);
            const auto found = m_wordTable.constFind(key);
            // A missing key does not end the loop, because a longer key may exist without its
            // prefix.
            if (found == m_wordTable.cend())
                continue;
            // Counts boundaries strictly between i and j. With one boundary at 2, the edge 1 to 3
            // gives 1 - 0 and crosses, while 0 to 2 gives 0 - 0 and only touches it.
            const bool crosses = boundariesBelow[size_t(j)] - boundariesBelow[size_t(i) + 1] > 0;
            const int covered = j - i;
            for (qsizetype e = 0; e < found->size() && e < edgeLimit; ++e) {
                const auto& candidate = found->at(e);
                // Each covered syllable adds 4, frequency adds its logarithm and each word costs
                // 0.5: two syllables at frequency 99 score 8 + ln 100 - 0.5, about 12.1. Values
                // under 1 count as 1, and the 1 is added in double, so the largest qint64 does not
                // overflow.
                const double score =
                    4.0 * covered + std::log(double(std::max<qint64>(candidate.frequency, 1)) + 1.0) - 0.5;
                edges.push_back({j, &candidate.text, score, covered, crosses});
            }
        }
        const auto chars = m_charTable.constFind(input.syllables.at(i));
        if (chars != m_charTable.cend() && !chars->isEmpty()) {
            for (qsizetype r = 0; r < chars->size() && r < edgeLimit; ++r) {
                // Each later character loses 0.3 and positions after the first lose 0.15: the
                // third one scores -8.6 at the start and -8.75 elsewhere. The covered count is 0,
                // so these syllables do not count as covered by words.
                const double score = -8.0 - 0.3 * double(r) - (i > 0 ? 0.15 : 0.0);
                edges.push_back({i + 1, &chars->at(r), score, 0, false});
            }
        } else {
            // Keeps position i + 1 reachable when the syllable has no characters; without it a gap
            // could leave the end with no path.
            edges.push_back({i + 1, &kUnknownEdgeText, kUnknownEdgeScore, 0, false});
        }
    };
    const QList<SearchPath> final = LegacyPinyinBeamSearch::run(n, isBoundary, beamWidth, k, edgesAt);

    for (const QString& syllable : input.syllables) {
        // Counts by character table key alone: a syllable inside a matched word still counts when
        // it lacks a key, and that makes hasReliableWordEvidence false.
        if (!m_charTable.contains(syllable))
            ++analysis.unknownSyllables;
    }
    if (final.isEmpty()) {
        analysis.source = CandidateSource::none;
        return analysis;
    }
    for (const auto& path : final)
        analysis.candidates.append(path.text);
    const SearchPath& best = final.constFirst();
    analysis.wordCoveredSyllables = best.wordCoveredSyllables;
    analysis.crossedSoftBoundaries = best.crossedSoftBoundaries;
    if (best.wordCoveredSyllables == n)
        analysis.source = CandidateSource::segmentedWords;
    else if (best.wordCoveredSyllables == 0)
        analysis.source = CandidateSource::characterOnly;
    else
        analysis.source = CandidateSource::mixedWordCharacter;
    return analysis;
}

bool LegacyFullPinyinDecoder::hasWordCandidates(const QString& syllabified) const {
    return analyze(syllabified, 1).hasReliableWordEvidence();
}

QString LegacyFullPinyinDecoder::rawValue(CandidateSource source) {
    // There is no default label, so a compiler can warn when an enumerator lacks a case. qHash and
    // candidateSourceFromRaw build on these strings too.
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

std::optional<LegacyFullPinyinDecoder::CandidateSource>
LegacyFullPinyinDecoder::candidateSourceFromRaw(const QString& raw) {
    // A new enumerator must join this list, or its raw string will not be recognised.
    for (const auto source :
         {CandidateSource::exactPhrase, CandidateSource::segmentedWords, CandidateSource::mixedWordCharacter,
          CandidateSource::characterOnly, CandidateSource::none}) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

} // namespace quill::legacy
