#include "platform/secret/SecretServiceStore.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace st = secret_status;

// Without a session bus nobody can answer: every operation is a failure, never "not found".
TEST(SecretServiceStore, WithoutABusEveryOperationIsUnavailable) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quill-test-bus");
    secret::SecretServiceStore store;
    const auto account = QStringLiteral("quillorane.test");

    EXPECT_EQ(store.read(account).status, st::kNotAvailable);
    EXPECT_EQ(store.update(account, "x"), st::kNotAvailable);
    EXPECT_EQ(store.add(account, "x"), st::kNotAvailable);
    EXPECT_EQ(store.remove(account), st::kNotAvailable);
}

} // namespace
} // namespace quill
