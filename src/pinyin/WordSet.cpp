/*
 * Stores words as positions in kept texts and finds them through an open-addressing hash table
 * with linear probing. Both ways of adding a word end in the same insertion step, which grows the
 * table before it picks a slot. Slots hold indexes into the word list, so growing rebuilds only
 * the slots.
 */
#include "pinyin/WordSet.h"

#include <QHashFunctions>
#include <algorithm>
#include <bit>

namespace quill {

namespace {

constexpr qint32 kEmpty = -1;
constexpr qsizetype kOwnText = -1; ///< the handle of the words added one by one

quint32 hashOf(QStringView word) {
    return quint32(qHash(word, 0));
}

/// The smallest power of two that keeps `count` words at most half of the slots.
qsizetype capacityFor(qsizetype count) {
    // Counts below 8 are treated as 8: 8 words give 16 slots, 9 give 32.
    return qsizetype(std::bit_ceil(size_t(std::max<qsizetype>(count, 8)) * 2));
}

} // namespace

void WordSet::reserve(qsizetype count) {
    m_words.reserve(size_t(count));
    if (capacityFor(count) > qsizetype(m_slots.size()))
        rehash(capacityFor(count));
}

qsizetype WordSet::keepText(QString text) {
    m_texts.append(std::move(text));
    return m_texts.size() - 1;
}

void WordSet::insertSlice(qsizetype handle, qsizetype position, qsizetype length) {
    const QStringView word = QStringView(m_texts.at(handle)).sliced(position, length);
    insertWord(Word{quint32(handle), quint32(position), quint32(length), hashOf(word)});
}

void WordSet::insert(QStringView word) {
    const quint32 hash = hashOf(word);
    // Looking first keeps a duplicate from being appended to m_own. The empty-table test must
    // precede slotOf, which would otherwise index a table without slots.
    if (!m_slots.empty() && m_slots[size_t(slotOf(word, hash))] != kEmpty)
        return;
    // Taken before the append, when the old length is where the new word will start.
    const auto position = quint32(m_own.size());
    m_own.append(word);
    insertWord(Word{quint32(kOwnText), position, quint32(word.size()), hash});
}

bool WordSet::contains(QStringView word) const {
    return !m_slots.empty() && m_slots[size_t(slotOf(word, hashOf(word)))] != kEmpty;
}

QStringView WordSet::view(const Word& word) const {
    const QString& text = word.text == quint32(kOwnText) ? m_own : m_texts.at(qsizetype(word.text));
    return QStringView(text).sliced(word.position, word.length);
}

qsizetype WordSet::slotOf(QStringView word, quint32 hash) const {
    const size_t mask = m_slots.size() - 1;
    // Ends only because the table always keeps an empty slot. The mask wraps the probe, from slot
    // 15 to 0 in a table of 16.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const qint32 index = m_slots[slot];
        if (index == kEmpty)
            return qsizetype(slot);
        const Word& held = m_words[size_t(index)];
        if (held.hash == hash && view(held) == word)
            return qsizetype(slot);
    }
}

void WordSet::insertWord(const Word& word) {
    // Must come before slotOf, since a rehash moves the slots.
    if (capacityFor(qsizetype(m_words.size()) + 1) > qsizetype(m_slots.size()))
        rehash(capacityFor(qsizetype(m_words.size()) + 1));
    const qsizetype slot = slotOf(view(word), word.hash);
    if (m_slots[size_t(slot)] != kEmpty)
        return;
    m_slots[size_t(slot)] = qint32(m_words.size());
    m_words.push_back(word);
}

void WordSet::rehash(qsizetype capacity) {
    m_slots.assign(size_t(capacity), kEmpty);
    const size_t mask = m_slots.size() - 1;
    // The held words are already distinct, so their stored hashes suffice and no text is compared.
    for (size_t index = 0; index < m_words.size(); ++index) {
        size_t slot = m_words[index].hash & mask;
        while (m_slots[slot] != kEmpty)
            slot = (slot + 1) & mask;
        m_slots[slot] = qint32(index);
    }
}

} // namespace quill
