#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>
#include <vector>

namespace quill {

/// A read-only table from keys to ranked entries (a text and a frequency). Every key and entry text
/// lives in one string pool and the keys are sorted for binary search: a handful of allocations for
/// the whole table instead of one or more per string.
class PinyinTable {
public:
    struct Entry {
        quint32 offset = 0; ///< in the pool
        quint32 length = 0;
        qint64 frequency = 1;
    };

    /// Collects keys with their entries, in any order, then sorts them into a table. A key with no
    /// entry is dropped unless `keepEmptyKeys`; of two keys with the same text the later one wins,
    /// except that an overriding key puts its entries before those of the key it replaces, which keep
    /// only the other texts.
    class Builder {
    public:
        explicit Builder(bool keepEmptyKeys = false)
            : m_keepEmptyKeys(keepEmptyKeys) {}
        void reserve(qsizetype keys, qsizetype entries, qsizetype units);
        void beginKey(QStringView key, bool overriding = false);
        void addEntry(QStringView text, qint64 frequency = 1);
        [[nodiscard]] PinyinTable build() &&;

    private:
        struct Record {
            quint32 offset = 0;
            quint32 length = 0;
            quint32 firstEntry = 0;
            quint32 entryCount = 0;
            bool overriding = false;
        };
        quint32 append(QStringView text);

        QString m_pool;
        std::vector<Record> m_records;
        std::vector<Entry> m_entries;
        bool m_keepEmptyKeys = false;
    };

    [[nodiscard]] qsizetype size() const { return qsizetype(m_keys.size()); }
    [[nodiscard]] bool isEmpty() const { return m_keys.empty(); }
    [[nodiscard]] bool contains(QStringView key) const { return find(key) != m_keys.end(); }
    /// The entries of `key`, best first; empty when the key is missing.
    [[nodiscard]] std::span<const Entry> entries(QStringView key) const;
    [[nodiscard]] QStringView text(const Entry& entry) const {
        return QStringView(m_pool).sliced(entry.offset, entry.length);
    }
    /// The entry texts of `key`, best first.
    [[nodiscard]] QStringList texts(QStringView key) const;

    /// The keys in sorted order, by index.
    [[nodiscard]] QStringView keyAt(qsizetype index) const;
    [[nodiscard]] std::span<const Entry> entriesAt(qsizetype index) const;

private:
    struct Key {
        quint32 offset = 0;
        quint32 length = 0;
        quint32 firstEntry = 0;
        quint32 entryCount = 0;
    };

    [[nodiscard]] std::vector<Key>::const_iterator find(QStringView key) const;

    QString m_pool;
    std::vector<Key> m_keys;
    std::vector<Entry> m_entries;
};

} // namespace quill
