/*
 * Exercises menu titles, menu actions, window shortcuts, font registration and palette switching
 * through real Qt objects. The menu cases trigger a QAction or send a key and read the result from
 * a signal spy or a widget. The font cases point AppResources at a temporary directory, so the
 * files in it decide what registerAll returns and logs. The appearance case works on the shared
 * AppearanceCenter and the application palette, both of which outlive it, and ends in system mode
 * with the light scheme.
 */
#include "ui/menu/MainMenu.h"

#include "core/async/VirtualClock.h"
#include "settings/AppearanceCenter.h"
#include "support/CapturingLogger.h"
#include "support/TempDir.h"
#include "ui/kit/Fonts.h"
#include "ui/menu/AppMenuCopy.h"
#include "ui/menu/AppearanceApplier.h"
#include "ui/menu/BundledFonts.h"
#include "ui/menu/MenuWindowAttachment.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(AppMenuCopyTest, TableTitlesWithEnglishDefaults) {
    const AppMenuCopy defaults(std::nullopt);
    EXPECT_EQ(defaults.about(), QStringLiteral("About Quillorane"));
    EXPECT_EQ(defaults.selectAll(), QStringLiteral("Select All"));
    EXPECT_EQ(defaults.zoom(), QStringLiteral("Zoom"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("AppMenu.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One value is a string and the other a number, so a single file shows both outcomes: "quit"
    // is overridden, while 3 is no title and "edit" keeps its English default.
    file.write(R"({"quit": "退出 Quillorane", "edit": 3})");
    // Closing flushes the buffer, so the table finds the complete JSON on disk.
    file.close();
    const AppMenuCopy table(path);
    EXPECT_EQ(table.quit(), QStringLiteral("退出 Quillorane"));
    EXPECT_EQ(table.edit(), QStringLiteral("Edit"));
    EXPECT_EQ(AppMenuCopy(dir.filePath(QStringLiteral("missing.json"))).cut(), QStringLiteral("Cut"));
}

TEST(MainMenuTest, ThreeMenusWithCtrlShortcuts) {
    MainMenu menu{AppMenuCopy(std::nullopt)};
    const auto bar = menu.buildMenuBar();
    const auto menus = bar->actions();
    // Asserted rather than expected, because the indexes below would run past a shorter list.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Edit"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("Window"));
    const auto application = menus[0]->menu()->actions();
    ASSERT_EQ(application.size(), 5);
    // Entries are compared by address: the menu must hold the very actions the accessors return,
    // not others with equal text.
    EXPECT_EQ(application[0], &menu.aboutAction());
    EXPECT_TRUE(application[1]->isSeparator());
    EXPECT_EQ(application[2], &menu.showAction());
    EXPECT_EQ(application[4], &menu.quitAction());
    EXPECT_TRUE(menu.aboutAction().shortcut().isEmpty());
    EXPECT_EQ(menu.showAction().shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(menu.quitAction().shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(menu.pasteAction().shortcut(), QKeySequence(QStringLiteral("Ctrl+V")));
    EXPECT_EQ(menu.minimizeAction().shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
    EXPECT_TRUE(menu.zoomAction().shortcut().isEmpty());

    // A spy records only what is emitted after its construction, so it comes before the trigger.
    QSignalSpy about(&menu, &MainMenu::aboutRequested);
    menu.aboutAction().trigger();
    EXPECT_EQ(about.count(), 1);
}

TEST(MainMenuTest, EditCommandsReachTheFocusedField) {
    MainMenu menu{AppMenuCopy(std::nullopt)};
    QWidget window;
    auto* field = new QLineEdit(&window);
    menu.attach(window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // Focus depends on the window becoming active, which can take several event loop turns, hence
    // the wait of up to 2 s.
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }, 2000));
    field->setText(QStringLiteral("hello"));
    // The action is never told about the field; the selection shows that the command found the
    // focused widget.
    menu.selectAllAction().trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("hello"));
}

TEST(MainMenuTest, OrdinaryWindowsGetTheShortcutsOnceWhenShown) {
    MainMenu menu{AppMenuCopy(std::nullopt)};
    // The attachment is never handed a window, so it has to notice by itself when one is shown.
    MenuWindowAttachment attachment(menu);
    QWidget window;
    QWidget tool(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window.show();
    tool.show();
    // The second show covers a window that is seen twice.
    window.hide();
    window.show();
    EXPECT_EQ(window.actions().count(&menu.quitAction()), 1);
    EXPECT_TRUE(tool.actions().isEmpty());

    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([&window] { return window.isActiveWindow(); }, 2000));
    QSignalSpy quit(&menu, &MainMenu::quitRequested);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
}

TEST(BundledFontsTest, MissingFilesAreLoggedAndLaunchGoesOn) {
    VirtualClock clock;
    test::CapturingLogger logs(clock);
    QTemporaryDir empty;
    // Nothing lies in the directory, so both lookups miss, no font is counted and each missing
    // file is logged once.
    const AppResources resources(empty.path(), QString(), false);
    EXPECT_EQ(bundled_fonts::registerAll(resources, logs.logger()), 0);
    EXPECT_EQ(
        logs.entries(QStringLiteral("font not found in bundle: IoskeleyMonoNerdFont-Regular.ttf")).size(), 1);
    EXPECT_EQ(logs.entries(QStringLiteral("font not found in bundle: IoskeleyMonoNerdFont-Bold.ttf")).size(),
              1);
}

TEST(BundledFontsTest, RegisteredFontsAnswerToTheApplicationFamily) {
    const QString source =
        QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf");
    if (!QFile::exists(source)) {
        GTEST_SKIP() << "fonts-jetbrains-mono is not installed";
    }
    VirtualClock clock;
    test::CapturingLogger logs(clock);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("fonts")));
    // The file name says one family and the font data another, so the last check can only pass on
    // the family read from the data.
    ASSERT_TRUE(QFile::copy(source, dir.filePath(QStringLiteral("fonts/IoskeleyMonoNerdFont-Regular.ttf"))));
    QFile broken(dir.filePath(QStringLiteral("fonts/IoskeleyMonoNerdFont-Bold.ttf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a font");
    broken.close();
    const AppResources resources(dir.path(), QString(), false);
    // The unusable bold file costs only itself: the regular one still registers, which gives 1.
    EXPECT_EQ(bundled_fonts::registerAll(resources, logs.logger()), 1);
    EXPECT_EQ(
        logs.entries(QStringLiteral("font registration failed for IoskeleyMonoNerdFont-Bold: the file is not "
                                    "a usable font"))
            .size(),
        1);
    // QFontInfo reports the font actually matched, where QFont would just repeat the family asked
    // for.
    EXPECT_EQ(QFontInfo(fonts::brand(12)).family(), QStringLiteral("JetBrains Mono"));
}

TEST(AppearanceApplierTest, ModePublishedAndPaletteFollowsTheScheme) {
    AppearanceApplier applier;
    applier.apply(AppearanceMode::dark);
    EXPECT_EQ(AppearanceCenter::shared().mode(), AppearanceMode::dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(50, 50, 50));
    applier.apply(AppearanceMode::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(236, 236, 236));
    AppearanceCenter::shared().setSystemScheme(ColorScheme::dark);
    applier.apply(AppearanceMode::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(50, 50, 50));
    // There is no apply() after this: in system mode the scheme change alone must update the
    // palette.
    AppearanceCenter::shared().setSystemScheme(ColorScheme::light);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(236, 236, 236));
}

} // namespace
} // namespace quill
