#include "input/TypedTextMatch.h"

#include "core/text/Text.h"

namespace quill {

bool TypedTextMatch::isTyped(const QString& fieldText, const QString& typed) {
    if (fieldText.size() != typed.size()) {
        return false;
    }
    if (fieldText == typed) {
        return true;
    }
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar shown = fieldText.at(i);
        const QChar keyed = typed.at(i);
        // Surrogates and other non-letters must match exactly; a letter may have changed case only.
        if (shown != keyed && (!shown.isLetter() || !keyed.isLetter() ||
                               text::lowerRoot(QString(shown)) != text::lowerRoot(QString(keyed)))) {
            return false;
        }
    }
    return true;
}

bool TypedTextMatch::endsWithTyped(const QString& fieldText, const QString& typed) {
    return fieldText.size() >= typed.size() && isTyped(fieldText.right(typed.size()), typed);
}

} // namespace quill
