#include "replacement/LoadingMarkLedger.h"

#include <algorithm>

namespace quill {

LoadingMarkLedger::LoadingMarkLedger(const SyntheticKeyEventSink& keyEventSink)
    : m_keyEventSink(keyEventSink) {}

void LoadingMarkLedger::beginTyping(const QString& character) {
    m_typingInFlight = character;
    noteKey(character, true);
}

void LoadingMarkLedger::beginErasing() {
    if (!m_onScreen.isEmpty()) {
        noteKey(m_onScreen.last(), false);
    }
    m_erasingInFlight = true;
}

QString LoadingMarkLedger::takeLast() {
    return m_onScreen.isEmpty() ? QString() : m_onScreen.takeLast();
}

void LoadingMarkLedger::putBack(const QString& character) {
    m_onScreen.append(character);
    // The latest key was the withheld backspace, taken back already.
    if (!m_unseenKeys.empty()) {
        m_unseenKeys.pop_back();
    }
}

void LoadingMarkLedger::noteKey(const QString& character, bool types) {
    if (m_keyEventSink.numbersPresses()) {
        m_unseenKeys.push_back({m_keyEventSink.latestPress(), 0, character, types});
    }
}

void LoadingMarkLedger::keysSeen() {
    if (m_unseenKeys.empty()) {
        return;
    }
    const PressNumber handled = m_keyEventSink.latestHandled();
    std::erase_if(m_unseenKeys, [this, handled](const LeftInField::UnseenKey& key) {
        const PressNumber press = key.press != 0 ? key.press : m_keyEventSink.latestPress();
        return !PostedPresses{key.pressesBefore, press}.stillGoingOut(handled);
    });
}

void LoadingMarkLedger::giveUp() {
    m_quarantined.append(m_onScreen);
    m_onScreen.clear();
}

void LoadingMarkLedger::takeOver(QStringList characters) {
    m_onScreen = std::move(characters);
    m_unseenKeys.clear();
}

void LoadingMarkLedger::forget() {
    m_quarantined.clear();
    m_onScreen.clear();
    m_unseenKeys.clear();
}

void LoadingMarkLedger::clear() {
    forget();
    m_typingInFlight.reset();
    m_erasingInFlight = false;
}

LoadingMarkLedger::LeftInField LoadingMarkLedger::leftInField() const {
    LeftInField left{m_quarantined + m_onScreen, m_unseenKeys};
    // A backspace or a character whose key is on its way counts as landed, until the desktop says
    // otherwise.
    if (m_erasingInFlight && !left.characters.isEmpty()) {
        left.characters.removeLast();
    }
    if (m_typingInFlight) {
        left.characters.append(*m_typingInFlight);
    }
    for (auto& key : left.unseenKeys) {
        if (key.press == 0) {
            key.press = m_keyEventSink.latestPress();
        }
    }
    return left;
}

std::optional<QStringList> LoadingMarkLedger::landed(const LeftInField& left) const {
    QStringList characters = left.characters;
    // Newest first: each key taken back leaves the field as it was before that key.
    for (auto key = left.unseenKeys.rbegin(); key != left.unseenKeys.rend(); ++key) {
        const PostedPresses presses{key->pressesBefore, key->press};
        if (presses.stillGoingOut(m_keyEventSink.latestHandled())) {
            return std::nullopt;
        }
        if (!presses.lastWithheld(m_keyEventSink.firstWithheldAfter(key->pressesBefore))) {
            continue;
        }
        if (!key->types) {
            characters.append(key->character);
        } else if (!characters.isEmpty()) {
            characters.removeLast();
        }
    }
    return characters;
}

} // namespace quill
