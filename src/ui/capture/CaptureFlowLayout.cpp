#include "ui/capture/CaptureFlowLayout.h"

#include <algorithm>
#include <limits>

namespace quill {

QSize CaptureFlowLayout::measure(const Item& item, std::optional<int> width) {
    if (width && item.ideal.width() > *width && item.sizeForWidth) {
        return item.sizeForWidth(*width);
    }
    return item.ideal;
}

QSize CaptureFlowLayout::sizeThatFits(const QList<Item>& items, std::optional<int> width) const {
    const int limit = width.value_or(std::numeric_limits<int>::max());
    int x = 0;
    int lineHeight = 0;
    int totalHeight = 0;
    int widest = 0;
    for (const auto& item : items) {
        const QSize size = measure(item, width);
        if (x > 0 && static_cast<long long>(x) + size.width() > limit) {
            totalHeight += m_lineSpacing + lineHeight;
            widest = std::max(widest, x - m_spacing);
            x = 0;
            lineHeight = 0;
        }
        x += size.width() + m_spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    widest = std::max({widest, x - m_spacing, 0});
    return {std::min(widest, limit), lineHeight + totalHeight};
}

CaptureFlowLayout::Arrangement CaptureFlowLayout::place(const QList<Item>& items, int width) const {
    Arrangement arrangement;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (const auto& item : items) {
        const QSize size = measure(item, width);
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += m_lineSpacing + lineHeight;
            lineHeight = 0;
        }
        arrangement.origins.append({x, y});
        arrangement.sizes.append(size);
        x += size.width() + m_spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    arrangement.size = sizeThatFits(items, width);
    return arrangement;
}

} // namespace quill
