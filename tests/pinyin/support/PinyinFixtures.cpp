#include "pinyin/support/PinyinFixtures.h"

namespace quill::test {

QString pinyinFixtureDir() {
    return QStringLiteral(QUILL_SOURCE_DIR "/tests/pinyin/fixtures");
}

std::shared_ptr<const FullPinyinDecoder> pinyinFixtureDecoder() {
    return std::make_shared<const FullPinyinDecoder>(FullPinyinDecoder::directoryLocator(pinyinFixtureDir()));
}

QString pinyinFixtureWordList() {
    return pinyinFixtureDir() + QStringLiteral("/words.txt");
}

void installPinyinFixtureDecoder() {
    static const bool installed = FullPinyinDecoder::installShared(pinyinFixtureDecoder());
    (void)installed;
}

} // namespace quill::test
