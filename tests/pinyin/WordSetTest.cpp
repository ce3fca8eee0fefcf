#include "pinyin/WordSet.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Words taken in place from a kept text and words copied one by one meet in one set: each is found
// whole, a part or an extension of it is not, and a word added both ways counts once.
TEST(WordSetTest, FindsWholeWordsFromKeptTextsAndCopiesAlike) {
    WordSet words;
    EXPECT_FALSE(words.contains(u"tree")); // nothing allocated yet
    const QString text = QStringLiteral("tree\nforest\ntree\ncafé");
    const qsizetype kept = words.keepText(text);
    words.insertSlice(kept, 0, 4);  // tree
    words.insertSlice(kept, 5, 6);  // forest
    words.insertSlice(kept, 12, 4); // tree again
    words.insertSlice(kept, 17, 4); // café
    words.insert(u"forest");
    words.insert(u"leaf");
    words.insertSlice(words.keepText(QStringLiteral("leaf")), 0, 4);

    const struct {
        const char16_t* word;
        bool found;
    } cases[] = {
        {u"tree", true},  {u"forest", true}, {u"café", true},    {u"leaf", true},
        {u"tre", false},  {u"trees", false}, {u"fores", false},  {u"Tree", false},
        {u"cafe", false}, {u"", false},      {u"tree\n", false}, {u"f", false},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(words.contains(QStringView(example.word)), example.found)
            << QString::fromUtf16(example.word).toStdString();
    }
    EXPECT_EQ(words.size(), 4);
}

// The table grows as words come, with or without room reserved, and finds every word afterwards.
TEST(WordSetTest, FindsEveryWordAfterGrowing) {
    for (const qsizetype reserved : {qsizetype(0), qsizetype(100)}) {
        WordSet words;
        words.reserve(reserved);
        QString text;
        for (int n = 0; n < 3000; ++n) {
            text += QStringLiteral("w%1\n").arg(n);
        }
        const qsizetype kept = words.keepText(text);
        qsizetype start = 0;
        for (int n = 0; n < 3000; ++n) {
            const qsizetype end = text.indexOf(u'\n', start);
            words.insertSlice(kept, start, end - start);
            start = end + 1;
            if (n % 2 == 0) {
                words.insert(QStringLiteral("own%1").arg(n));
            }
        }
        EXPECT_EQ(words.size(), 4500) << reserved;
        for (int n = 0; n < 3000; ++n) {
            ASSERT_TRUE(words.contains(QStringLiteral("w%1").arg(n))) << n << " " << reserved;
            ASSERT_EQ(words.contains(QStringLiteral("own%1").arg(n)), n % 2 == 0) << n << " " << reserved;
        }
        EXPECT_FALSE(words.contains(u"w3000"));
    }
}

} // namespace
} // namespace quill
