#include "pinyin/PinyinTableFile.h"

#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/support/PinyinFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace quill {
namespace {

using Decoder = FullPinyinDecoder;

/// Every key of `expected` reads the same in `actual`, and nothing more.
void expectSameTable(const PinyinTable& actual, const PinyinTable& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(actual.keyAt(k), expected.keyAt(k));
        const auto want = expected.entriesAt(k);
        const auto got = actual.entries(expected.keyAt(k));
        ASSERT_EQ(got.size(), want.size()) << expected.keyAt(k).toString().toStdString();
        for (size_t e = 0; e < want.size(); ++e) {
            EXPECT_EQ(actual.text(got[e]), expected.text(want[e]));
            EXPECT_EQ(got[e].frequency, want[e].frequency);
        }
    }
}

void expectSameDecoder(const Decoder& actual, const Decoder& expected) {
    expectSameTable(actual.charTable(), expected.charTable());
    expectSameTable(actual.wordTable(), expected.wordTable());
    EXPECT_EQ(actual.validSyllables(), expected.validSyllables());
    EXPECT_EQ(actual.longestWordSyllables(), expected.longestWordSyllables());
}

/// The bytes of a file at an 8-byte aligned address, as a mapping gives them.
struct AlignedBytes {
    explicit AlignedBytes(const QByteArray& bytes)
        : words(size_t(bytes.size() + 7) / 8) {
        std::memcpy(words.data(), bytes.constData(), size_t(bytes.size()));
        size = size_t(bytes.size());
    }
    [[nodiscard]] std::span<const std::byte> span() const {
        return {reinterpret_cast<const std::byte*>(words.data()), size};
    }
    std::vector<quint64> words;
    size_t size = 0;
};

/// A copy of the fixture tables in a folder of its own, where the compiled file can go.
class TableFolder {
public:
    TableFolder() {
        for (const char* name : {"pinyin_chars.txt", "word_pinyin.tsv", "pinyin_overrides.tsv"})
            QFile::copy(test::pinyinFixtureDir() + u'/' + QLatin1String(name), path(name));
    }
    [[nodiscard]] QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    [[nodiscard]] Decoder::ResourceLocator locator() const { return Decoder::directoryLocator(m_dir.path()); }
    [[nodiscard]] Decoder::ResourceLocator sourcesOnly() const {
        return [this](const QString& name, const QString& ext) -> std::optional<QString> {
            if (name == QLatin1String(Decoder::kCompiledResource))
                return std::nullopt;
            return locator()(name, ext);
        };
    }
    void writeCompiled(const QByteArray& bytes) const {
        QFile file(path("pinyin_tables.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    /// The compiled form of `decoder`'s tables, recorded as made from this folder's source tables.
    [[nodiscard]] QByteArray compiled(const Decoder& decoder) const {
        return PinyinTableFile::encode(
            {decoder.charTable(), decoder.wordTable(), decoder.longestWordSyllables()},
            Decoder::sourceFingerprint(sourcesOnly()));
    }

private:
    QTemporaryDir m_dir;
};

TEST(PinyinTableFileTest, TheCompiledFileReadsAsTheSourceTablesAndIsUsedInTheirPlace) {
    const TableFolder folder;
    const Decoder parsed(folder.sourcesOnly());
    // Compiled from other tables, so that which of the two the decoder read shows.
    Decoder::WordTable words = Decoder::parseWordTable(QStringLiteral("ni'hao\t你好 5\n"));
    words.insert(QStringLiteral("ni'hao'ma"), {{QStringLiteral("你好吗"), 7}});
    const Decoder other(Decoder::parseCharTable(QStringLiteral("ni\t你\nhao\t好\nma\t吗\n")), words, {});
    folder.writeCompiled(folder.compiled(other));
    expectSameDecoder(Decoder(folder.locator()), other);
    EXPECT_EQ(Decoder(folder.locator()).analyze(QStringLiteral("ni'hao'ma"), 3).candidates,
              QStringList{QStringLiteral("你好吗")});

    folder.writeCompiled(folder.compiled(parsed));
    const Decoder compiled(folder.locator());
    expectSameDecoder(compiled, parsed);
    for (const char* input : {"ni'hao", "ni hao shi jie", "wo'men zhong'guo ren", "xi'an", "qqq"})
        EXPECT_EQ(compiled.analyze(QString::fromLatin1(input), 8),
                  parsed.analyze(QString::fromLatin1(input), 8))
            << input;
}

TEST(PinyinTableFileTest, AFileOfOtherSourcesOrAnotherFormatFallsBackToTheSourceTables) {
    const TableFolder folder;
    const Decoder parsed(folder.sourcesOnly());
    const Decoder other(Decoder::parseCharTable(QStringLiteral("ni\t你\n")), {}, {});
    const QByteArray good = folder.compiled(other);
    const auto rewrite = [&](qsizetype at, char value) {
        QByteArray bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // The magic opens the file and the format version follows it.
    for (const QByteArray& bad : {rewrite(0, 'X'), rewrite(8, char(PinyinTableFile::kFormatVersion + 1)),
                                  good.left(good.size() - 8), good + QByteArray(8, '\0'), QByteArray()}) {
        folder.writeCompiled(bad);
        expectSameDecoder(Decoder(folder.locator()), parsed);
    }

    folder.writeCompiled(good);
    expectSameDecoder(Decoder(folder.locator()), other);
    // A source table that changed since: the compiled file is not used.
    QFile overrides(folder.path("pinyin_overrides.tsv"));
    ASSERT_TRUE(overrides.open(QIODevice::Append));
    overrides.write("ni'hao\t你好 1\n");
    overrides.close();
    const Decoder changed(folder.sourcesOnly());
    EXPECT_EQ(changed.wordCandidates(QStringLiteral("ni'hao")).constFirst().frequency, 1);
    expectSameDecoder(Decoder(folder.locator()), changed);
    // A source table gone: empty tables, as without a compiled file.
    ASSERT_TRUE(QFile::remove(folder.path("pinyin_chars.txt")));
    EXPECT_TRUE(Decoder(folder.locator()).charTable().isEmpty());
}

// Whatever a damaged file holds, a table read from it never points outside the file.
TEST(PinyinTableFileTest, DamagedFilesAreRejectedOrStayInsideTheirArrays) {
    const auto fixture = test::pinyinFixtureDecoder();
    const QByteArray good = PinyinTableFile::encode(
        {fixture->charTable(), fixture->wordTable(), fixture->longestWordSyllables()}, 42);
    ASSERT_TRUE(PinyinTableFile::decode(nullptr, AlignedBytes(good).span(), 42));
    EXPECT_FALSE(PinyinTableFile::decode(nullptr, AlignedBytes(good).span(), 43));
    std::mt19937 random(5);
    int rejected = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bad = good;
        for (int flips = 1 + int(random() % 3); flips > 0; --flips) {
            const auto at = qsizetype(random() % quint32(bad.size()));
            bad[at] = char(bad[at] ^ char(1 << (random() % 8)));
        }
        const AlignedBytes bytes(bad);
        const auto tables = PinyinTableFile::decode(nullptr, bytes.span(), 42);
        if (!tables) {
            ++rejected;
            continue;
        }
        // Read every text (the address sanitizer sees a read outside) and look every key up.
        qsizetype units = 0;
        for (const PinyinTable* table : {&tables->chars, &tables->words}) {
            for (qsizetype k = 0; k < table->size(); ++k) {
                for (const auto& entry : table->entriesAt(k))
                    units += table->text(entry).count(u'\0');
                units += table->keyAt(k).count(u'\0') + qsizetype(table->entries(table->keyAt(k)).size());
            }
        }
        EXPECT_GE(units, 0);
    }
    EXPECT_GT(rejected, 0);
}

// What the build put beside the application is the shipped source tables, read as parsing reads them.
TEST(PinyinTableFileTest, TheBuildsCompiledTablesMatchTheShippedSources) {
    const QString shipped = QStringLiteral(QUILL_SOURCE_DIR "/resources/pinyin");
    const QString built = QStringLiteral(QUILL_BUILD_RESOURCE_DIR "/pinyin");
    const auto locator = [&](bool compiled) {
        return [=](const QString& name, const QString& ext) -> std::optional<QString> {
            if (name != QLatin1String(Decoder::kCompiledResource))
                return Decoder::directoryLocator(shipped)(name, ext);
            return compiled ? Decoder::directoryLocator(built)(name, ext) : std::nullopt;
        };
    };
    const auto tables = PinyinTableFile::load(built + QStringLiteral("/pinyin_tables.bin"),
                                              Decoder::sourceFingerprint(locator(false)));
    ASSERT_TRUE(tables) << "the build's compiled tables are missing or stale";
    expectSameDecoder(Decoder(locator(true)), Decoder(locator(false)));
}

} // namespace
} // namespace quill
