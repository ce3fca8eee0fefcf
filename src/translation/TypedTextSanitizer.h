#pragma once

#include <QString>

namespace quill::TypedTextSanitizer {

/// The English as it may be typed or pasted into any field, a terminal included: line breaks and tabs
/// become one space each, every other C0 or C1 control and DEL is removed, and so are the bidirectional
/// embedding, override and isolate characters (U+202A–U+202E, U+2066–U+2069) that can disguise text.
[[nodiscard]] QString sanitized(const QString& text);

} // namespace quill::TypedTextSanitizer
