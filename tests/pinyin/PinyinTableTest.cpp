/*
 * Checks a lookup table that maps text keys to ordered entries, each with a text and a frequency.
 * Rows are fed to a builder in any order, and the finished table is read by key or by position.
 * The tests cover sorting, repeated keys, empty keys, and overriding rows that merge with ordinary
 * ones.
 */
#include "pinyin/PinyinTable.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

struct Row {
    const char16_t* key;
    std::vector<const char16_t*> texts;
    // An overriding row merges with an ordinary row of the same key instead of replacing it.
    bool overriding = false;
};

// Entries carry no key of their own, so each key must be begun before its entries are added. Every
// entry gets frequency 7.
PinyinTable tableOf(const std::vector<Row>& rows, bool keepEmptyKeys = false) {
    PinyinTable::Builder builder(keepEmptyKeys);
    for (const Row& row : rows) {
        builder.beginKey(QStringView(row.key), row.overriding);
        for (const char16_t* text : row.texts)
            builder.addEntry(QStringView(text), 7);
    }
    // Building consumes the builder, hence the move; it is not used again afterwards.
    return std::move(builder).build();
}

TEST(PinyinTableTest, LooksUpKeysGivenInAnyOrder) {
    // Prefixes of each other and keys sorting around the apostrophe.
    const auto table = tableOf({{u"zhong'guo", {u"中国"}},
                                {u"a", {u"啊", u"阿"}},
                                {u"zhong", {u"中"}},
                                {u"zhonga", {u"x"}},
                                {u"", {u"empty key"}}});
    ASSERT_EQ(table.size(), 5);
    EXPECT_EQ(table.texts(u"a"), (QStringList{QStringLiteral("啊"), QStringLiteral("阿")}));
    EXPECT_EQ(table.texts(u"zhong"), QStringList{QStringLiteral("中")});
    EXPECT_EQ(table.texts(u"zhong'guo"), QStringList{QStringLiteral("中国")});
    EXPECT_EQ(table.texts(u""), QStringList{QStringLiteral("empty key")});
    EXPECT_EQ(table.entries(u"zhong").front().frequency, 7);
    // Near misses of stored keys: "zh" is a prefix of several, "zhong'" lies between "zhong" and
    // "zhong'guo", and "zhongguo" lacks the apostrophe.
    for (const char16_t* missing : {u"zh", u"zhong'", u"b", u"zhongguo"})
        EXPECT_FALSE(table.contains(QStringView(missing))) << QString::fromUtf16(missing).toStdString();
    // Strictly ascending order also proves that no key is stored twice.
    for (qsizetype k = 1; k < table.size(); ++k)
        EXPECT_LT(table.keyAt(k - 1).compare(table.keyAt(k)), 0);
}

TEST(PinyinTableTest, LaterKeysReplaceEarlierOnesAndEmptyKeysAreDropped) {
    // The second "ni" row replaces the first, while the third, having no entries, is dropped and
    // does not erase it.
    const auto table = tableOf({{u"ni", {u"你"}}, {u"ni", {u"泥", u"尼"}}, {u"ni", {}}, {u"hao", {}}});
    EXPECT_EQ(table.texts(u"ni"), (QStringList{QStringLiteral("泥"), QStringLiteral("尼")}));
    EXPECT_FALSE(table.contains(u"hao"));

    // With empty keys kept, "hao" is found but has no entries, so being contained does not promise
    // a first entry.
    const auto kept = tableOf({{u"hao", {}}}, true);
    EXPECT_TRUE(kept.contains(u"hao"));
    EXPECT_TRUE(kept.entries(u"hao").empty());
}

// The overriding texts 你号 and 妮好 lead. The ordinary row then adds 你好 and 拟好 in their order,
// without its own 你号, which is already there. An overriding key with no ordinary row stands by
// itself.
TEST(PinyinTableTest, OverridingKeysGoFirstAndDropTheSameTextsBelow) {
    const auto table = tableOf({{u"ni'hao", {u"你好", u"拟好", u"你号"}},
                                {u"ni'hao", {u"你号", u"妮好"}, true},
                                {u"new", {u"新"}, true},
                                {u"base", {u"基"}}});
    EXPECT_EQ(table.texts(u"ni'hao"), (QStringList{QStringLiteral("你号"), QStringLiteral("妮好"),
                                                   QStringLiteral("你好"), QStringLiteral("拟好")}));
    EXPECT_EQ(table.texts(u"new"), QStringList{QStringLiteral("新")});
    EXPECT_EQ(table.texts(u"base"), QStringList{QStringLiteral("基")});
}

} // namespace
} // namespace quill
