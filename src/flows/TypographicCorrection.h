#pragma once

#include <QString>

namespace quill {

/// Whether `shown` is `typed` as a word processor's autocorrection leaves it while the keys arrive:
/// straight quotes and apostrophes made curly (or guillemets), "--" or a spaced "-" made a dash, "..."
/// an ellipsis, 1/2, 1/4 and 3/4 made fraction signs, and a sentence's first letter capitalised.
/// Nothing else may differ: a missing, extra or other character makes the texts different.
[[nodiscard]] bool isTypographicCorrectionOf(const QString& shown, const QString& typed);

} // namespace quill
