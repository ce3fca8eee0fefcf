/*
 * Runs a beam search over positions and returns the best distinct texts. Each position has a beam
 * of light paths that store a parent index, an edge pointer and a rolling hash; a full string is
 * built only when a path is expanded or returned. run walks positions left to right, adds each
 * edge to the beam where it ends, and cuts crowded beams with topUniquePaths, which compares
 * hashes first and texts last. Edge strings belong to the caller and must outlive the call.
 */
#include "legacy/LegacyPinyinBeamSearch.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace quill::legacy {

namespace {

constexpr quint64 kHashBase = 0x100000001B3ULL;
constexpr qsizetype kEarlyPruneFactor = 4;
const QString kSpace = QStringLiteral(" ");

/// One path: its text is the parent node's text, an optional space and the edge's text.
struct Path {
    double score = 0.0;
    quint64 hash = 0;     ///< polynomial hash of the UTF-16 text
    qsizetype length = 0; ///< UTF-16 length of the text
    int parent = -1;      ///< node index; -1 for the empty root text
    // Borrowed from the edge source or, in topUnique, from the input list; null for the root
    // alone.
    const QString* edge = nullptr;
    bool space = false;
    int covered = 0;
    bool crossed = false;
};

// Wraps modulo 2^64, as hashOf does, so hash(a + b) equals hash(a) * power(length of b) + hash(b),
// and a path's hash comes from its parent's without reading the text.
quint64 power(qsizetype exponent) {
    quint64 result = 1;
    for (qsizetype i = 0; i < exponent; ++i)
        result *= kHashBase;
    return result;
}

quint64 hashOf(QStringView text) {
    quint64 h = 0;
    for (const QChar c : text)
        h = h * kHashBase + c.unicode();
    return h;
}

/// The text of a path as up to three pieces, compared without building it.
class PathText {
public:
    PathText(const Path& path, const std::vector<QString>& nodes)
        : m_pieces{path.parent >= 0 ? QStringView(nodes[size_t(path.parent)]) : QStringView(),
                   path.space ? QStringView(kSpace) : QStringView(),
                   path.edge ? QStringView(*path.edge) : QStringView()} {}

    [[nodiscard]] QString build(qsizetype length) const {
        QString text;
        text.reserve(length);
        for (const auto piece : m_pieces)
            text += piece;
        return text;
    }

    /// Unicode scalar order; UTF-16 units above the surrogates are shifted below them (as ICU does).
    [[nodiscard]] int compare(const PathText& other) const {
        Cursor a(*this);
        Cursor b(other);
        while (true) {
            const int ca = a.next();
            const int cb = b.next();
            if (ca != cb) {
                // An ended text yields -1, so a prefix sorts before the longer text.
                if (ca < 0 || cb < 0)
                    return ca < cb ? -1 : 1;
                return fixup(ca) < fixup(cb) ? -1 : 1;
            }
            if (ca < 0)
                return 0;
        }
    }

private:
    class Cursor {
    public:
        explicit Cursor(const PathText& text)
            : m_text(text) {}
        int next() {
            // Loops rather than tests once, because a piece can be empty, such as the parent of a
            // path from the root.
            while (m_piece < m_text.m_pieces.size()) {
                const QStringView piece = m_text.m_pieces[m_piece];
                if (m_offset < piece.size())
                    return piece[m_offset++].unicode();
                ++m_piece;
                m_offset = 0;
            }
            return -1;
        }

    private:
        const PathText& m_text;
        size_t m_piece = 0;
        qsizetype m_offset = 0;
    };

    // U+FF01 becomes 0xF701 and the lead surrogate 0xD840 becomes 0xF840, so the character beyond
    // the BMP sorts last, as its code point demands.
    static int fixup(int unit) {
        if (unit >= 0xD800)
            return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
        return unit;
    }

    std::array<QStringView, 3> m_pieces;
};

/// Order: higher score first, then text in scalar order, then earlier insertion; keeps the first path
/// of each text and at most `limit` paths. Only paths near the top are ever looked at closely.
std::vector<Path> topUniquePaths(const std::vector<Path>& paths, qsizetype limit,
                                 const std::vector<QString>& nodes) {
    std::vector<Path> kept;
    if (limit <= 0 || paths.empty())
        return kept;
    std::vector<int> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    // The index breaks ties, which makes this a total order; the unstable nth_element and sort
    // then still give one fixed result.
    const auto byScore = [&paths](int a, int b) {
        if (paths[size_t(a)].score != paths[size_t(b)].score)
            return paths[size_t(a)].score > paths[size_t(b)].score;
        return a < b;
    };
    const auto textOf = [&](int index) { return PathText(paths[size_t(index)], nodes); };
    std::unordered_multimap<quint64, int> keptByHash;
    // Hash and length only narrow the search; the text comparison decides, so a hash collision
    // never drops a distinct text.
    const auto alreadyKept = [&](int index) {
        const auto range = keptByHash.equal_range(paths[size_t(index)].hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (paths[size_t(it->second)].length == paths[size_t(index)].length &&
                textOf(it->second).compare(textOf(index)) == 0)
                return true;
        }
        return false;
    };

    const auto total = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t begin = 0;
    while (qsizetype(kept.size()) < limit && begin < total) {
        // Bring the next best block to the front, completed with every path of its last score.
        const std::ptrdiff_t block =
            std::min<std::ptrdiff_t>(total - begin, std::max<std::ptrdiff_t>(2 * limit, 64));
        auto first = order.begin() + begin;
        std::nth_element(first, first + block - 1, order.end(), byScore);
        std::sort(first, first + block, byScore);
        const double lastScore = paths[size_t(order[size_t(begin + block - 1)])].score;
        // Pulls in the rest of the last score's group, since texts decide within a group and a cut
        // group could lose its first text. With limit 32 and 200 paths the block is 64, or more if
        // the 64th score repeats further on.
        auto tail = std::partition(first + block, order.end(),
                                   [&](int index) { return paths[size_t(index)].score == lastScore; });
        std::sort(first + block, tail, byScore);
        const std::ptrdiff_t end = tail - order.begin();

        for (std::ptrdiff_t g = begin; g < end && qsizetype(kept.size()) < limit;) {
            std::ptrdiff_t h = g + 1;
            while (h < end && paths[size_t(order[size_t(h)])].score == paths[size_t(order[size_t(g)])].score)
                ++h;
            if (h - g > 1) {
                // The group is in index order here, and a stable sort keeps that among equal
                // texts, so the earliest insertion is the one kept.
                std::stable_sort(order.begin() + g, order.begin() + h,
                                 [&](int a, int b) { return textOf(a).compare(textOf(b)) < 0; });
            }
            for (std::ptrdiff_t t = g; t < h && qsizetype(kept.size()) < limit; ++t) {
                const int index = order[size_t(t)];
                if (alreadyKept(index))
                    continue;
                keptByHash.emplace(paths[size_t(index)].hash, index);
                kept.push_back(paths[size_t(index)]);
            }
            g = h;
        }
        begin = end;
    }
    return kept;
}

// Hash and multiplier for appending an edge, alone or after a space; computed once per edge and
// reused for each path in the beam.
struct EdgeHash {
    quint64 plain = 0;
    quint64 plainPower = 1;
    quint64 spaced = 0;
    quint64 spacedPower = 1;
};

} // namespace

// Needs softBoundary to have an entry for each position below positions, and each edge to end
// after its start and no later than positions. An edge ending at i would grow the beam being
// iterated.
QList<LegacyFullPinyinDecoder::SearchPath> LegacyPinyinBeamSearch::run(int positions,
                                                                       const std::vector<bool>& softBoundary,
                                                                       qsizetype beamWidth, qsizetype limit,
                                                                       const EdgeSource& edgesAt) {
    std::vector<std::vector<Path>> beams(size_t(positions) + 1);
    beams[0].push_back(Path{});
    // A beam pruned to exactly the beam width holds that many distinct texts scoring at least its last
    // path; a new path scoring below that can never survive the next pruning, so it is not made.
    std::vector<double> floors(size_t(positions) + 1, -std::numeric_limits<double>::infinity());
    std::vector<QString> nodes; // texts of the paths that have been expanded
    std::vector<Edge> edges;
    std::vector<EdgeHash> edgeHashes;
    const auto prune = [&](int position) {
        auto& target = beams[size_t(position)];
        target = topUniquePaths(target, beamWidth, nodes);
        // Only a full beam sets a floor; a shorter one still has room, so any score may enter.
        floors[size_t(position)] = qsizetype(target.size()) == beamWidth
                                       ? target.back().score
                                       : -std::numeric_limits<double>::infinity();
    };

    for (int i = 0; i < positions; ++i) {
        auto& beam = beams[size_t(i)];
        if (beam.empty())
            continue;
        edges.clear();
        edgesAt(i, edges);
        edgeHashes.clear();
        for (const Edge& edge : edges) {
            const qsizetype length = edge.text->size();
            const quint64 plainPower = power(length);
            const quint64 plain = hashOf(*edge.text);
            // For an edge of length m and base B the spaced form is ' ' * B^m + plain, with
            // multiplier B^(m + 1), which equals hashing the space and the text together.
            edgeHashes.push_back(
                EdgeHash{plain, plainPower, quint64(u' ') * plainPower + plain, plainPower * kHashBase});
        }
        const bool spaceBefore = softBoundary[size_t(i)];
        for (const Path& path : beam) {
            const int node = static_cast<int>(nodes.size());
            // The string is complete before push_back can move nodes, so the views inside PathText
            // are not used afterwards.
            nodes.push_back(PathText(path, nodes).build(path.length));
            // A boundary at the start adds no leading space. An edge that crosses a boundary gets
            // no space there, because only positions where an edge begins are checked.
            const bool separate = spaceBefore && path.length > 0;
            for (size_t e = 0; e < edges.size(); ++e) {
                const Edge& edge = edges[e];
                const double score = path.score + edge.score;
                // An equal score passes, because its text may sort ahead of the last kept one.
                if (score < floors[size_t(edge.end)])
                    continue;
                const EdgeHash& h = edgeHashes[e];
                Path next;
                next.score = score;
                next.hash =
                    separate ? path.hash * h.spacedPower + h.spaced : path.hash * h.plainPower + h.plain;
                next.length = path.length + (separate ? 1 : 0) + edge.text->size();
                next.parent = node;
                next.edge = edge.text;
                next.space = separate;
                next.covered = path.covered + edge.covered;
                next.crossed = path.crossed || edge.crosses;
                auto& target = beams[size_t(edge.end)];
                target.push_back(next);
                // Pruning early gives the same beam as pruning once at the end of the step (the kept
                // paths are the best of each text either way) and raises the floor sooner.
                if (qsizetype(target.size()) > kEarlyPruneFactor * beamWidth)
                    prune(edge.end);
            }
        }
        // Beams at or under the width stay uncut and may repeat a text; the final topUniquePaths
        // removes such repeats.
        for (int j = i + 1; j <= positions; ++j) {
            if (qsizetype(beams[size_t(j)].size()) > beamWidth)
                prune(j);
        }
    }

    QList<LegacyFullPinyinDecoder::SearchPath> result;
    for (const Path& path : topUniquePaths(beams[size_t(positions)], limit, nodes)) {
        result.append(LegacyFullPinyinDecoder::SearchPath{PathText(path, nodes).build(path.length),
                                                          path.score, path.covered, path.crossed});
    }
    return result;
}

QList<LegacyFullPinyinDecoder::SearchPath>
LegacyPinyinBeamSearch::topUnique(const QList<LegacyFullPinyinDecoder::SearchPath>& paths, qsizetype limit) {
    std::vector<Path> light;
    light.reserve(size_t(paths.size()));
    for (const auto& path : paths) {
        // Treats the whole text as one edge with no parent, so the empty nodes list is never
        // indexed. The pointers refer to paths, which stays unchanged until the results are
        // copied.
        light.push_back(Path{path.score, hashOf(path.text), path.text.size(), -1, &path.text, false,
                             path.wordCoveredSyllables, path.crossedSoftBoundaries});
    }
    QList<LegacyFullPinyinDecoder::SearchPath> result;
    for (const Path& path : topUniquePaths(light, limit, {}))
        result.append(
            LegacyFullPinyinDecoder::SearchPath{*path.edge, path.score, path.covered, path.crossed});
    return result;
}

} // namespace quill::legacy
