#include "ui/capture/CaptureOverlayPlacement.h"

#include "ui/capture/CaptureOverlayMetrics.h"

namespace quill::capture_overlay_placement {

std::optional<int> screenOfLargestWindow(const QList<QRect>& windows, const QList<Screen>& screens,
                                         int primaryIndex) {
    std::optional<QRect> chosen;
    long long chosenArea = 0;
    for (const QRect& window : windows) {
        const long long area = static_cast<long long>(window.width()) * window.height();
        if (area > chosenArea) {
            chosen = window;
            chosenArea = area;
        }
    }
    if (!chosen || screens.isEmpty()) {
        return std::nullopt;
    }
    const QPoint centre = chosen->center();
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i).geometry.contains(centre)) {
            return i;
        }
    }
    return primaryIndex;
}

std::optional<int> activeScreen(const QList<QRect>& frontWindows, QPoint pointer,
                                const QList<Screen>& screens, int primaryIndex) {
    if (screens.isEmpty()) {
        return std::nullopt;
    }
    if (const auto index = screenOfLargestWindow(frontWindows, screens, primaryIndex)) {
        return index;
    }
    for (int i = 0; i < screens.size(); ++i) {
        if (screens.at(i).geometry.contains(pointer)) {
            return i;
        }
    }
    return primaryIndex;
}

QPoint origin(const QRect& available, QSize size) {
    const int x = available.x() + (available.width() - size.width()) / 2;
    const int bottom = available.y() + available.height() - capture_overlay_metrics::kBottomLift;
    return {x, bottom - size.height()};
}

} // namespace quill::capture_overlay_placement
