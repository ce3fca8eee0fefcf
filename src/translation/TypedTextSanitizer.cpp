/*
 * Filters text one UTF-16 unit at a time, turning breaks and tabs into spaces and dropping control
 * and bidirectional characters; text that needs neither is returned as it is.
 */
#include "translation/TypedTextSanitizer.h"

#include <algorithm>

namespace quill::TypedTextSanitizer {

namespace {

bool isBreakOrTab(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// The first range also covers tab and line feed, so isBreakOrTab must be asked first, or they
// would vanish instead of becoming spaces.
bool isRemoved(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString sanitized(const QString& text) {
    const auto clean = [](char16_t c) { return !isBreakOrTab(c) && !isRemoved(c); };
    if (std::all_of(text.begin(), text.end(), [&clean](QChar c) { return clean(c.unicode()); })) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            continue; // one space for CR LF
        }
        if (isBreakOrTab(c)) {
            out.append(u' ');
        } else if (!isRemoved(c)) {
            out.append(QChar(c));
        }
    }
    return out;
}

} // namespace quill::TypedTextSanitizer
