#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/support/PinyinFixtures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quill {
namespace {

const QString kShippedDir = QStringLiteral(QUILL_SOURCE_DIR "/resources/pinyin");

TEST(ShippedTablesTest, LoadAndDecode) {
    const FullPinyinDecoder decoder(FullPinyinDecoder::directoryLocator(kShippedDir));
    EXPECT_GE(decoder.validSyllables().size(), 400);
    EXPECT_GE(decoder.wordTable().size(), 30000);
    const auto analysis = decoder.analyze(QStringLiteral("ni'hao"), 8);
    ASSERT_FALSE(analysis.candidates.isEmpty());
    EXPECT_EQ(analysis.candidates.constFirst(), QStringLiteral("你好"));
    EXPECT_EQ(analysis.source, FullPinyinDecoder::CandidateSource::exactPhrase);
}

TEST(ShippedTablesTest, ApplicationResourcesFindTheTables) {
    const FullPinyinDecoder decoder(FullPinyinDecoder::applicationResourceLocator());
    EXPECT_GE(decoder.validSyllables().size(), 400);
}

TEST(ShippedTablesTest, FilesUseBareLineFeeds) {
    for (const char* name : {"pinyin_chars.txt", "word_pinyin.tsv", "pinyin_overrides.tsv"}) {
        QFile file(kShippedDir + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains('\r')) << name;
        EXPECT_TRUE(bytes.endsWith('\n')) << name;
    }
}

} // namespace
} // namespace quill
