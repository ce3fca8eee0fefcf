/*
 * Filters a text one grapheme cluster at a time, so a character made of several scalars is kept or
 * dropped whole.
 */
#include "settings/InlineFeedbackCustomization.h"

#include "core/text/Text.h"

namespace quill {

namespace {

bool isControlScalar(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QString InlineFeedbackCustomization::sanitize(const QString& text) {
    QString kept;
    qsizetype count = 0;
    for (const auto& character : text::graphemes(text)) {
        if (count == kMaximumCharacters) {
            break;
        }
        bool control = false;
        for (const char32_t c : text::scalars(character)) {
            control = control || isControlScalar(c);
        }
        // Only kept characters count towards the limit: a tab followed by ten letters still yields
        // all ten letters.
        if (!control) {
            kept += character;
            ++count;
        }
    }
    return kept;
}

} // namespace quill
