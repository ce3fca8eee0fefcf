/*
 * Builds a whole HomeDashboard on test stores and a virtual clock, then follows user actions
 * through to what is shown and what is stored. attach() ties the dashboard to the page selection
 * and the preferences model; from then on the selection's visual-work flag starts and stops the
 * input-source monitor and the particles. A preset choice goes from the drop-down to the editor,
 * which may ask about unsaved changes, then to the store, and at last to onChange. Setting
 * refuseWrites makes saving fail, so the tests can see what happens when a switch is not stored.
 * The later tests show real windows to check painting and keyboard focus.
 */
#include "DashboardFixture.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/DesktopDiagnostics.h"
#include "input/KeyboardInputSourceMonitor.h"
#include "platform/sim/SimInputSources.h"
#include "settings/AppearanceCenter.h"
#include "settings/SettingsStore.h"
#include "ui/dashboard/BrandRow.h"
#include "ui/dashboard/CompactLogo.h"
#include "ui/dashboard/DesktopLogoPressView.h"
#include "ui/dashboard/HomeDashboard.h"
#include "ui/dashboard/ParticleField.h"
#include "ui/dashboard/ParticleMotion.h"
#include "ui/dashboard/PresetDropdown.h"
#include "ui/dashboard/PrimaryGesturePrompt.h"
#include "ui/dashboard/SpacebarKeycap.h"
#include "ui/dashboard/StatusBadge.h"
#include "ui/dashboard/StatusCard.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferenceSelection.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/ThemedText.h"
#include "ui/update/UpdateManager.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineF>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

namespace quill {
namespace {

using namespace std::chrono_literals;
using Mode = HomepageGesturePromptMode;

// The stores come from a base class because bases are built before members, so defaults, clock and
// log exist when the members below need them. The dashboard is declared last: it uses most of the
// others and is destroyed before them.
class DashboardViewTest : public ::testing::Test, protected test::DashboardStores {
protected:
    SettingsStore settings{defaults};
    UpdateManager updates{log.logger()};
    DesktopDiagnosticTrace trace{clock};
    DesktopDiagnostics diagnostics{defaults, trace, clock, {}};
    sim::SimInputSources inputSources;
    KeyboardInputSourceMonitor monitor{clock, inputSources};
    PreferenceSelection selection;
    // Counts the calls to onChange, which tells a switch that was reported from one that was not.
    int viewChanges = 0;
    PreferencesViewModel model{settings, {}, [] {}};
    HomeDashboard dashboard{HomeDashboard::Environment{
        .presetStore = store,
        .settingsStore = settings,
        .updateManager = updates,
        .diagnostics = diagnostics,
        .customEditor = editor,
        .clock = clock,
        .logger = log.logger(),
        .inputSourceMonitor = &monitor,
        .onChange = [this] { ++viewChanges; },
    }};

    PresetDropdown& dropdown() { return dashboard.statusCard().dropdown(); }

    // Turns a menu into plain strings, with a marker for separators and a tick after checked
    // entries, so order, titles and marks can be compared in one go.
    static QStringList menuTexts(QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions()) {
            texts.append(action->isSeparator()
                             ? QStringLiteral("—sep—")
                             : action->text() + (action->isChecked() ? QStringLiteral(" ✓") : QString()));
        }
        return texts;
    }

    // Leaves the editor with unsaved changes.
    void makeEditorDirty() {
        // A new draft alone is not enough: the change to its model name is what makes the editor
        // ask before it is left.
        editor.create();
        editor.update([](APIPreset& p) { p.modelName = QStringLiteral("unsaved"); });
    }
};

TEST_F(DashboardViewTest, PromptFollowsTheInputSourceOnlyWhileThePageIsInUse) {
    dashboard.attach(selection, model);
    model.reload();
    model.setSettingsLoaded(true);
    // Marking the page as in use starts the monitor, and the prompt can then follow the input
    // source.
    selection.setVisualWorkActive(true);
    EXPECT_TRUE(monitor.isStarted());
    EXPECT_EQ(dashboard.prompt().mode(), Mode::ready);

    inputSources.setCurrent(sim::SimInputSources::pinyinInputMethod());
    clock.advance(250ms);
    EXPECT_EQ(dashboard.prompt().mode(), Mode::needsEnglishInputSource);
    EXPECT_EQ(dashboard.prompt().accessibleName(), QStringLiteral("请先切换到英文输入，再双击空格"));
    EXPECT_EQ(dashboard.prompt().height(), 54);

    // Hidden page: the monitor stops and the sentence stays as it was.
    selection.setVisualWorkActive(false);
    EXPECT_FALSE(monitor.isStarted());
    // The source changes without a notice while the monitor is stopped, so a whole second on the
    // clock leaves the old sentence standing.
    inputSources.setCurrentSilently(std::nullopt);
    clock.advance(1s);
    EXPECT_EQ(dashboard.prompt().mode(), Mode::needsEnglishInputSource);
    // The source is read again as soon as the page is back in use, with no wait on the clock. It
    // is unknown now, so the prompt says it is checking.
    selection.setVisualWorkActive(true);
    EXPECT_EQ(dashboard.prompt().mode(), Mode::checkingInputSource);

    // Allowing any input source turns the sentence ready at once, whatever the source.
    inputSources.setCurrent(sim::SimInputSources::pinyinInputMethod());
    // The model passes the change on to the settings store, so the prompt and the stored setting
    // agree afterwards.
    model.setDoubleSpaceAnyInputSource(true);
    EXPECT_EQ(dashboard.prompt().mode(), Mode::ready);
    EXPECT_TRUE(settings.settings().doubleSpaceAnyInputSource);
}

TEST_F(DashboardViewTest, BeforeTheSettingsAreLoadedTheStoredSettingDecides) {
    AppSettings stored = settings.settings();
    stored.doubleSpaceAnyInputSource = true;
    EXPECT_TRUE(settings.update(stored).ok());
    inputSources.setCurrent(sim::SimInputSources::pinyinInputMethod());
    // Reads the Chinese input method at once. With the setting off, that source would ask for
    // English input, so a ready prompt shows that the stored setting was used while the model was
    // not yet loaded.
    monitor.refresh();
    dashboard.attach(selection, model);
    EXPECT_FALSE(model.settingsLoaded());
    EXPECT_EQ(dashboard.promptMode(), Mode::ready);
}

TEST_F(DashboardViewTest, KeycapWigglesOncePerEntryAndTheDimmedOneNever) {
    SpacebarKeycap& live = dashboard.prompt().readyKeycap();
    for (int i = 0; i < 3; ++i) {
        live.hoverChanged(true);
        live.hoverChanged(true); // moving inside is no new entry
        live.hoverChanged(false);
    }
    EXPECT_EQ(live.animationTrigger(), 3);
    // The dimmed keycap ignores the pointer completely: it neither counts the entry nor remembers
    // being hovered.
    SpacebarKeycap& inert = dashboard.prompt().inertKeycap();
    inert.hoverChanged(true);
    EXPECT_FALSE(inert.isHovering());
    EXPECT_EQ(inert.animationTrigger(), 0);

    MotionPreferences::shared().setReduceMotion(true);
    // With Reduce Motion on, the hover is still tracked but starts no wiggle, so the count stays
    // at 3 and the phase at its default.
    live.hoverChanged(true);
    EXPECT_TRUE(live.isHovering());
    EXPECT_EQ(live.animationTrigger(), 3);
    EXPECT_EQ(live.phase(), SpacebarKeycapPhase{});
    live.hoverChanged(false);
    MotionPreferences::shared().setReduceMotion(false);

    live.hoverChanged(true);
    // Turning interaction off ends a hover in progress. No leave event needs to arrive, so the
    // keycap cannot stay stuck in its hovered look.
    live.setAllowsInteraction(false);
    EXPECT_FALSE(live.isHovering());
}

TEST_F(DashboardViewTest, DropdownListsTheOfficialPresetFirstAndMarksTheActiveOne) {
    auto menu = dropdown().makeMenu();
    EXPECT_EQ(menuTexts(*menu), (QStringList{QStringLiteral("内测免费额度 ✓"), QStringLiteral("—sep—"),
                                             QStringLiteral("去自定义 API")}));
    // Two presets share a model name on purpose: both must stay in the list, told apart by their
    // ids alone. The third is added as the active one and has a name, which takes the place of the
    // model name as its title.
    addCustom(QStringLiteral("a"), QStringLiteral("same-model"), false);
    addCustom(QStringLiteral("b"), QStringLiteral("same-model"), false);
    addCustom(QStringLiteral("c"), QStringLiteral("other"), true, QStringLiteral("Named"));
    const auto items = PresetDropdown::items(store);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.at(1), (PresetDropdown::Item{QStringLiteral("a"), QStringLiteral("same-model"), false}));
    EXPECT_EQ(items.at(2), (PresetDropdown::Item{QStringLiteral("b"), QStringLiteral("same-model"), false}));
    EXPECT_EQ(items.at(3), (PresetDropdown::Item{QStringLiteral("c"), QStringLiteral("Named"), true}));
    EXPECT_EQ(PresetDropdown::faceTitle(store), QStringLiteral("Named"));
    EXPECT_EQ(dropdown().accessibleName(), QStringLiteral("Named"));
}

TEST_F(DashboardViewTest, UnknownActiveIdShowsADashAndNoMark) {
    defaults.setString(QStringLiteral("quillorane.activePreset"), QStringLiteral("ghost"));
    // The unknown id is written before this second store is built, so the store meets it while
    // loading. The official preset is not marked in its place, and the face shows a dash.
    PresetStore ghostly{PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}}};
    EXPECT_EQ(PresetDropdown::faceTitle(ghostly), QStringLiteral("—"));
    for (const auto& item : PresetDropdown::items(ghostly)) {
        EXPECT_FALSE(item.active) << item.title.toStdString();
    }
}

// A preset switch or a diagnostics switch the settings file did not take changes nothing, is logged and is
// told where it was made, with the cause in the tooltip; the next stored switch takes the word back.
TEST_F(DashboardViewTest, ASwitchTheFileDidNotTakeIsToldWhereItWasMade) {
    dashboard.attach(selection, model);
    addCustom(QStringLiteral("c1"), QStringLiteral("m"), false);
    const QString path = defaults.path();
    const QString activeKey = QStringLiteral("quillorane.activePreset");
    const QString diagnosticsKey = QString::fromLatin1(DesktopDiagnostics::kEnabledKey);
    StatusCard& card = dashboard.statusCard();
    CompactLogo& logo = dashboard.brandRow().logo();
    // The system's own text for the error, taken from the same call the message would come from,
    // so the test holds in any system language.
    const QString cause = QString::fromLocal8Bit(std::strerror(EACCES));

    refuseWrites = true;
    dropdown().choose(QStringLiteral("c1"));
    logo.toggleDiagnostics();
    EXPECT_EQ(store.activeId(), APIPreset::builtInId());
    EXPECT_FALSE(diagnostics.isEnabled());
    // A fresh DefaultsStore reads the file itself. The one in use could still hold a value in
    // memory that was not written.
    EXPECT_NE(DefaultsStore(path).string(activeKey), QStringLiteral("c1"));
    // A missing key counts as off, because a refused first write may leave the file without one.
    EXPECT_FALSE(DefaultsStore(path).boolean(diagnosticsKey).value_or(false));
    // The dashboard is not shown in this test, so isVisible() would be false in any case.
    // isVisibleTo asks whether the line would appear if the card were shown.
    ASSERT_TRUE(card.saveFailureLine().isVisibleTo(&card));
    EXPECT_EQ(card.saveFailureLine().text(), QStringLiteral("配置保存失败，请重试"));
    EXPECT_TRUE(card.saveFailureLine().toolTip().contains(cause))
        << card.saveFailureLine().toolTip().toStdString();
    ASSERT_TRUE(logo.diagnosticsSaveFailure());
    EXPECT_TRUE(logo.toolTip().startsWith(QStringLiteral("配置保存失败，请重试")))
        << logo.toolTip().toStdString();
    EXPECT_EQ(log.entries(QStringLiteral("preset switch failed")).size(), 1);
    EXPECT_EQ(log.entries(QStringLiteral("setting not saved: diagnosticsMode")).size(), 1);

    refuseWrites = false;
    // The same two switches again, now stored: both messages go away without being dismissed.
    dropdown().choose(QStringLiteral("c1"));
    logo.toggleDiagnostics();
    EXPECT_EQ(store.activeId(), QStringLiteral("c1"));
    EXPECT_TRUE(diagnostics.isEnabled());
    EXPECT_EQ(DefaultsStore(path).string(activeKey), QStringLiteral("c1"));
    EXPECT_EQ(DefaultsStore(path).boolean(diagnosticsKey), true);
    EXPECT_FALSE(card.saveFailureLine().isVisibleTo(&card));
    EXPECT_FALSE(logo.diagnosticsSaveFailure());
    EXPECT_FALSE(logo.toolTip().contains(QStringLiteral("配置保存失败")));
}

// The diagnostics switch is a three-second press: its refusal is still in sight once the press has ended
// (a tooltip went with the release), until a switch is stored.
TEST_F(DashboardViewTest, ARefusedDiagnosticsSwitchStaysInSightAfterThePressEnds) {
    dashboard.attach(selection, model);
    CompactLogo& logo = dashboard.brandRow().logo();
    DesktopLogoPressView& press = logo.pressSurface();
    // Both probes answer yes, so the hold can run its three seconds without an active window or a
    // real mouse button.
    press.setProbes({[](const QWidget&) { return true; }, [] { return true; }});
    const QString cause = QString::fromLocal8Bit(std::strerror(EACCES));
    // Searches the whole dashboard for the message instead of asking one known label, so the test
    // also notices if it appears twice or is hidden along with a parent.
    const auto shownRefusals = [this] {
        QList<ThemedText*> shown;
        for (auto* text : dashboard.findChildren<ThemedText*>()) {
            if (text->text() == CompactLogo::kDiagnosticsNotSaved && text->isVisibleTo(&dashboard)) {
                shown.append(text);
            }
        }
        return shown;
    };
    const auto longPress = [&] {
        QTest::mousePress(&press, Qt::LeftButton, {}, QPoint(10, 10));
        clock.advance(3s);
        QTest::mouseRelease(&press, Qt::LeftButton, {}, QPoint(10, 10));
    };

    refuseWrites = true;
    longPress();
    EXPECT_FALSE(diagnostics.isEnabled());
    // Ten seconds after the release the message must still be there: it waits for a stored switch
    // and not for a timeout.
    clock.advance(10s);
    const auto shown = shownRefusals();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first()->toolTip().contains(cause)) << shown.first()->toolTip().toStdString();

    refuseWrites = false;
    longPress();
    EXPECT_TRUE(diagnostics.isEnabled());
    EXPECT_TRUE(shownRefusals().isEmpty());
}

TEST_F(DashboardViewTest, ChoosingAPresetAsksTheEditorFirst) {
    dashboard.attach(selection, model);
    addCustom(QStringLiteral("c1"), QStringLiteral("m"), false);

    // The active preset: nothing reported, no question.
    makeEditorDirty();
    // Choosing the preset that is already active ends early, so even an editor with unsaved
    // changes asks nothing.
    dropdown().choose(APIPreset::builtInId());
    EXPECT_EQ(prompts.asked, 0);

    // Cancelled: nothing changes.
    prompts.choice = CustomAPIEditorPrompts::LeaveChoice::stay;
    // The editor is asked before the store is touched. With the answer to stay, the active preset
    // is unchanged and onChange is not called.
    dropdown().choose(QStringLiteral("c1"));
    EXPECT_EQ(prompts.asked, 1);
    EXPECT_EQ(store.activeId(), APIPreset::builtInId());
    EXPECT_EQ(viewChanges, 0);

    // Discarded: switched and reported, through the menu item.
    prompts.choice = CustomAPIEditorPrompts::LeaveChoice::discard;
    auto menu = dropdown().makeMenu();
    // Entry 0 is the official preset and the custom ones follow directly, so entry 1 is c1. The
    // menu takes the same way as choose(): one more question, then one switch and one report.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(prompts.asked, 2);
    EXPECT_EQ(store.activeId(), QStringLiteral("c1"));
    EXPECT_EQ(viewChanges, 1);
    EXPECT_EQ(PresetDropdown::faceTitle(store), QStringLiteral("m"));
}

TEST_F(DashboardViewTest, GoToConfigShowsThePageBeforeTheEditorAsks) {
    dashboard.attach(selection, model);
    makeEditorDirty();
    QList<PreferenceTab> tabsWhenAsked;
    // Notes which tab is selected at the moment of the question. Looking only afterwards could not
    // show whether the page changed before it or after it.
    prompts.onAsk = [&] { tabsWhenAsked.append(selection.selectedTab()); };
    auto menu = dropdown().makeMenu();
    // The last entry is the one that leads to the custom API page.
    menu->actions().last()->trigger();
    EXPECT_EQ(tabsWhenAsked, QList<PreferenceTab>{PreferenceTab::config});
    EXPECT_EQ(selection.selectedTab(), PreferenceTab::config);
    ASSERT_TRUE(editor.draft().has_value());
    EXPECT_TRUE(editor.isNew());
}

TEST_F(DashboardViewTest, EditConfigOpensTheActivePresetOrOnlyThePage) {
    dashboard.attach(selection, model);
    addCustom(QStringLiteral("c1"), QStringLiteral("m"), true);
    dashboard.statusCard().badge().click();
    EXPECT_EQ(selection.selectedTab(), PreferenceTab::config);
    ASSERT_TRUE(editor.draft().has_value());
    EXPECT_EQ(editor.draft()->id, QStringLiteral("c1"));

    defaults.setString(QStringLiteral("quillorane.activePreset"), QStringLiteral("ghost"));
    PresetStore ghostly{PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}}};
    // Built on the store with the unknown id but with the same editor, so a draft opened by
    // mistake would replace c1 there.
    HomeDashboardActions actions{ghostly, editor, [] {}};
    actions.setSelection(&selection);
    // The tab goes back to main first, or the check below would pass on the change made by the
    // badge click.
    selection.setSelectedTab(PreferenceTab::main);
    // There is no preset to open for the unknown id, so only the page changes and the draft of c1
    // stays in the editor.
    actions.editConfig();
    EXPECT_EQ(selection.selectedTab(), PreferenceTab::config);
    EXPECT_EQ(editor.draft()->id, QStringLiteral("c1"));
}

TEST_F(DashboardViewTest, ParticlesMoveOnlyWhileInUseAndNotScrolling) {
    dashboard.attach(selection, model);
    ParticleField& field = dashboard.statusCard().particleField();
    EXPECT_FALSE(field.visualWorkActive());
    selection.setVisualWorkActive(true);
    EXPECT_TRUE(field.visualWorkActive());
    // Scrolling pauses the particles alone. The card around them stays active, and the field picks
    // up again when the scroll ends.
    selection.setMainScrolling(true);
    EXPECT_FALSE(field.visualWorkActive());
    EXPECT_TRUE(dashboard.statusCard().visualWorkActive());
    selection.setMainScrolling(false);
    EXPECT_TRUE(field.visualWorkActive());
}

// The band paints 30 times a second: it paints the card's colour under its dots itself, so a frame
// repaints the band alone, and it looks as if it lay on the card.
TEST_F(DashboardViewTest, TheBandRepaintsAloneOnTheCardsOwnColour) {
    StatusCard& card = dashboard.statusCard();
    ParticleField& band = card.particleField();
    dashboard.resize(480, 400);
    dashboard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));
    struct PaintCount final : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    };
    PaintCount cardPaints;
    PaintCount bandPaints;
    // The filters go in once the window is exposed, so the first paints of the card and the band
    // are not counted.
    card.installEventFilter(&cardPaints);
    band.installEventFilter(&bandPaints);
    // repaint() paints before it returns, so the counts can be read on the next line. A
    // see-through band would make Qt paint the card beneath it as well, and the card's count would
    // not be 0.
    band.repaint();
    EXPECT_EQ(bandPaints.count, 1);
    EXPECT_EQ(cardPaints.count, 0);

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        AppearanceCenter::shared().setSystemScheme(scheme);
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        // The image starts in the window's colour because the card is rendered without a window
        // background, so a place the card leaves unpainted would keep this colour.
        image.fill(theme::resolve(system_colors::kWindowBackground));
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // on the window's background
        // A point of the band clear of every dot, and one of the card's plain area left of the band.
        const auto dots = ParticleMotion::frame(band.frameInput());
        std::optional<QPoint> clear;
        for (int y = 0; y < band.height() && !clear; ++y) {
            for (int x = 0; x < band.width() && !clear; ++x) {
                const QPointF centre(x + 0.5, y + 0.5);
                // A dot's radius is 1.5, so a distance of more than 3 also leaves out its soft
                // edge.
                if (std::all_of(dots.begin(), dots.end(),
                                [&](const auto& dot) { return QLineF(dot.centre, centre).length() > 3.0; })) {
                    clear = QPoint(x, y);
                }
            }
        }
        ASSERT_TRUE(clear.has_value());
        const QPoint inBand = band.mapTo(&card, *clear);
        // Two to the left of the band, at half its height, is the card's own fill with no dots on
        // it.
        const QPoint beside = band.mapTo(&card, QPoint(-2, band.height() / 2));
        EXPECT_EQ(image.pixel(inBand), image.pixel(beside)) << int(scheme);
        EXPECT_NE(image.pixel(beside), theme::resolve(system_colors::kWindowBackground).rgba())
            << "the card's fill shows over the window's background";
    }
    // The appearance is shared by the whole process, so it goes back to light for the tests that
    // follow.
    AppearanceCenter::shared().setSystemScheme(ColorScheme::light);
}

// The painted buttons of the home and activity pages: each takes Tab focus, shows a ring while it has
// it, and Space and Return press it as a click does.
TEST_F(DashboardViewTest, PaintedButtonsShowTheFocusAndPressFromTheKeyboard) {
    PaintedButton painted([](QPainter& painter, const QRectF& bounds,
                             const auto&) { painter.fillRect(bounds, QColor(200, 200, 200)); },
                          QSize(60, 24), PressStyle::refined, clock);
    struct Control {
        const char* name;
        QAbstractButton* button;
    };
    // A menu the drop-down opens is closed again so its click returns.
    QTimer closeMenus;
    closeMenus.callOnTimeout([] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
    });
    closeMenus.start(10);
    for (const Control& control :
         {Control{"painted button (activity page)", &painted},
          Control{"status badge", &dashboard.statusCard().badge()}, Control{"preset menu", &dropdown()}}) {
        SCOPED_TRACE(control.name);
        QAbstractButton& button = *control.button;
        EXPECT_TRUE(button.focusPolicy() & Qt::TabFocus);
        QWidget* window = button.window();
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitFor([window] { return window->isActiveWindow(); }, 2000));
        // The picture without focus has to be taken first, as showing the window may already have
        // given this button the focus.
        button.clearFocus();
        const QImage plain = button.grab().toImage();
        button.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button.hasFocus());
        EXPECT_NE(button.grab().toImage(), plain) << "no focus ring";

        int clicks = 0;
        const auto counted = QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        // Key_Return is the main key and Key_Enter the one on the keypad. Each of the three keys
        // must click once, which makes 3.
        for (const auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(&button, key);
        }
        EXPECT_EQ(clicks, 3);
        // The counter ends with this round of the loop while the button lives on, so the
        // connection that refers to it has to go first.
        QObject::disconnect(counted);
        // Hides the window so that the next control's window can become the active one.
        window->hide();
    }
}

} // namespace
} // namespace quill
