/*
 * Checks the tray menu on two levels. The StatusMenuModel tests turn a plain state into a list of
 * items and compare titles, order and actions, with no shell involved. The StatusBar tests launch
 * a shell on a ShellRig, change its probes, flags or updater, and then open the menu or trigger an
 * action, reading the outcome from the menu or from the rig's counters. When a change is made
 * matters: the menu shows what was known at its last rebuild.
 */
#include "ShellRig.h"
#include "app/StatusBarController.h"
#include "app/StatusMenuModel.h"
#include "ui/update/UpdateChecker.h"
#include "ui/update/UpdateManager.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace quill::test {
namespace {

// A state whose header says ready. The update offer stays unset, so the list has no update item
// unless a test adds one.
StatusMenuState readyState() {
    StatusMenuState state;
    state.accessibilityTrusted = true;
    state.eventTapAvailable = true;
    return state;
}

TEST(StatusMenuModel, HeaderFollowsTrustTapPauseAndTables) {
    // The rows also fix which trouble is told first. Missing trust wins over everything: the third
    // row is paused and lacks its tables too, yet asks for accessibility. A missing tap or a pause
    // comes next, and missing tables are told when trust and tap are there and nothing is paused.
    // That last header is disabled and has no action, as the menu can't mend it.
    const struct {
        bool trusted;
        bool tap;
        bool paused;
        bool tablesMissing;
        const char* title;
        bool enabled;
        StatusMenuAction action;
        const char* symbol;
    } cases[] = {
        {true, true, false, false, "Quillorane 已就绪", false, StatusMenuAction::none,
         "checkmark.circle.fill"},
        {false, false, false, false, "需要开启辅助功能…", true, StatusMenuAction::openPermissionRecovery,
         "exclamationmark.circle.fill"},
        {false, false, true, true, "需要开启辅助功能…", true, StatusMenuAction::openPermissionRecovery,
         "exclamationmark.circle.fill"},
        {true, false, false, false, "需要重新打开 Quillorane…", true,
         StatusMenuAction::openPermissionRecovery, "exclamationmark.circle.fill"},
        {true, true, true, false, "需要重新打开 Quillorane…", true, StatusMenuAction::openPermissionRecovery,
         "exclamationmark.circle.fill"},
        {true, true, false, true, "拼音词库缺失，请重新安装", false, StatusMenuAction::none,
         "exclamationmark.circle.fill"},
    };
    for (const auto& example : cases) {
        StatusMenuState state;
        state.accessibilityTrusted = example.trusted;
        state.eventTapAvailable = example.tap;
        state.paused = example.paused;
        state.pinyinTablesMissing = example.tablesMissing;
        // Copied by value, because the list it comes from is a temporary gone after this line.
        const auto header = StatusMenuModel::items(state).front();
        EXPECT_EQ(header.title, QString::fromUtf8(example.title));
        EXPECT_EQ(header.enabled, example.enabled) << example.title;
        EXPECT_EQ(header.action, example.action) << example.title;
        EXPECT_EQ(header.symbol, QString::fromLatin1(example.symbol)) << example.title;
    }
}

TEST(StatusMenuModel, GestureSummary) {
    // A null summary marks the chord row, whose key name is taken from displayName() instead of
    // being written out here. The double-modifier rows spell theirs out: command shows as Ctrl,
    // option as Alt.
    const struct {
        SpaceGestureMode mode;
        HotKeyConfig hotkey;
        const char* summary;
    } cases[] = {
        {SpaceGestureMode::sentenceOnDouble, HotKeyConfig::doubleModifier(ModifierKey::command),
         "双空格：整句 · Ctrl Ctrl：选区翻译"},
        {SpaceGestureMode::wordOnDoubleSentenceOnTriple, HotKeyConfig::doubleModifier(ModifierKey::option),
         "双空格：单词 · 三空格：整句 · Alt Alt：选区翻译"},
        {SpaceGestureMode::sentenceOnDouble, HotKeyConfig::doubleModifier(ModifierKey::shift),
         "双空格：整句 · Shift Shift：选区翻译"},
        {SpaceGestureMode::sentenceOnDouble,
         HotKeyConfig::keyChord(keys::kSpace, {ModifierKey::command, ModifierKey::option}), nullptr},
    };
    for (const auto& example : cases) {
        AppSettings settings;
        settings.spaceGestureMode = example.mode;
        settings.hotkey = example.hotkey;
        // For the chord the expected text is the double-space part, then the chord's own display
        // name, then the translation suffix.
        const QString expected = example.summary
                                     ? QString::fromUtf8(example.summary)
                                     : QStringLiteral("双空格：整句 · ") + example.hotkey.displayName() +
                                           QStringLiteral("：选区翻译");
        EXPECT_EQ(StatusMenuModel::gestureSummary(settings), expected);
    }
}

// Separators become a dash, so one list comparison covers the order of the items and the place of
// the lines between them.
QStringList titles(const QList<StatusMenuItem>& items) {
    QStringList out;
    for (const auto& item : items) {
        out << (item.separator ? QStringLiteral("—") : item.title);
    }
    return out;
}

TEST(StatusMenuModel, ItemsInOrderWithoutAnUpdater) {
    auto state = readyState();
    EXPECT_EQ(titles(StatusMenuModel::items(state)),
              (QStringList{QStringLiteral("Quillorane 已就绪"),
                           QStringLiteral("双空格：整句 · Ctrl Ctrl：选区翻译"), QStringLiteral("—"),
                           QStringLiteral("打开 Quillorane"), QStringLiteral("活动"), QStringLiteral("—"),
                           QStringLiteral("问题反馈与诊断…"), QStringLiteral("关于 Quillorane"),
                           QStringLiteral("—"), QStringLiteral("退出 Quillorane")}));
    state.diagnosticsEnabled = true;
    EXPECT_EQ(StatusMenuModel::items(state).at(6).title, QStringLiteral("报告刚才的问题…"));
    const auto items = StatusMenuModel::items(state);
    EXPECT_EQ(items.at(3).shortcutKey, QStringLiteral(","));
    EXPECT_EQ(items.last().shortcutKey, QStringLiteral("q"));
    EXPECT_FALSE(items.at(1).enabled);
}

TEST(StatusMenuModel, UpdateItemTitles) {
    // An offer that is set but has nothing available still gives an item, the one that checks;
    // leaving the offer unset gives none. A found update without a version gets the general title.
    const struct {
        StatusMenuState::UpdateOffer offer;
        const char* title;
    } cases[] = {{{false, std::nullopt}, "检查更新…"},
                 {{true, QStringLiteral("2.1")}, "更新到 2.1…"},
                 {{true, std::nullopt}, "安装可用更新…"}};
    for (const auto& example : cases) {
        auto state = readyState();
        state.update = example.offer;
        const auto items = StatusMenuModel::items(state);
        // The update item goes in right after feedback at 6, which moves the about item from 7 to
        // 8.
        EXPECT_EQ(items.at(7).title, QString::fromUtf8(example.title));
        EXPECT_EQ(items.at(7).action, StatusMenuAction::checkForUpdates);
        EXPECT_EQ(items.at(8).title, QStringLiteral("关于 Quillorane"));
    }
}

// The menu the user opens is built from the state of that moment.
TEST(StatusBar, RebuildsOnOpeningAndRunsItsActions) {
    ShellRig rig;
    rig.onboarded();
    rig.launch();
    auto* bar = rig.shell->statusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->menu().actions().front()->text(), QStringLiteral("Quillorane 已就绪"));
    EXPECT_FALSE(bar->menu().actions().front()->isEnabled());

    rig.probes.accessibility = false;
    // Emitting the signal has the effect of opening the menu without putting a popup on the
    // screen.
    Q_EMIT bar->menu().aboutToShow();
    // Fetched again after the rebuild, since the earlier action may have been replaced.
    const auto* header = bar->menu().actions().front();
    EXPECT_EQ(header->text(), QStringLiteral("需要开启辅助功能…"));
    EXPECT_TRUE(header->isEnabled());
    EXPECT_FALSE(header->icon().isNull());

    bar->trigger(StatusMenuAction::openQuillorane);
    bar->trigger(StatusMenuAction::openHistory);
    bar->trigger(StatusMenuAction::openAbout);
    bar->trigger(StatusMenuAction::quitApp);
    EXPECT_EQ(rig.windows.mainPageShown, 2); // once at start-up
    EXPECT_EQ(rig.windows.historyPageShown, 1);
    EXPECT_EQ(rig.windows.aboutShown, 1);
    // The rig counts the quit, so the test process lives on to check it.
    EXPECT_EQ(rig.quits, 1);
    EXPECT_FALSE(bar->logo().isNull());
}

// A plain click on the tray item opens the same menu, built at that moment; other clicks leave it to the
// desktop (the right click's menu) or do nothing.
TEST(StatusBar, APlainClickOnTheTrayItemOpensTheMenu) {
    ShellRig rig;
    rig.onboarded();
    rig.launch();
    auto* bar = rig.shell->statusBar();
    ASSERT_NE(bar, nullptr);
    // Changed before the other clicks on purpose: the header still reading ready after them shows
    // that none of them rebuilt the menu.
    rig.probes.accessibility = false;
    for (const auto reason :
         {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick}) {
        bar->trayActivated(reason);
        EXPECT_FALSE(bar->menu().isVisible()) << reason;
    }
    EXPECT_EQ(bar->menu().actions().front()->text(), QStringLiteral("Quillorane 已就绪"));
    bar->trayActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(bar->menu().isVisible());
    EXPECT_EQ(bar->menu().actions().front()->text(), QStringLiteral("需要开启辅助功能…"));
    bar->menu().hide();
}

// The menu never waits for the probes: it shows the last reading, asks for one more at a time, and is
// rebuilt when the answer differs.
TEST(StatusBar, ShowsTheLastPermissionReadingAndIsRebuiltWhenALaterOneDiffers) {
    ShellRig rig;
    rig.onboarded();
    rig.launch();
    auto* bar = rig.shell->statusBar();
    ASSERT_NE(bar, nullptr);
    // Taken after the launch, so that blocking reads made while starting don't count; the sum must
    // be the same at the end.
    const int blocking = rig.probes.blockingReads + rig.probes.blockingTapProbes;
    // From here a check waits in pendingChecks until answerCheck() delivers it.
    rig.probes.checksLater = true;
    rig.probes.accessibility = false;
    Q_EMIT bar->menu().aboutToShow();
    // The second opening finds a check under way and must not queue another: one is pending below,
    // not two.
    Q_EMIT bar->menu().aboutToShow();
    EXPECT_EQ(bar->menu().actions().front()->text(), QStringLiteral("Quillorane 已就绪"));
    ASSERT_EQ(rig.probes.pendingChecks.size(), 1);

    // This answer differs from the reading shown, so the menu is rebuilt, and the rebuild asks
    // again. The next answer is equal and ends the chain; rebuilding on equal answers would go on
    // without end.
    rig.probes.answerCheck();
    EXPECT_EQ(bar->menu().actions().front()->text(), QStringLiteral("需要开启辅助功能…"));
    ASSERT_EQ(rig.probes.pendingChecks.size(), 1); // the rebuilt menu asked once more
    rig.probes.answerCheck();
    EXPECT_TRUE(rig.probes.pendingChecks.isEmpty()); // the same answer rebuilds nothing
    EXPECT_EQ(rig.probes.blockingReads + rig.probes.blockingTapProbes, blocking);
}

// Before the services start the header tells what they wait for, never that all is ready.
TEST(StatusBar, HeaderTellsTheGateUntilTheServicesStart) {
    // Without consent the header waits for the permissions; with consent given and the tutorial
    // still pending it waits for the tutorial. Both lead to the permission recovery.
    const struct {
        bool consent;
        bool tutorialPending;
        const char* title;
    } cases[] = {
        {false, false, "等待完成权限设置…"},
        {true, true, "等待完成新手引导…"},
    };
    for (const auto& example : cases) {
        ShellRig rig;
        rig.defaults.setBool(shell_keys::kLegalAgreementAccepted, example.consent);
        rig.defaults.setBool(shell_keys::kFirstRunTutorialPending, example.tutorialPending);
        rig.launch();
        auto* bar = rig.shell->statusBar();
        ASSERT_NE(bar, nullptr);
        // The menu isn't opened in this test, so it is rebuilt by hand before its items are read.
        bar->rebuildMenu();
        const auto& header = bar->items().front();
        EXPECT_EQ(header.title, QString::fromUtf8(example.title));
        EXPECT_TRUE(header.enabled) << example.title;
        EXPECT_EQ(header.action, StatusMenuAction::openPermissionRecovery) << example.title;

        // Opens the gate in both rows, whichever of the two flags was holding it.
        rig.shell->acceptLegalAgreementAndStartServices();
        bar->rebuildMenu();
        EXPECT_EQ(bar->items().front().title, QStringLiteral("Quillorane 已就绪")) << example.title;
    }
}

TEST(StatusBar, DiagnosticsHelpAsksUnlessDiagnosticsModeIsOn) {
    ShellRig rig;
    rig.launch();
    auto* bar = rig.shell->statusBar();
    // The cancelled choice has to come first: once the exporter is built, isBuilt() could no
    // longer show that cancelling leaves it alone.
    rig.diagnosticsChoice = std::nullopt; // cancelled
    bar->trigger(StatusMenuAction::showDiagnosticsHelp);
    EXPECT_FALSE(rig.graph->isBuilt(QStringLiteral("diagnosticsExporter")));
    rig.diagnosticsChoice = true;
    bar->trigger(StatusMenuAction::showDiagnosticsHelp);
    EXPECT_TRUE(rig.graph->isBuilt(QStringLiteral("diagnosticsExporter")));
}

// Checks nothing by itself: it notes how it was started and keeps the callback of a requested
// check until the test answers it. A second request replaces a callback not yet answered.
class ScriptedUpdateChecker final : public UpdateChecker {
public:
    void start(bool checkNow) override { starts.push_back(checkNow); }
    void checkForUpdates(std::function<void(bool)> finished) override { pending = std::move(finished); }

    std::vector<bool> starts;
    std::function<void(bool)> pending;
};

// Takes every URL as opened and keeps it in order for the test to compare; the other two requests
// report failure.
class RecordingOpener final : public Opener {
public:
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
    bool revealFile(const QString&) override { return false; }
    bool openAccessibilitySettings() override { return false; }

    QList<QUrl> opened;
};

// The member order matters: updates is initialized with the logger of rig.log, so rig has to be
// declared before it. The constructor hands the shell rig plain pointers to its neighbours, so a
// copy would still point into the first object. No checker is attached yet; a test that wants one
// calls setUpdater() before launching.
struct UpdateRig {
    UpdateRig() {
        rig.updates = &updates;
        rig.opener = &opener;
    }
    ShellRig rig;
    ScriptedUpdateChecker checker;
    RecordingOpener opener;
    UpdateManager updates{rig.log.logger()};
};

TEST(StatusBarUpdates, NoUpdaterNoItemAndAVersionChangeChecksAtOnce) {
    UpdateRig without;
    without.rig.launch();
    EXPECT_FALSE(without.rig.shell->statusMenuState().update.has_value());

    UpdateRig first;
    first.updates.setUpdater(&first.checker);
    first.rig.launch();
    // Compares the whole list, so it also proves that the checker was started exactly once.
    EXPECT_EQ(first.checker.starts, std::vector<bool>{true}); // first launch: no stored version

    UpdateRig same;
    // The stored version matches the one the rig runs as, so the launch starts the checker without
    // an immediate check.
    same.rig.defaults.setString(shell_keys::kLastSeenVersion, QStringLiteral("1.2.0"));
    same.updates.setUpdater(&same.checker);
    same.rig.launch();
    EXPECT_EQ(same.checker.starts, std::vector<bool>{false});
    // With an updater attached the offer is present but empty, unlike the unset one in the first
    // part.
    EXPECT_EQ(same.rig.shell->statusMenuState().update, (StatusMenuState::UpdateOffer{false, std::nullopt}));
}

TEST(StatusBarUpdates, TheItemChecksAndAFoundUpdateOpensItsReleasePage) {
    UpdateRig r;
    r.updates.setUpdater(&r.checker);
    r.rig.launch();
    auto* bar = r.rig.shell->statusBar();

    bar->trigger(StatusMenuAction::checkForUpdates);
    ASSERT_TRUE(r.checker.pending);
    // Takes the callback out and leaves the slot empty before answering that nothing was found.
    // The empty slot is what lets the later check tell whether a new request was made.
    std::exchange(r.checker.pending, {})(false);
    EXPECT_EQ(r.rig.noUpdateNotices, 1);
    EXPECT_TRUE(r.opener.opened.isEmpty());

    const QUrl page(QStringLiteral("https://quillorane.com/releases/2.1"));
    // Reported straight to the manager, outside any requested check; the state must still take up
    // the version.
    r.updates.updateFound({QStringLiteral("2.1"), page});
    EXPECT_EQ(r.rig.shell->statusMenuState().update,
              (StatusMenuState::UpdateOffer{true, QStringLiteral("2.1")}));
    bar->trigger(StatusMenuAction::checkForUpdates);
    EXPECT_FALSE(r.checker.pending); // a known update opens at once
    EXPECT_EQ(r.opener.opened, QList<QUrl>{page});
}

} // namespace
} // namespace quill::test
