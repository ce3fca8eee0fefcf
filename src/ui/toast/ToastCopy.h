#pragma once

#include "replacement/ToastContent.h"
#include "ui/toast/ToastLine.h"

#include <QList>
#include <QString>
#include <optional>

/// What the toast card says: the marker and the text column, chosen from the content.
namespace quill::toast_copy {

/// The bracketed marker of a status symbol name, by substring, first match wins.
[[nodiscard]] QString markerForSymbol(const std::optional<QString>& systemImage);
/// The content's own marker when set, else the symbol's.
[[nodiscard]] QString marker(const ToastContent& content);
/// The text column: a result, else a diff, else the title, each with its secondary line.
[[nodiscard]] QList<ToastLine> lines(const ToastContent& content);
/// The marker's opacity `elapsedSeconds` after its pulse started.
[[nodiscard]] double markerOpacity(bool showsProgress, bool reduceMotion, double elapsedSeconds);
/// The pulse: full to low over one half period, back over the next, eased in and out.
[[nodiscard]] double pulseOpacity(double elapsedSeconds);

} // namespace quill::toast_copy
