// Every window by keyboard alone, as the application composes it: its presenter over a service graph
// on the simulated desktop. Tab goes round each window; every stop is on screen, has a name, shows a
// ring that only the keyboard's focus draws, and answers its keys.

#include "ShellRig.h"
#include "app/AboutPresenter.h"
#include "app/OnboardingWindowPresenter.h"
#include "app/PreferencesWindowPresenter.h"
#include "ui/about/AboutWindowController.h"
#include "ui/kit/FocusRing.h"
#include "ui/onboarding/PermissionOnboardingModel.h"
#include "ui/preferences/PreferencesTabControl.h"
#include "ui/preferences/PreferencesView.h"
#include "ui/preferences/PreferencesWindowController.h"
#include "ui/preferences/ShortcutRecordingTap.h"
#include "ui/preferences/ShortcutTile.h"
#include "ui/update/UpdateManager.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

class NoAbout final : public AboutPresenter {
public:
    void showAbout() override {}
};

struct Stop {
    QWidget* widget;
    QString name;
};

QString nameOf(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QImage picture(QWidget& window) {
    QCoreApplication::processEvents();
    return window.grab().toImage();
}

void activate(QWidget& window) {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 2000));
}

void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
    QCoreApplication::processEvents();
}

// A press of the pointer on the window's own background, where nothing takes the focus.
void clickBackground(QWidget& window) {
    const QPointF at(2, window.height() - 2);
    QMouseEvent down(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &up);
}

QList<int> scrollPositions(QWidget& window) {
    QList<int> positions;
    for (const QScrollBar* bar : window.findChildren<QScrollBar*>()) {
        positions.append(bar->value());
    }
    return positions;
}

bool sendKey(QWidget* widget, Qt::Key key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &event);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
    QCoreApplication::processEvents();
    return event.isAccepted();
}

// What a stop does with its keys, its effects held back (its signals blocked) so the walk goes on.
void expectAnswersItsKeys(QWidget& window, QWidget* widget, const QString& name) {
    const QList<int> scrolled = scrollPositions(window);
    const QSignalBlocker quiet(widget);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const bool checked = button->isChecked();
        QTest::keyPress(button, Qt::Key_Space);
        EXPECT_TRUE(button->isDown()) << name.toStdString() << ": Space does not press it";
        button->setDown(false); // let go without a click
        QTest::keyRelease(button, Qt::Key_Space);
        // The hot-key recorder starts with Space and reads Return as its confirmation.
        if (!button->inherits("quill::ShortcutTile")) {
            EXPECT_TRUE(sendKey(button, Qt::Key_Return)) << name.toStdString() << ": Return is not taken";
        }
        button->setChecked(checked);
    } else if (auto* field = qobject_cast<QLineEdit*>(widget); field && !field->isReadOnly()) {
        const QString before = field->text();
        sendKey(field, Qt::Key_Space, QStringLiteral(" "));
        EXPECT_NE(field->text(), before) << name.toStdString() << ": typing does not reach it";
        field->setText(before);
    } else {
        // Composite controls (tab strips, the chart): the arrows move inside them, and back.
        EXPECT_TRUE(sendKey(widget, Qt::Key_Right)) << name.toStdString() << ": Right is not taken";
        EXPECT_TRUE(sendKey(widget, Qt::Key_Left)) << name.toStdString() << ": Left is not taken";
    }
    EXPECT_EQ(scrollPositions(window), scrolled) << name.toStdString() << ": its keys scrolled the page";
}

// Tab from the window's focus round to where it began (at most `limit` stops).
QList<Stop> walk(QWidget& window, int limit = 60) {
    QList<Stop> stops;
    activate(window);
    if (!QApplication::focusWidget()) {
        press(&window, Qt::Key_Tab);
    }
    for (int i = 0; i < limit; ++i) {
        press(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* widget = QApplication::focusWidget();
        if (!widget || !window.isAncestorOf(widget)) {
            ADD_FAILURE() << "Tab left the window";
            break;
        }
        const QString name = nameOf(widget);
        if (!stops.isEmpty() && widget == stops.first().widget && stops.size() > 1 &&
            stops.last().widget != widget) {
            break;
        }
        const std::string where = widget->metaObject()->className() + std::string(" \"") +
                                  name.toStdString() + "\" in " + window.windowTitle().toStdString();
        EXPECT_FALSE(name.trimmed().isEmpty()) << "a stop without a name: " << where;
        EXPECT_FALSE(widget->visibleRegion().isEmpty()) << "a stop out of sight: " << where;
        EXPECT_TRUE(focus_ring::shows(*widget) || qobject_cast<QLineEdit*>(widget)) << where;

        // The focus shows: the window looks different from the same window after a click on its
        // background (text fields keep their caret there: they are compared without the focus).
        const QImage focused = picture(window);
        if (qobject_cast<QLineEdit*>(widget)) {
            widget->clearFocus();
            EXPECT_TRUE(picture(window) != focused) << "no visible focus: " << where;
            widget->setFocus(Qt::TabFocusReason);
        } else {
            clickBackground(window);
            EXPECT_FALSE(focus_ring::shows(*widget)) << "a ring after a click: " << where;
            EXPECT_TRUE(picture(window) != focused) << "no visible focus: " << where;
            press(widget, Qt::Key_Backtab);
            press(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), widget) << "Shift+Tab and Tab do not come back: " << where;
        }
        expectAnswersItsKeys(window, widget, QString::fromStdString(where));
        stops.append({widget, name});
    }
    return stops;
}

QStringList names(const QList<Stop>& stops) {
    QStringList result;
    for (const Stop& stop : stops) {
        result.append(stop.name);
    }
    return result;
}

QWidget* visibleWindowTitled(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == title) {
            return window;
        }
    }
    return nullptr;
}

class KeyboardWalkTest : public ::testing::Test {
protected:
    KeyboardWalkTest() {
        focus_ring::watchFocusChanges();
        // A question in a dialog of its own would stop the walk: none is expected.
        modalWatch.setInterval(100);
        QObject::connect(&modalWatch, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a dialog opened: " << modal->windowTitle().toStdString();
                modal->close();
            }
        });
        modalWatch.start();
        rig.build();
        rig.history->insert(QStringLiteral("ni hao"), QStringLiteral("Hello."), std::nullopt, 800);
        rig.history->drainWrites();
        preferences = std::make_unique<PreferencesWindowPresenter>(*rig.graph, *rig.history, updates,
                                                                   recordingTap, about);
    }

    ~KeyboardWalkTest() override {
        preferences.reset();
        // Windows closed by the test go with deleteLater; they must go before the services they watch.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void settle() {
        QCoreApplication::processEvents();
        rig.clock.advance(500ms);
        QCoreApplication::processEvents();
    }

    QWidget& showPreferencesPage(int tab) {
        PreferencesWindowController& controller = preferences->controller();
        controller.showMainPage();
        settle();
        controller.tabActivated(tab);
        rig.clock.advance(400ms);
        settle();
        return controller.window();
    }

    QTimer modalWatch;
    test::ShellRig rig;
    UpdateManager updates{rig.log.logger()};
    ShortcutRecordingTap recordingTap{rig.desktop.eventTap()};
    NoAbout about;
    std::unique_ptr<PreferencesWindowPresenter> preferences;
};

template <typename Widget = QWidget> Widget* named(QWidget& window, const QString& name) {
    for (Widget* widget : window.findChildren<Widget*>()) {
        if (widget->isVisible() && nameOf(widget) == name) {
            return widget;
        }
    }
    return nullptr;
}

// The editor of a new configuration, its fields filled so that its buttons are enabled.
void openNewConfiguration(QWidget& window) {
    auto* add = qobject_cast<QAbstractButton*>(named(window, QStringLiteral("新建配置")));
    ASSERT_NE(add, nullptr);
    add->click();
    QCoreApplication::processEvents();
    for (const auto& [field, text] :
         {std::pair{QStringLiteral("Base URL"), QStringLiteral("https://api.example.com/v1")},
          std::pair{QStringLiteral("模型 ID"), QStringLiteral("model-1")},
          std::pair{QStringLiteral("API Key"), QStringLiteral("sk-test")}}) {
        auto* widget = named<QLineEdit>(window, field);
        ASSERT_NE(widget, nullptr) << field.toStdString();
        QTest::keyClicks(widget, text);
    }
    QCoreApplication::processEvents();
}

TEST_F(KeyboardWalkTest, EveryPreferencesPage) {
    const struct {
        int tab;
        std::function<void(QWidget&)> prepare;
        QStringList expected;
    } pages[] = {
        {2,
         {},
         {QStringLiteral("关闭"), QStringLiteral("设置页面：活动"), QStringLiteral("转换次数"),
          QStringLiteral("最多保留"), QStringLiteral("复制")}},
        // Last: leaving the editor with a new configuration would ask what to do with it.
        {0,
         {},
         {QStringLiteral("关闭"), QStringLiteral("设置页面：首页"), QStringLiteral("语法纠正"),
          QStringLiteral("在任务栏中显示"), QStringLiteral("关于"), QStringLiteral("用户协议")}},
        {1,
         openNewConfiguration,
         {QStringLiteral("关闭"), QStringLiteral("设置页面：配置"), QStringLiteral("辅助功能"),
          QStringLiteral("新建配置"), QStringLiteral("接口格式"), QStringLiteral("Base URL"),
          QStringLiteral("模型 ID"), QStringLiteral("API Key"), QStringLiteral("显示密钥"),
          QStringLiteral("测试连接"), QStringLiteral("保存并使用")}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.tab);
        QWidget& window = showPreferencesPage(page.tab);
        if (page.prepare) {
            page.prepare(window);
            settle(); // what it opened has finished moving in
        }
        const QStringList reached = names(walk(window));
        for (const QString& name : page.expected) {
            EXPECT_TRUE(reached.contains(name))
                << name.toStdString() << " not in " << reached.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_GT(reached.size(), page.expected.size());
        window.hide(); // closing would ask about the unsaved configuration
    }
}

TEST_F(KeyboardWalkTest, EscapeAndCtrlWCloseThePreferences) {
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), Qt::CTRL | Qt::Key_W}) {
        QWidget& window = showPreferencesPage(0);
        activate(window);
        preferences->controller().tabControl().setFocus(Qt::TabFocusReason);
        press(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        EXPECT_FALSE(window.isVisible()) << QKeySequence(keys).toString().toStdString();
    }
}

// Escape goes to the focused control first: the hot-key recorder cancels, the retention field takes back
// an edit not yet committed; only an Escape no control takes closes the window. The desktop's tap and Qt
// both hear the recorder's Escape, in either order.
TEST_F(KeyboardWalkTest, EscapeReachesTheFocusedControlFirst) {
    for (const bool tapFirst : {true, false}) {
        SCOPED_TRACE(tapFirst ? "tap first" : "Qt first");
        QWidget& window = showPreferencesPage(0);
        activate(window);
        auto* tile = window.findChild<ShortcutTile*>();
        ASSERT_NE(tile, nullptr);
        const HotKeyConfig before = tile->recorder().hotkey();
        tile->setFocus(Qt::TabFocusReason);
        press(tile, Qt::Key_Space);
        ASSERT_TRUE(tile->recorder().isRecording());
        for (int tap = 0; tap < 2; ++tap) {
            rig.desktop.keyboard().modifierDown(keys::kOption);
            rig.clock.advance(50ms);
            rig.desktop.keyboard().modifierUp(keys::kOption);
            rig.clock.advance(100ms);
        }
        EXPECT_EQ(nameOf(tile), QStringLiteral("Alt Alt"));
        if (tapFirst) {
            rig.desktop.keyboard().press(keys::kEscape);
            press(tile, Qt::Key_Escape);
        } else {
            press(tile, Qt::Key_Escape);
            rig.desktop.keyboard().press(keys::kEscape);
        }
        EXPECT_FALSE(tile->recorder().isRecording());
        EXPECT_EQ(tile->recorder().hotkey(), before);
        EXPECT_EQ(nameOf(tile), before.displayName());
        EXPECT_TRUE(window.isVisible()) << "the Escape that cancelled also closed the window";
        press(tile, Qt::Key_Escape);
        EXPECT_FALSE(window.isVisible());
    }

    QWidget& window = showPreferencesPage(2);
    activate(window);
    const qint64 stored = rig.graph->settingsStore().settings().historyRetention;
    auto* field = named<QLineEdit>(window, QStringLiteral("最多保留"));
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    press(field, Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible()) << "Escape in an edited field closed the window";
    EXPECT_EQ(field->text(), QLocale().toString(stored));
    press(field, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(rig.graph->settingsStore().settings().historyRetention, stored);
}

// A click on a tab selects it and leaves no ring, even where the keyboard had put one.
TEST_F(KeyboardWalkTest, AClickOnATabLeavesNoRing) {
    QWidget& window = showPreferencesPage(0);
    activate(window);
    PreferencesTabControl& tabs = preferences->controller().tabControl();
    tabs.setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(focus_ring::shows(tabs));
    const QPoint second(tabs.width() / 2, tabs.height() / 2);
    QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, second);
    settle();
    EXPECT_EQ(tabs.selectedSegment(), 1);
    EXPECT_FALSE(focus_ring::shows(tabs));
    window.close();
}

// The accessibility card of the configuration page on a desktop without a settings program we know:
// Space on it asks the opener, and its "no" is logged, not dropped.
TEST_F(KeyboardWalkTest, TheAccessibilityCardLogsASettingsProgramThatDidNotOpen) {
    QWidget& window = showPreferencesPage(1);
    activate(window);
    auto* card = qobject_cast<QAbstractButton*>(named(window, QStringLiteral("辅助功能")));
    ASSERT_NE(card, nullptr);
    card->setFocus(Qt::TabFocusReason);
    press(card, Qt::Key_Space);
    EXPECT_EQ(rig.log.entries(QStringLiteral("accessibility settings not opened")).size(), 1);
    window.hide();
}

TEST_F(KeyboardWalkTest, OnboardingAndThePausedWindow) {
    OnboardingWindowPresenter onboarding(*rig.graph);
    onboarding.configure(TutorialHooks{}, [] {});
    rig.probes.accessibility = false;
    const struct {
        AccessibilityOnboardingContext context;
        QStringList expected;
    } shows[] = {
        {AccessibilityOnboardingContext::initialAuthorization,
         {QStringLiteral("授权辅助功能"), QStringLiteral("《用户协议》"), QStringLiteral("《隐私政策》")}},
        // The walk's Return on "打开系统设置" finds no settings program here: the line below then says
        // what to run, and Tab reaches it so that the command can be selected and copied.
        {AccessibilityOnboardingContext::runtimeRevocation,
         {QStringLiteral("打开系统设置"), QStringLiteral("退出 Quillorane"),
          PermissionOnboardingModel::manualSettingsHint()}},
    };
    for (const auto& show : shows) {
        onboarding.show(show.context, false, OnboardingFocus::take);
        settle();
        QWidget* window = visibleWindowTitled(QStringLiteral("权限设置"));
        ASSERT_NE(window, nullptr);
        // Opening puts no ring anywhere.
        activate(*window);
        if (QWidget* focused = QApplication::focusWidget()) {
            EXPECT_FALSE(focus_ring::shows(*focused));
        }
        QStringList reached = names(walk(*window));
        QStringList expected = show.expected;
        reached.sort();
        expected.sort();
        EXPECT_EQ(reached.join(QLatin1Char('|')).toStdString(),
                  expected.join(QLatin1Char('|')).toStdString());
        if (show.context == AccessibilityOnboardingContext::initialAuthorization) {
            // Return follows a focused link; anywhere else it is the window's primary action (the walk
            // pressed it: a new show starts over).
            onboarding.show(show.context, false, OnboardingFocus::take);
            settle();
            window = visibleWindowTitled(QStringLiteral("权限设置"));
            ASSERT_NE(window, nullptr);
            activate(*window);
            QWidget* terms = named(*window, QStringLiteral("《用户协议》"));
            ASSERT_NE(terms, nullptr);
            terms->setFocus(Qt::TabFocusReason);
            ASSERT_NE(named(*window, QStringLiteral("授权辅助功能")), nullptr);
            press(terms, Qt::Key_Return);
            EXPECT_NE(named(*window, QStringLiteral("授权辅助功能")), nullptr)
                << "Return on a link pressed the button";
            window->setFocus(Qt::OtherFocusReason);
            press(window, Qt::Key_Return);
            EXPECT_EQ(named(*window, QStringLiteral("授权辅助功能")), nullptr)
                << "Return did not press the button";
        }
        window->hide();
    }
}

TEST_F(KeyboardWalkTest, AboutWindowOpensWithoutARing) {
    AboutWindowController controller([] { return AboutDetails::from({}, {}, QStringLiteral("ab12cd34")); },
                                     [](const QUrl&) {}, rig.clock);
    controller.show();
    QWidget& window = *controller.window();
    activate(window);
    settle();
    if (QWidget* focused = QApplication::focusWidget()) {
        EXPECT_FALSE(focus_ring::shows(*focused));
    }
    const QStringList reached = names(walk(window));
    for (const QString& name : {QStringLiteral("关闭"), QStringLiteral("用户协议"),
                                QStringLiteral("隐私政策"), QStringLiteral("官网")}) {
        EXPECT_TRUE(reached.contains(name)) << name.toStdString();
    }
    window.close();
}

} // namespace
} // namespace quill
