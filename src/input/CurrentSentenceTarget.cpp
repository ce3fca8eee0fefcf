/*
 * Works out the smallest edit at the caret that turns the sentence into its replacement, by
 * keeping their common start and retyping the rest.
 */
#include "input/CurrentSentenceTarget.h"

#include "core/text/Text.h"

#include <algorithm>

namespace quill {

namespace {

bool isASCIIWordCharacter(const QString& character) {
    if (character.size() != 1) {
        return false;
    }
    const auto c = character.at(0).unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

} // namespace

CurrentSentenceTarget::SuffixReplacement
CurrentSentenceTarget::suffixReplacement(const QString& replacement, int additionalDeleteCount) const {
    const auto original = text::graphemes(text);
    const auto wanted = text::graphemes(replacement);
    qsizetype common = 0;
    while (common < original.size() && common < wanted.size() && original.at(common) == wanted.at(common)) {
        ++common;
    }
    if (common > 0 && isASCIIWordCharacter(original.at(common - 1))) {
        const bool wordContinues = (common < original.size() && isASCIIWordCharacter(original.at(common))) ||
                                   (common < wanted.size() && isASCIIWordCharacter(wanted.at(common)));
        if (wordContinues) {
            while (common > 0 && isASCIIWordCharacter(original.at(common - 1))) {
                --common;
            }
        }
    }
    // In that example a range of 11 characters gives 11 - 7 = 4 deletions; a negative extra count
    // adds none.
    return {replacementCharacterCount - static_cast<int>(common) + std::max(additionalDeleteCount, 0),
            wanted.mid(common).join(QString()) + u' '};
}

} // namespace quill
