/*
 * Drives a real FirstRunTutorialTextField with synthetic key clicks while a VirtualClock supplies
 * the time, so the double-space interval is tested without waiting. The fixture's counters and
 * lists are filled by the field's callbacks, and the tests compare them with the text, the caret
 * and the recognizer's pending press. The gesture must be allowed and the practice sentence shown
 * before a space can count. Once a double space has fired, the field stays locked until the
 * gesture is switched off and on.
 */
#include "core/async/VirtualClock.h"
#include "ui/tutorial/FirstRunTutorialContent.h"
#include "ui/tutorial/FirstRunTutorialTextField.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

const QString kSentence = FirstRunTutorialContent::kPracticeSentence;

// The clock is declared before the field because the field is constructed from it; members are
// destroyed in reverse order, so the clock also outlives the field.
class PracticeFieldTest : public ::testing::Test {
protected:
    VirtualClock clock;
    FirstRunTutorialTextField field{clock, kSentence};
    int presses = 0;
    int doubles = 0;
    // Collects the text of each onEdited call, so a swallowed or undone key shows up as a missing
    // entry.
    QStringList edits;

    void SetUp() override {
        field.onSpacePress = [this] { ++presses; };
        field.onDoubleSpace = [this] { ++doubles; };
        field.onEdited = [this](const QString& text) { edits.append(text); };
        field.setAllowsGesture(true);
        field.setDisplayedText(kSentence);
        field.show();
        field.setFocus();
    }

    void space() {
        QTest::keyClick(&field, Qt::Key_Space);
        // Runs whatever the key click left queued, so the checks that follow see the settled
        // field.
        QCoreApplication::processEvents();
    }
};

TEST_F(PracticeFieldTest, FirstSpaceIsTypedSecondFiresAndLaterOnesAreSwallowed) {
    space();
    EXPECT_EQ(field.text(), kSentence + QLatin1Char(' '));
    EXPECT_EQ(edits, QStringList{kSentence + QLatin1Char(' ')});
    // Exactly 300 ms still counts as a double space; the next test shows 310 ms does not.
    clock.advance(300ms);
    space();
    EXPECT_EQ(field.text(), kSentence + QLatin1Char(' '));
    // The second press is swallowed as text but still reported as a press, hence two presses and
    // one typed space.
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(doubles, 1);
    space();
    space();
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(field.text(), kSentence + QLatin1Char(' '));

    // Only switching the gesture off and on again unlocks it.
    field.setAllowsGesture(false);
    field.setAllowsGesture(true);
    // The field still ends in the typed space, so the bare sentence is put back for the next first
    // press.
    field.setDisplayedText(kSentence);
    space();
    clock.advance(100ms);
    space();
    EXPECT_EQ(doubles, 2);
}

TEST_F(PracticeFieldTest, SlowSecondPressAndMisplacedCaretDoNotFire) {
    space();
    clock.advance(310ms);
    space();
    EXPECT_EQ(doubles, 0);
    EXPECT_EQ(field.text(), kSentence + QLatin1Char(' '));

    field.setDisplayedText(kSentence);
    // With the caret inside the sentence a space is swallowed, so the text stays as it was.
    field.setCursorPosition(3);
    space();
    EXPECT_EQ(field.text(), kSentence);
    EXPECT_EQ(doubles, 0);
}

// A pending first press is dropped by a key that goes elsewhere (a space too: the field has no focus then)
// and by the end of editing, as it is by clicks; the next space in the field then starts afresh.
TEST_F(PracticeFieldTest, KeysElsewhereAndTheEndOfEditingDropAPendingFirstPress) {
    // Qt gives keyboard focus to widgets of the active window, and the end-of-editing case needs
    // the field to really gain and lose it.
    QApplication::setActiveWindow(&field);
    ASSERT_TRUE(QTest::qWaitFor([this] { return field.isActiveWindow(); }, 2000));
    QLineEdit elsewhere;
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a key elsewhere", [&] { QTest::keyClick(&elsewhere, Qt::Key_A); }},
        {"a space elsewhere", [&] { QTest::keyClick(&elsewhere, Qt::Key_Space); }},
        {"the end of editing",
         [&] {
             field.clearFocus();
             field.setFocus();
         }},
    };
    for (const auto& c : cases) {
        field.setDisplayedText(kSentence);
        field.setFocus();
        space();
        // Checked before acting; without a pending press the check after the act would pass for
        // nothing.
        ASSERT_TRUE(field.recognizer().armedAt.has_value()) << c.name;
        c.act();
        EXPECT_FALSE(field.recognizer().armedAt.has_value()) << c.name;
        clock.advance(100ms);
        space(); // within the interval of the first press, but that one is gone
        EXPECT_EQ(doubles, 0) << c.name;
    }
}

// Tab into the field leaves the caret at the end of the sentence, so the double space works at once; a
// press that cannot count says why.
TEST(PracticeFieldFocusTest, TabLeavesTheCaretAtTheEndAndRefusedPressesSayWhy) {
    // Declared before the window, which owns both edits as their parent and deletes them first, so
    // the clock outlives the field.
    VirtualClock clock;
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* field = new FirstRunTutorialTextField(clock, kSentence, &window);
    field->move(0, 40);
    int doubles = 0;
    QList<FirstRunTutorialTextField::Refusal> refusals;
    field->onDoubleSpace = [&] { ++doubles; };
    field->onSpaceRefused = [&](FirstRunTutorialTextField::Refusal why) { refusals.append(why); };
    field->setAllowsGesture(true);
    field->setDisplayedText(kSentence);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 2000));
    const auto space = [&] {
        QTest::keyClick(field, Qt::Key_Space);
        QCoreApplication::processEvents();
    };

    // Qt's focus chain is a ring, so with two widgets both Tab and Backtab lead from the first
    // edit to the field. A plain QLineEdit selects its whole text on such a focus change, which
    // the field has to avoid.
    for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(before, key);
        ASSERT_TRUE(field->hasFocus()) << key;
        EXPECT_FALSE(field->hasSelectedText()) << key;
        EXPECT_EQ(field->cursorPosition(), kSentence.size()) << key;
    }
    space();
    clock.advance(100ms);
    space();
    EXPECT_EQ(doubles, 1);
    EXPECT_TRUE(refusals.isEmpty());

    field->setAllowsGesture(false);
    field->setAllowsGesture(true);
    field->setDisplayedText(kSentence);
    // Selecting all puts the caret at the end, yet the press is refused as caretNotAtEnd: a
    // selection counts as a misplaced caret, since a typed space would replace it.
    field->selectAll();
    space();
    field->setCursorPosition(2);
    space();
    // One character short of the sentence is enough for textChanged.
    field->setDisplayedText(kSentence.left(kSentence.size() - 1));
    space();
    EXPECT_EQ(refusals, (QList{FirstRunTutorialTextField::Refusal::caretNotAtEnd,
                               FirstRunTutorialTextField::Refusal::caretNotAtEnd,
                               FirstRunTutorialTextField::Refusal::textChanged}));
    EXPECT_EQ(doubles, 1);
}

// With the gesture off, a typed letter is taken back and onEdited stays silent, so a listener does
// not see the passing change.
TEST_F(PracticeFieldTest, EditsWhileTheGestureIsNotWantedAreUndone) {
    field.setAllowsGesture(false);
    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_EQ(field.text(), kSentence);
    EXPECT_TRUE(edits.isEmpty());
}

} // namespace
} // namespace quill
