#include "core/async/VirtualClock.h"
#include "ui/tutorial/FirstRunTutorialContent.h"
#include "ui/tutorial/FirstRunTutorialTextField.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

const QString kSentence = FirstRunTutorialContent::kPracticeSentence;

class PracticeFieldTest : public ::testing::Test {
protected:
    VirtualClock clock;
    FirstRunTutorialTextField field{clock, kSentence};
    int presses = 0;
    int doubles = 0;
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
        QCoreApplication::processEvents();
    }
};

TEST_F(PracticeFieldTest, FirstSpaceIsTypedSecondFiresAndLaterOnesAreSwallowed) {
    space();
    EXPECT_EQ(field.text(), kSentence + QLatin1Char(' '));
    EXPECT_EQ(edits, QStringList{kSentence + QLatin1Char(' ')});
    clock.advance(300ms);
    space();
    EXPECT_EQ(field.text(), kSentence + QLatin1Char(' '));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(doubles, 1);
    space();
    space();
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(field.text(), kSentence + QLatin1Char(' '));

    // Only switching the gesture off and on again unlocks it.
    field.setAllowsGesture(false);
    field.setAllowsGesture(true);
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
    field.setCursorPosition(3);
    space();
    EXPECT_EQ(field.text(), kSentence);
    EXPECT_EQ(doubles, 0);
}

TEST_F(PracticeFieldTest, EditsWhileTheGestureIsNotWantedAreUndone) {
    field.setAllowsGesture(false);
    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_EQ(field.text(), kSentence);
    EXPECT_TRUE(edits.isEmpty());
}

} // namespace
} // namespace quill
