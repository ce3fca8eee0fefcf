#include "input/TypedKeyLog.h"

#include <utility>

namespace quill {

void TypedKeyLog::record(Key key) {
    m_keys.push_back(std::move(key));
    if (m_keys.size() > kCapacity) {
        m_droppedUpTo = m_keys.front().timestamp;
        m_keys.pop_front();
    }
}

void TypedKeyLog::clear() {
    m_keys.clear();
    m_droppedUpTo.reset();
}

std::optional<std::vector<TypedKeyLog::Key>> TypedKeyLog::after(std::uint64_t timestamp) const {
    if (m_droppedUpTo && *m_droppedUpTo > timestamp) {
        return std::nullopt;
    }
    std::vector<Key> keys;
    for (const auto& key : m_keys) {
        if (key.timestamp > timestamp) {
            keys.push_back(key);
        }
    }
    return keys;
}

} // namespace quill
