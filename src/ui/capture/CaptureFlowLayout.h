#pragma once

#include <QList>
#include <QPoint>
#include <QSize>
#include <functional>
#include <optional>

namespace quill {

/// Flows items into lines, greedily and in order: an item goes to the next line when it does not fit
/// in the rest of a non-empty line, and an item wider than the width gets a line of its own, measured
/// against that width.
class CaptureFlowLayout {
public:
    /// One item: its ideal size, and its size when it is given a width (for an item too wide).
    struct Item {
        QSize ideal;
        std::function<QSize(int width)> sizeForWidth;
    };
    struct Arrangement {
        QSize size;
        /// Each item's top-left corner and size, in the order given.
        QList<QPoint> origins;
        QList<QSize> sizes;
    };

    CaptureFlowLayout(int spacing, int lineSpacing)
        : m_spacing(spacing)
        , m_lineSpacing(lineSpacing) {}

    /// The size the items need within `width` (unbounded when none).
    [[nodiscard]] QSize sizeThatFits(const QList<Item>& items, std::optional<int> width) const;
    /// Where each item goes in a box of `width` starting at the origin.
    [[nodiscard]] Arrangement place(const QList<Item>& items, int width) const;

private:
    [[nodiscard]] static QSize measure(const Item& item, std::optional<int> width);

    int m_spacing;
    int m_lineSpacing;
};

} // namespace quill
