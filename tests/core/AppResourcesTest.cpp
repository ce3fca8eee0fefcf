#include "core/resources/AppResources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {
namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(AppResources, LooksInInstalledFolderThenBesideExecutableThenParents) {
    QTemporaryDir root;
    const auto installed = root.filePath(QStringLiteral("share/quillorane"));
    const auto exeDir = root.filePath(QStringLiteral("repo/build/dev/src/app"));
    QDir().mkpath(exeDir);

    // Development layout: only the repository's resources folder, four levels up.
    touch(root.filePath(QStringLiteral("repo/resources/pinyin/pinyin_chars.txt")));
    const AppResources dev(installed, exeDir, true);
    EXPECT_EQ(dev.resourceDirectories().size(), 6);
    EXPECT_EQ(dev.resourceDirectories().first(), installed);
    EXPECT_EQ(dev.url(QStringLiteral("pinyin/pinyin_chars"), QStringLiteral("txt")),
              root.filePath(QStringLiteral("repo/resources/pinyin/pinyin_chars.txt")));
    EXPECT_EQ(dev.resourceBundle(), root.filePath(QStringLiteral("repo/resources")));

    // A release build never walks up.
    const AppResources release(installed, exeDir, false);
    EXPECT_FALSE(release.url(QStringLiteral("pinyin/pinyin_chars"), QStringLiteral("txt")).has_value());

    // Beside the executable wins over the parents; the installed folder wins over both.
    touch(exeDir + QStringLiteral("/resources/pinyin/pinyin_chars.txt"));
    EXPECT_EQ(AppResources(installed, exeDir, true)
                  .url(QStringLiteral("pinyin/pinyin_chars"), QStringLiteral("txt")),
              exeDir + QStringLiteral("/resources/pinyin/pinyin_chars.txt"));
    touch(installed + QStringLiteral("/pinyin/pinyin_chars.txt"));
    EXPECT_EQ(AppResources(installed, exeDir, true)
                  .url(QStringLiteral("pinyin/pinyin_chars"), QStringLiteral("txt")),
              installed + QStringLiteral("/pinyin/pinyin_chars.txt"));

    // A file only in a later folder is still found when the first folder lacks it.
    touch(root.filePath(QStringLiteral("repo/resources/only-here.tsv")));
    EXPECT_EQ(AppResources(installed, exeDir, true).url(QStringLiteral("only-here"), QStringLiteral("tsv")),
              root.filePath(QStringLiteral("repo/resources/only-here.tsv")));
    EXPECT_FALSE(AppResources(installed, exeDir, true).url(QStringLiteral("missing"), QStringLiteral("txt")));
}

TEST(AppResources, TestExecutablesUseTheSourceTreeInEveryBuildType) {
    const auto& shared = AppResources::shared();
    EXPECT_EQ(shared.resourceDirectories(), QStringList{QStringLiteral(QUILL_SOURCE_DIR "/resources")});
    EXPECT_TRUE(shared.url(QStringLiteral("pinyin/pinyin_chars"), QStringLiteral("txt")).has_value());
    // Once in use, the lookup cannot be moved under its readers.
    EXPECT_FALSE(AppResources::pinSharedDirectory(QStringLiteral("/nonexistent")));
}

TEST(AppResources, WithoutAnExecutableFolderOnlyTheGivenFolderIsSearched) {
    EXPECT_EQ(AppResources(QStringLiteral("/opt/q"), QString(), true).resourceDirectories(),
              QStringList{QStringLiteral("/opt/q")});
}

} // namespace
} // namespace quill
