/*
 * Checks what the about window shows and how its controller hands out the window. Plain values go
 * through AboutDetails::from first, then the same factory feeds a controller, which has a window
 * to give after show(). Links that are clicked land in a list instead of a browser, and time comes
 * from a virtual clock. What a controller is given is declared before it, so it outlives the
 * controller.
 */
#include "core/async/VirtualClock.h"
#include "support/ScopedDesktopFont.h"
#include "support/TextsFit.h"
#include "ui/about/AboutDetails.h"
#include "ui/about/AboutLinks.h"
#include "ui/about/AboutWindowController.h"
#include "ui/kit/TextLinkButton.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(AboutDetailsTest, FallbacksAndShortIdentifier) {
    struct Case {
        QString version, build, fingerprint;
        AboutDetails expected;
    };
    const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // An empty version reads as "1.0" and an empty build as "1". The identifier is the last six
    // characters in upper case: "abc123x" has seven and loses its "a", while "ab12f" has five and
    // stays whole.
    const Case cases[] = {
        {QStringLiteral("0.1.0"),
         QStringLiteral("7"),
         digest,
         {QStringLiteral("0.1.0"), QStringLiteral("7"), QStringLiteral("ABCDEF")}},
        {QString(),
         QString(),
         QStringLiteral("ab12f"),
         {QStringLiteral("1.0"), QStringLiteral("1"), QStringLiteral("AB12F")}},
        {QString(),
         QStringLiteral("3"),
         QStringLiteral("abc123x"),
         {QStringLiteral("1.0"), QStringLiteral("3"), QStringLiteral("BC123X")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AboutDetails::from(c.version, c.build, c.fingerprint), c.expected);
    }
    EXPECT_EQ(cases[0].expected.versionLine(), QStringLiteral("Version 0.1.0 (7)"));
    EXPECT_EQ(about_links::terms().toString(), QStringLiteral("https://quillorane.com/terms"));
    EXPECT_EQ(about_links::privacy().toString(), QStringLiteral("https://quillorane.com/privacy"));
}

TEST(AboutWindowTest, ShowingTwiceKeepsTheWindowAndAfterClosingBuildsANewOne) {
    VirtualClock clock;
    QList<QUrl> opened;
    AboutWindowController controller(
        [] {
            return AboutDetails::from(QStringLiteral("2.0"), QStringLiteral("5"),
                                      QStringLiteral("ffeedd001122"));
        },
        [&opened](const QUrl& url) { opened.append(url); }, clock);
    controller.show();
    QWidget* first = controller.window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("About Quillorane"));
    EXPECT_EQ(first->size(), QSize(320, 400));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    controller.show();
    EXPECT_EQ(controller.window(), first);

    // The identifier built from "ffeedd001122" is its last six characters, "001122", which upper
    // case leaves as they are.
    QStringList texts;
    for (const auto* label : first->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 2.0 (5)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("001122")));

    const auto links = first->findChildren<TextLinkButton*>();
    ASSERT_EQ(links.size(), 3);
    // The clicks follow the order in which the buttons are found, so the expected list fixes that
    // order too: terms, privacy, site.
    for (auto* link : links) {
        QTest::mouseClick(link, Qt::LeftButton);
    }
    EXPECT_EQ(opened, (QList<QUrl>{about_links::terms(), about_links::privacy(), about_links::site()}));

    first->close();
    controller.show();
    EXPECT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
}

// With a desktop font half again as large as the usual one the window grows with its texts.
TEST(AboutWindowTest, GrowsWithALargerDesktopFont) {
    QFont font;
    // Fifteen points is one and a half times ten, so the 320 by 400 window must become 480 by 600.
    font.setPointSizeF(15);
    // Made before the controller, so the window is built under the larger font and is gone before
    // this scope ends.
    const test::ScopedDesktopFont larger(font);
    VirtualClock clock;
    AboutWindowController controller(
        [] {
            return AboutDetails::from(QStringLiteral("2.0"), QStringLiteral("5"),
                                      QStringLiteral("ffeedd001122"));
        },
        [](const QUrl&) {}, clock);
    controller.show();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(480, 600));
    test::expectTextsFit(*window);
    window->close();
}

} // namespace
} // namespace quill
