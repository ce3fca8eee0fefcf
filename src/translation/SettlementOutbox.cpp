/*
 * Persists a map by rewriting one JSON object as a whole: each change decodes the stored value,
 * edits the map and writes all of it back under the process-wide lock. Nothing is cached between
 * calls, so outboxes with the same key see each other's changes.
 */
#include "translation/SettlementOutbox.h"

#include "core/defaults/DefaultsStore.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

#include <QJsonObject>
#include <mutex>

namespace quill {

namespace {

/// One lock for every outbox of the process: they may share a stored value.
std::mutex& outboxLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

SettlementOutbox::SettlementOutbox(DefaultsStore& defaults, QString key)
    : m_defaults(defaults)
    , m_key(std::move(key)) {}

void SettlementOutbox::enqueue(const QString& id, const QString& identity) {
    std::lock_guard lock(outboxLock());
    auto entries = readLocked();
    entries[id] = identity;
    writeLocked(entries);
}

void SettlementOutbox::remove(const QString& id) {
    std::lock_guard lock(outboxLock());
    // An absent id still leads to a write of the unchanged map. Removing the last id stores an
    // empty object; the key stays.
    auto entries = readLocked();
    entries.erase(id);
    writeLocked(entries);
}

bool SettlementOutbox::contains(const QString& id) const {
    std::lock_guard lock(outboxLock());
    return readLocked().count(id) > 0;
}

std::map<QString, QString> SettlementOutbox::queued() const {
    std::lock_guard lock(outboxLock());
    return readLocked();
}

// The caller must hold outboxLock(). The mutex is not recursive, so this helper must not lock it
// again.
std::map<QString, QString> SettlementOutbox::readLocked() const {
    const auto stored = m_defaults.data(m_key);
    if (!stored) {
        return {};
    }
    const auto object = json::parseJsonObject(*stored);
    if (!object) {
        return {};
    }
    std::map<QString, QString> entries;
    for (auto it = object->begin(); it != object->end(); ++it) {
        if (!it.value().isString()) {
            // For example {"a":"x","b":3} reads as empty, not as the single entry a.
            return {}; // one wrong value makes the whole value undecodable
        }
        entries[it.key()] = it.value().toString();
    }
    return entries;
}

void SettlementOutbox::writeLocked(const std::map<QString, QString>& entries) {
    QJsonObject object;
    for (const auto& [id, identity] : entries) {
        object.insert(id, identity);
    }
    const auto encoded = json::writeJson(object);
    if (encoded.ok()) {
        m_defaults.setData(m_key, encoded.value());
    }
}

} // namespace quill
