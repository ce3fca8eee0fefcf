/*
 * Chooses the screen area for the toast and the window's corner within it, from plain rectangles
 * and without asking Qt for screens or the pointer. Screens are matched by their whole geometry,
 * so a field or pointer over a panel still counts, but the result is the available part.
 */
#include "ui/toast/ToastPlacement.h"

namespace quill::toast_placement {

namespace {

// The product is taken in 64 bits so that large rectangles cannot overflow an int.
qint64 overlapArea(const QRect& a, const QRect& b) {
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : static_cast<qint64>(both.width()) * both.height();
}

} // namespace

std::optional<QRect> screenArea(const std::optional<QRect>& fieldBounds, QPoint pointer,
                                const QList<ToastScreen>& screens, int primaryIndex) {
    if (screens.isEmpty()) {
        return std::nullopt;
    }
    // A field rectangle without width or height is not valid and leaves the choice to the pointer.
    if (fieldBounds && fieldBounds->isValid()) {
        const QPoint centre = fieldBounds->center();
        for (const auto& screen : screens) {
            if (screen.geometry.contains(centre)) {
                return screen.available;
            }
        }
        const ToastScreen* best = nullptr;
        qint64 bestArea = 0;
        for (const auto& screen : screens) {
            // The strict comparison skips screens with no overlap and keeps the earlier one on a
            // tie.
            if (const auto area = overlapArea(screen.geometry, *fieldBounds); area > bestArea) {
                best = &screen;
                bestArea = area;
            }
        }
        if (best) {
            return best->available;
        }
    }
    for (const auto& screen : screens) {
        if (screen.geometry.contains(pointer)) {
            return screen.available;
        }
    }
    // An index out of range falls back to the first screen, which exists because an empty list
    // returned above.
    const auto index = primaryIndex >= 0 && primaryIndex < screens.size() ? primaryIndex : 0;
    return screens.at(index).available;
}

QPoint origin(const QRect& area, QSize windowSize) {
    const int x = area.x() + (area.width() - windowSize.width()) / 2;
    // QRect::bottom() is one less than y plus height, so the edge is computed by hand. An area of
    // 1920 by 1040 at 0, 0 and a window of 312 by 160 give 804, 880.
    const int y = area.y() + area.height() - windowSize.height();
    return {x, y};
}

} // namespace quill::toast_placement
