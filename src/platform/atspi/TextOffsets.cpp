/*
 * Converts text offsets between UTF-16 units and code points by walking the text from its start,
 * with unitsOf choosing the unit that toUTF16 and fromUTF16 take.
 */
#include "platform/atspi/TextOffsets.h"

#include <algorithm>

namespace quill::atspi {

namespace {

// A lone surrogate is no pair, so the loops here count it as one code point.
bool startsPair(const QString& text, qsizetype i) {
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
}

} // namespace

qint64 TextOffsets::codePointCount(const QString& text) {
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (startsPair(text, i)) {
            ++i;
        }
        ++count;
    }
    return count;
}

TextOffsets::Units TextOffsets::unitsOf(const QString& text, qint64 characterCount) {
    // For a letter and an emoji the size is 3 and the code points 2: a reported 2 means code
    // points, while 3, or a misfit such as 5, gives UTF-16.
    if (characterCount != text.size() && characterCount == codePointCount(text)) {
        return Units::codePoints;
    }
    return Units::utf16;
}

qint64 TextOffsets::toUTF16(const QString& text, qint64 offset, Units units) {
    if (offset <= 0) {
        return 0;
    }
    if (units == Units::utf16) {
        return std::min<qint64>(offset, text.size());
    }
    qsizetype i = 0;
    for (qint64 n = 0; n < offset && i < text.size(); ++n) {
        i += startsPair(text, i) ? 2 : 1;
    }
    return i;
}

qint64 TextOffsets::fromUTF16(const QString& text, qint64 offset, Units units) {
    if (offset <= 0) {
        return 0;
    }
    const qint64 end = std::min<qint64>(offset, text.size());
    if (units == Units::utf16) {
        return end;
    }
    qint64 count = 0;
    for (qsizetype i = 0; i < end; ++i) {
        if (startsPair(text, i)) {
            // With that text and offset 2, the end splits the pair, so the result is 1.
            if (i + 1 >= end) {
                break;
            }
            ++i;
        }
        ++count;
    }
    return count;
}

} // namespace quill::atspi
