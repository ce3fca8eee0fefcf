#pragma once

#include <QString>
#include <map>

namespace quill {

class DefaultsStore;

/// Confirmations of delivered results that have not reached the official service yet, kept in the
/// defaults store as one JSON object {settlement identifier: credit identity}. Every read-modify-write
/// holds one lock shared by every outbox of the process. A missing or undecodable value reads as empty
/// (and is overwritten by the next write); a value that cannot be encoded leaves the stored one as it is.
class SettlementOutbox {
public:
    static inline const QString kDefaultsKey = QStringLiteral("quillorane.creditSettlementOutbox");

    /// `defaults` must outlive the outbox.
    explicit SettlementOutbox(DefaultsStore& defaults, QString key = kDefaultsKey);

    /// Queues (or re-queues) the confirmation of `id` under `identity`.
    void enqueue(const QString& id, const QString& identity);
    /// Drops `id`; absent is fine.
    void remove(const QString& id);
    [[nodiscard]] bool contains(const QString& id) const;
    /// A copy of everything queued.
    [[nodiscard]] std::map<QString, QString> queued() const;

private:
    [[nodiscard]] std::map<QString, QString> readLocked() const;
    void writeLocked(const std::map<QString, QString>& entries);

    DefaultsStore& m_defaults;
    QString m_key;
};

} // namespace quill
