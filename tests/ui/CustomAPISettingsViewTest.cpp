/*
 * Drives the settings page for custom API configurations through its editor and reads back what
 * the page shows: captions, messages, the key, fades, scrolling and focus rings. The fixture joins
 * the editor, store and page to a fake keychain, a fake session, ready-made prompt answers and a
 * virtual clock, so a save or a connection test needs no network and no dialog. Tests of timed
 * behaviour change the editor, run queued events and move the clock with the fixture's advance,
 * then look at the widgets. Two tests do without the fixture: one clicks beside a focused field,
 * the other checks how line breaks are removed from a text.
 */
#include "ui/apieditor/CustomAPISettingsView.h"

#include "core/async/Sleep.h"
#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "presets/CustomAPIEditor.h"
#include "presets/FakeKeychain.h"
#include "presets/FakeOfficialSession.h"
#include "presets/PresetStore.h"
#include "support/CapturingLogger.h"
#include "support/ScopedDesktopFont.h"
#include "support/TextsFit.h"
#include "ui/apieditor/CustomAPIFormRow.h"
#include "ui/apieditor/CustomAPIOutsideClickFocusReset.h"
#include "ui/apieditor/CustomAPISingleLineField.h"
#include "ui/apieditor/CustomAPITestButton.h"
#include "ui/kit/FadeTransition.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/PaintedButton.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quill {

namespace {

const QString kSecret = QStringLiteral("sk-view-secret-abcdefghijklmnop");

// Answers the editor's questions at once, so a path that asks the user runs to its end inside the
// test. The default, discard, is also how a test drops a draft through confirmLeaving.
class NoPrompts final : public CustomAPIEditorPrompts {
public:
    LeaveChoice askToSaveChanges(const QString&, const QString&) override { return leaveChoice; }
    /// What the question about unsaved changes is answered with.
    LeaveChoice leaveChoice = LeaveChoice::discard;
    bool confirmRemoval(const QString&, const QString&) override { return true; }
    std::optional<QString> askForName(const QString&, const QString&) override { return std::nullopt; }
};

// Members are built in the order written and destroyed in reverse, and later ones are handed
// earlier ones: the clock comes first, the store before the editor, and both before the view.
// Moving a member above one it uses would hand out an object that is not built yet.
class CustomAPISettingsViewTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::CapturingLogger log{clock};
    DefaultsStore defaults;
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{clock};
    PresetStore store{PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}}};
    NoPrompts prompts;
    /// What the next connection test answers, a second later on the clock.
    TranslationResult nextResult = TranslationOutcome::unchanged();
    // The answer is copied when a connection test starts, not when it arrives, so nextResult has
    // to be set before editor.test(). Its default, unchanged, is shown by the page as a failed
    // test.
    CustomAPIEditor editor{store,
                           [this](LLMConnectionSnapshot, std::stop_token stop) {
                               return answerLater(clock, nextResult, std::move(stop));
                           },
                           prompts, clock};
    CustomAPISettingsView view{editor, store, clock};

    // The result and the stop token are taken by value, so the coroutine's frame keeps its own
    // copies over the wait. The clock is only referred to and must outlive the task.
    static QCoro::Task<TranslationResult> answerLater(Clock& clock, TranslationResult result,
                                                      std::stop_token stop) {
        co_await sleepFor(clock, std::chrono::seconds(1), stop);
        co_return result;
    }

    // Events run first so that work already queued can start its timers at the present time, and
    // again afterwards so that what the new time woke can finish. Several rounds are needed
    // because handling one event may queue another, such as a layout pass.
    void advance(Nanoseconds delta) {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        clock.advance(delta);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    void fill(const QString& base, const QString& model) {
        editor.update([&](APIPreset& p) {
            p.baseURL = base;
            p.modelName = model;
        });
    }
};

TEST_F(CustomAPISettingsViewTest, NewDraftShowsItsPillAndMessagesOnlyOnceABaseUrlIsTyped) {
    EXPECT_TRUE(view.pillCaptions().isEmpty());
    editor.create();
    EXPECT_EQ(view.pillCaptions(), QStringList{QStringLiteral("新配置")});
    EXPECT_EQ(view.primaryCaption(), QStringLiteral("保存并使用"));
    EXPECT_EQ(view.testCaption(), QStringLiteral("测试连接"));
    EXPECT_TRUE(view.messageText().isEmpty());
    // Plain HTTP to a host other than this machine brings the message. Emptying the URL takes it
    // away again, although the model name is still filled in.
    fill(QStringLiteral("http://10.0.0.2/v1"), QStringLiteral("m"));
    view.show();
    EXPECT_EQ(view.messageText(), QStringLiteral("请使用 HTTPS；本机服务可使用 HTTP"));
    fill(QString(), QStringLiteral("m"));
    EXPECT_TRUE(view.messageText().isEmpty());
}

// At the desktop fonts users pick (GNOME's and Xfce's "Sans 12" to "Sans 16"), each row title is as wide
// as its text, and each field and button as tall as the text it shows.
// A save the keyring refuses is told under the buttons; in a window too short for the whole form the page
// scrolls until that line is in sight, where the user clicked "save", and also when the save came from the
// question asked on leaving the page (the user was at the pills or the tab bar).
TEST_F(CustomAPISettingsViewTest, AKeyringRefusalIsScrolledIntoSight) {
    for (const bool onLeaving : {false, true}) {
        SCOPED_TRACE(onLeaving ? "saved on leaving" : "saved by the button");
        // The first pass leaves its fault set; the second has to prepare its draft without one, as
        // the first did.
        keychain.saveFaults.clear();
        QScrollArea page;
        page.setWidgetResizable(true);
        // setWidget gives the view to the scroll area, which deletes it at the end of each pass.
        // It is a second view on the fixture's editor.
        auto* shown = new CustomAPISettingsView(editor, store, clock);
        page.setWidget(shown);
        page.resize(493, 160);
        page.show();
        editor.create();
        fill(QStringLiteral("https://api.example.com/v1"), QStringLiteral("m"));
        editor.updateKey(kSecret);
        advance(std::chrono::seconds(1));
        keychain.saveFaults[QStringLiteral("quillorane.apiKey")] = secret_status::kInteractionNotAllowed;

        if (onLeaving) {
            // Starting from the top means the page has to scroll by itself to show the message.
            // confirmLeaving returns false because the save was refused, so the draft is not left
            // behind.
            page.verticalScrollBar()->setValue(0);
            prompts.leaveChoice = NoPrompts::LeaveChoice::save;
            EXPECT_FALSE(editor.confirmLeaving());
            prompts.leaveChoice = NoPrompts::LeaveChoice::discard;
        } else {
            PaintedButton* save = nullptr;
            for (auto* button : shown->findChildren<PaintedButton*>()) {
                if (button->accessibleName() == QStringLiteral("保存并使用")) {
                    save = button;
                }
            }
            ASSERT_NE(save, nullptr);
            save->click();
        }
        advance(std::chrono::seconds(1));

        const QString refusal = QStringLiteral("密钥保存失败，原配置未更改，请重试");
        ASSERT_EQ(shown->messageText(), refusal);
        const QLabel* message = nullptr;
        for (const auto* label : shown->findChildren<QLabel*>()) {
            if (label->text() == refusal) {
                message = label;
            }
        }
        ASSERT_NE(message, nullptr);
        // In the viewport's coordinates the visible part starts at 0, so contains() asks for the
        // whole label in view, not just its upper edge.
        const QRect inPage(message->mapTo(page.viewport(), QPoint(0, 0)), message->size());
        EXPECT_TRUE(page.viewport()->rect().contains(inPage))
            << "message at y " << inPage.top() << "–" << inPage.bottom() << ", page shows 0–"
            << page.viewport()->height() - 1;
        // Drops the refused draft, so that the next pass begins with a new one.
        editor.discard();
    }
}

TEST_F(CustomAPISettingsViewTest, RowTitlesAndFieldsHoldTheirTextAtLargerDesktopFonts) {
    for (const double points : {12.0, 14.0, 16.0}) {
        SCOPED_TRACE(points);
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        // The font has to be in place before the page is built. Declared before the page, it is
        // also put back only after the page is destroyed.
        const test::ScopedDesktopFont desktop(font);
        CustomAPISettingsView large(editor, store, clock);
        editor.create();
        // The page gets the height it asks for at this font, so a text that is cut off is not due
        // to a short window.
        large.resize(493, large.sizeHint().height());
        large.show();
        QCoreApplication::processEvents();
        int titles = 0;
        for (const auto* row : large.findChildren<CustomAPIFormRow*>()) {
            for (const auto* label : row->findChildren<QLabel*>()) {
                ++titles;
                EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(label->text()))
                    << label->text().toStdString();
                EXPECT_GE(label->height(), QFontMetrics(label->font()).height())
                    << label->text().toStdString();
            }
        }
        // Guards the loops above as well: had they found no labels, their checks would have passed
        // without looking at anything.
        EXPECT_EQ(titles, 4);
        for (const auto* field : large.findChildren<CustomAPISingleLineField*>()) {
            EXPECT_GE(field->height(), QFontMetrics(field->font()).height())
                << field->accessibleName().toStdString();
        }
        test::expectTextsFit(large);
        // The prompt answers discard, so the draft goes and the next font size starts with a new
        // one.
        editor.cancelTest();
        (void)editor.confirmLeaving();
    }
}

TEST_F(CustomAPISettingsViewTest, ASavedKeyIsNeverShownInFull) {
    editor.create();
    fill(QStringLiteral("https://api.example.com/v1"), QStringLiteral("gpt-4o"));
    editor.updateKey(kSecret);
    view.setShowKey(true);
    EXPECT_EQ(view.keyFieldDisplay(), kSecret); // what the user is typing may be checked
    ASSERT_TRUE(editor.save(true));
    EXPECT_EQ(view.pillCaptions(), QStringList{QStringLiteral("gpt-4o")});
    editor.beginEditing();
    for (const bool show : {false, true}) {
        view.setShowKey(show);
        // Looks for eight characters from inside the key instead of the whole key, so showing just
        // a part of it fails too.
        EXPECT_FALSE(view.keyFieldDisplay().contains(kSecret.mid(3, 8))) << show;
    }
    EXPECT_EQ(view.keyFieldDisplay(), CustomAPIEditor::maskedKey(kSecret));
    EXPECT_EQ(view.primaryCaption(), QStringLiteral("完成"));
}

// What the page shows changes over 0.18 s ease-in-out while it is on screen: the form and a failed test's
// report fade in and out, the test button cross-fades between its looks, a pill joining the row fades in
// and the row scrolls it to its trailing edge. With reduced motion every change is at once.
TEST_F(CustomAPISettingsViewTest, ChangesFadeAndScrollOverTheShortEaseInOut) {
    using namespace std::chrono_literals;
    // Reads the settings of the animation's latest run, not its progress, so it can also be called
    // after the clock has moved, as for the report below.
    const auto expectFade = [](const ClockAnimation& animation, double from, double to) {
        EXPECT_DOUBLE_EQ(animation.startValue(), from);
        EXPECT_DOUBLE_EQ(animation.target(), to);
        EXPECT_DOUBLE_EQ(animation.seconds(), 0.18);
        EXPECT_EQ(animation.curve(), motion::kEaseInOut);
    };
    // Four long names make the row of pills wider than the 300 given to the window, so the fifth
    // pill needs scrolling.
    for (int i = 0; i < 4; ++i) {
        editor.create();
        fill(QStringLiteral("https://api.example.com/v1"),
             QStringLiteral("a-rather-long-model-name-%1").arg(i));
        editor.updateKey(kSecret);
        ASSERT_TRUE(editor.save(true));
    }
    view.resize(300, 500);
    view.show();
    advance(1s);
    ASSERT_FALSE(view.formFade().isShown()); // saving closed the form

    editor.create();
    expectFade(view.formFade().opacity(), 0.0, 1.0);
    // 100 of the 180 ms, so the opacity must lie strictly between its two ends.
    advance(100ms);
    EXPECT_GT(view.formFade().opacity().value(), 0.0);
    EXPECT_LT(view.formFade().opacity().value(), 1.0);
    const qsizetype last = view.pillCaptions().size() - 1;
    ASSERT_EQ(view.pillCaptions().at(last), QStringLiteral("新配置"));
    ASSERT_NE(view.pillFade(last), nullptr);
    EXPECT_EQ(view.pillFade(0), nullptr); // the saved ones stay as they were
    expectFade(view.pillFade(last)->opacity(), 0.0, 1.0);
    const ClockAnimation& scroll = view.pillScroll(); // started once the row laid out its new pill
    EXPECT_DOUBLE_EQ(scroll.seconds(), 0.18);
    EXPECT_EQ(scroll.curve(), motion::kEaseInOut);
    EXPECT_GT(scroll.target(), scroll.startValue());
    // The scroll starts later than the fades, after the layout, but these 200 ms alone cover its
    // 180.
    advance(200ms);
    EXPECT_DOUBLE_EQ(scroll.value(), scroll.target());
    EXPECT_DOUBLE_EQ(view.pillFade(last)->opacity().value(), 1.0);
    EXPECT_DOUBLE_EQ(view.formFade().opacity().value(), 1.0);

    fill(QStringLiteral("https://api.example.com/v1"), QStringLiteral("m"));
    // The spinner is there when the call returns, before time passes. The answer follows a second
    // later and is still the fixture's default.
    editor.test();
    EXPECT_EQ(view.testButton().look().mark, CustomAPITestButton::Mark::spinner);
    expectFade(view.testButton().crossfade(), 0.0, 1.0);
    advance(1s); // the test fails
    EXPECT_EQ(view.testButton().look().mark, CustomAPITestButton::Mark::retry);
    EXPECT_TRUE(view.reportFade().isShown());
    expectFade(view.reportFade().opacity(), 0.0, 1.0);
    advance(200ms);
    EXPECT_DOUBLE_EQ(view.reportFade().opacity().value(), 1.0);

    TranslationOutput hello;
    hello.text = QStringLiteral("Hello");
    nextResult = TranslationOutcome::ok(hello);
    editor.test();
    advance(1s);
    EXPECT_EQ(view.testCaption(), QStringLiteral("连接成功"));
    expectFade(view.testButton().crossfade(), 0.0, 1.0);
    expectFade(view.reportFade().opacity(), 1.0, 0.0);
    // The success caption is temporary: two seconds later the button has its plain look again, and
    // the report has finished fading out.
    advance(2s);
    EXPECT_EQ(view.testCaption(), QStringLiteral("测试连接"));
    EXPECT_EQ(view.testButton().look().mark, CustomAPITestButton::Mark::none);
    EXPECT_FALSE(view.reportFade().isShown());

    editor.setEditing(false);
    expectFade(view.formFade().opacity(), 1.0, 0.0);
    advance(200ms);
    EXPECT_FALSE(view.formFade().isShown());

    // The preference is shared by the whole process, so it is switched back at the end. The checks
    // in between are EXPECTs, which do not leave the test early.
    MotionPreferences::shared().setReduceMotion(true);
    editor.setEditing(true);
    EXPECT_DOUBLE_EQ(view.formFade().opacity().value(), 1.0);
    EXPECT_TRUE(view.formFade().isShown());
    MotionPreferences::shared().setReduceMotion(false);
}

// The keyboard's ring runs round the test button's caption and marks and round the format's name,
// never across them, in each look the test button takes.
TEST_F(CustomAPISettingsViewTest, FocusRingsRunOutsideTextAndMarks) {
    using namespace std::chrono_literals;
    focus_ring::watchFocusChanges();
    editor.create();
    fill(QStringLiteral("https://api.example.com/v1"), QStringLiteral("m"));
    view.resize(400, 600);
    view.show();
    QApplication::setActiveWindow(&view);
    // Keyboard focus counts only in the active window, and activation comes from the window
    // system, so this waits in real time, up to 2000 ms, not on the virtual clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isActiveWindow(); }, 2000));
    advance(1s);
    PaintedButton* provider = nullptr;
    for (auto* button : view.findChildren<PaintedButton*>()) {
        if (button->accessibleName() == QStringLiteral("接口格式")) {
            provider = button;
        }
    }
    ASSERT_NE(provider, nullptr);
    PaintedButton& test = view.testButton().button();

    // Grabs the widget without and with keyboard focus and takes the pixels that differ as the
    // ring. The clock is not advanced between the two pictures. A failed ASSERT in here returns
    // from the lambda only, and the test goes on with the next look.
    const auto expectRingClear = [&](QWidget& widget, const char* what) {
        view.setFocus(Qt::OtherFocusReason);
        const QImage plain = widget.grab().toImage();
        widget.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(focus_ring::shows(widget)) << what;
        const QImage ringed = widget.grab().toImage();
        // The box around everything that differs from the top left pixel, which stands for the
        // background. Uniting with an empty rectangle gives the other one, so the first such pixel
        // starts the box.
        QRect ink;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixel(x, y) != plain.pixel(0, 0)) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        ASSERT_FALSE(ink.isEmpty()) << what;
        int ring = 0;
        int across = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixel(x, y) != ringed.pixel(x, y)) {
                    ++ring;
                    // Gaps between letters belong to the box too, so a ring running between them
                    // counts as crossing.
                    across += ink.contains(x, y) ? 1 : 0;
                }
            }
        }
        EXPECT_GT(ring, 0) << what << ": no ring";
        EXPECT_EQ(across, 0) << what << ": the ring crosses the text or its mark";
    };

    expectRingClear(*provider, "format");
    expectRingClear(test, "test");
    editor.test();
    // Past the 180 ms cross-fade but short of the answer at one second, so the picture holds the
    // spinner alone.
    advance(200ms);
    ASSERT_EQ(view.testButton().look().mark, CustomAPITestButton::Mark::spinner);
    expectRingClear(test, "spinner");
    advance(1s); // the test fails
    ASSERT_EQ(view.testButton().look().mark, CustomAPITestButton::Mark::retry);
    advance(200ms);
    expectRingClear(test, "retry");
    TranslationOutput hello;
    hello.text = QStringLiteral("Hello");
    nextResult = TranslationOutcome::ok(hello);
    editor.test();
    advance(1s);
    // Past the cross-fade, yet within the two seconds after which the success look goes away.
    advance(200ms);
    ASSERT_EQ(view.testButton().look().mark, CustomAPITestButton::Mark::check);
    expectRingClear(test, "check");
}

// The watch over the whole application is there only while the page is shown: a click on empty space
// ends editing then, and does nothing while the page is hidden (another page of the window in front).
TEST(CustomAPIOutsideClickFocusResetTest, AClickOnEmptySpaceEndsEditingOnlyWhileThePageIsShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new QWidget;
    auto* pageField = new QLineEdit(page);
    auto* pageBlank = new QWidget(page);
    auto* otherField = new QLineEdit;
    auto* otherBlank = new QWidget;
    layout->addWidget(page);
    layout->addWidget(otherField);
    layout->addWidget(otherBlank);
    new CustomAPIOutsideClickFocusReset(*page);
    window.show();
    QApplication::setActiveWindow(&window);
    // sendEvent passes the application's event filters before the target gets the press, which
    // lets a watch over the whole application see it. A plain QWidget takes no focus on a click,
    // so Qt alone would leave the field focused.
    const auto click = [](QWidget* target) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    struct Case {
        const char* name;
        bool pageShown;
        QLineEdit* field;
        QWidget* target;
        bool keepsFocus;
    };
    // The order matters at the end: the page is hidden and then shown again, so the watch has to
    // stop and come back. The hidden case uses the field beside the page, since one inside a
    // hidden page could not hold the focus.
    for (const Case& c : {Case{"empty space in the page", true, pageField, pageBlank, false},
                          Case{"empty space beside the page", true, otherField, otherBlank, false},
                          Case{"the field itself", true, pageField, pageField, true},
                          Case{"page hidden", false, otherField, otherBlank, true},
                          Case{"page shown again", true, pageField, pageBlank, false}}) {
        page->setVisible(c.pageShown);
        c.field->setFocus();
        // If the field had no focus before the click, the cases that expect it to be lost would
        // pass without a reset.
        ASSERT_TRUE(c.field->hasFocus()) << c.name;
        click(c.target);
        EXPECT_EQ(c.field->hasFocus(), c.keepsFocus) << c.name;
    }
}

// The caret moves back by the number of removed characters in front of it. In the second case
// position 7 is just before the c, with three break characters ahead of it, so it becomes 4, still
// before the c. The Unicode line separator U+2028 is removed like a newline.
TEST(CustomAPISingleLineFieldTest, LineBreaksAreRemovedAndTheCaretKeepsItsPlace) {
    struct Case {
        QString raw;
        int caret;
        QString text;
        int newCaret;
    };
    for (const auto& c : {Case{QStringLiteral("abc\ndef"), 7, QStringLiteral("abcdef"), 6},
                          Case{QStringLiteral("ab\r\nXY\ncd"), 7, QStringLiteral("abXYcd"), 4},
                          Case{QStringLiteral("plain"), 2, QStringLiteral("plain"), 2},
                          Case{QStringLiteral("a\u2028b"), 3, QStringLiteral("ab"), 2}}) {
        const auto [text, caret] = CustomAPISingleLineField::cleaned(c.raw, c.caret);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(caret, c.newCaret);
    }
}

} // namespace

} // namespace quill
