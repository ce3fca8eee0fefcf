#pragma once

#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

/// Keeping windows on the screen they open on, whatever its size and scale.
namespace quill::screen_fit {

/// `wanted`, made no wider and no taller than `available`.
[[nodiscard]] QSize fittedSize(QSize wanted, const QRect& available);
/// A window of `size` centred in `available`; one larger than the area keeps its top-left corner in it.
[[nodiscard]] QRect centred(QSize size, const QRect& available);
/// The area free of panels on the screen `window` opens on (the primary screen before it has one).
[[nodiscard]] std::optional<QRect> availableArea(const QWidget& window);

} // namespace quill::screen_fit
