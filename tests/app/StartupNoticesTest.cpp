#include "app/StartupNotices.h"

#include "core/defaults/AtomicFileWriter.h"
#include "core/defaults/DefaultsStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace quill {
namespace {

// A presets list that could not be read is told with the word that its keys are kept, and where its copy
// went.
TEST(StartupNoticesTest, AnUnreadablePresetsListIsToldWithItsKeysKept) {
    EXPECT_FALSE(StartupNotices::presetsNotice(std::nullopt, false));
    const auto bare = StartupNotices::presetsNotice(QString(), true);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->text, StartupNotices::kPresetsUnreadable);
    EXPECT_TRUE(bare->details.contains(QStringLiteral("密钥")));
    const auto copied = StartupNotices::presetsNotice(QStringLiteral("/x/defaults.json.unreadable-1"), true);
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->details.contains(QStringLiteral("/x/defaults.json.unreadable-1")));
}

// What the first window tells of the settings file, by what sat at its path and what a write met.
TEST(StartupNoticesTest, TheSettingsFileIsToldByWhatHappenedToIt) {
    const struct {
        const char* name;
        QByteArray contents; // written as the file; empty: a folder in its place
        bool refuseWrites;
        std::optional<QString> told;
        QString detailsHold;
    } cases[] = {
        {"a stray byte after the record: moved aside", QByteArrayLiteral("{\"a\": true}x"), false,
         StartupNotices::kSetAside, QStringLiteral("defaults.json.unreadable-")},
        {"a folder: cannot be read, left alone", QByteArray(), false, StartupNotices::kUnreadable,
         QStringLiteral("defaults.json")},
        {"a record that reads", QByteArrayLiteral("{\"a\": true}"), false, std::nullopt, QString()},
        {"a record that reads in a folder that takes no write", QByteArrayLiteral("{\"a\": true}"), true,
         StartupNotices::kNotSaved, QStringLiteral("defaults.json")},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/defaults.json");
        if (example.contents.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(example.contents);
        }
        DefaultsStore defaults(path, {}, AtomicFileWriter([&example](int fd, const void* data, size_t size) {
                                   if (example.refuseWrites) {
                                       errno = EACCES;
                                       return ssize_t{-1};
                                   }
                                   return ::write(fd, data, size);
                               }));
        // The first-run acceptance, as the onboarding stores it.
        defaults.setBool(QStringLiteral("QXLegalAgreementAcceptedV1"), true);
        StartupNotices notices(defaults);
        const auto pending = notices.pending();
        ASSERT_EQ(pending.has_value(), example.told.has_value());
        if (!pending) {
            continue;
        }
        EXPECT_EQ(pending->text, *example.told);
        EXPECT_TRUE(pending->details.contains(example.detailsHold)) << pending->details.toStdString();
    }
}

// The notice is a box over the window that shows first, with what the other checks found, told once a run,
// and closed by the keyboard.
TEST(StartupNoticesTest, OneBoxOverTheFirstWindowOnceAndReturnClosesIt) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a record");
    }
    DefaultsStore defaults(path);
    StartupNotices notices(defaults);
    // Another file set aside at start is told in the same box.
    notices.addCheck([] {
        return std::optional(
            StartupNotices::Notice{QStringLiteral("另一个文件无法读取"), QStringLiteral("已另存")});
    });
    QWidget window;
    window.resize(400, 360);
    window.show();
    QApplication::setActiveWindow(&window);

    QPointer<QMessageBox> box = notices.tellOver(window);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), StartupNotices::kSetAside);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("defaults.json.unreadable-")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("另一个文件无法读取：已另存")));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(notices.pending());
    EXPECT_EQ(notices.tellOver(window), nullptr);

    QApplication::setActiveWindow(box);
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull() || !box->isVisible());
}

} // namespace
} // namespace quill
