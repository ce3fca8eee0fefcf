/*
 * Holds secrets in a plain map that a test can seed and inspect directly, and records the accounts
 * of saves and removals. Both ways of reading go through loadWithStatus, so a scripted read fault
 * hides a stored item from each of them until the test clears it.
 */
#pragma once

#include "settings/KeychainAccessing.h"

#include <QStringList>
#include <map>

namespace quill::test {

/// A keychain in memory whose reads, saves and removals can be made to fail per account.
class FakeKeychain final : public KeychainAccessing {
public:
    std::map<QString, QString> items;
    std::map<QString, SecretStatus> readFaults;
    std::map<QString, SecretStatus> saveFaults;
    QStringList saves;   ///< accounts, in call order
    QStringList removes; ///< accounts, in call order

    Result<std::optional<QString>, SecretStatus> load(const QString& key) override {
        const auto read = loadWithStatus(key);
        if (read.status == secret_status::kSuccess) {
            return read.value;
        }
        // A missing item is a successful read without a value, so callers of load can tell it from
        // a keychain that failed.
        if (read.isNotFound()) {
            return std::optional<QString>{};
        }
        return fail(read.status);
    }

    KeychainRead loadWithStatus(const QString& key) override {
        if (const auto fault = readFaults.find(key); fault != readFaults.end()) {
            return {std::nullopt, fault->second};
        }
        if (const auto item = items.find(key); item != items.end()) {
            return {item->second, secret_status::kSuccess};
        }
        return {std::nullopt, secret_status::kItemNotFound};
    }

    SecretStatus save(const QString& key, const QString& value) override {
        // Recorded before the fault is looked up: an empty list proves that no write was even
        // tried.
        saves.append(key);
        if (const auto fault = saveFaults.find(key); fault != saveFaults.end()) {
            return fault->second;
        }
        const QString trimmed = value.trimmed();
        // Blank text erases the item, while "{}" is text and stays.
        if (trimmed.isEmpty()) {
            items.erase(key);
        } else {
            items[key] = trimmed;
        }
        return secret_status::kSuccess;
    }

    SecretStatus remove(const QString& key) override {
        removes.append(key);
        items.erase(key);
        return secret_status::kSuccess;
    }
};

} // namespace quill::test
