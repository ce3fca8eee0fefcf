#pragma once

#include <QString>

namespace quill::legacy {

/// The earlier, regular-expression based redaction of free text (benchmark baseline only).
[[nodiscard]] QString sanitizeText(const QString& text);

} // namespace quill::legacy
