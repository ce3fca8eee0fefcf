#include "pinyin/PinyinBeamSearch.h"

#include "pinyin/PinyinPathTexts.h"

#include <QVarLengthArray>
#include <algorithm>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace quill {

using namespace pinyin_beam;

namespace {

constexpr qsizetype kEarlyPruneFactor = 4;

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
    SeenTexts(std::vector<int>& slots, qsizetype expected, std::span<const Path> paths,
              const PathTexts& texts)
        : m_slots(slots)
        , m_paths(paths)
        , m_texts(texts) {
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
            if (other.hash == path.hash && m_texts.length(other) == m_texts.length(path) &&
                m_texts.compare(other, path) == 0)
                return true;
            slot = (slot + 1) & m_mask;
        }
        m_slots[slot] = index;
        return false;
    }

private:
    std::vector<int>& m_slots;
    std::span<const Path> m_paths;
    const PathTexts& m_texts;
    size_t m_mask = 0;
};

/// Order: higher score first, then text in scalar order, then earlier insertion; keeps the first path
/// of each text and at most `limit` paths. Only paths near the top are ever looked at closely, and
/// within a run of equal scores only the distinct texts still needed are put in order.
void topUniquePaths(std::span<const Path> paths, qsizetype limit, const PathTexts& texts, Scratch& scratch,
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
        const int order = texts.compare(paths[size_t(a)], paths[size_t(b)]);
        return order != 0 ? order < 0 : a < b;
    };
    // Every path ever looked at is remembered, kept or not: a later path of the same text is only kept
    // when the earlier one was, and then it is a duplicate.
    SeenTexts seen(scratch.seen, qsizetype(paths.size()), paths, texts);
    std::vector<int>& distinct = scratch.distinct;

    const auto total = static_cast<std::ptrdiff_t>(order.size());
    std::ptrdiff_t begin = 0;
    while (qsizetype(kept.size()) < limit && begin < total) {
        // Bring the next best block to the front, completed with every path of its last score.
        const std::ptrdiff_t block =
            std::min<std::ptrdiff_t>(total - begin, std::max<std::ptrdiff_t>(limit + limit / 4, 64));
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

/// `topUniquePaths` of a beam whose first `ranked` paths are the result of an earlier pruning (in order,
/// distinct texts, inserted before the rest): only the newer paths are ranked, then the two runs merge.
/// A text's best path is in one of them, and any text among the best of both is among the best of its run.
void pruneBeam(const std::vector<Path>& paths, size_t ranked, qsizetype limit, const PathTexts& texts,
               Scratch& scratch, std::vector<Path>& newer, std::vector<Path>& kept) {
    if (ranked == 0) {
        topUniquePaths(paths, limit, texts, scratch, kept);
        return;
    }
    topUniquePaths(std::span<const Path>(paths).subspan(ranked), limit, texts, scratch, newer);
    kept.clear();
    kept.reserve(size_t(limit));
    // Never more than `limit` paths: the buffer does not move while the seen texts point into it.
    SeenTexts seen(scratch.seen, qsizetype(ranked + newer.size()),
                   std::span<const Path>(kept.data(), size_t(limit)), texts);
    size_t a = 0;
    size_t b = 0;
    while (qsizetype(kept.size()) < limit && (a < ranked || b < newer.size())) {
        bool older = b == newer.size();
        if (!older && a < ranked) {
            const Path& x = paths[a];
            const Path& y = newer[b];
            // On equal score and text the older path was inserted first.
            older = x.score != y.score ? x.score > y.score : texts.compare(x, y) <= 0;
        }
        kept.push_back(older ? paths[a++] : newer[b++]);
        if (seen.checkAndInsert(int(kept.size()) - 1))
            kept.pop_back();
    }
}

/// What one search works in. Each thread keeps the one of its last search, so that the next one finds
/// its memory sized and mapped instead of allocating and faulting it in again; one grown past
/// `kKeptBytes` (a long sentence at a wide beam) is let go.
struct Workspace {
    static constexpr size_t kKeptBytes = size_t(8) << 20;

    PathTexts texts;
    std::vector<std::vector<Path>> beams;
    std::vector<std::vector<Path>> spare; ///< buffers of the positions already expanded
    std::vector<double> floors;
    std::vector<size_t> ranked; ///< leading paths of each beam in pruned order
    std::vector<PinyinBeamSearch::Edge> edges;
    std::vector<double> best;
    std::vector<int> alive;    ///< edges of this step still able to reach their floor, in order
    std::vector<double> reach; ///< by end, less this step's position: the least a path there must score
    Scratch scratch;
    std::vector<Path> pruned;
    std::vector<Path> newer;

    void reset(int positions) {
        texts.clear();
        for (auto& beam : beams) {
            if (beam.capacity() > 0) {
                beam.clear();
                spare.push_back(std::move(beam));
            }
        }
        beams.clear();
        beams.resize(size_t(positions) + 1);
        floors.assign(size_t(positions) + 1, -std::numeric_limits<double>::infinity());
        ranked.assign(size_t(positions) + 1, 0);
    }

    [[nodiscard]] size_t bytes() const {
        size_t total = texts.bytes() + (pruned.capacity() + newer.capacity()) * sizeof(Path) +
                       scratch.order.capacity() * sizeof(Ranked) +
                       (scratch.seen.capacity() + scratch.distinct.capacity()) * sizeof(int);
        for (const auto& buffer : spare)
            total += buffer.capacity() * sizeof(Path);
        return total;
    }
};

thread_local std::unique_ptr<Workspace> t_keptWorkspace;
thread_local bool t_workspaceInUse = false;

/// The thread's kept workspace, or a new one when a search on this thread already uses it.
class WorkspaceLease {
public:
    WorkspaceLease() {
        if (t_workspaceInUse) {
            m_own = std::make_unique<Workspace>();
            m_workspace = m_own.get();
            return;
        }
        t_workspaceInUse = true;
        if (!t_keptWorkspace)
            t_keptWorkspace = std::make_unique<Workspace>();
        m_workspace = t_keptWorkspace.get();
    }
    ~WorkspaceLease() {
        if (m_own)
            return;
        if (t_keptWorkspace->bytes() > Workspace::kKeptBytes)
            t_keptWorkspace.reset();
        t_workspaceInUse = false;
    }
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;

    [[nodiscard]] Workspace& operator*() const { return *m_workspace; }

private:
    std::unique_ptr<Workspace> m_own;
    Workspace* m_workspace = nullptr;
};

} // namespace

QList<FullPinyinDecoder::SearchPath> PinyinBeamSearch::run(int positions,
                                                           const std::vector<bool>& softBoundary,
                                                           qsizetype beamWidth, qsizetype limit,
                                                           const EdgeSource& edgesAt) {
    const WorkspaceLease lease;
    Workspace& work = *lease;
    work.reset(positions);
    PathTexts& texts = work.texts;
    auto& beams = work.beams;
    auto& spare = work.spare;
    auto& floors = work.floors;
    auto& ranked = work.ranked;
    auto& edges = work.edges;
    auto& best = work.best;
    auto& alive = work.alive;
    auto& reach = work.reach;
    Scratch& scratch = work.scratch;
    auto& pruned = work.pruned;
    auto& newer = work.newer;
    beams[0].push_back(Path{});
    // A beam pruned to exactly the beam width holds that many distinct texts scoring at least its last
    // path (`floors`); a new path scoring below that can never survive the next pruning, so it is not
    // made. About 1.6 nodes per path kept at each position, whatever the length; room never used is
    // never touched, while growing the trie copies all of it.
    texts.reserveNodes(size_t(std::min<qsizetype>(2 * qsizetype(positions) * beamWidth, qsizetype(1) << 20)));
    const auto prune = [&](int position) {
        auto& target = beams[size_t(position)];
        pruneBeam(target, ranked[size_t(position)], beamWidth, texts, scratch, newer, pruned);
        target.swap(pruned);
        ranked[size_t(position)] = target.size();
        floors[size_t(position)] = qsizetype(target.size()) == beamWidth
                                       ? target.back().score
                                       : -std::numeric_limits<double>::infinity();
    };

    int tieBase = 0; // places of the beams expanded before
    for (int i = 0; i < positions; ++i) {
        auto& beam = beams[size_t(i)];
        if (beam.empty())
            continue;
        edges.clear();
        edgesAt(i, edges);
        const int firstEdge = texts.edgeCount();
        for (const Edge& edge : edges)
            texts.addEdge(edge.text);
        const bool spaceBefore = softBoundary[size_t(i)];
        // The best score at or after each path of the beam: floors only rise, so an edge that cannot
        // reach its floor from there is dropped for the rest of the beam.
        best.resize(beam.size());
        double running = -std::numeric_limits<double>::infinity();
        for (size_t p = beam.size(); p-- > 0;) {
            running = std::max(running, beam[p].score);
            best[p] = running;
        }
        // Only the ends of this step's edges grow.
        int furthest = i;
        for (const Edge& edge : edges)
            furthest = std::max(furthest, edge.end);
        // A beam pruned to the full width holds that many distinct texts, best first: extended by one
        // edge, they give as many distinct texts scoring at least its last path plus the edge, so where
        // the edge ends nothing scoring below that is kept. On a long sentence the beam's scores lie
        // ever closer together and most extensions clear the floor the end had before this step;
        // this floor rises at once.
        reach.assign(size_t(furthest - i) + 1, -std::numeric_limits<double>::infinity());
        if (qsizetype(ranked[size_t(i)]) == beamWidth) {
            const double last = beam[size_t(beamWidth) - 1].score;
            for (const Edge& edge : edges) {
                double& least = reach[size_t(edge.end - i)];
                least = std::max(least, last + edge.score);
            }
        }
        const auto floorAt = [&](int end) { return std::max(floors[size_t(end)], reach[size_t(end - i)]); };
        alive.resize(edges.size());
        for (size_t e = 0; e < edges.size(); ++e)
            alive[e] = int(e);
        // Within the ranked lead of the beam, paths of one score are in text order; those of the
        // length of the run's first extended path are never a prefix of one another.
        const size_t rankedLead =
            beam.size() <= size_t(std::numeric_limits<int>::max() - tieBase) ? ranked[size_t(i)] : 0;
        int tieGroup = -1;
        int tieDepth = -1;
        for (size_t p = 0; p < beam.size() && !alive.empty(); ++p) {
            const Path& path = beam[p];
            if (p < rankedLead && (p == 0 || path.score != beam[p - 1].score)) {
                tieGroup = tieBase + int(p);
                tieDepth = -1;
            }
            int node = -1; // made when the path first extends
            bool separate = false;
            bool ordered = false;
            size_t kept = 0;
            for (const int e : alive) {
                const Edge& edge = edges[size_t(e)];
                const double floor = floorAt(edge.end);
                if (best[p] + edge.score < floor)
                    continue;
                alive[kept++] = e;
                const double score = path.score + edge.score;
                if (score < floor)
                    continue;
                if (node < 0) {
                    node = texts.intern(path);
                    separate = spaceBefore && node != TextTrie::kRoot;
                    if (p < rankedLead) {
                        if (tieDepth < 0)
                            tieDepth = texts.nodeDepth(node);
                        ordered = texts.nodeDepth(node) == tieDepth;
                    }
                }
                const EdgeRecord& h = texts.edge(firstEdge + e);
                auto& target = beams[size_t(edge.end)];
                if (target.capacity() == 0 && !spare.empty()) {
                    target.swap(spare.back());
                    spare.pop_back();
                }
                // Written in place: a path built aside and copied in stalls on the copy.
                Path& next = target.emplace_back();
                next.score = score;
                next.hash =
                    separate ? path.hash * h.spacedPower + h.spaced : path.hash * h.plainPower + h.plain;
                next.parent = node;
                next.edge = firstEdge + e;
                next.covered = path.covered + edge.covered;
                next.space = separate;
                next.crossed = path.crossed || edge.crosses;
                next.tieGroup = ordered ? tieGroup : -1;
                next.tieOrder = ordered ? tieBase + int(p) : 0;
                // Pruning early gives the same beam as pruning once at the end of the step (the kept
                // paths are the best of each text either way) and raises the floor sooner.
                if (qsizetype(target.size()) > kEarlyPruneFactor * beamWidth)
                    prune(edge.end);
            }
            alive.resize(kept);
        }
        for (int j = i + 1; j <= furthest; ++j) {
            if (qsizetype(beams[size_t(j)].size()) > beamWidth)
                prune(j);
        }
        if (rankedLead > 0)
            tieBase += int(beam.size());
        beam.clear();
        spare.push_back(std::move(beam));
    }

    QList<FullPinyinDecoder::SearchPath> result;
    pruneBeam(beams[size_t(positions)], ranked[size_t(positions)], limit, texts, scratch, newer, pruned);
    for (const Path& path : pruned)
        result.append(
            FullPinyinDecoder::SearchPath{texts.text(path), path.score, path.covered, path.crossed});
    return result;
}

QList<FullPinyinDecoder::SearchPath>
PinyinBeamSearch::topUnique(const QList<FullPinyinDecoder::SearchPath>& paths, qsizetype limit) {
    PathTexts texts;
    std::vector<Path> light;
    light.reserve(size_t(paths.size()));
    for (const auto& path : paths) {
        light.push_back(Path{path.score, hashOf(path.text), texts.internText(path.text), 0,
                             path.wordCoveredSyllables, false, path.crossedSoftBoundaries, -1, 0});
    }
    QList<FullPinyinDecoder::SearchPath> result;
    Scratch scratch;
    std::vector<Path> kept;
    topUniquePaths(light, limit, texts, scratch, kept);
    for (const Path& path : kept)
        result.append(
            FullPinyinDecoder::SearchPath{texts.text(path), path.score, path.covered, path.crossed});
    return result;
}

} // namespace quill
