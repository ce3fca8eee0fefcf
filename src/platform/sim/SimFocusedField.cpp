/*
 * Edits text buffers from key presses, at once or after a delay on the clock. `receive` either
 * applies a press directly or queues it as an echo, and a single timer drains that queue in order;
 * both paths end in `applyAndNotify`, which edits the focused buffer and reports the difference to
 * the observer. Each buffer carries its own undo history of earlier states, saved by `remember`
 * just before an edit. The caret is the end of the selection, so the selection starts at caret
 * minus length, and the edits here must keep both within the text.
 */
#include "platform/sim/SimFocusedField.h"

#include "platform/sim/SimPasteboard.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace quill::sim {

namespace {
// Undo steps kept per buffer; the 101st drops the oldest.
constexpr std::size_t kUndoDepth = 100;
}

const SimFocusedField::Buffer& SimFocusedField::buffer(BufferID id) const {
    // An unknown id reads as this shared empty buffer, so a lookup does not create an entry.
    static const Buffer empty;
    const auto it = m_buffers.find(id);
    return it == m_buffers.end() ? empty : it->second;
}

void SimFocusedField::setText(const QString& text, qsizetype caret) {
    setBufferText(m_focused, text, caret);
}

void SimFocusedField::select(qsizetype start, qsizetype length) {
    selectInBuffer(m_focused, start, length);
}

void SimFocusedField::notifyChange(BufferID id, const State& before) {
    // Runs after the edit, so the observer can read the new state with `bufferState`. An edit that
    // leaves text, caret and selection equal is not reported.
    if (m_changeObserver && bufferState(id) != before) {
        m_changeObserver(id, before);
    }
}

void SimFocusedField::setBufferText(BufferID id, const QString& text, qsizetype caret) {
    const State before = bufferState(id);
    auto& target = m_buffers[id];
    target.text = text;
    // A negative caret means the end of the text and one past the end is pulled back: for "hello",
    // -1 and 9 both give 5. No undo step is saved here.
    target.caret = caret < 0 ? text.size() : std::min(caret, text.size());
    target.selectionLength = 0;
    notifyChange(id, before);
}

void SimFocusedField::selectInBuffer(BufferID id, qsizetype start, qsizetype length) {
    const State before = bufferState(id);
    auto& target = m_buffers[id];
    // The start is clamped first because the length's limit depends on it. In a text of 5 units,
    // start 3 and length 9 become length 2 with the caret at 5.
    start = std::clamp<qsizetype>(start, 0, target.text.size());
    length = std::clamp<qsizetype>(length, 0, target.text.size() - start);
    target.caret = start + length;
    target.selectionLength = length;
    notifyChange(id, before);
}

void SimFocusedField::focusBuffer(BufferID id) {
    // Keeps the text and undo history of a buffer that already exists.
    m_buffers.try_emplace(id);
    m_focused = id;
}

SimFocusedField::EchoSource SimFocusedField::sourceOf(const TapEvent& keyPress) {
    // The command tests come first, so a physical command-V takes the paste delay and not that of
    // physical keys.
    const auto command = keys::kFlagCommand;
    if ((keyPress.flags & command) != 0 && keyPress.keyCode == keys::kC) {
        return EchoSource::copy;
    }
    if ((keyPress.flags & command) != 0 && keyPress.keyCode == keys::kV) {
        return EchoSource::paste;
    }
    return keyPress.isFromHardware() ? EchoSource::physicalKeys : EchoSource::ourKeys;
}

void SimFocusedField::receive(const TapEvent& keyPress) {
    if (keyPress.type != TapEvent::Type::keyDown) {
        return;
    }
    m_received += 1;
    const auto delay = m_echoDelays.at(static_cast<std::size_t>(sourceOf(keyPress)));
    // Even a press without delay must queue while others wait, or it would overtake them.
    if (m_clock && (delay > Nanoseconds::zero() || !m_echoes.empty())) {
        // The application handles presses in order: a quick one waits behind a slow one.
        auto due = m_clock->uptime() + delay;
        if (!m_echoes.empty()) {
            // Keeps due times from decreasing, which lets the timer look only at the front. If one
            // press is due at 100 and a later one would be due at 30, the later one is moved to
            // 100.
            due = std::max(due, m_echoes.back().due);
        }
        m_echoes.push_back({due, keyPress});
        armEcho();
        return;
    }
    applyAndNotify(keyPress);
}

void SimFocusedField::applyAndNotify(const TapEvent& keyPress) {
    const BufferID id = m_focused;
    const State before = bufferState(id);
    apply(keyPress);
    // Done before the notice, so the observer hears the edit and its respacing as one change.
    if (m_spacesAsABrowser) {
        rebalanceSpaces();
    }
    notifyChange(id, before);
}

void SimFocusedField::rebalanceSpaces() {
    auto& text = focused().text;
    const auto isSpace = [](QChar c) { return c == QLatin1Char(' ') || c == QChar(QChar::Nbsp); };
    for (qsizetype i = 0; i < text.size();) {
        if (!isSpace(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && isSpace(text.at(end))) {
            ++end;
        }
        const bool atLineEnd = end == text.size() || text.at(end) == QLatin1Char('\n');
        // Each character is swapped for one of the same length, so the caret stays right. Two
        // spaces between words become no-break then plain. A single space at the end of the text
        // becomes no-break, and turns plain once a letter follows it.
        for (qsizetype k = i; k < end; ++k) {
            // One space between words stays one; otherwise no-break and plain ones alternate, and none
            // is plain at the end of a line.
            const bool plain = !atLineEnd && (end - i == 1 || (k - i) % 2 == 1);
            text[k] = plain ? QLatin1Char(' ') : QChar(QChar::Nbsp);
        }
        i = end;
    }
}

void SimFocusedField::setEchoDelay(Clock& clock, Nanoseconds delay) {
    for (const auto source :
         {EchoSource::physicalKeys, EchoSource::ourKeys, EchoSource::copy, EchoSource::paste}) {
        setEchoDelay(clock, source, delay);
    }
}

void SimFocusedField::setEchoDelay(Clock& clock, EchoSource source, Nanoseconds delay) {
    m_clock = &clock;
    m_echoDelays.at(static_cast<std::size_t>(source)) = std::max(delay, Nanoseconds::zero());
}

void SimFocusedField::armEcho() {
    // The running timer already waits for the front press, and no later press is due sooner.
    if (m_echoTimer && m_echoTimer->isActive()) {
        return;
    }
    if (m_echoes.empty()) {
        m_echoTimer.reset();
        return;
    }
    m_echoTimer = m_clock->schedule(m_echoes.front().due - m_clock->uptime(), [this] {
        // One firing applies every press that is due, including several with the same due time.
        while (!m_echoes.empty() && m_echoes.front().due <= m_clock->uptime()) {
            const auto echo = m_echoes.front();
            // Removed before it is applied, so an observer that asks for `pendingEchoes` no longer
            // counts it.
            m_echoes.pop_front();
            applyAndNotify(echo.keyPress);
        }
        // Dropping the handle lets `armEcho` start a new timer for the presses still waiting.
        m_echoTimer.reset();
        armEcho();
    });
}

void SimFocusedField::remember() {
    auto& target = focused();
    // Copies only the visible state; the history itself is not part of a step.
    target.undo.push_back(static_cast<const State&>(target));
    if (target.undo.size() > kUndoDepth) {
        target.undo.erase(target.undo.begin());
    }
}

void SimFocusedField::undo() {
    const BufferID id = m_focused;
    const State before = bufferState(id);
    undoFocused();
    notifyChange(id, before);
}

// Does not notify: command-Z arrives through `applyAndNotify`, which reports the change, and the
// public `undo` reports it itself. The step is discarded once restored, so there is no redo.
void SimFocusedField::undoFocused() {
    auto& target = focused();
    if (target.undo.empty()) {
        return;
    }
    static_cast<State&>(target) = target.undo.back();
    target.undo.pop_back();
}

void SimFocusedField::apply(const TapEvent& keyPress) {
    // Comes before the key switch, so command with an arrow or Delete does not act as the plain
    // key.
    if ((keyPress.flags & (keys::kFlagCommand | keys::kFlagControl)) != 0) {
        applyCommand(keyPress);
        return;
    }
    auto& target = focused();
    switch (keyPress.keyCode) {
    case keys::kDelete:
        if (target.selectionLength > 0) {
            remember();
            // In both delete cases a step is saved only when something will be removed, so Delete
            // at the start of the text leaves the history alone.
            removeSelection();
        } else if (target.caret > 0) {
            remember();
            // Steps back over a whole visible character. With an emoji of two UTF-16 units before
            // a caret at 2, this gives 0 and both units go.
            const auto from = previousBoundary(target.caret);
            target.text.remove(from, target.caret - from);
            target.caret = from;
        }
        return;
    case keys::kForwardDelete:
        if (target.selectionLength > 0) {
            remember();
            removeSelection();
        } else if (target.caret < target.text.size()) {
            remember();
            target.text.remove(target.caret, nextBoundary(target.caret) - target.caret);
        }
        return;
    case keys::kLeftArrow:
        // With a selection, an arrow collapses it to an edge and moves no further. For caret 4 and
        // length 3, left goes to 1 and right stays at 4.
        target.caret = target.selectionLength > 0 ? selectionStart() : previousBoundary(target.caret);
        target.selectionLength = 0;
        return;
    case keys::kRightArrow:
        target.caret = target.selectionLength > 0 ? target.caret : nextBoundary(target.caret);
        target.selectionLength = 0;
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
    QString characters =
        keyPress.keyEvent && keyPress.keyEvent->characters ? *keyPress.keyEvent->characters : QString();
    for (auto& misreading : m_misreadings) {
        if (misreading.times != 0 && characters == misreading.typed) {
            characters = misreading.shown;
            // A negative count never runs down, and an entry that reaches 0 is passed over from
            // then on. Only the first matching entry applies to a press.
            misreading.times -= misreading.times > 0 ? 1 : 0;
            break;
        }
    }
    // Tested after the misreading, so the replacement must pass too. One control or private-use
    // character keeps the whole string out.
    const bool printable =
        !characters.isEmpty() && std::none_of(characters.begin(), characters.end(), [](QChar c) {
            return c.category() == QChar::Other_Control || c.category() == QChar::Other_PrivateUse;
        });
    if (printable) {
        insert(characters);
    }
}

void SimFocusedField::misread(const QString& typed, const QString& shown, int times) {
    m_misreadings.push_back(Misreading{.typed = typed, .shown = shown, .times = times});
}

void SimFocusedField::applyCommand(const TapEvent& keyPress) {
    const auto others = keys::kFlagControl | keys::kFlagOption | keys::kFlagShift;
    // Command must be held without control, option or shift; other combinations are dropped.
    if ((keyPress.flags & keys::kFlagCommand) == 0 || (keyPress.flags & others) != 0) {
        return;
    }
    if (keyPress.keyCode == keys::kZ) {
        undoFocused();
        return;
    }
    if (keyPress.keyCode == keys::kA) {
        auto& target = focused();
        target.caret = target.text.size();
        target.selectionLength = target.text.size();
        return;
    }
    // Undo and select all are handled above because they need no clipboard.
    if (!m_pasteboard) {
        return;
    }
    const auto& target = focused();
    if (keyPress.keyCode == keys::kC) {
        // Like most editors, copying with nothing selected leaves the clipboard alone.
        if (target.selectionLength > 0) {
            m_pasteboard->userCopy(target.text.mid(selectionStart(), target.selectionLength));
        }
    } else if (keyPress.keyCode == keys::kV) {
        if (const auto text = m_pasteboard->string()) {
            insert(*text);
        }
    }
}

void SimFocusedField::insert(const QString& characters) {
    // Saved before the selection is removed, so replacing it is a single undo step. With "ell"
    // selected in "hello", typing "a" gives "ho", then "hao" with the caret at 2, and one undo
    // brings back "hello" with its selection.
    remember();
    removeSelection();
    auto& target = focused();
    target.text.insert(target.caret, characters);
    target.caret += characters.size();
}

// Saves no undo step; callers do that first. Without a selection it changes nothing.
void SimFocusedField::removeSelection() {
    auto& target = focused();
    const auto start = target.caret - target.selectionLength;
    target.text.remove(start, target.selectionLength);
    target.caret = start;
    target.selectionLength = 0;
}

qsizetype SimFocusedField::previousBoundary(qsizetype offset) const {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text());
    finder.setPosition(offset);
    const auto previous = finder.toPreviousBoundary();
    // The finder gives -1 when there is no boundary before the offset, so the caret stays at 0.
    return previous < 0 ? 0 : previous;
}

qsizetype SimFocusedField::nextBoundary(qsizetype offset) const {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text());
    finder.setPosition(offset);
    const auto next = finder.toNextBoundary();
    // Likewise at the end, where the caret stays at the text's size.
    return next < 0 ? text().size() : next;
}

} // namespace quill::sim
