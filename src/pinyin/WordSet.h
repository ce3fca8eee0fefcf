#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

namespace quill {

/// A set of words filled once and then only looked up. The words stay inside the texts they were read
/// from and a table of their positions finds them: a list of a hundred thousand words costs a handful of
/// allocations instead of one per word.
class WordSet {
public:
    /// Room for `count` words before the table grows.
    void reserve(qsizetype count);

    /// Keeps `text` for the words `insertSlice` takes from it; answers its handle.
    [[nodiscard]] qsizetype keepText(QString text);
    /// Adds the `length` units of kept text `handle` from `position` on, unless the set holds them.
    void insertSlice(qsizetype handle, qsizetype position, qsizetype length);
    /// Adds a copy of `word`, unless the set holds it.
    void insert(QStringView word);

    [[nodiscard]] bool contains(QStringView word) const;
    [[nodiscard]] qsizetype size() const { return qsizetype(m_words.size()); }
    [[nodiscard]] bool isEmpty() const { return m_words.empty(); }

private:
    struct Word {
        quint32 text = 0;
        quint32 position = 0;
        quint32 length = 0;
        quint32 hash = 0;
    };

    [[nodiscard]] QStringView view(const Word& word) const;
    /// The slot of `word` (of `hash`), or the empty slot where it would go.
    [[nodiscard]] qsizetype slotOf(QStringView word, quint32 hash) const;
    void insertWord(const Word& word);
    void rehash(qsizetype capacity);

    QList<QString> m_texts;
    QString m_own; ///< the words added one by one
    std::vector<Word> m_words;
    std::vector<qint32> m_slots; ///< an index into m_words, or -1; a power of two, at most half full
};

} // namespace quill
