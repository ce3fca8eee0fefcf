/*
 * Exercises the marker file on a real file system: first the normal cycle of write, read and
 * remove, then paths already taken by something else. The second test takes an lstat snapshot of
 * the path and of a possible link target, makes the three marker calls on another thread under a
 * time limit, and compares the snapshots afterwards.
 */
#include "platform/atspi/ScreenReaderMarker.h"

#include "support/TempDir.h"

#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace quill::atspi {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

/// What lstat says of a path: kind and permission bits, inode and size; none when nothing is there.
std::optional<std::tuple<mode_t, ino_t, off_t>> entry(const QString& path) {
    struct stat status {};
    // lstat describes a link itself and not its target, so a looping link still yields an entry
    // where stat would fail.
    if (::lstat(native(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return std::tuple{status.st_mode, status.st_ino, status.st_size};
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty here, so this helper suits checks that expect
    // some content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ScreenReaderMarkerTest, KeepsTheValueInAPrivateFileAndRemovesIt) {
    QTemporaryDir dir;
    // The folder "state" does not exist yet. Reading must cope with that, and the first write has
    // to create it.
    const QString path = dir.filePath(QStringLiteral("state/screen-reader-restore"));
    const ScreenReaderMarker marker(path);
    EXPECT_EQ(marker.read(), std::nullopt);
    ASSERT_TRUE(marker.write(false));
    EXPECT_EQ(contentOf(path), "0\n");
    EXPECT_EQ(test::unixMode(path), 0600);
    EXPECT_EQ(marker.read(), false);
    ASSERT_TRUE(marker.write(true));
    EXPECT_EQ(marker.read(), true);
    marker.remove();
    EXPECT_FALSE(entry(path).has_value());

    // A marker that says something else is ours all the same, damaged: it goes.
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("yes\n");
    damaged.close();
    // Damaged content reads the same as no marker at all, yet remove still deletes the file.
    EXPECT_EQ(marker.read(), std::nullopt);
    marker.remove();
    EXPECT_FALSE(entry(path).has_value());
}

// What someone else put at the marker's path is neither waited on (a FIFO opened for reading waits for a
// writer), nor read through a link, nor replaced or removed.
TEST(ScreenReaderMarkerTest, WhatIsNoMarkerIsNeitherWaitedOnNorFollowedNorTouched) {
    const struct {
        const char* name;
        std::function<void(const QString& path, const QString& elsewhere)> make;
    } rows[] = {
        {"FIFO", [](const QString& path, const QString&) { ASSERT_EQ(::mkfifo(native(path), 0600), 0); }},
        {"folder", [](const QString& path, const QString&) { ASSERT_EQ(::mkdir(native(path), 0700), 0); }},
        {"link to a marker",
         [](const QString& path, const QString& elsewhere) {
             QFile target(elsewhere);
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             // The target holds a valid marker, so a read that followed the link would return true
             // and not nullopt.
             target.write("1\n");
             target.close();
             ASSERT_EQ(::symlink(native(elsewhere), native(path)), 0);
         }},
        {"link to a FIFO",
         [](const QString& path, const QString& elsewhere) {
             ASSERT_EQ(::mkfifo(native(elsewhere), 0600), 0);
             ASSERT_EQ(::symlink(native(elsewhere), native(path)), 0);
         }},
        {"link that loops",
         [](const QString& path, const QString&) { ASSERT_EQ(::symlink(native(path), native(path)), 0); }},
        {"2 GiB file",
         [](const QString& path, const QString&) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Only the size is set and no data is written, so the row takes hardly any disk
             // space.
             ASSERT_TRUE(file.resize(qint64{2} << 30)); // sparse
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("screen-reader-restore"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        row.make(path, elsewhere);
        const auto before = entry(path);
        // Stays nullopt for rows that create no target, and then the later comparison shows that
        // nothing was created there either.
        const auto targetBefore = entry(elsewhere);

        // The async policy is needed: a deferred call would not start by itself, and wait_for
        // would report deferred and not ready.
        auto calls = std::async(std::launch::async, [&path] {
            const ScreenReaderMarker marker(path);
            const auto read = marker.read();
            const bool written = marker.write(false);
            marker.remove();
            return std::pair{read, written};
        });
        ASSERT_EQ(calls.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "a call waited";
        const auto [read, written] = calls.get();
        EXPECT_EQ(read, std::nullopt);
        EXPECT_FALSE(written);
        // The inode is part of the comparison, so a replacement with the same kind, permissions
        // and size would still be noticed.
        EXPECT_EQ(entry(path), before);
        EXPECT_EQ(entry(elsewhere), targetBefore);
    }
}

} // namespace
} // namespace quill::atspi
