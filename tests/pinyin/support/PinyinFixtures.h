#pragma once

#include "pinyin/FullPinyinDecoder.h"

#include <QString>
#include <memory>

namespace quill::test {

/// The folder of the small pinyin tables used by the tests (about thirty syllables, a few words and
/// some malformed lines).
[[nodiscard]] QString pinyinFixtureDir();
/// A decoder over those tables.
[[nodiscard]] std::shared_ptr<const FullPinyinDecoder> pinyinFixtureDecoder();
/// The small English word list of the fixtures.
[[nodiscard]] QString pinyinFixtureWordList();
/// Makes the fixture decoder the shared one; call before anything touches `FullPinyinDecoder::shared()`.
void installPinyinFixtureDecoder();

} // namespace quill::test

/// Readable test failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
