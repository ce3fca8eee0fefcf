#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <vector>

/// The texts of the beam search's paths: a trie of every text met so far, rolling hashes, and the
/// comparison of two paths' texts in Unicode scalar order without building them. Only
/// PinyinBeamSearch.cpp includes it; all of it is inline, as the search loop needs it to be.
namespace quill::pinyin_beam {

inline constexpr quint64 kHashBase = 0x100000001B3ULL;

inline quint64 power(qsizetype exponent) {
    quint64 result = 1;
    for (qsizetype i = 0; i < exponent; ++i)
        result *= kHashBase;
    return result;
}

inline quint64 hashOf(QStringView text) {
    quint64 h = 0;
    for (const QChar c : text)
        h = h * kHashBase + c.unicode();
    return h;
}

/// Unicode scalar order of two differing UTF-16 units: units above the surrogates are shifted below them
/// (as ICU does).
inline int fixup(char16_t unit) {
    if (unit >= 0xD800)
        return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
    return unit;
}

inline int compareUnits(char16_t a, char16_t b) {
    return fixup(a) < fixup(b) ? -1 : 1;
}

/// Every text met so far, one node per distinct prefix. Equal texts end at the same node. Skip pointers
/// reach any ancestor in logarithmic steps, and two texts of one depth climb to where they part in steps
/// logarithmic in how far back that lies: neither copying nor comparing a text costs its
/// length. Where two texts part is found when they are compared, not kept in order as the tree grows:
/// texts grow at their ends, deep in the tree, and an order kept there had to be respaced ever more
/// often as the texts got longer.
class TextTrie {
public:
    TextTrie() {
        m_nodes.push_back(Node{});
        m_links.push_back(Links{});
    }

    static constexpr int kRoot = 0;

    void reserve(size_t nodes) {
        m_nodes.reserve(nodes);
        m_links.reserve(nodes);
    }
    /// Back to the root alone; the room stays.
    void clear() {
        m_nodes.resize(1);
        m_links.assign(1, Links{});
    }
    [[nodiscard]] size_t bytes() const {
        return m_nodes.capacity() * sizeof(Node) + m_links.capacity() * sizeof(Links);
    }

    [[nodiscard]] int depth(int node) const { return m_nodes[size_t(node)].depth; }

    /// The node of `node`'s text followed by `unit`, made when new.
    int child(int node, char16_t unit);
    int append(int node, QStringView text) {
        for (const QChar c : text)
            node = child(node, c.unicode());
        return node;
    }

    /// The node of the first `depth` units of `node`'s text.
    [[nodiscard]] int ancestor(int node, int depth) const {
        while (m_nodes[size_t(node)].depth > depth) {
            const Node& n = m_nodes[size_t(node)];
            node = n.jumpDepth >= depth ? n.jump : n.parent;
        }
        return node;
    }

    /// Whether `a`'s text is a proper prefix of `b`'s.
    [[nodiscard]] bool isProperPrefix(int a, int b) const {
        return depth(a) < depth(b) && ancestor(b, depth(a)) == a;
    }
    /// Whether `a`'s text comes before `b`'s, for texts where neither is a prefix of the other.
    [[nodiscard]] bool before(int a, int b) const {
        a = ancestor(a, depth(b));
        b = ancestor(b, depth(a));
        // Jumps depend on the depth only, so nodes of one depth jump to one depth; a jump that lands
        // on two different nodes stays below where the texts part.
        while (m_nodes[size_t(a)].parent != m_nodes[size_t(b)].parent) {
            const Node& x = m_nodes[size_t(a)];
            const Node& y = m_nodes[size_t(b)];
            a = x.jump != y.jump ? x.jump : x.parent;
            b = x.jump != y.jump ? y.jump : y.parent;
        }
        return fixup(m_nodes[size_t(a)].unit) < fixup(m_nodes[size_t(b)].unit);
    }

    /// Units `from` to `from + count` of `node`'s text into `out`.
    template <typename Buffer> void copyUnits(int node, int from, int count, Buffer& out) const {
        const qsizetype start = out.size();
        out.resize(start + count);
        node = ancestor(node, from + count);
        for (int i = count - 1; i >= 0; --i) {
            out[start + i] = m_nodes[size_t(node)].unit;
            node = m_nodes[size_t(node)].parent;
        }
    }

    [[nodiscard]] QString text(int node, qsizetype reserve) const {
        const int length = depth(node);
        QString result;
        result.reserve(length + reserve);
        result.resize(length);
        for (int i = length - 1; i >= 0; --i) {
            result[i] = QChar(m_nodes[size_t(node)].unit);
            node = m_nodes[size_t(node)].parent;
        }
        return result;
    }

private:
    struct Node {
        int parent = 0;
        int jump = 0; ///< a farther ancestor, spaced so that any depth is reached in log steps
        int depth = 0;
        int jumpDepth = 0;
        char16_t unit = 0;
    };
    /// Kept apart: only making nodes reads them, comparing never does.
    struct Links {
        int firstChild = 0;
        int nextSibling = 0; ///< 0 ends the list (the root is nobody's child)
    };
    std::vector<Node> m_nodes;
    std::vector<Links> m_links;
};

inline int TextTrie::child(int node, char16_t unit) {
    // Children are few and were made recently, close in memory: a list beats a hash here.
    for (int c = m_links[size_t(node)].firstChild; c != 0; c = m_links[size_t(c)].nextSibling) {
        if (m_nodes[size_t(c)].unit == unit)
            return c;
    }
    const Node& parent = m_nodes[size_t(node)];
    const Node& jump = m_nodes[size_t(parent.jump)];
    const bool skip = parent.depth - jump.depth == jump.depth - jump.jumpDepth;
    const Node made = skip ? Node{node, jump.jump, parent.depth + 1, jump.jumpDepth, unit}
                           : Node{node, node, parent.depth + 1, parent.depth, unit};
    const int index = int(m_nodes.size());
    m_nodes.push_back(made);
    m_links.push_back(Links{0, m_links[size_t(node)].firstChild});
    m_links[size_t(node)].firstChild = index;
    return index;
}

/// An edge as the paths refer to it, with what extends a path's hash by its text.
struct EdgeRecord {
    QStringView text;
    quint64 plain = 0;
    quint64 plainPower = 1;
    quint64 spaced = 0;
    quint64 spacedPower = 1;
};

inline EdgeRecord recordOf(QStringView text) {
    const quint64 plainPower = power(text.size());
    const quint64 plain = hashOf(text);
    return EdgeRecord{text, plain, plainPower, quint64(u' ') * plainPower + plain, plainPower * kHashBase};
}

/// One path: its text is that of a trie node, an optional space and an edge's text.
struct Path {
    double score = 0.0;
    quint64 hash = 0; ///< polynomial hash of the UTF-16 text
    int parent = TextTrie::kRoot;
    int edge = 0; ///< in the edge records; the first is empty
    int covered = 0;
    bool space = false;
    bool crossed = false;
    /// Where the path it extends stood in its ranked beam, numbered across the search: the first path
    /// of its score and its own place, or -1. Ranked paths of one score stand in text order, so two
    /// paths whose parents share a score and a length are in the order of their parents' places.
    int tieGroup = -1;
    int tieOrder = 0;
};

/// The short end of a path's text: the space and the edge.
struct Suffix {
    bool space = false;
    QStringView edge;

    [[nodiscard]] qsizetype size() const { return (space ? 1 : 0) + edge.size(); }
    [[nodiscard]] char16_t at(qsizetype i) const {
        if (space)
            return i == 0 ? u' ' : edge[i - 1].unicode();
        return edge[i].unicode();
    }
};

/// The trie and the edges every path's text is made of.
class PathTexts {
public:
    PathTexts() { m_edges.push_back(EdgeRecord{}); }

    void reserveNodes(size_t nodes) { m_trie.reserve(nodes); }
    void clear() {
        m_trie.clear();
        m_edges.resize(1);
    }
    [[nodiscard]] size_t bytes() const { return m_trie.bytes() + m_edges.capacity() * sizeof(EdgeRecord); }

    [[nodiscard]] const EdgeRecord& edge(int index) const { return m_edges[size_t(index)]; }
    int addEdge(QStringView text) {
        m_edges.push_back(recordOf(text));
        return int(m_edges.size()) - 1;
    }
    [[nodiscard]] int edgeCount() const { return int(m_edges.size()); }
    [[nodiscard]] int nodeDepth(int node) const { return m_trie.depth(node); }

    [[nodiscard]] Suffix suffix(const Path& path) const { return Suffix{path.space, edge(path.edge).text}; }
    [[nodiscard]] qsizetype length(const Path& path) const {
        return m_trie.depth(path.parent) + suffix(path).size();
    }

    /// The trie node of the whole text of `path`.
    int intern(const Path& path) {
        int node = path.parent;
        if (path.space)
            node = m_trie.child(node, u' ');
        return m_trie.append(node, edge(path.edge).text);
    }
    int internText(QStringView text) { return m_trie.append(TextTrie::kRoot, text); }

    [[nodiscard]] QString text(const Path& path) const {
        const Suffix end = suffix(path);
        QString result = m_trie.text(path.parent, end.size());
        if (end.space)
            result += u' ';
        result += end.edge;
        return result;
    }

    /// Scalar order of the two texts.
    [[nodiscard]] int compare(const Path& a, const Path& b) const {
        // Paths of equal scores grow from the same ranked parents again and again; ordering those by
        // their texts climbed ever further back as the texts grew.
        if (a.tieGroup >= 0 && a.tieGroup == b.tieGroup && a.tieOrder != b.tieOrder)
            return a.tieOrder < b.tieOrder ? -1 : 1;
        if (a.parent == b.parent)
            return compareSuffixes(suffix(a), suffix(b));
        if (m_trie.isProperPrefix(a.parent, b.parent))
            return compareWithTail(suffix(a), b.parent, m_trie.depth(a.parent), suffix(b));
        if (m_trie.isProperPrefix(b.parent, a.parent))
            return -compareWithTail(suffix(b), a.parent, m_trie.depth(b.parent), suffix(a));
        return m_trie.before(a.parent, b.parent) ? -1 : 1;
    }

private:
    static int compareSuffixes(const Suffix& a, const Suffix& b) {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (a.at(i) != b.at(i))
                return compareUnits(a.at(i), b.at(i));
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    /// `head` against the units of `node`'s text from `from` on followed by `end`; the text of `node`
    /// up to `from` is shared. Only as many units as `head` has (and one more) are looked at.
    [[nodiscard]] int compareWithTail(const Suffix& head, int node, int from, const Suffix& end) const {
        const qsizetype wanted = head.size() + 1;
        const qsizetype inTrie = m_trie.depth(node) - from;
        QVarLengthArray<char16_t, 16> units;
        m_trie.copyUnits(node, from, int(std::min(wanted, inTrie)), units);
        for (qsizetype i = 0; units.size() < wanted && i < end.size(); ++i)
            units.append(end.at(i));
        const qsizetype n = std::min(head.size(), units.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (head.at(i) != units[i])
                return compareUnits(head.at(i), units[i]);
        }
        const qsizetype tailLength = inTrie + end.size();
        return head.size() == tailLength ? 0 : (head.size() < tailLength ? -1 : 1);
    }

    TextTrie m_trie;
    std::vector<EdgeRecord> m_edges;
};

} // namespace quill::pinyin_beam
