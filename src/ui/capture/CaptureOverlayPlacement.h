#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace quill {

/// Where the capture overlay fades in: on the screen of the frontmost application's largest window
/// (else the screen under the pointer, else the primary one), centred, its bottom edge a little above
/// the bottom of the screen's usable area.
namespace capture_overlay_placement {

struct Screen {
    QRect geometry;
    QRect available;
};

/// The index of the screen that holds the centre of the largest of `windows` (the first of equal ones;
/// empty windows never count), or the primary screen when no screen holds it; none without a window
/// or a screen.
[[nodiscard]] std::optional<int> screenOfLargestWindow(const QList<QRect>& windows,
                                                       const QList<Screen>& screens, int primaryIndex);
/// The front window's screen, else the one under `pointer`, else the primary one; none without screens.
[[nodiscard]] std::optional<int> activeScreen(const QList<QRect>& frontWindows, QPoint pointer,
                                              const QList<Screen>& screens, int primaryIndex);
/// The panel's top-left corner on `available` for a panel of `size`.
[[nodiscard]] QPoint origin(const QRect& available, QSize size);

} // namespace capture_overlay_placement

} // namespace quill
