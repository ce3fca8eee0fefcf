/*
 * Keeps secrets in a map from account to bytes, with one mutex guarding items, faults and the read
 * counter. The four store operations ask faultLocked first and touch the items only when no fault
 * is set; put and peek skip that step.
 */
#include "platform/secret/InMemorySecrets.h"

namespace quill::secret {

// The caller must hold m_mutex already; locking it here again would deadlock, as std::mutex is not
// recursive.
std::optional<SecretStatus> InMemorySecrets::faultLocked(Operation operation) const {
    const auto found = m_faults.find(operation);
    if (found == m_faults.end()) {
        return std::nullopt;
    }
    return found->second;
}

SecretRead InMemorySecrets::read(const QString& account) {
    const std::lock_guard lock(m_mutex);
    // Counted before the fault check, so that failed reads show in readCount too.
    ++m_reads;
    if (const auto fault = faultLocked(Operation::Read)) {
        return {*fault, {}};
    }
    const auto found = m_items.find(account);
    if (found == m_items.end()) {
        return {secret_status::kItemNotFound, {}};
    }
    return {secret_status::kSuccess, found->second};
}

SecretStatus InMemorySecrets::update(const QString& account, const QByteArray& data) {
    const std::lock_guard lock(m_mutex);
    if (const auto fault = faultLocked(Operation::Update)) {
        return *fault;
    }
    const auto found = m_items.find(account);
    if (found == m_items.end()) {
        return secret_status::kItemNotFound;
    }
    found->second = data;
    return secret_status::kSuccess;
}

SecretStatus InMemorySecrets::add(const QString& account, const QByteArray& data) {
    const std::lock_guard lock(m_mutex);
    if (const auto fault = faultLocked(Operation::Add)) {
        return *fault;
    }
    // try_emplace leaves an existing item alone: adding "1" and then "2" for one account gives
    // kDuplicateItem, and peek still returns "1".
    return m_items.try_emplace(account, data).second ? secret_status::kSuccess
                                                     : secret_status::kDuplicateItem;
}

SecretStatus InMemorySecrets::remove(const QString& account) {
    const std::lock_guard lock(m_mutex);
    if (const auto fault = faultLocked(Operation::Remove)) {
        return *fault;
    }
    return m_items.erase(account) > 0 ? secret_status::kSuccess : secret_status::kItemNotFound;
}

void InMemorySecrets::setFault(Operation operation, SecretStatus status) {
    const std::lock_guard lock(m_mutex);
    // Success is never stored as a fault; otherwise the operations would report it without doing
    // their work.
    if (status == secret_status::kSuccess) {
        m_faults.erase(operation);
    } else {
        m_faults[operation] = status;
    }
}

void InMemorySecrets::put(const QString& account, const QByteArray& data) {
    const std::lock_guard lock(m_mutex);
    // Overwrites or creates, unlike add and update, which each refuse one of the two.
    m_items[account] = data;
}

std::optional<QByteArray> InMemorySecrets::peek(const QString& account) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_items.find(account);
    if (found == m_items.end()) {
        return std::nullopt;
    }
    return found->second;
}

int InMemorySecrets::readCount() const {
    const std::lock_guard lock(m_mutex);
    return m_reads;
}

} // namespace quill::secret
