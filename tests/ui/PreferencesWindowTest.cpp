#include "FakeKeychain.h"
#include "FakeOfficialSession.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/AtomicFileWriter.h"
#include "core/defaults/DefaultsStore.h"
#include "e2e/harness/RecordingToastSurface.h"
#include "presets/CustomAPIEditor.h"
#include "presets/PresetStore.h"
#include "replacement/ToastController.h"
#include "settings/ServiceURLs.h"
#include "settings/SettingsStore.h"
#include "support/CapturingLogger.h"
#include "support/ScopedDesktopFont.h"
#include "support/TextsFit.h"
#include "ui/about/AboutLinks.h"
#include "ui/apieditor/CustomAPISettingsView.h"
#include "ui/apieditor/CustomAPISingleLineField.h"
#include "ui/dashboard/HomepageScrollHintView.h"
#include "ui/kit/SmallPillToggle.h"
#include "ui/kit/TextLinkButton.h"
#include "ui/menu/MainMenu.h"
#include "ui/preferences/InlineFeedbackField.h"
#include "ui/preferences/PreferenceSelection.h"
#include "ui/preferences/PreferencesTabControl.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/PreferencesWindowController.h"
#include "ui/preferences/SettingsDropdown.h"
#include "ui/preferences/SettingsSectionView.h"
#include "ui/preferences/ShortcutTile.h"
#include "ui/preferences/ThemedText.h"
#include "ui/update/UpdateManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

class PreferencesWindowTest : public ::testing::Test {
protected:
    PreferencesWindowTest() {
        settings.setOnChange([this](const AppSettings&) { ++storeChanges; });
    }

    std::unique_ptr<PreferencesWindowController> makeController(PreferencesPageSlots slots = {}) {
        PreferencesWindowController::Callbacks callbacks;
        callbacks.onChange = [this] { ++viewChanges; };
        callbacks.onHotkeyRecordingChanged = [this](bool recording) { recordingChanges.append(recording); };
        callbacks.readAccessibilityTrust = [this](std::function<void(AccessibilityTrust)> done) {
            if (answersLater) {
                trustAnswers.append(std::move(done));
            } else {
                done(trusted ? AccessibilityTrust::granted : AccessibilityTrust::revoked);
            }
        };
        callbacks.applyDockPolicy = [this](bool show) { dockPolicies.append(show); };
        return std::make_unique<PreferencesWindowController>(
            PreferencesWindowController::Services{settings, presets, updates, toasts, clock, nullptr},
            std::move(callbacks), std::move(slots));
    }

    // Shows the window and lets the load finish (settingsLoaded turns true on the next turn).
    void showAndLoad(PreferencesWindowController& controller) {
        controller.show();
        QCoreApplication::processEvents();
    }

    VirtualClock clock;
    test::CapturingLogger log{clock};
    DefaultsStore defaults;
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{clock};
    SettingsStore settings{defaults};
    PresetStore presets{PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}}};
    UpdateManager updates{log.logger()};
    std::shared_ptr<e2e::ToastLog> toastLog = std::make_shared<e2e::ToastLog>();
    ToastController toasts{std::make_unique<e2e::RecordingToastSurface>(toastLog), clock, log.logger()};
    int storeChanges = 0;
    int viewChanges = 0;
    bool trusted = true;
    /// With `answersLater`, the trust readings wait here for the test to answer them.
    bool answersLater = false;
    QList<std::function<void(AccessibilityTrust)>> trustAnswers;
    QList<bool> recordingChanges;
    QList<bool> dockPolicies;
};

TEST_F(PreferencesWindowTest, EveryControlStoresItsFieldAndReachesTheFanOut) {
    struct Case {
        const char* name;
        std::function<void(SettingsSectionView&)> edit;
        std::function<bool(const AppSettings&)> stored;
    };
    const Case cases[] = {
        {"grammar correction", [](SettingsSectionView& s) { s.proofreadToggle().click(); },
         [](const AppSettings& a) { return !a.proofreadAfterTranslation; }},
        {"appearance", [](SettingsSectionView& s) { Q_EMIT s.appearanceMenu().chosen(2); },
         [](const AppSettings& a) { return a.appearanceMode == AppearanceMode::dark; }},
        {"dock", [](SettingsSectionView& s) { s.dockToggle().click(); },
         [](const AppSettings& a) { return !a.showInDock; }},
        {"input scheme", [](SettingsSectionView& s) { Q_EMIT s.inputSchemeMenu().chosen(1); },
         [](const AppSettings& a) { return a.shuangpin; }},
        {"custom feedback", [](SettingsSectionView& s) { s.customFeedbackToggle().click(); },
         [](const AppSettings& a) { return a.customInlineFeedbackEnabled; }},
        {"english preference", [](SettingsSectionView& s) { Q_EMIT s.englishPreferenceMenu().chosen(2); },
         [](const AppSettings& a) {
             return a.englishExpressionPreferenceMode == EnglishExpressionPreferenceMode::casualConversation;
         }},
        {"space gesture", [](SettingsSectionView& s) { Q_EMIT s.spaceGestureMenu().chosen(1); },
         [](const AppSettings& a) {
             return a.spaceGestureMode == SpaceGestureMode::wordOnDoubleSentenceOnTriple;
         }},
        {"any input source", [](SettingsSectionView& s) { s.anyInputSourceToggle().click(); },
         [](const AppSettings& a) { return a.doubleSpaceAnyInputSource; }},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(settings.update(AppSettings::defaults()).ok());
        auto controller = makeController();
        showAndLoad(*controller);
        storeChanges = 0;
        viewChanges = 0;
        c.edit(controller->view().settingsSection());
        EXPECT_TRUE(c.stored(settings.settings())) << c.name;
        EXPECT_TRUE(c.stored(SettingsStore::readStored(defaults))) << c.name << " (persisted)";
        EXPECT_EQ(storeChanges, 1) << c.name;
        EXPECT_EQ(viewChanges, 1) << c.name;
    }
}

TEST_F(PreferencesWindowTest, ChoosingTheCurrentValueStoresNothingButStillCallsBack) {
    auto controller = makeController();
    showAndLoad(*controller);
    const auto before = defaults.data(SettingsStore::defaultKey());
    Q_EMIT controller->view().settingsSection().appearanceMenu().chosen(0); // system, as stored
    EXPECT_EQ(storeChanges, 0);
    EXPECT_EQ(viewChanges, 1);
    EXPECT_EQ(defaults.data(SettingsStore::defaultKey()), before);
}

TEST_F(PreferencesWindowTest, CustomFeedbackSwitchAlwaysStoresTheDotsStyle) {
    EXPECT_TRUE(
        settings.update([](AppSettings& s) { s.inlineLoadingStyle = InlineLoadingStyle::randomKaomoji; })
            .ok());
    auto controller = makeController();
    showAndLoad(*controller);
    auto& section = controller->view().settingsSection();
    section.customFeedbackToggle().click();
    EXPECT_TRUE(settings.settings().customInlineFeedbackEnabled);
    EXPECT_EQ(settings.settings().inlineLoadingStyle, InlineLoadingStyle::dots);
    EXPECT_FALSE(section.feedbackFields().isHidden());
    EXPECT_TRUE(
        settings.update([](AppSettings& s) { s.inlineLoadingStyle = InlineLoadingStyle::randomKaomoji; })
            .ok());
    section.customFeedbackToggle().click();
    EXPECT_FALSE(settings.settings().customInlineFeedbackEnabled);
    EXPECT_EQ(settings.settings().inlineLoadingStyle, InlineLoadingStyle::dots);
    EXPECT_TRUE(section.feedbackFields().isHidden());
}

TEST_F(PreferencesWindowTest, FeedbackFieldsKeepTenCleanCharacters) {
    EXPECT_TRUE(settings.update([](AppSettings& s) { s.customInlineFeedbackEnabled = true; }).ok());
    auto controller = makeController();
    showAndLoad(*controller);
    auto& field = controller->view().settingsSection().loadingField();
    QTest::keyClicks(field.lineEdit(), QStringLiteral("abcdefghijkl"));
    EXPECT_EQ(field.text(), QStringLiteral("abcdefghij"));
    EXPECT_EQ(settings.settings().customInlineLoadingText, QStringLiteral("abcdefghij"));
    EXPECT_EQ(field.counterText(), QStringLiteral("10/10"));

    auto& success = controller->view().settingsSection().successField();
    success.lineEdit()->setFocus();
    Q_EMIT success.lineEdit()->textEdited(QStringLiteral("o\tk"));
    EXPECT_EQ(success.text(), QStringLiteral("ok"));
    EXPECT_EQ(settings.settings().customInlineSuccessText, QStringLiteral("ok"));
}

// Each keystroke of the custom status fields is stored at once: Escape during an edit puts back, and
// stores, the text the field had when it took the focus, and nothing else; a second Escape closes the window.
TEST_F(PreferencesWindowTest, EscapeInAFeedbackFieldTakesBackTheEditThenClosesTheWindow) {
    EXPECT_TRUE(settings
                    .update([](AppSettings& s) {
                        s.customInlineFeedbackEnabled = true;
                        s.customInlineSuccessText = QStringLiteral("ok");
                    })
                    .ok());
    auto controller = makeController();
    showAndLoad(*controller);
    auto& section = controller->view().settingsSection();
    struct Case {
        InlineFeedbackField& field;
        QString before;
        std::function<QString()> stored;
    };
    const Case cases[] = {
        {section.loadingField(), QString(), [this] { return settings.settings().customInlineLoadingText; }},
        {section.successField(), QStringLiteral("ok"),
         [this] { return settings.settings().customInlineSuccessText; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.lineEdit()->accessibleName().toStdString());
        controller->show();
        QApplication::setActiveWindow(&controller->window());
        c.field.lineEdit()->setFocus();
        QTest::keyClicks(c.field.lineEdit(), QStringLiteral("zz"));
        EXPECT_EQ(c.stored(), c.before + QStringLiteral("zz"));
        QTest::keyClick(c.field.lineEdit(), Qt::Key_Escape);
        EXPECT_EQ(c.field.text(), c.before);
        EXPECT_EQ(c.stored(), c.before);
        EXPECT_EQ(SettingsStore::readStored(defaults).customInlineFeedbackEnabled, true);
        EXPECT_TRUE(controller->window().isVisible());
        QTest::keyClick(c.field.lineEdit(), Qt::Key_Escape);
        EXPECT_FALSE(controller->window().isVisible());
        EXPECT_EQ(c.stored(), c.before);
    }
}

// The custom-API editor's fields as the status fields: the first Escape takes back the field's edit
// and nothing else; the next goes on to the window's close, which asks about edits still unsaved.
TEST_F(PreferencesWindowTest, EscapeInAnEditorFieldTakesBackItsEditThenGoesOnToTheClose) {
    struct Prompts final : CustomAPIEditorPrompts {
        int asked = 0;
        LeaveChoice askToSaveChanges(const QString&, const QString&) override {
            ++asked;
            return LeaveChoice::stay;
        }
        bool confirmRemoval(const QString&, const QString&) override { return false; }
        std::optional<QString> askForName(const QString&, const QString&) override { return std::nullopt; }
    } prompts;
    CustomAPIEditor editor(
        presets,
        [](LLMConnectionSnapshot, std::stop_token) -> QCoro::Task<TranslationResult> {
            co_return TranslationOutcome::unchanged();
        },
        prompts, clock);
    editor.create();
    editor.update([](APIPreset& p) {
        p.baseURL = QStringLiteral("https://api.example.com/v1");
        p.modelName = QStringLiteral("gpt-4o");
    });
    editor.updateKey(QStringLiteral("sk-escape-test-abcdefghijklmnop"));
    ASSERT_TRUE(editor.save(true));
    editor.beginEditing();
    const APIPreset saved = *editor.draft();

    PreferencesPageSlots slots;
    slots.apiEditor = [&]() -> std::unique_ptr<QWidget> {
        return std::make_unique<CustomAPISettingsView>(editor, presets, clock);
    };
    slots.confirmLeavingEditor = [&] { return editor.confirmLeaving(); };
    auto controller = makeController(std::move(slots));
    showAndLoad(*controller);
    controller->tabActivated(1);
    const auto field = [&](const QString& title) {
        for (auto* candidate : controller->window().findChildren<CustomAPISingleLineField*>()) {
            if (candidate->accessibleName() == title) {
                return candidate;
            }
        }
        ADD_FAILURE() << title.toStdString();
        return static_cast<CustomAPISingleLineField*>(nullptr);
    };
    const auto startTyping = [&](CustomAPISingleLineField* into, const QString& text) {
        controller->show();
        QApplication::setActiveWindow(&controller->window());
        into->setFocus();
        QTest::keyClicks(into, text);
    };

    for (const QString& title :
         {QStringLiteral("Base URL"), QStringLiteral("模型 ID"), QStringLiteral("API Key")}) {
        SCOPED_TRACE(title.toStdString());
        auto* edited = field(title);
        ASSERT_NE(edited, nullptr);
        const QString before = edited->text();
        startTyping(edited, QStringLiteral("zz"));
        ASSERT_TRUE(editor.isDirty());
        QTest::keyClick(edited, Qt::Key_Escape);
        EXPECT_EQ(edited->text(), before);
        EXPECT_FALSE(editor.isDirty());
        EXPECT_EQ(*editor.draft(), saved);
        EXPECT_EQ(prompts.asked, 0);
        EXPECT_TRUE(controller->window().isVisible());
        QTest::keyClick(edited, Qt::Key_Escape);
        EXPECT_FALSE(controller->window().isVisible());
        EXPECT_EQ(prompts.asked, 0);
    }

    // An edit left in another field: the second Escape asks about it, and "取消" keeps the window.
    startTyping(field(QStringLiteral("模型 ID")), QStringLiteral("-mini"));
    auto* base = field(QStringLiteral("Base URL"));
    startTyping(base, QStringLiteral("zz"));
    QTest::keyClick(base, Qt::Key_Escape);
    EXPECT_EQ(editor.draft()->baseURL, saved.baseURL);
    EXPECT_EQ(editor.draft()->modelName, QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(prompts.asked, 0);
    QTest::keyClick(base, Qt::Key_Escape);
    EXPECT_EQ(prompts.asked, 1);
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_EQ(editor.draft()->modelName, QStringLiteral("gpt-4o-mini"));
}

TEST_F(PreferencesWindowTest, DockSwitchCommitsOnlyOnceTheSettingsAreLoaded) {
    auto controller = makeController();
    controller->show(); // the load is done, the next turn has not come yet
    controller->view().settingsSection().dockToggle().click();
    EXPECT_TRUE(settings.settings().showInDock);
    EXPECT_EQ(storeChanges, 0);
    QCoreApplication::processEvents();
    controller->view().settingsSection().dockToggle().click(); // back on: matches the record
    controller->view().settingsSection().dockToggle().click();
    EXPECT_FALSE(settings.settings().showInDock);
    EXPECT_EQ(storeChanges, 1);
}

TEST_F(PreferencesWindowTest, GrammarCorrectionToastFollowsTheStoredChange) {
    auto controller = makeController();
    showAndLoad(*controller);
    controller->view().settingsSection().proofreadToggle().click();
    ASSERT_FALSE(toastLog->shown.isEmpty());
    EXPECT_EQ(toastLog->shown.last().title, QStringLiteral("已关闭语法纠正"));
    EXPECT_FALSE(toastLog->shown.last().suppressesTitle);
    EXPECT_FALSE(settings.settings().proofreadAfterTranslation);
    clock.advance(3400ms);
    EXPECT_TRUE(toastLog->visible.has_value());
    clock.advance(200ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(toastLog->visible.has_value());
}

TEST_F(PreferencesWindowTest, RecorderTellsTheShellAndEscapeKeepsTheTrigger) {
    auto controller = makeController();
    showAndLoad(*controller);
    auto& tile = controller->view().settingsSection().shortcutTile();
    tile.click();
    EXPECT_TRUE(controller->model().isRecordingHotkey());
    tile.recorder().keyDown(keys::kF5, {}, false);
    tile.recorder().keyDown(keys::kEscape, {}, false);
    EXPECT_EQ(recordingChanges, (QList<bool>{true, false}));
    EXPECT_EQ(settings.settings().hotkey, HotKeyConfig::doubleModifier(ModifierKey::command));
    ASSERT_FALSE(toastLog->shown.isEmpty());
    EXPECT_EQ(toastLog->shown.last().title, QStringLiteral("已取消"));
    EXPECT_EQ(toastLog->shown.last().subtitle, QStringLiteral("设置未更改"));
    EXPECT_FALSE(toastLog->shown.last().suppressesTitle);
    EXPECT_EQ(storeChanges, 0);

    tile.click();
    tile.recorder().keyDown(keys::kF5, {}, false);
    tile.recorder().keyDown(keys::kReturn, {}, false);
    EXPECT_EQ(settings.settings().hotkey, HotKeyConfig::keyChord(keys::kF5, {}));
    EXPECT_EQ(storeChanges, 1);
    EXPECT_EQ(recordingChanges, (QList<bool>{true, false, true, false}));
}

// While the tile records, the menu's Ctrl shortcuts reach it as keys; once recording ends they work again.
TEST_F(PreferencesWindowTest, RecorderTakesTheMenuShortcutsWhileRecording) {
    auto controller = makeController();
    MainMenu menu{AppMenuCopy(std::nullopt)};
    menu.attach(controller->window());
    showAndLoad(*controller);
    QApplication::setActiveWindow(&controller->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->window().isActiveWindow(); }, 2000));
    QSignalSpy quit(&menu, &MainMenu::quitRequested);
    auto& tile = controller->view().settingsSection().shortcutTile();
    tile.click();
    ASSERT_TRUE(tile.recorder().isRecording());
    QTest::keyClick(&controller->window(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(&controller->window(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_FALSE(controller->window().isMinimized());
    EXPECT_TRUE(tile.recorder().isRecording());

    tile.recorder().keyDown(keys::kEscape, {}, false);
    ASSERT_FALSE(tile.recorder().isRecording());
    QTest::keyClick(&controller->window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
}

// The legal and website links open the maker's website, never the service's API host.
TEST_F(PreferencesWindowTest, LinksOpenTheWebsiteNotTheAPIHost) {
    QList<QUrl> opened;
    PreferencesWindowController::Callbacks callbacks;
    callbacks.openUrl = [&opened](const QUrl& url) { opened.append(url); };
    PreferencesWindowController controller(
        PreferencesWindowController::Services{settings, presets, updates, toasts, clock, nullptr},
        std::move(callbacks), {});
    for (const char* title : {"用户协议", "隐私政策", "官网"}) {
        for (auto* link : controller.view().settingsSection().findChildren<TextLinkButton*>()) {
            if (link->text() == QString::fromUtf8(title)) {
                link->click();
            }
        }
    }
    EXPECT_EQ(opened, (QList<QUrl>{about_links::terms(), about_links::privacy(), about_links::site()}));
    for (const QUrl& url : opened) {
        EXPECT_EQ(url.host(), QStringLiteral("quillorane.com")) << url.toString().toStdString();
        EXPECT_NE(url.host(), QUrl(service::officialBaseURL()).host());
    }
}

TEST_F(PreferencesWindowTest, ClosingWhileRecordingStopsWithoutCommitting) {
    auto controller = makeController();
    showAndLoad(*controller);
    auto& tile = controller->view().settingsSection().shortcutTile();
    tile.click();
    tile.recorder().keyDown(keys::kF5, {}, false);
    controller->window().close();
    EXPECT_FALSE(tile.recorder().isRecording());
    EXPECT_EQ(recordingChanges, (QList<bool>{true, false}));
    EXPECT_EQ(settings.settings().hotkey, HotKeyConfig::doubleModifier(ModifierKey::command));
}

TEST_F(PreferencesWindowTest, LeavingTheHomePageWhileRecordingStopsWithoutCommitting) {
    auto controller = makeController();
    showAndLoad(*controller);
    auto& tile = controller->view().settingsSection().shortcutTile();
    tile.click();
    tile.recorder().keyDown(keys::kF5, {}, false);
    controller->tabActivated(2);
    EXPECT_FALSE(tile.recorder().isRecording());
    EXPECT_EQ(recordingChanges, (QList<bool>{true, false}));
    EXPECT_EQ(storeChanges, 0);
}

TEST_F(PreferencesWindowTest, TabBarSwitchesPagesAndOnlyLeavingTheEditorPageIsGuarded) {
    int asked = 0;
    bool allow = false;
    PreferencesPageSlots slots;
    slots.confirmLeavingEditor = [&] {
        ++asked;
        return allow;
    };
    auto controller = makeController(std::move(slots));
    showAndLoad(*controller);
    auto& selection = controller->selection();

    controller->tabActivated(2);
    EXPECT_EQ(selection.selectedTab(), PreferenceTab::stats);
    controller->tabActivated(0);
    EXPECT_EQ(selection.selectedTab(), PreferenceTab::main);
    EXPECT_EQ(asked, 0);

    controller->tabActivated(1);
    EXPECT_EQ(controller->tabControl().selectedSegment(), 1);
    controller->tabControl().selectSegment(0); // the clicked pill already moved
    controller->tabActivated(0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(selection.selectedTab(), PreferenceTab::config);
    EXPECT_EQ(controller->tabControl().selectedSegment(), 1);

    allow = true;
    controller->tabActivated(2);
    EXPECT_EQ(selection.selectedTab(), PreferenceTab::stats);
    EXPECT_EQ(controller->tabControl().selectedSegment(), 2);
    controller->tabActivated(7);
    EXPECT_EQ(selection.selectedTab(), PreferenceTab::stats);

    clock.advance(400ms);
    EXPECT_DOUBLE_EQ(controller->view().pagePosition(), 2.0);
}

TEST_F(PreferencesWindowTest, PageOperationsAlwaysAskTheEditor) {
    int asked = 0;
    bool allow = false;
    PreferencesPageSlots slots;
    slots.confirmLeavingEditor = [&] {
        ++asked;
        return allow;
    };
    auto controller = makeController(std::move(slots));
    controller->showHistoryPage();
    EXPECT_EQ(controller->selection().selectedTab(), PreferenceTab::main); // refused, shown anyway
    EXPECT_TRUE(controller->window().isVisible());
    allow = true;
    controller->selection().setStatsTab(1);
    controller->showHistoryPage();
    EXPECT_EQ(controller->selection().selectedTab(), PreferenceTab::stats);
    EXPECT_EQ(controller->selection().statsTab(), 0);
    EXPECT_EQ(controller->tabControl().selectedSegment(), 2);
    controller->showMainPage();
    EXPECT_EQ(controller->selection().selectedTab(), PreferenceTab::main);
    EXPECT_EQ(asked, 3);
}

TEST_F(PreferencesWindowTest, OnlyAReShowForcesAConnectionCheck) {
    auto controller = makeController();
    controller->showMainPage();
    EXPECT_EQ(controller->connectionChecksStarted(), 0);
    EXPECT_TRUE(controller->hasShownBefore());
    controller->show();
    EXPECT_EQ(controller->connectionChecksStarted(), 1);
}

TEST_F(PreferencesWindowTest, DockPolicyFollowsTheSettingOnShowAndClose) {
    EXPECT_TRUE(settings.update([](AppSettings& s) { s.showInDock = false; }).ok());
    auto controller = makeController();
    controller->show();
    controller->window().close();
    EXPECT_EQ(dockPolicies, (QList<bool>{false, false}));
    EXPECT_FALSE(controller->selection().visualWorkActive());
}

TEST_F(PreferencesWindowTest, WindowGeometry) {
    auto controller = makeController();
    EXPECT_EQ(controller->window().size(), QSize(541, 525));
    EXPECT_EQ(controller->view().geometry(), QRect(0, 52, 541, 473));
    EXPECT_EQ(controller->tabControl().geometry(), QRect(120, 0, 300, 52));
    EXPECT_EQ(controller->tabControl().labels(),
              (QStringList{QStringLiteral("首页"), QStringLiteral("配置"), QStringLiteral("活动")}));
    EXPECT_EQ(controller->window().windowTitle(), QStringLiteral("Quillorane 设置"));
}

// At the desktop fonts users pick (GNOME's and Xfce's "Sans 12" to "Sans 16") every text of the settings
// list has the room it asks for, its custom status fields and the line of a setting not saved included.
TEST_F(PreferencesWindowTest, SettingsListTextsFitAtLargerDesktopFonts) {
    EXPECT_TRUE(settings.update([](AppSettings& s) { s.customInlineFeedbackEnabled = true; }).ok());
    for (const double points : {12.0, 14.0, 16.0}) {
        SCOPED_TRACE(points);
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        const test::ScopedDesktopFont desktop(font);
        auto controller = makeController();
        showAndLoad(*controller);
        const auto& section = controller->view().settingsSection();
        test::expectTextsFit(section);
        for (const auto* text : section.findChildren<ThemedText*>()) {
            if (!text->isVisibleTo(&section) || text->text().isEmpty()) {
                continue;
            }
            const std::string name = text->text().toStdString();
            if (text->hasHeightForWidth()) {
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << name;
            } else {
                EXPECT_GE(text->width(), text->sizeHint().width()) << name;
                EXPECT_GE(text->height(), text->sizeHint().height()) << name;
            }
        }
        for (const auto* field : {&section.loadingField(), &section.successField()}) {
            EXPECT_GE(field->lineEdit()->height(), QFontMetrics(field->lineEdit()->font()).height());
        }
        controller->window().close();
    }
}

TEST_F(PreferencesWindowTest, ConfigurationPageReadsTheAccessibilityTrust) {
    int opened = 0;
    PreferencesPageSlots slots;
    slots.onConfigurationSelected = [&opened] { ++opened; };
    auto controller = makeController(std::move(slots));
    trusted = false;
    showAndLoad(*controller);
    EXPECT_FALSE(controller->view().hasAccessibility());
    trusted = true;
    controller->tabActivated(1);
    EXPECT_TRUE(controller->view().hasAccessibility()); // checked on selection
    EXPECT_EQ(opened, 1);
    trusted = false;
    clock.advance(2100ms);
    EXPECT_FALSE(controller->view().hasAccessibility()); // and every 2 s
}

// The desktop may answer the trust reading late (a busy bus): the page keeps what it shows until an
// answer comes, an answer older than the one shown is dropped, a reading left unanswered changes nothing,
// and an answer that comes after the window is gone reaches nothing.
TEST_F(PreferencesWindowTest, TheAccessibilityStateFollowsLateAnswersInTheirOrder) {
    auto controller = makeController();
    showAndLoad(*controller);
    ASSERT_TRUE(controller->view().hasAccessibility());
    answersLater = true;
    controller->tabActivated(1);
    controller->view().refreshAccessibility();
    ASSERT_EQ(trustAnswers.size(), 2);
    EXPECT_TRUE(controller->view().hasAccessibility());
    const auto older = trustAnswers.takeFirst();
    trustAnswers.takeFirst()(AccessibilityTrust::revoked);
    EXPECT_FALSE(controller->view().hasAccessibility());
    older(AccessibilityTrust::granted);
    EXPECT_FALSE(controller->view().hasAccessibility());

    controller->view().refreshAccessibility();
    trustAnswers.takeFirst()(AccessibilityTrust::unknown);
    EXPECT_FALSE(controller->view().hasAccessibility());
    controller->view().refreshAccessibility();
    trustAnswers.takeFirst()(AccessibilityTrust::granted);
    EXPECT_TRUE(controller->view().hasAccessibility());

    controller->view().refreshAccessibility();
    controller.reset();
    trustAnswers.takeFirst()(AccessibilityTrust::revoked);
}

// Where the desktop tells of trust changes, the open window reads the trust on its notice and sets no
// timer; a closed window does not follow it at all.
TEST_F(PreferencesWindowTest, TheDesktopsNoticeReplacesTheTrustReRead) {
    struct Notice final : Observation {
        explicit Notice(std::function<void()>& slot)
            : slot(slot) {}
        ~Notice() override { slot = {}; }
        Notice(const Notice&) = delete;
        Notice& operator=(const Notice&) = delete;
        std::function<void()>& slot;
    };
    std::function<void()> notice;
    int reads = 0;
    PreferencesWindowController::Callbacks callbacks;
    callbacks.readAccessibilityTrust = [this, &reads](std::function<void(AccessibilityTrust)> done) {
        ++reads;
        done(trusted ? AccessibilityTrust::granted : AccessibilityTrust::revoked);
    };
    callbacks.observeAccessibilityTrust = [&notice](std::function<void()> changed) {
        notice = std::move(changed);
        return std::make_unique<Notice>(notice);
    };
    PreferencesWindowController controller(
        PreferencesWindowController::Services{settings, presets, updates, toasts, clock, nullptr},
        std::move(callbacks));
    showAndLoad(controller);
    ASSERT_TRUE(notice);
    const int afterShow = reads;
    clock.advance(10s);
    EXPECT_EQ(reads, afterShow);
    trusted = false;
    notice();
    EXPECT_EQ(reads, afterShow + 1);
    EXPECT_FALSE(controller.view().hasAccessibility());
    controller.window().close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(notice);
}

// A config folder that takes no write: a change is told where it was made. The control shows the stored
// value again, a line under its row says it was not saved (the cause in its tooltip), the grammar toast
// tells nothing, and every failure is logged with its cause; a change the folder takes clears the line.
TEST(SettingsSectionSaveTest, AChangeTheDiskDidNotTakeIsToldAtItsRowAndLoggedEachTime) {
    QTemporaryDir dir;
    bool readOnly = false;
    DefaultsStore defaults(dir.path() + QStringLiteral("/defaults.json"), {},
                           AtomicFileWriter([&readOnly](int fd, const void* data, size_t size) {
                               if (readOnly) {
                                   errno = EACCES;
                                   return ssize_t{-1};
                               }
                               return ::write(fd, data, size);
                           }));
    SettingsStore store(defaults);
    VirtualClock clock;
    test::CapturingLogger log{clock};
    QStringList toasts;
    int changes = 0;
    PreferencesViewModel model(
        store, [&toasts](const QString& title, double) { toasts.append(title); }, [&changes] { ++changes; },
        &log.logger());
    SettingsSectionView section(model, nullptr, clock, {});
    model.reload();
    model.setSettingsLoaded(true);
    section.resize(541, section.sizeHint().height());
    section.show();
    const auto& line = section.saveFailureLine();
    const auto top = [&section](const QWidget& widget) { return widget.mapTo(&section, QPoint(0, 0)).y(); };

    readOnly = true;
    Q_EMIT section.inputSchemeMenu().chosen(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.settings().shuangpin);
    EXPECT_FALSE(model.state().shuangpin);
    EXPECT_EQ(section.inputSchemeMenu().label(), QStringLiteral("全拼"));
    ASSERT_TRUE(line.isVisibleTo(&section));
    EXPECT_EQ(line.text(), PreferencesViewModel::kSaveFailed);
    EXPECT_TRUE(line.toolTip().contains(QString::fromLocal8Bit(std::strerror(EACCES))))
        << line.toolTip().toStdString();
    EXPECT_GT(top(line), top(section.inputSchemeMenu()));
    EXPECT_LT(top(line), top(section.customFeedbackToggle()));

    section.proofreadToggle().click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.settings().proofreadAfterTranslation);
    EXPECT_TRUE(section.proofreadToggle().isChecked());
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_GT(top(line), top(section.proofreadToggle()));
    EXPECT_LT(top(line), top(section.appearanceMenu()));
    const auto failures = log.linesContaining(QStringLiteral("setting not saved"));
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("shuangpin"))) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].contains(QStringLiteral("proofreadAfterTranslation")))
        << failures[1].toStdString();
    for (const auto& failure : failures) {
        EXPECT_TRUE(failure.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << failure.toStdString();
    }
    EXPECT_EQ(changes, 2);

    readOnly = false;
    Q_EMIT section.inputSchemeMenu().chosen(1);
    EXPECT_TRUE(store.settings().shuangpin);
    EXPECT_TRUE(
        SettingsStore::readStored(DefaultsStore(dir.path() + QStringLiteral("/defaults.json"))).shuangpin);
    EXPECT_FALSE(line.isVisibleTo(&section));
}

// The grammar-correction switch at the window's lower edge: the line under its row that says the change
// was not kept is scrolled into sight whole, not cut at the edge.
TEST(SettingsSectionSaveTest, ARefusalAtTheLowerEdgeIsScrolledIntoSight) {
    QTemporaryDir dir;
    DefaultsStore defaults(dir.path() + QStringLiteral("/defaults.json"), {},
                           AtomicFileWriter([](int, const void*, size_t) {
                               errno = EACCES;
                               return ssize_t{-1};
                           }));
    SettingsStore store(defaults);
    VirtualClock clock;
    test::CapturingLogger log{clock};
    PreferencesViewModel model(store, {}, {}, &log.logger());
    QScrollArea window;
    window.setWidgetResizable(true);
    auto* section = new SettingsSectionView(model, nullptr, clock, {});
    window.setWidget(section);
    model.reload();
    model.setSettingsLoaded(true);
    window.resize(541, 473);
    window.show();
    QCoreApplication::processEvents();
    // The switch's row ends just above the lower edge.
    auto& toggle = section->proofreadToggle();
    const int rowBottom = toggle.mapTo(section, QPoint(0, toggle.height())).y() + 6;
    window.verticalScrollBar()->setValue(std::max(0, rowBottom - window.viewport()->height()));
    QCoreApplication::processEvents();
    const QRect toggleInSight(toggle.mapTo(window.viewport(), QPoint(0, 0)), toggle.size());
    ASSERT_TRUE(window.viewport()->rect().contains(toggleInSight));

    toggle.click();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }

    const auto& line = section->saveFailureLine();
    ASSERT_TRUE(line.isVisibleTo(section));
    const QRect inSight(line.mapTo(window.viewport(), QPoint(0, 0)), line.size());
    EXPECT_TRUE(window.viewport()->rect().contains(inSight))
        << "line at y " << inSight.top() << "–" << inSight.bottom() << ", window shows 0–"
        << window.viewport()->height() - 1;
}

TEST(TabControlTest, SegmentsAndPillGeometry) {
    VirtualClock clock;
    PreferencesTabControl bar({QStringLiteral("首页"), QStringLiteral("配置"), QStringLiteral("活动")},
                              clock);
    EXPECT_EQ(bar.trackRect(), QRectF(0, 5, 300, 42));
    EXPECT_EQ(bar.pillRect(1), QRectF(104, 9, 92, 34));
    EXPECT_EQ(bar.segmentAt({10, 26}), 0);
    EXPECT_EQ(bar.segmentAt({299, 26}), 2);
    EXPECT_EQ(bar.segmentAt({150, 2}), std::nullopt); // above the track
}

TEST(TabControlTest, ReleasingOffThePressedSegmentCancelsTheClick) {
    VirtualClock clock;
    PreferencesTabControl bar({QStringLiteral("首页"), QStringLiteral("配置"), QStringLiteral("活动")},
                              clock);
    QList<int> activated;
    QObject::connect(&bar, &PreferencesTabControl::activated, [&activated](int s) { activated.append(s); });
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(150, 26));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(250, 26));
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_EQ(bar.selectedSegment(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(150, 26));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(150, 26));
    EXPECT_EQ(activated, (QList<int>{1, 1}));
    EXPECT_EQ(bar.selectedSegment(), 1);
}

TEST(TabControlTest, TheKeyboardReachesAndMovesBetweenTheSegments) {
    VirtualClock clock;
    PreferencesTabControl bar({QStringLiteral("首页"), QStringLiteral("配置"), QStringLiteral("活动")},
                              clock);
    EXPECT_TRUE(bar.focusPolicy() & Qt::TabFocus);
    QList<int> activated;
    QObject::connect(&bar, &PreferencesTabControl::activated, [&activated](int s) { activated.append(s); });
    for (const auto key :
         {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Home, Qt::Key_End}) {
        QTest::keyClick(&bar, key);
    }
    // Nothing before the first or past the last segment.
    EXPECT_EQ(activated, (QList<int>{1, 2, 0, 2}));
    EXPECT_EQ(bar.selectedSegment(), 2);
}

// The pages beside the selected one wait outside the window for the slide; Tab never goes there, and
// the selected page scrolls to show what it reaches.
TEST_F(PreferencesWindowTest, TabStaysOnTheTabBarAndTheSelectedPageAndScrollsToWhatItReaches) {
    auto controller = makeController();
    showAndLoad(*controller);
    QApplication::setActiveWindow(&controller->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->window().isActiveWindow(); }, 2000));
    for (const auto tab : {PreferenceTab::main, PreferenceTab::config, PreferenceTab::stats}) {
        SCOPED_TRACE(preferenceTabIndex(tab));
        controller->tabActivated(preferenceTabIndex(tab));
        clock.advance(400ms);
        controller->tabControl().setFocus(Qt::TabFocusReason);
        int onThePage = 0;
        for (int i = 0; i < 40; ++i) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, Qt::Key_Tab);
            focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            for (const auto other : {PreferenceTab::main, PreferenceTab::config, PreferenceTab::stats}) {
                EXPECT_TRUE(other == tab || !controller->view().page(other).isAncestorOf(focused))
                    << "Tab reached " << focused->metaObject()->className() << " on page "
                    << preferenceTabIndex(other);
            }
            const QScrollArea& page = controller->view().page(tab);
            EXPECT_NE(focused, &page) << "the page itself is no stop";
            if (page.isAncestorOf(focused)) {
                ++onThePage;
                EXPECT_FALSE(focused->visibleRegion().isEmpty())
                    << focused->metaObject()->className() << " out of view";
            }
        }
        if (tab != PreferenceTab::stats) { // the activity slot is empty here
            EXPECT_GT(onThePage, 0);
        }
    }
}

// At a large desktop font a page may be a little wider than the window: the page follows the control the
// keyboard reaches, set or reached with Tab, up and down only, never sideways.
TEST_F(PreferencesWindowTest, APageWiderThanTheWindowScrollsOnlyUpAndDown) {
    PreferencesPageSlots slots;
    QPointer<QLineEdit> near;
    QPointer<QLineEdit> far;
    slots.activityPage = [&near, &far] {
        auto page = std::make_unique<QWidget>();
        page->setMinimumSize(900, 1400);
        near = new QLineEdit(page.get());
        near->setGeometry(700, 40, 150, 30);
        far = new QLineEdit(page.get());
        far->setGeometry(700, 1200, 150, 30);
        return page;
    };
    auto controller = makeController(std::move(slots));
    showAndLoad(*controller);
    controller->tabActivated(preferenceTabIndex(PreferenceTab::stats));
    clock.advance(400ms);
    QApplication::setActiveWindow(&controller->window());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->window().isActiveWindow(); }, 2000));
    ASSERT_TRUE(near && far);
    QScrollArea& page = controller->view().page(PreferenceTab::stats);
    ASSERT_GT(page.horizontalScrollBar()->maximum(), 0) << "the page is no wider than the window";

    const auto inSight = [&page](const QWidget& widget) {
        const int top = widget.mapTo(page.viewport(), QPoint(0, 0)).y();
        return top >= 0 && top + widget.height() <= page.viewport()->height();
    };
    far->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(inSight(*far));
    EXPECT_EQ(page.horizontalScrollBar()->value(), 0);

    near->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), near.data());
    QTest::keyClick(near, Qt::Key_Tab);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), far.data());
    EXPECT_TRUE(inSight(*far));
    EXPECT_EQ(page.horizontalScrollBar()->value(), 0);
}

TEST_F(PreferencesWindowTest, ScrollHintShowsAtTheTopOfTheTallHomePageAndBobsOnlyWhileNotScrolling) {
    auto controller = makeController();
    showAndLoad(*controller);
    auto& view = controller->view();
    auto& home = view.page(PreferenceTab::main);
    auto& hint = view.scrollHint();
    ASSERT_GT(home.verticalScrollBar()->maximum(), 18);
    EXPECT_TRUE(view.showsMainScrollHint());
    EXPECT_TRUE(hint.isVisible());

    auto& selection = controller->selection();
    selection.setVisualWorkActive(true);
    EXPECT_TRUE(hint.motionActive());
    selection.setMainScrolling(true);
    EXPECT_FALSE(hint.motionActive());
    EXPECT_DOUBLE_EQ(hint.drift(), 0.0);
    selection.setMainScrolling(false);

    home.verticalScrollBar()->setValue(1);
    EXPECT_TRUE(view.showsMainScrollHint());
    home.verticalScrollBar()->setValue(2);
    EXPECT_FALSE(view.showsMainScrollHint());
    clock.advance(200ms);
    EXPECT_FALSE(hint.isVisible());
    home.verticalScrollBar()->setValue(0);
    EXPECT_TRUE(view.showsMainScrollHint());
    EXPECT_TRUE(hint.isVisible());
}

} // namespace
} // namespace quill
