#pragma once

#include <QString>
#include <QtGlobal>

namespace quill::atspi {

/// Text offsets between the UTF-16 model of our interfaces and the units a toolkit counts in: Qt
/// counts UTF-16 units, GTK and browsers count code points.
class TextOffsets {
public:
    enum class Units { utf16, codePoints };

    /// Which units the toolkit used, told apart by the character count it reported for `text`.
    /// Without characters outside the BMP both agree, and UTF-16 is as good as any.
    [[nodiscard]] static Units unitsOf(const QString& text, qint64 characterCount);
    [[nodiscard]] static qint64 codePointCount(const QString& text);
    /// The UTF-16 offset of the toolkit offset `offset` (clamped to the text).
    [[nodiscard]] static qint64 toUTF16(const QString& text, qint64 offset, Units units);
    /// The toolkit offset of the UTF-16 offset `offset` (clamped; inside a pair rounds down).
    [[nodiscard]] static qint64 fromUTF16(const QString& text, qint64 offset, Units units);
};

} // namespace quill::atspi
