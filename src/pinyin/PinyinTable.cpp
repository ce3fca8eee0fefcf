/*
 * Builds and searches a table from keys to lists of entries, with all text in one string pool that
 * keys and entries refer to by offset and length. The builder collects records in the order they
 * are added; `build` sorts them by key, folds records of the same key into one and hands the
 * arrays to a table that views them. Lookups are binary searches over the sorted keys, so building
 * and searching must use the same order.
 */
#include "pinyin/PinyinTable.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace quill {

namespace {

/// Code-unit order: cheap, and the same for sorting and searching.
std::u16string_view units(QStringView text) {
    return {text.utf16(), size_t(text.size())};
}

} // namespace

void PinyinTable::Builder::reserve(qsizetype keys, qsizetype entries, qsizetype units) {
    m_records.reserve(size_t(keys));
    m_entries.reserve(size_t(entries));
    m_pool.reserve(units);
}

quint32 PinyinTable::Builder::append(QStringView text) {
    // An offset stays valid when the pool grows and reallocates, which a pointer or view into it
    // would not.
    const auto offset = quint32(m_pool.size());
    m_pool.append(text);
    return offset;
}

void PinyinTable::Builder::beginKey(QStringView key, bool overriding) {
    const quint32 offset = append(key);
    // The key's entries are a run starting at the current end of `m_entries`, so its entries must
    // be added before the next key begins.
    m_records.push_back(Record{offset, quint32(key.size()), quint32(m_entries.size()), 0, overriding});
}

void PinyinTable::Builder::addEntry(QStringView text, qint64 frequency) {
    // An entry added before any key has no owner and is ignored.
    if (m_records.empty())
        return;
    m_entries.push_back(Entry{append(text), quint32(text.size()), frequency});
    ++m_records.back().entryCount;
}

namespace {

/// The arrays of a built table.
struct OwnedArrays {
    QString pool;
    std::vector<PinyinTable::Key> keys;
    std::vector<PinyinTable::Entry> entries;
};

} // namespace

// The table views the arrays without copying; `storage` is what keeps them alive. `keys` must
// already be in code-unit order, because `find` searches them by halves and nothing here sorts
// them.
PinyinTable PinyinTable::overArrays(std::shared_ptr<const void> storage, QStringView pool,
                                    std::span<const Key> keys, std::span<const Entry> entries) {
    PinyinTable table;
    table.m_storage = std::move(storage);
    table.m_pool = pool;
    table.m_keys = keys;
    table.m_entries = entries;
    return table;
}

PinyinTable PinyinTable::Builder::build() && {
    auto owned = std::make_shared<OwnedArrays>();
    std::vector<Key>& keys = owned->keys;
    const auto keyOf = [this](const Record& r) {
        return units(QStringView(m_pool).sliced(r.offset, r.length));
    };
    std::vector<quint32> order;
    order.reserve(m_records.size());
    for (quint32 r = 0; r < m_records.size(); ++r) {
        // A key without entries is dropped here unless empty keys are kept, so an empty overriding
        // record then has no effect.
        if (m_records[r].entryCount > 0 || m_keepEmptyKeys)
            order.push_back(r);
    }
    // Table files come sorted, with a few overriding keys after them: sort only what is out of order.
    const auto byKey = [&](quint32 a, quint32 b) { return keyOf(m_records[a]) < keyOf(m_records[b]); };
    // For keys a, c, d, b the sorted run ends before b; the tail is sorted and merged in to give
    // a, b, c, d. Both steps are stable, so equal keys keep the order they were added in.
    const auto sortedEnd = std::is_sorted_until(order.begin(), order.end(), byKey);
    std::stable_sort(sortedEnd, order.end(), byKey);
    std::inplace_merge(order.begin(), sortedEnd, order.end(), byKey);

    // Entries stay where they were added; only a merged overriding key gets a new list, at the end.
    keys.reserve(order.size());
    const auto textOf = [this](const Entry& e) {
        return units(QStringView(m_pool).sliced(e.offset, e.length));
    };
    std::vector<Entry> merged;
    for (size_t g = 0; g < order.size();) {
        size_t h = g + 1;
        while (h < order.size() && keyOf(m_records[order[h]]) == keyOf(m_records[order[g]]))
            ++h;
        // Within one key, records keep the order they were added in.
        const Record* base = nullptr;
        const Record* overriding = nullptr;
        // Later records overwrite earlier ones, so the last plain and the last overriding record
        // of the key are the two that count.
        for (size_t k = g; k < h; ++k) {
            const Record& r = m_records[order[k]];
            (r.overriding ? overriding : base) = &r;
        }
        if (!overriding) {
            keys.push_back(Key{base->offset, base->length, base->firstEntry, base->entryCount});
        } else {
            merged.assign(m_entries.begin() + overriding->firstEntry,
                          m_entries.begin() + overriding->firstEntry + overriding->entryCount);
            // Marks where the overriding entries end, so base entries are compared with those and
            // not with each other. Overriding 时, 是 over base 是, 十 gives 时, 是, 十: the base 是 is
            // dropped along with its frequency.
            const size_t own = merged.size();
            if (base) {
                for (quint32 e = base->firstEntry; e < base->firstEntry + base->entryCount; ++e) {
                    const Entry& entry = m_entries[e];
                    const bool replaced =
                        std::any_of(merged.begin(), merged.begin() + qsizetype(own),
                                    [&](const Entry& o) { return textOf(o) == textOf(entry); });
                    if (!replaced)
                        merged.push_back(entry);
                }
            }
            // With 4 entries so far and 3 merged ones, the key gets first entry 4 and count 3. The
            // old runs stay in the array, but this key no longer refers to them.
            const auto firstEntry = quint32(m_entries.size());
            m_entries.insert(m_entries.end(), merged.begin(), merged.end());
            keys.push_back(Key{overriding->offset, overriding->length, firstEntry, quint32(merged.size())});
        }
        g = h;
    }
    // Reserved room that was never written stays untouched, so it costs no resident memory: no copy
    // to shrink it.
    owned->pool = std::move(m_pool);
    owned->entries = std::move(m_entries);
    m_records = {};
    // Taken before `owned` is moved from; the arrays live on the heap, so the reference and the
    // views made from it stay valid.
    const OwnedArrays& arrays = *owned;
    return overArrays(std::move(owned), arrays.pool, arrays.keys, arrays.entries);
}

std::span<const PinyinTable::Key>::iterator PinyinTable::find(QStringView key) const {
    const auto wanted = units(key);
    const auto it =
        std::lower_bound(m_keys.begin(), m_keys.end(), wanted, [this](const Key& k, std::u16string_view w) {
            return units(m_pool.sliced(k.offset, k.length)) < w;
        });
    // The search stops at the first key not below the wanted one, which may be a longer key: "sha"
    // can land on "shan", so equality must be checked.
    if (it == m_keys.end() || units(m_pool.sliced(it->offset, it->length)) != wanted)
        return m_keys.end();
    return it;
}

std::span<const PinyinTable::Entry> PinyinTable::entries(QStringView key) const {
    const auto it = find(key);
    // A missing key and a key kept without entries both give an empty span.
    if (it == m_keys.end())
        return {};
    return m_entries.subspan(it->firstEntry, it->entryCount);
}

QStringList PinyinTable::texts(QStringView key) const {
    QStringList result;
    for (const Entry& entry : entries(key))
        result.append(text(entry).toString());
    return result;
}

// `index` is a position in the key array and is not checked; it must be from 0 to one less than
// the number of keys.
QStringView PinyinTable::keyAt(qsizetype index) const {
    const Key& key = m_keys[size_t(index)];
    return m_pool.sliced(key.offset, key.length);
}

std::span<const PinyinTable::Entry> PinyinTable::entriesAt(qsizetype index) const {
    const Key& key = m_keys[size_t(index)];
    return m_entries.subspan(key.firstEntry, key.entryCount);
}

} // namespace quill
