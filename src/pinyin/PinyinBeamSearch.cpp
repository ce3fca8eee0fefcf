#include "pinyin/PinyinBeamSearch.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace quill {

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
    QStringView edge;
    bool space = false;
    int covered = 0;
    bool crossed = false;
};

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

/// Index of the first unit where `a` and `b` differ, or `n`; eight bytes at a time.
qsizetype firstDifference(const char16_t* a, const char16_t* b, qsizetype n) {
    constexpr qsizetype kUnits = sizeof(quint64) / sizeof(char16_t);
    qsizetype i = 0;
    for (; i + kUnits <= n; i += kUnits) {
        quint64 x = 0;
        quint64 y = 0;
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y)
            break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

/// The texts of the expanded paths, one after another in a single buffer.
class NodeTexts {
public:
    [[nodiscard]] QStringView text(int node) const {
        const Span span = m_spans[size_t(node)];
        return {m_units.data() + span.offset, span.length};
    }

    /// Appends the text of `path` (its parent's text, the space, the edge) and returns its node.
    int add(const Path& path);

private:
    struct Span {
        qsizetype offset = 0;
        qsizetype length = 0;
    };
    std::vector<char16_t> m_units;
    std::vector<Span> m_spans;
};

/// The text of a path as up to three pieces, compared without building it.
class PathText {
public:
    PathText(const Path& path, const NodeTexts& nodes)
        : m_pieces{path.parent >= 0 ? nodes.text(path.parent) : QStringView(),
                   path.space ? QStringView(kSpace) : QStringView(), path.edge} {}

    [[nodiscard]] QString build(qsizetype length) const {
        QString text;
        text.reserve(length);
        for (const auto piece : m_pieces)
            text += piece;
        return text;
    }

    /// Unicode scalar order; UTF-16 units above the surrogates are shifted below them (as ICU does). Runs
    /// of equal units are skipped a piece at a time; only the first differing unit is looked at closely.
    [[nodiscard]] int compare(const PathText& other) const {
        size_t pa = 0;
        size_t pb = 0;
        // Paths grown from the same node share their whole first piece.
        if (m_pieces[0].data() == other.m_pieces[0].data() && m_pieces[0].size() == other.m_pieces[0].size())
            pa = pb = 1;
        qsizetype oa = 0;
        qsizetype ob = 0;
        while (true) {
            while (pa < m_pieces.size() && oa == m_pieces[pa].size()) {
                ++pa;
                oa = 0;
            }
            while (pb < other.m_pieces.size() && ob == other.m_pieces[pb].size()) {
                ++pb;
                ob = 0;
            }
            const bool endA = pa == m_pieces.size();
            const bool endB = pb == other.m_pieces.size();
            if (endA || endB)
                return endA == endB ? 0 : (endA ? -1 : 1);
            const char16_t* a = m_pieces[pa].utf16() + oa;
            const char16_t* b = other.m_pieces[pb].utf16() + ob;
            const qsizetype n = std::min(m_pieces[pa].size() - oa, other.m_pieces[pb].size() - ob);
            const qsizetype at = firstDifference(a, b, n);
            if (at < n)
                return fixup(a[at]) < fixup(b[at]) ? -1 : 1;
            oa += n;
            ob += n;
        }
    }

private:
    static int fixup(int unit) {
        if (unit >= 0xD800)
            return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
        return unit;
    }

    std::array<QStringView, 3> m_pieces;
};

int NodeTexts::add(const Path& path) {
    const qsizetype start = qsizetype(m_units.size());
    m_units.resize(size_t(start + path.length));
    qsizetype at = start;
    if (path.parent >= 0) {
        const Span parent = m_spans[size_t(path.parent)];
        std::copy_n(m_units.begin() + parent.offset, parent.length, m_units.begin() + at);
        at += parent.length;
    }
    if (path.space)
        m_units[size_t(at++)] = u' ';
    std::copy_n(path.edge.utf16(), path.edge.size(), m_units.begin() + at);
    m_spans.push_back(Span{start, path.length});
    return int(m_spans.size()) - 1;
}

/// Working buffers of one search, reused by every pruning.
struct Ranked {
    double score = 0.0;
    int index = 0;
};

struct Scratch {
    std::vector<Ranked> order;
    std::vector<int> seen; ///< open addressing over path indices, -1 when free
    std::vector<int> distinct;
};

/// The texts met so far in one pruning: path indices hashed by their text.
class SeenTexts {
public:
    SeenTexts(std::vector<int>& slots, qsizetype expected, const std::vector<Path>& paths,
              const NodeTexts& nodes)
        : m_slots(slots)
        , m_paths(paths)
        , m_nodes(nodes) {
        size_t size = 16;
        while (size < 2 * size_t(expected))
            size *= 2;
        m_slots.assign(size, -1);
        m_mask = size - 1;
    }

    /// True when a path of the same text was met before; else remembers this one.
    bool checkAndInsert(int index) {
        const Path& path = m_paths[size_t(index)];
        size_t slot = size_t(path.hash ^ (path.hash >> 29)) & m_mask;
        while (m_slots[slot] >= 0) {
            const Path& other = m_paths[size_t(m_slots[slot])];
            if (other.hash == path.hash && other.length == path.length &&
                PathText(other, m_nodes).compare(PathText(path, m_nodes)) == 0)
                return true;
            slot = (slot + 1) & m_mask;
        }
        m_slots[slot] = index;
        return false;
    }

private:
    std::vector<int>& m_slots;
    const std::vector<Path>& m_paths;
    const NodeTexts& m_nodes;
    size_t m_mask = 0;
};

/// Order: higher score first, then text in scalar order, then earlier insertion; keeps the first path
/// of each text and at most `limit` paths. Only paths near the top are ever looked at closely, and
/// within a run of equal scores only the distinct texts still needed are put in order.
void topUniquePaths(const std::vector<Path>& paths, qsizetype limit, const NodeTexts& nodes, Scratch& scratch,
                    std::vector<Path>& kept) {
    kept.clear();
    if (limit <= 0 || paths.empty())
        return;
    kept.reserve(size_t(std::min<qsizetype>(limit, qsizetype(paths.size()))));
    std::vector<Ranked>& order = scratch.order;
    order.resize(paths.size());
    for (size_t p = 0; p < paths.size(); ++p)
        order[p] = Ranked{paths[p].score, int(p)};
    const auto byScore = [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.index < b.index;
    };
    const auto byText = [&](int a, int b) {
        const int order = PathText(paths[size_t(a)], nodes).compare(PathText(paths[size_t(b)], nodes));
        return order != 0 ? order < 0 : a < b;
    };
    // Every path ever looked at is remembered, kept or not: a later path of the same text is only kept
    // when the earlier one was, and then it is a duplicate.
    SeenTexts seen(scratch.seen, qsizetype(paths.size()), paths, nodes);
    std::vector<int>& distinct = scratch.distinct;

    const auto total = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t begin = 0;
    while (qsizetype(kept.size()) < limit && begin < total) {
        // Bring the next best block to the front, completed with every path of its last score.
        const std::ptrdiff_t block =
            std::min<std::ptrdiff_t>(total - begin, std::max<std::ptrdiff_t>(2 * limit, 64));
        auto first = order.begin() + begin;
        std::nth_element(first, first + block - 1, order.end(), byScore);
        std::sort(first, first + block, byScore);
        const double lastScore = order[size_t(begin + block - 1)].score;
        auto tail = std::partition(first + block, order.end(),
                                   [lastScore](const Ranked& r) { return r.score == lastScore; });
        std::sort(first + block, tail, byScore);
        const std::ptrdiff_t end = tail - order.begin();

        for (std::ptrdiff_t g = begin; g < end && qsizetype(kept.size()) < limit;) {
            std::ptrdiff_t h = g + 1;
            while (h < end && order[size_t(h)].score == order[size_t(g)].score)
                ++h;
            // Within equal scores, in insertion order: the first path of each text not yet met.
            distinct.clear();
            for (std::ptrdiff_t t = g; t < h; ++t) {
                if (!seen.checkAndInsert(order[size_t(t)].index))
                    distinct.push_back(order[size_t(t)].index);
            }
            const auto wanted = std::min<std::ptrdiff_t>(std::ptrdiff_t(distinct.size()),
                                                         std::ptrdiff_t(limit - qsizetype(kept.size())));
            if (wanted < std::ptrdiff_t(distinct.size()))
                std::partial_sort(distinct.begin(), distinct.begin() + wanted, distinct.end(), byText);
            else
                std::sort(distinct.begin(), distinct.end(), byText);
            for (std::ptrdiff_t t = 0; t < wanted; ++t)
                kept.push_back(paths[size_t(distinct[size_t(t)])]);
            g = h;
        }
        begin = end;
    }
}

struct EdgeHash {
    quint64 plain = 0;
    quint64 plainPower = 1;
    quint64 spaced = 0;
    quint64 spacedPower = 1;
};

} // namespace

QList<FullPinyinDecoder::SearchPath> PinyinBeamSearch::run(int positions,
                                                           const std::vector<bool>& softBoundary,
                                                           qsizetype beamWidth, qsizetype limit,
                                                           const EdgeSource& edgesAt) {
    std::vector<std::vector<Path>> beams(size_t(positions) + 1);
    beams[0].push_back(Path{});
    // A beam pruned to exactly the beam width holds that many distinct texts scoring at least its last
    // path; a new path scoring below that can never survive the next pruning, so it is not made.
    std::vector<double> floors(size_t(positions) + 1, -std::numeric_limits<double>::infinity());
    NodeTexts nodes; // texts of the paths that have been expanded
    std::vector<Edge> edges;
    std::vector<EdgeHash> edgeHashes;
    Scratch scratch;
    std::vector<Path> pruned;
    std::vector<std::vector<Path>> spare; // buffers of the positions already expanded
    const auto prune = [&](int position) {
        auto& target = beams[size_t(position)];
        topUniquePaths(target, beamWidth, nodes, scratch, pruned);
        target.swap(pruned);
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
            const qsizetype length = edge.text.size();
            const quint64 plainPower = power(length);
            const quint64 plain = hashOf(edge.text);
            edgeHashes.push_back(
                EdgeHash{plain, plainPower, quint64(u' ') * plainPower + plain, plainPower * kHashBase});
        }
        const bool spaceBefore = softBoundary[size_t(i)];
        for (const Path& path : beam) {
            const int node = nodes.add(path);
            const bool separate = spaceBefore && path.length > 0;
            for (size_t e = 0; e < edges.size(); ++e) {
                const Edge& edge = edges[e];
                const double score = path.score + edge.score;
                if (score < floors[size_t(edge.end)])
                    continue;
                const EdgeHash& h = edgeHashes[e];
                Path next;
                next.score = score;
                next.hash =
                    separate ? path.hash * h.spacedPower + h.spaced : path.hash * h.plainPower + h.plain;
                next.length = path.length + (separate ? 1 : 0) + edge.text.size();
                next.parent = node;
                next.edge = edge.text;
                next.space = separate;
                next.covered = path.covered + edge.covered;
                next.crossed = path.crossed || edge.crosses;
                auto& target = beams[size_t(edge.end)];
                if (target.capacity() == 0 && !spare.empty()) {
                    target.swap(spare.back());
                    spare.pop_back();
                }
                target.push_back(next);
                // Pruning early gives the same beam as pruning once at the end of the step (the kept
                // paths are the best of each text either way) and raises the floor sooner.
                if (qsizetype(target.size()) > kEarlyPruneFactor * beamWidth)
                    prune(edge.end);
            }
        }
        // Only the ends of this step's edges have grown.
        int furthest = i;
        for (const Edge& edge : edges)
            furthest = std::max(furthest, edge.end);
        for (int j = i + 1; j <= furthest; ++j) {
            if (qsizetype(beams[size_t(j)].size()) > beamWidth)
                prune(j);
        }
        beam.clear();
        spare.push_back(std::move(beam));
    }

    QList<FullPinyinDecoder::SearchPath> result;
    topUniquePaths(beams[size_t(positions)], limit, nodes, scratch, pruned);
    for (const Path& path : pruned) {
        result.append(FullPinyinDecoder::SearchPath{PathText(path, nodes).build(path.length), path.score,
                                                    path.covered, path.crossed});
    }
    return result;
}

QList<FullPinyinDecoder::SearchPath>
PinyinBeamSearch::topUnique(const QList<FullPinyinDecoder::SearchPath>& paths, qsizetype limit) {
    std::vector<Path> light;
    light.reserve(size_t(paths.size()));
    for (const auto& path : paths) {
        light.push_back(Path{path.score, hashOf(path.text), path.text.size(), -1, path.text, false,
                             path.wordCoveredSyllables, path.crossedSoftBoundaries});
    }
    QList<FullPinyinDecoder::SearchPath> result;
    Scratch scratch;
    const NodeTexts noNodes;
    std::vector<Path> kept;
    topUniquePaths(light, limit, noNodes, scratch, kept);
    for (const Path& path : kept)
        result.append(
            FullPinyinDecoder::SearchPath{path.edge.toString(), path.score, path.covered, path.crossed});
    return result;
}

} // namespace quill
