#pragma once

#include "pinyin/FullPinyinDecoder.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

namespace quill {

/// The beam search of the full-pinyin decoder. Paths are kept as light records (parent, edge, rolling
/// hash of the text) and texts are built only where order or identity needs them; the ranking is exactly
/// that of sorting whole paths stably by score and text and keeping the first path of each text.
class PinyinBeamSearch {
public:
    /// An edge leaving position i: the syllables up to `end` read as `text`.
    struct Edge {
        int end = 0;
        QStringView text; ///< in the caller's tables; outlives the search
        double score = 0.0;
        int covered = 0; ///< syllables covered by a word
        bool crosses = false;
    };
    /// Fills the edges leaving a position, in expansion order.
    using EdgeSource = std::function<void(int position, std::vector<Edge>& edges)>;

    /// Searches positions 0 to `positions`; a path gets a space before an edge that starts at a soft
    /// boundary once it has text. Returns the best `limit` paths of the last position, best first.
    [[nodiscard]] static QList<FullPinyinDecoder::SearchPath> run(int positions,
                                                                  const std::vector<bool>& softBoundary,
                                                                  qsizetype beamWidth, qsizetype limit,
                                                                  const EdgeSource& edgesAt);
    /// The same ranking over whole paths.
    [[nodiscard]] static QList<FullPinyinDecoder::SearchPath>
    topUnique(const QList<FullPinyinDecoder::SearchPath>& paths, qsizetype limit);
};

} // namespace quill
