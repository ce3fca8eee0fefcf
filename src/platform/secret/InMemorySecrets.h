#pragma once

#include "platform/Secrets.h"

#include <map>
#include <mutex>
#include <optional>

namespace quill::secret {

/// A secret store in memory for tests and the demo, with injectable failures per operation.
/// Thread-safe like the real stores.
class InMemorySecrets final : public Secrets {
public:
    enum class Operation { Read, Update, Add, Remove };

    [[nodiscard]] SecretRead read(const QString& account) override;
    [[nodiscard]] SecretStatus update(const QString& account, const QByteArray& data) override;
    [[nodiscard]] SecretStatus add(const QString& account, const QByteArray& data) override;
    [[nodiscard]] SecretStatus remove(const QString& account) override;

    /// Makes every later call of `operation` answer `status` without touching the items; a success
    /// status removes the fault.
    void setFault(Operation operation, SecretStatus status);
    /// Puts an item in place directly (any bytes, also ones that are not text).
    void put(const QString& account, const QByteArray& data);
    /// The stored data, bypassing faults.
    [[nodiscard]] std::optional<QByteArray> peek(const QString& account) const;
    /// How many reads were asked for, faults included.
    [[nodiscard]] int readCount() const;

private:
    [[nodiscard]] std::optional<SecretStatus> faultLocked(Operation operation) const;

    mutable std::mutex m_mutex;
    std::map<QString, QByteArray> m_items;
    std::map<Operation, SecretStatus> m_faults;
    int m_reads = 0;
};

} // namespace quill::secret
