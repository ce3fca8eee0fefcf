#include "core/async/RealClock.h"
#include "replacement/ToastContent.h"
#include "ui/toast/DesktopCompositing.h"
#include "ui/toast/ToastView.h"
#include "ui/toast/ToastWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace quill {
namespace {

// Typing goes on in the focused field while the toast fades in and stays on screen: the toast never
// takes the focus from it, under a real X server and window manager.
TEST(ToastDesktopTest, ToastNeverTakesFocusFromTheField) {
    if (qEnvironmentVariable("QUILL_DESKTOP_X11") != QLatin1String("1") ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs X11 with a window manager: run the test inside tests/desktop/session";
    }
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) {
        GTEST_SKIP() << "xdotool is not installed";
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("toast focus field"));
    auto* field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    window.resize(400, 80);
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &window && field->hasFocus(); }, 5000));

    const QRect fieldBounds(field->mapToGlobal(QPoint(0, 0)), field->size());
    ToastWindow toast(RealClock::shared(), [fieldBounds] { return std::optional<QRect>(fieldBounds); });
    toast.build();
    ToastContent content;
    content.title = QStringLiteral("翻译中…");
    content.systemImage = QStringLiteral("hourglass");
    content.showsProgress = true;
    toast.apply(content, 328);
    toast.fadeIn();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return toast.view()->windowHandle() && toast.view()->windowHandle()->isExposed(); }, 5000));

    EXPECT_FALSE(QTest::qWaitFor([&] { return QApplication::activeWindow() != &window; }, 500));
    QProcess::execute(xdotool, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                QStringLiteral("abc")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("abc"); }, 5000))
        << field->text().toStdString();
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_FALSE(toast.view()->isActiveWindow());
    // Without a compositor the window is cut to the card, whose margin would otherwise show black.
    EXPECT_EQ(toast.view()->mask().isEmpty(), desktop_compositing::isActive());
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (!xprop.isEmpty()) {
        QProcess query;
        query.start(xprop, {QStringLiteral("-id"), QString::number(toast.view()->winId()),
                            QStringLiteral("_NET_WM_DESKTOP")});
        ASSERT_TRUE(query.waitForFinished(5000));
        EXPECT_TRUE(query.readAllStandardOutput().contains("4294967295"));
    }
    toast.release();
}

} // namespace
} // namespace quill
