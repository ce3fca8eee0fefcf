// Build step: reads the pinyin source tables of one folder and writes them as one table file that the
// decoder maps as it is (PinyinTableFile). The output depends on the source tables only.
//
//   quill-compile-pinyin-tables SOURCE_DIR OUTPUT_FILE

#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinTableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    using quill::FullPinyinDecoder;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    const QString sourceDir = QFile::decodeName(argv[1]);
    const QString output = QFile::decodeName(argv[2]);
    // The source tables only: never an earlier compiled file.
    const FullPinyinDecoder::ResourceLocator sources = [sourceDir](const QString& name, const QString& ext) {
        if (name == QLatin1String(FullPinyinDecoder::kCompiledResource))
            return std::optional<QString>();
        const QString path = QDir(sourceDir).filePath(name + QLatin1Char('.') + ext);
        return QFile::exists(path) ? std::optional<QString>(path) : std::nullopt;
    };
    const FullPinyinDecoder decoder(sources);
    if (decoder.charTable().isEmpty() || decoder.wordTable().isEmpty()) {
        std::fprintf(stderr, "%s: no pinyin tables in %s\n", argv[0], argv[1]);
        return 1;
    }
    const QByteArray bytes = quill::PinyinTableFile::encode(
        {decoder.charTable(), decoder.wordTable(), decoder.longestWordSyllables()},
        FullPinyinDecoder::sourceFingerprint(sources));
    // Written aside and renamed: a failed build never leaves half a file to be mapped.
    QSaveFile file(output);
    if (!QDir().mkpath(QFileInfo(output).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
