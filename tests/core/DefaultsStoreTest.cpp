#include "core/defaults/DefaultsStore.h"

#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(DefaultsStore, TypedValuesRoundTripThroughTheFile) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/cfg/quillorane/defaults.json");
    {
        DefaultsStore store(path);
        store.setData(QStringLiteral("d"), QByteArray("\x00\x01{", 3));
        store.setString(QStringLiteral("s"), QStringLiteral("中文 \"q\""));
        store.setInteger(QStringLiteral("i"), 9'007'199'254'740'993LL);
        store.setDouble(QStringLiteral("f"), 0.1);
        store.setBool(QStringLiteral("b"), true);
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
        EXPECT_TRUE(store.lastWriteError().isEmpty());
    }
    DefaultsStore reopened(path);
    EXPECT_EQ(reopened.data(QStringLiteral("d")), QByteArray("\x00\x01{", 3));
    EXPECT_EQ(reopened.string(QStringLiteral("s")), QStringLiteral("中文 \"q\""));
    EXPECT_EQ(reopened.integer(QStringLiteral("i")), 9'007'199'254'740'993LL);
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("f")), 0.1);
    EXPECT_EQ(reopened.boolean(QStringLiteral("b")), true);
    EXPECT_FALSE(reopened.hasObject(QStringLiteral("gone")));
    // Kinds stay apart: a string is not an integer, but integers read as doubles.
    EXPECT_FALSE(reopened.integer(QStringLiteral("s")).has_value());
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("i")), 9'007'199'254'740'993.0);

    EXPECT_EQ(test::unixMode(path), 0600);
    EXPECT_EQ(test::unixMode(QFileInfo(path).absolutePath()), 0700);
}

TEST(DefaultsStore, UnreadableFileIsKeptAsideNotOverwritten) {
    test::ScopedXdgHome home;
    const auto path = home.path() + QStringLiteral("/defaults.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();

    DefaultsStore store(path);
    EXPECT_FALSE(store.hasObject(QStringLiteral("x")));
    store.setBool(QStringLiteral("x"), false);

    QFile kept(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(DefaultsStore(path).boolean(QStringLiteral("x")), false);
}

TEST(DefaultsStore, InMemoryStoreNeedsNoFile) {
    DefaultsStore store;
    store.setInteger(QStringLiteral("n"), 3);
    EXPECT_EQ(store.integer(QStringLiteral("n")), 3);
    EXPECT_EQ(store.boolean(QStringLiteral("n")), std::nullopt);
    EXPECT_TRUE(store.path().isEmpty());
}

} // namespace
} // namespace quill
