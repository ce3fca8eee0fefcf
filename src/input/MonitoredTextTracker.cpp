#include "input/MonitoredTextTracker.h"

#include "core/text/Text.h"

#include <QChar>

namespace quill {

namespace {

bool hasControlScalar(const QString& characters) {
    for (qsizetype i = 0; i < characters.size(); ++i) {
        char32_t scalar = characters.at(i).unicode();
        if (QChar::isHighSurrogate(scalar) && i + 1 < characters.size() &&
            characters.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(characters.at(i), characters.at(i + 1));
            ++i;
        }
        const auto category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

// Two printable ASCII characters never join into one grapheme (no rule joins them: the joining
// characters are all beyond ASCII), so the usual key needs no segmentation.
[[nodiscard]] bool isPrintableAscii(QChar c) {
    return c.unicode() >= 0x20 && c.unicode() < 0x7F;
}

[[nodiscard]] qsizetype nextBoundary(const QString& text, qsizetype at) {
    if (at + 1 < text.size() && isPrintableAscii(text.at(at)) && isPrintableAscii(text.at(at + 1))) {
        return at + 1;
    }
    return text::nextGraphemeBoundary(text, at);
}

} // namespace

void MonitoredTextTracker::reset(bool accepting) {
    m_text.clear();
    m_characterCount = 0;
    m_acceptsTyping = accepting;
}

void MonitoredTextTracker::consume(keys::KeyCode keyCode, const QString& characters, std::int32_t pid,
                                   bool hasCommandControlOrOption, bool isASCIIInput) {
    if (pid != m_processID) {
        m_processID = pid;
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
        if (m_acceptsTyping && !m_text.isEmpty()) {
            dropLastCharacters(1);
        }
        return;
    default:
        break;
    }
    if (characters.isEmpty() || hasControlScalar(characters)) {
        reset(false);
        return;
    }
    if (!m_acceptsTyping) {
        reset(true);
    }
    append(characters);
}

void MonitoredTextTracker::append(const QString& characters) {
    if (characters.size() == 1 && isPrintableAscii(characters.front()) &&
        (m_text.isEmpty() || isPrintableAscii(m_text.back()))) {
        m_text.append(characters);
        m_characterCount += 1;
    } else if (m_text.isEmpty()) {
        m_text = characters;
        m_characterCount = text::graphemeCount(characters);
    } else {
        // Only the last character can merge with what is appended (a combining mark, a flag's second half).
        const qsizetype lastStart = text::previousGraphemeBoundary(m_text, m_text.size());
        const qsizetype joined = text::graphemeCount(m_text.sliced(lastStart) + characters);
        m_text.append(characters);
        m_characterCount += joined - 1;
    }
    if (m_characterCount > kMaximumCharacters) {
        qsizetype cut = 0;
        for (qsizetype excess = m_characterCount - kMaximumCharacters; excess > 0; --excess) {
            cut = nextBoundary(m_text, cut);
        }
        m_text.remove(0, cut);
        m_characterCount = kMaximumCharacters;
    }
}

void MonitoredTextTracker::dropLastCharacters(qsizetype count) {
    qsizetype end = m_text.size();
    for (; count > 0 && end > 0; --count) {
        end = text::previousGraphemeBoundary(m_text, end);
        m_characterCount -= 1;
    }
    m_text.truncate(end);
}

std::optional<QString> MonitoredTextTracker::takeSentenceCommandSnapshot(int consumedTrailingSpaces) {
    const qsizetype n = consumedTrailingSpaces;
    if (n < 0) {
        return std::nullopt;
    }
    if (n > 0) {
        for (const QChar c : text::graphemeSuffix(m_text, n)) {
            if (c != QLatin1Char(' ')) {
                return std::nullopt;
            }
        }
    }
    if (m_characterCount < n) {
        return std::nullopt;
    }
    dropLastCharacters(n);
    if (text::trimmed(m_text).isEmpty()) {
        return std::nullopt;
    }
    return m_text;
}

} // namespace quill
