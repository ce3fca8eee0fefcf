#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace quill {

/// One screen as placement sees it: its whole area and the part not taken by panels and docks.
struct ToastScreen {
    QRect geometry;
    QRect available;
};

/// Where the toast window goes: the bottom centre of the usable area of the screen that holds the
/// focused field, else of the screen under the pointer, else of the primary screen.
namespace toast_placement {

/// The usable area of the chosen screen; none when there are no screens. A field counts for the
/// screen that holds its centre, else the one it overlaps most.
[[nodiscard]] std::optional<QRect> screenArea(const std::optional<QRect>& fieldBounds, QPoint pointer,
                                              const QList<ToastScreen>& screens, int primaryIndex);
/// The window's top-left corner: centred horizontally, its bottom edge on the area's bottom edge.
[[nodiscard]] QPoint origin(const QRect& area, QSize windowSize);

} // namespace toast_placement

} // namespace quill
