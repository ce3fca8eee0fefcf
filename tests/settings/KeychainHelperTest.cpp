#include "settings/KeychainHelper.h"

#include "platform/secret/InMemorySecrets.h"
#include "settings/QtPrinters.h"
#include "settings/SystemKeychainAccessor.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace quill {
namespace {

using secret::InMemorySecrets;
using Op = InMemorySecrets::Operation;
namespace st = secret_status;

const QString kKey = QStringLiteral("quillorane.apiKey");

enum class Action { Load, Save, Remove };

struct Fault {
    Op operation;
    SecretStatus status;
};

struct Scenario {
    const char* name;
    std::map<QString, QByteArray> primary;
    std::map<QString, QByteArray> legacy;
    std::vector<Fault> primaryFaults;
    std::vector<Fault> legacyFaults;
    Action action;
    QString value; // for Save
    SecretStatus expectedStatus;
    std::optional<QString> expectedValue; // for Load
    std::optional<QByteArray> expectedPrimary;
    std::optional<QByteArray> expectedLegacy;
};

void prepare(InMemorySecrets& store, const std::map<QString, QByteArray>& items,
             const std::vector<Fault>& faults) {
    for (const auto& [account, data] : items) {
        store.put(account, data);
    }
    for (const auto& fault : faults) {
        store.setFault(fault.operation, fault.status);
    }
}

// The keychain rules over a primary and a legacy store, both in memory.
TEST(KeychainHelper, Scenarios) {
    const std::vector<Scenario> scenarios = {
        {"reads the primary item",
         {{kKey, "sk-primary"}},
         {},
         {},
         {},
         Action::Load,
         {},
         st::kSuccess,
         "sk-primary",
         "sk-primary",
         std::nullopt},
        {"finds an item only the legacy store holds",
         {},
         {{kKey, "sk-old"}},
         {},
         {},
         Action::Load,
         {},
         st::kSuccess,
         "sk-old",
         std::nullopt,
         "sk-old"},
        {"reads the legacy store when the primary refuses the process",
         {{kKey, "x"}},
         {{kKey, "sk-old"}},
         {{Op::Read, st::kMissingEntitlement}},
         {},
         Action::Load,
         {},
         st::kSuccess,
         "sk-old",
         "x",
         "sk-old"},
        {"prefers the primary over an older legacy copy",
         {{kKey, "sk-new"}},
         {{kKey, "sk-old"}},
         {},
         {},
         Action::Load,
         {},
         st::kSuccess,
         "sk-new",
         "sk-new",
         "sk-old"},
        {"reports a missing item as not found",
         {},
         {},
         {},
         {},
         Action::Load,
         {},
         st::kItemNotFound,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"reads no trimming into the stored text",
         {{kKey, " sk-spaced "}},
         {},
         {},
         {},
         Action::Load,
         {},
         st::kSuccess,
         " sk-spaced ",
         " sk-spaced ",
         std::nullopt},
        {"a locked primary is a failure and hides no legacy copy behind it",
         {{kKey, "sk"}},
         {{kKey, "sk-old"}},
         {{Op::Read, st::kInteractionNotAllowed}},
         {},
         Action::Load,
         {},
         st::kInteractionNotAllowed,
         std::nullopt,
         "sk",
         "sk-old"},
        {"an unavailable service is a failure, not a missing item",
         {},
         {},
         {{Op::Read, st::kNotAvailable}},
         {},
         Action::Load,
         {},
         st::kNotAvailable,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"an item that is not UTF-8 is unreadable, not missing",
         {{kKey, QByteArray("\xff\xfe\x01", 3)}},
         {},
         {},
         {},
         Action::Load,
         {},
         st::kDecode,
         std::nullopt,
         QByteArray("\xff\xfe\x01", 3),
         std::nullopt},

        {"adds a new item with the value trimmed",
         {},
         {},
         {},
         {},
         Action::Save,
         QStringLiteral("  sk-abc \n"),
         st::kSuccess,
         std::nullopt,
         "sk-abc",
         std::nullopt},
        {"updates an existing item in place",
         {{kKey, "sk-1"}},
         {},
         {},
         {},
         Action::Save,
         QStringLiteral("sk-2"),
         st::kSuccess,
         std::nullopt,
         "sk-2",
         std::nullopt},
        {"stores text as UTF-8",
         {},
         {},
         {},
         {},
         Action::Save,
         QStringLiteral("密钥"),
         st::kSuccess,
         std::nullopt,
         QStringLiteral("密钥").toUtf8(),
         std::nullopt},
        {"a blank value removes the item",
         {{kKey, "sk-1"}},
         {{kKey, "sk-0"}},
         {},
         {},
         Action::Save,
         QStringLiteral(" \n\t "),
         st::kSuccess,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"a blank value succeeds when there is no item",
         {},
         {},
         {},
         {},
         Action::Save,
         QStringLiteral("\n"),
         st::kSuccess,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"saves to the legacy store when the primary refuses the process",
         {},
         {},
         {{Op::Update, st::kMissingEntitlement}},
         {},
         Action::Save,
         QStringLiteral("sk"),
         st::kSuccess,
         std::nullopt,
         std::nullopt,
         "sk"},
        {"a primary save leaves the legacy copy in place",
         {},
         {{kKey, "sk-old"}},
         {},
         {},
         Action::Save,
         QStringLiteral("sk-new"),
         st::kSuccess,
         std::nullopt,
         "sk-new",
         "sk-old"},
        {"a locked primary keeps its item and reports the failure",
         {{kKey, "sk-1"}},
         {},
         {{Op::Update, st::kInteractionNotAllowed}},
         {},
         Action::Save,
         QStringLiteral("sk-2"),
         st::kInteractionNotAllowed,
         std::nullopt,
         "sk-1",
         std::nullopt},
        {"a failed add is reported",
         {},
         {},
         {{Op::Add, st::kNotAvailable}},
         {},
         Action::Save,
         QStringLiteral("sk"),
         st::kNotAvailable,
         std::nullopt,
         std::nullopt,
         std::nullopt},

        {"removes the item from both stores",
         {{kKey, "a"}},
         {{kKey, "b"}},
         {},
         {},
         Action::Remove,
         {},
         st::kSuccess,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"removing a missing item succeeds",
         {},
         {},
         {},
         {},
         Action::Remove,
         {},
         st::kSuccess,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"a primary failure leaves the legacy copy alone",
         {{kKey, "a"}},
         {{kKey, "b"}},
         {{Op::Remove, st::kInteractionNotAllowed}},
         {},
         Action::Remove,
         {},
         st::kInteractionNotAllowed,
         std::nullopt,
         "a",
         "b"},
        {"removes from the legacy store when the primary refuses the process",
         {},
         {{kKey, "b"}},
         {{Op::Remove, st::kMissingEntitlement}},
         {},
         Action::Remove,
         {},
         st::kSuccess,
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"a legacy failure is reported",
         {{kKey, "a"}},
         {},
         {},
         {{Op::Remove, st::kAuthFailed}},
         Action::Remove,
         {},
         st::kAuthFailed,
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };

    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        InMemorySecrets primary;
        InMemorySecrets legacy;
        prepare(primary, scenario.primary, scenario.primaryFaults);
        prepare(legacy, scenario.legacy, scenario.legacyFaults);
        const KeychainHelper keychain(primary, legacy);

        switch (scenario.action) {
        case Action::Load: {
            const auto read = keychain.loadWithStatus(kKey);
            EXPECT_EQ(read.status, scenario.expectedStatus);
            EXPECT_EQ(read.value, scenario.expectedValue);
            const auto loaded = keychain.load(kKey);
            if (scenario.expectedStatus == st::kSuccess || scenario.expectedStatus == st::kItemNotFound) {
                ASSERT_TRUE(loaded.ok());
                EXPECT_EQ(loaded.value(), scenario.expectedValue);
            } else {
                ASSERT_FALSE(loaded.ok());
                EXPECT_EQ(loaded.error(), scenario.expectedStatus);
            }
            break;
        }
        case Action::Save:
            EXPECT_EQ(keychain.save(kKey, scenario.value), scenario.expectedStatus);
            break;
        case Action::Remove:
            EXPECT_EQ(keychain.remove(kKey), scenario.expectedStatus);
            break;
        }
        EXPECT_EQ(primary.peek(kKey), scenario.expectedPrimary);
        EXPECT_EQ(legacy.peek(kKey), scenario.expectedLegacy);
    }
}

TEST(SystemKeychainAccessor, UsesTheOneStoreWithoutALegacyCopy) {
    InMemorySecrets store;
    SystemKeychainAccessor keychain(store);

    ASSERT_TRUE(keychain.load(kKey).ok());
    EXPECT_EQ(keychain.load(kKey).value(), std::nullopt);
    EXPECT_EQ(keychain.save(kKey, QStringLiteral(" sk-1 ")), st::kSuccess);
    EXPECT_EQ(keychain.loadWithStatus(kKey), (KeychainRead{QStringLiteral("sk-1"), st::kSuccess}));
    EXPECT_EQ(keychain.remove(kKey), st::kSuccess);
    EXPECT_EQ(keychain.remove(kKey), st::kSuccess);
    EXPECT_TRUE(keychain.loadWithStatus(kKey).isNotFound());

    store.setFault(Op::Read, st::kInteractionNotAllowed);
    EXPECT_FALSE(keychain.load(kKey).ok());
}

} // namespace
} // namespace quill
