#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <span>
#include <vector>

namespace quill {

/// A read-only table from keys to ranked entries (a text and a frequency). Every key and entry text
/// lives in one string pool and the keys are sorted for binary search: a handful of allocations for
/// the whole table instead of one or more per string, and three plain arrays that a table file holds
/// as they are.
class PinyinTable {
public:
    struct Entry {
        quint32 offset = 0; ///< in the pool
        quint32 length = 0;
        qint64 frequency = 1;
    };
    struct Key {
        quint32 offset = 0; ///< in the pool
        quint32 length = 0;
        quint32 firstEntry = 0;
        quint32 entryCount = 0;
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

    /// A table over arrays that `storage` keeps alive (a mapped file); nothing is copied. The keys must
    /// be sorted by code units and every offset must lie inside the pool and the entries.
    [[nodiscard]] static PinyinTable overArrays(std::shared_ptr<const void> storage, QStringView pool,
                                                std::span<const Key> keys, std::span<const Entry> entries);

    [[nodiscard]] qsizetype size() const { return qsizetype(m_keys.size()); }
    [[nodiscard]] bool isEmpty() const { return m_keys.empty(); }
    [[nodiscard]] bool contains(QStringView key) const { return find(key) != m_keys.end(); }
    /// The entries of `key`, best first; empty when the key is missing.
    [[nodiscard]] std::span<const Entry> entries(QStringView key) const;
    [[nodiscard]] QStringView text(const Entry& entry) const {
        return m_pool.sliced(entry.offset, entry.length);
    }
    /// The entry texts of `key`, best first.
    [[nodiscard]] QStringList texts(QStringView key) const;

    /// The keys in sorted order, by index.
    [[nodiscard]] QStringView keyAt(qsizetype index) const;
    [[nodiscard]] std::span<const Entry> entriesAt(qsizetype index) const;

    /// The three arrays, as a table file stores them.
    [[nodiscard]] QStringView pool() const { return m_pool; }
    [[nodiscard]] std::span<const Key> keys() const { return m_keys; }
    [[nodiscard]] std::span<const Entry> allEntries() const { return m_entries; }

private:
    [[nodiscard]] std::span<const Key>::iterator find(QStringView key) const;

    std::shared_ptr<const void> m_storage; ///< what the views below point into
    QStringView m_pool;
    std::span<const Key> m_keys;
    std::span<const Entry> m_entries;
};

} // namespace quill
