#include "input/TypedWordCounter.h"

#include "core/text/Text.h"

namespace quill {

namespace {

bool isAsciiLetter(const QString& character) {
    if (character.size() != 1) {
        return false;
    }
    const char16_t c = character.front().unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

int TypedWordCounter::insert(const QString& characters) {
    int words = 0;
    auto step = [&](const QString& character) {
        previous.push_back(inWord);
        if (previous.size() > kMaximumHistory) {
            previous.pop_front();
        }
        if (isAsciiLetter(character)) {
            if (!inWord) {
                words += 1;
            }
            inWord = true;
        } else if (character != QLatin1String("'") && character != QStringLiteral("\u2019")) {
            inWord = false;
        }
    };
    if (characters.size() == 1) {
        step(characters); // one key, one unit: the usual case, no segmentation needed
    } else {
        for (const auto& character : text::graphemes(characters)) {
            step(character);
        }
    }
    return words;
}

void TypedWordCounter::undoLastCharacter() {
    if (previous.empty()) {
        inWord = false;
        return;
    }
    inWord = previous.back();
    previous.pop_back();
}

void TypedWordCounter::reset() {
    inWord = false;
    previous.clear();
}

} // namespace quill
