/*
 * Checks both outcomes of revealing a file over a private session bus. With a fake file manager
 * registered, the request must reach its slot as a file URI and the folder callback must stay
 * unused; with no such service, the callback must receive the parent folder. The fake sits on its
 * own named connection within the test process.
 */
#include "diagnostics/FileManagerReveal.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {
namespace {

const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kConnection = QStringLiteral("fake-file-manager");

// A stand-in file manager on its own bus connection.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public Q_SLOTS:
    // Re-emits the incoming D-Bus call as a signal, which QSignalSpy can record and wait for.
    void ShowItems(const QStringList& uris, const QString& startupId) { Q_EMIT shown(uris, startupId); }

Q_SIGNALS:
    void shown(const QStringList& uris, const QString& startupId);
};

class RevealDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_SESSION") != QLatin1String("1")) {
            GTEST_SKIP() << "needs a private session bus: run the test inside tests/desktop/session";
        }
    }
    // Gives up the service name along with the connection, so one test's fake can't answer the
    // next test.
    void TearDown() override { QDBusConnection::disconnectFromBus(kConnection); }

    // The callback writes to `opened`, which is constructed after `reveal`, so it may run only
    // once the fixture is complete.
    FileManagerReveal reveal{QDBusConnection::sessionBus(), [this](const QUrl& url) {
                                 opened << url;
                                 return true;
                             }};
    QList<QUrl> opened;
};

TEST_F(RevealDesktopTest, AFileManagerShowsTheFileSelected) {
    FakeFileManager fileManager;
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    // Exported before the name is claimed, so a caller that finds the service also finds its
    // object.
    ASSERT_TRUE(bus.registerObject(kFileManagerPath, &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(kFileManager));
    QSignalSpy shown(&fileManager, &FakeFileManager::shown);

    reveal.revealFile(QStringLiteral("/tmp/export dir/quillorane-diagnostics-2026-03-09.zip"));

    ASSERT_TRUE(shown.wait(5000));
    // The space in "export dir" must arrive percent-encoded, as %20.
    EXPECT_EQ(shown.at(0).at(0).toStringList(),
              QStringList{QStringLiteral("file:///tmp/export%20dir/quillorane-diagnostics-2026-03-09.zip")});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(RevealDesktopTest, WithoutAFileManagerTheFolderOpens) {
    reveal.revealFile(QStringLiteral("/tmp/export/quillorane-diagnostics-2026-03-09.zip"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !opened.isEmpty(); }, 5000)); // the error reply
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/export"))});
}

} // namespace
} // namespace quill

#include "RevealDesktopTest.moc"
