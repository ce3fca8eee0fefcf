#include "DesktopTarget.h"
#include "platform/atspi/ClipboardPasteboard.h"
#include "support/ChildProcess.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// The clipboard needs a real X connection, which only a GUI application has.
std::unique_ptr<QCoreApplication> makeTestApplication(int& argc, char** argv) {
    if (qEnvironmentVariable("QUILL_DESKTOP_X11") == QLatin1String("1") &&
        qEnvironmentVariableIsSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return std::make_unique<QGuiApplication>(argc, argv);
}

namespace quill {
namespace {

using testing::waitUntil;

/// Another application that owns the clipboard and reports what it sees there.
class ClipboardOwner {
public:
    explicit ClipboardOwner(const QString& mode) {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(QUILL_CLIPBOARD_OWNER),
                        {mode, m_dir.filePath(QStringLiteral("seen"))});
        (void)m_process.waitForStarted(5000);
    }
    ~ClipboardOwner() { test::stopChild(m_process, 2000, 2000); }
    /// What the owner sees on the clipboard: "format sha1" lines.
    [[nodiscard]] QString seen() const {
        QFile file(m_dir.filePath(QStringLiteral("seen")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

QString line(const QString& format, const QByteArray& bytes) {
    return format + u' ' +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

class ClipboardDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1")) {
            GTEST_SKIP() << "needs X11: run inside tests/desktop/session";
        }
    }
    ClipboardPasteboard m_pasteboard;
};

TEST_F(ClipboardDesktopTest, ARoundTripPutsBackTheImageAndTheHtml) {
    const qint64 start = m_pasteboard.changeCount();
    ClipboardOwner owner(QStringLiteral("own"));
    ASSERT_TRUE(waitUntil([&] {
        return m_pasteboard.changeCount() > start && m_pasteboard.string() == QStringLiteral("bold 中文");
    }));
    EXPECT_FALSE(m_pasteboard.isOwnContent());

    const auto saved = m_pasteboard.save();
    QByteArray png;
    QByteArray html;
    for (const auto& [format, bytes] : saved.formats) {
        if (format == QStringLiteral("image/png")) {
            png = bytes;
        } else if (format == QStringLiteral("text/html")) {
            html = bytes;
        }
    }
    ASSERT_FALSE(png.isEmpty());
    ASSERT_FALSE(html.isEmpty());

    // As in a copy flow, the event loop turns between the other application's copy and our write:
    // Qt stamps our ownership with the last X time it has seen.
    QCoreApplication::processEvents();
    const qint64 before = m_pasteboard.changeCount();
    ASSERT_TRUE(m_pasteboard.setString(QStringLiteral("English")));
    EXPECT_EQ(m_pasteboard.changeCount(), before + 1);
    EXPECT_TRUE(m_pasteboard.isOwnContent());
    EXPECT_TRUE(waitUntil([&] {
        return owner.seen().contains(QStringLiteral("text/plain")) &&
               !owner.seen().contains(QStringLiteral("image/png"));
    })) << owner.seen().toStdString();

    ASSERT_TRUE(m_pasteboard.restore(saved));
    EXPECT_EQ(m_pasteboard.changeCount(), before + 2);
    EXPECT_EQ(m_pasteboard.string(), QStringLiteral("bold 中文"));
    // The other application gets the very same bytes back.
    EXPECT_TRUE(waitUntil([&] {
        const QString seen = owner.seen();
        return seen.contains(line(QStringLiteral("image/png"), png)) &&
               seen.contains(line(QStringLiteral("text/html"), html));
    })) << owner.seen().toStdString();
    // Late notices of our own writes, handled while the owner was fetching, counted nothing more.
    EXPECT_EQ(m_pasteboard.changeCount(), before + 2);
}

TEST_F(ClipboardDesktopTest, AConcealedCopyIsRecognised) {
    const qint64 start = m_pasteboard.changeCount();
    ClipboardOwner owner(QStringLiteral("secret"));
    ASSERT_TRUE(waitUntil([&] {
        return m_pasteboard.changeCount() > start && m_pasteboard.string() == QStringLiteral("hunter2");
    }));
    EXPECT_TRUE(m_pasteboard.isConcealed());
    ASSERT_TRUE(m_pasteboard.setString(QStringLiteral("plain")));
    EXPECT_FALSE(m_pasteboard.isConcealed());
}

} // namespace
} // namespace quill
