#include "platform/sim/SimFocusedField.h"

#include "platform/sim/SimPasteboard.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace quill::sim {

void SimFocusedField::setText(const QString& text, qsizetype caret) {
    m_text = text;
    m_caret = caret < 0 ? text.size() : std::min(caret, text.size());
    m_selectionLength = 0;
}

void SimFocusedField::select(qsizetype start, qsizetype length) {
    start = std::clamp<qsizetype>(start, 0, m_text.size());
    length = std::clamp<qsizetype>(length, 0, m_text.size() - start);
    m_caret = start + length;
    m_selectionLength = length;
}

void SimFocusedField::receive(const TapEvent& keyPress) {
    if (keyPress.type != TapEvent::Type::keyDown) {
        return;
    }
    m_received += 1;
    if (m_clock && (m_echoDelay > Nanoseconds::zero() || !m_echoes.empty())) {
        m_echoes.push_back({m_clock->uptime() + m_echoDelay, keyPress});
        armEcho();
        return;
    }
    apply(keyPress);
}

void SimFocusedField::setEchoDelay(Clock& clock, Nanoseconds delay) {
    m_clock = &clock;
    m_echoDelay = std::max(delay, Nanoseconds::zero());
}

void SimFocusedField::armEcho() {
    if (m_echoTimer && m_echoTimer->isActive()) {
        return;
    }
    if (m_echoes.empty()) {
        m_echoTimer.reset();
        return;
    }
    m_echoTimer = m_clock->schedule(m_echoes.front().due - m_clock->uptime(), [this] {
        while (!m_echoes.empty() && m_echoes.front().due <= m_clock->uptime()) {
            const auto echo = m_echoes.front();
            m_echoes.pop_front();
            apply(echo.keyPress);
        }
        m_echoTimer.reset();
        armEcho();
    });
}

void SimFocusedField::apply(const TapEvent& keyPress) {
    if ((keyPress.flags & (keys::kFlagCommand | keys::kFlagControl)) != 0) {
        applyCommand(keyPress);
        return;
    }
    switch (keyPress.keyCode) {
    case keys::kDelete:
        if (m_selectionLength > 0) {
            removeSelection();
        } else if (m_caret > 0) {
            const auto from = previousBoundary(m_caret);
            m_text.remove(from, m_caret - from);
            m_caret = from;
        }
        return;
    case keys::kForwardDelete:
        if (m_selectionLength > 0) {
            removeSelection();
        } else if (m_caret < m_text.size()) {
            m_text.remove(m_caret, nextBoundary(m_caret) - m_caret);
        }
        return;
    case keys::kLeftArrow:
        m_caret = m_selectionLength > 0 ? selectionStart() : previousBoundary(m_caret);
        m_selectionLength = 0;
        return;
    case keys::kRightArrow:
        m_caret = m_selectionLength > 0 ? m_caret : nextBoundary(m_caret);
        m_selectionLength = 0;
        return;
    case keys::kReturn:
    case keys::kKeypadEnter:
        insert(QStringLiteral("\n"));
        return;
    case keys::kTab:
        insert(QStringLiteral("\t"));
        return;
    default:
        break;
    }
    const QString characters =
        keyPress.keyEvent && keyPress.keyEvent->characters ? *keyPress.keyEvent->characters : QString();
    const bool printable =
        !characters.isEmpty() && std::none_of(characters.begin(), characters.end(), [](QChar c) {
            return c.category() == QChar::Other_Control || c.category() == QChar::Other_PrivateUse;
        });
    if (printable) {
        insert(characters);
    }
}

void SimFocusedField::applyCommand(const TapEvent& keyPress) {
    const auto others = keys::kFlagControl | keys::kFlagOption | keys::kFlagShift;
    if (!m_pasteboard || (keyPress.flags & keys::kFlagCommand) == 0 || (keyPress.flags & others) != 0) {
        return;
    }
    if (keyPress.keyCode == keys::kC) {
        // Like most editors, copying with nothing selected leaves the clipboard alone.
        if (m_selectionLength > 0) {
            m_pasteboard->userCopy(m_text.mid(selectionStart(), m_selectionLength));
        }
    } else if (keyPress.keyCode == keys::kV) {
        if (const auto text = m_pasteboard->string()) {
            insert(*text);
        }
    }
}

void SimFocusedField::insert(const QString& characters) {
    removeSelection();
    m_text.insert(m_caret, characters);
    m_caret += characters.size();
}

void SimFocusedField::removeSelection() {
    const auto start = selectionStart();
    m_text.remove(start, m_selectionLength);
    m_caret = start;
    m_selectionLength = 0;
}

qsizetype SimFocusedField::previousBoundary(qsizetype offset) const {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    finder.setPosition(offset);
    const auto previous = finder.toPreviousBoundary();
    return previous < 0 ? 0 : previous;
}

qsizetype SimFocusedField::nextBoundary(qsizetype offset) const {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    finder.setPosition(offset);
    const auto next = finder.toNextBoundary();
    return next < 0 ? m_text.size() : next;
}

} // namespace quill::sim
