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
    const auto offset = quint32(m_pool.size());
    m_pool.append(text);
    return offset;
}

void PinyinTable::Builder::beginKey(QStringView key, bool overriding) {
    const quint32 offset = append(key);
    m_records.push_back(Record{offset, quint32(key.size()), quint32(m_entries.size()), 0, overriding});
}

void PinyinTable::Builder::addEntry(QStringView text, qint64 frequency) {
    if (m_records.empty())
        return;
    m_entries.push_back(Entry{append(text), quint32(text.size()), frequency});
    ++m_records.back().entryCount;
}

PinyinTable PinyinTable::Builder::build() && {
    PinyinTable table;
    const auto keyOf = [this](const Record& r) {
        return units(QStringView(m_pool).sliced(r.offset, r.length));
    };
    std::vector<quint32> order;
    order.reserve(m_records.size());
    for (quint32 r = 0; r < m_records.size(); ++r) {
        if (m_records[r].entryCount > 0 || m_keepEmptyKeys)
            order.push_back(r);
    }
    // Table files come sorted, with a few overriding keys after them: sort only what is out of order.
    const auto byKey = [&](quint32 a, quint32 b) { return keyOf(m_records[a]) < keyOf(m_records[b]); };
    const auto sortedEnd = std::is_sorted_until(order.begin(), order.end(), byKey);
    std::stable_sort(sortedEnd, order.end(), byKey);
    std::inplace_merge(order.begin(), sortedEnd, order.end(), byKey);

    table.m_keys.reserve(order.size());
    table.m_entries.reserve(m_entries.size());
    const auto entriesOf = [this](const Record& r) {
        return std::span<const Entry>(m_entries).subspan(r.firstEntry, r.entryCount);
    };
    const auto textOf = [this](const Entry& e) {
        return units(QStringView(m_pool).sliced(e.offset, e.length));
    };
    for (size_t g = 0; g < order.size();) {
        size_t h = g + 1;
        while (h < order.size() && keyOf(m_records[order[h]]) == keyOf(m_records[order[g]]))
            ++h;
        // Within one key, records keep the order they were added in.
        const Record* base = nullptr;
        const Record* overriding = nullptr;
        for (size_t k = g; k < h; ++k) {
            const Record& r = m_records[order[k]];
            (r.overriding ? overriding : base) = &r;
        }
        const Record& first = overriding ? *overriding : *base;
        Key key{first.offset, first.length, quint32(table.m_entries.size()), 0};
        if (overriding) {
            const auto mine = entriesOf(*overriding);
            table.m_entries.insert(table.m_entries.end(), mine.begin(), mine.end());
            if (base) {
                for (const Entry& entry : entriesOf(*base)) {
                    const bool replaced = std::any_of(
                        mine.begin(), mine.end(), [&](const Entry& o) { return textOf(o) == textOf(entry); });
                    if (!replaced)
                        table.m_entries.push_back(entry);
                }
            }
        } else {
            const auto mine = entriesOf(*base);
            table.m_entries.insert(table.m_entries.end(), mine.begin(), mine.end());
        }
        key.entryCount = quint32(table.m_entries.size()) - key.firstEntry;
        table.m_keys.push_back(key);
        g = h;
    }
    m_pool.squeeze();
    table.m_pool = std::move(m_pool);
    table.m_entries.shrink_to_fit();
    m_records = {};
    m_entries = {};
    return table;
}

std::vector<PinyinTable::Key>::const_iterator PinyinTable::find(QStringView key) const {
    const auto wanted = units(key);
    const auto it =
        std::lower_bound(m_keys.begin(), m_keys.end(), wanted, [this](const Key& k, std::u16string_view w) {
            return units(QStringView(m_pool).sliced(k.offset, k.length)) < w;
        });
    if (it == m_keys.end() || units(QStringView(m_pool).sliced(it->offset, it->length)) != wanted)
        return m_keys.end();
    return it;
}

std::span<const PinyinTable::Entry> PinyinTable::entries(QStringView key) const {
    const auto it = find(key);
    if (it == m_keys.end())
        return {};
    return std::span<const Entry>(m_entries).subspan(it->firstEntry, it->entryCount);
}

QStringList PinyinTable::texts(QStringView key) const {
    QStringList result;
    for (const Entry& entry : entries(key))
        result.append(text(entry).toString());
    return result;
}

QStringView PinyinTable::keyAt(qsizetype index) const {
    const Key& key = m_keys[size_t(index)];
    return QStringView(m_pool).sliced(key.offset, key.length);
}

std::span<const PinyinTable::Entry> PinyinTable::entriesAt(qsizetype index) const {
    const Key& key = m_keys[size_t(index)];
    return std::span<const Entry>(m_entries).subspan(key.firstEntry, key.entryCount);
}

} // namespace quill
