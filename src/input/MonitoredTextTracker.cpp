#include "input/MonitoredTextTracker.h"

#include "core/text/Text.h"

#include <QChar>

namespace quill {

namespace {

bool hasControlScalar(const QString& characters) {
    for (const char32_t scalar : characters.toStdU32String()) {
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

} // namespace

void MonitoredTextTracker::consume(keys::KeyCode keyCode, const QString& characters, std::int32_t pid,
                                   bool hasCommandControlOrOption, bool isASCIIInput) {
    if (pid != processID) {
        processID = pid;
        reset(true);
    }
    if (pid <= 0 || !isASCIIInput || hasCommandControlOrOption) {
        reset(false);
        return;
    }
    switch (keyCode) {
    case keys::kReturn:
    case keys::kKeypadEnter:
        reset(true);
        return;
    case keys::kTab:
    case keys::kEscape:
    case keys::kHome:
    case keys::kPageUp:
    case keys::kForwardDelete:
    case keys::kEnd:
    case keys::kPageDown:
    case keys::kLeftArrow:
    case keys::kRightArrow:
    case keys::kDownArrow:
    case keys::kUpArrow:
        reset(false);
        return;
    case keys::kDelete:
        if (acceptsTyping && !text.isEmpty()) {
            text = text::dropLastGraphemes(text, 1);
        }
        return;
    default:
        break;
    }
    if (characters.isEmpty() || hasControlScalar(characters)) {
        reset(false);
        return;
    }
    if (!acceptsTyping) {
        reset(true);
    }
    text.append(characters);
    // Cheap test first: a text of at most the limit in UTF-16 units cannot exceed it in characters.
    if (text.size() > kMaximumCharacters && text::graphemeCount(text) > kMaximumCharacters) {
        text = text::graphemeSuffix(text, kMaximumCharacters);
    }
}

std::optional<QString> MonitoredTextTracker::takeSentenceCommandSnapshot(int consumedTrailingSpaces) {
    const qsizetype n = consumedTrailingSpaces;
    if (n < 0) {
        return std::nullopt;
    }
    if (n > 0) {
        const QString tail = text::graphemeSuffix(text, n);
        for (const QChar c : tail) {
            if (c != QLatin1Char(' ')) {
                return std::nullopt;
            }
        }
    }
    if (text::graphemeCount(text) < n) {
        return std::nullopt;
    }
    text = text::dropLastGraphemes(text, n);
    if (text::trimmed(text).isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace quill
