/*
 * Drives a rig made of a virtual clock, a simulated desktop and editor field, a scripted model and
 * recorded logs, toasts and history through whole word replacements. A typical test scripts an
 * answer, types a word with two spaces, lets time pass with rig.wait, then compares the field text
 * with what the flow logged, sent and stored. Tests of interruptions wait less than the answer's
 * delay, act, and then wait past it, so a late answer would show up. Log messages and their
 * context values are matched literally, so rewording them in the flow breaks these tests.
 */
#include "QtPrinters.h"
#include "WordFlowRig.h"
#include "core/async/VirtualClock.h"
#include "support/Elements.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

// Compared with the complete list of toast titles, so the cancellation tests fail on different
// wording as well as on a second toast.
const QString kCancelled = QStringLiteral("已取消");

/// The realtime word flow from the physical keyboard to the field: a pinyin word, the double-space word
/// gesture, a scripted model, the replacement, and what the user does right after.
class RealtimeWordRoadTest : public ::testing::Test {
public:
    // Runs before each test on a new fixture, so buffer, blacklist and recorded requests start
    // afresh. The double space has to be set as the word gesture before a test types.
    void SetUp() override {
        rig.start();
        rig.flows.useWordGesture();
    }

    // Enters the word and the gesture as key input, not by setting the field, so the flow's own
    // buffer sees the letters. It does not wait for the answer: callers follow it with rig.wait.
    void typeWordAndGesture(const QString& word) {
        rig.type(word);
        rig.doubleSpace();
    }

    // Declared before rig because members are built in declaration order and rig is constructed
    // from it. Destruction runs in reverse, so the clock also outlives the rig.
    VirtualClock clock;
    WordFlowRig rig{clock};
};

TEST_F(RealtimeWordRoadTest, NihaoAndTwoSpacesBecomeHelloAndOneSpace) {
    rig.realtimeModel.answerOk(QStringLiteral("Hello"));
    typeWordAndGesture(QStringLiteral("nihao"));
    rig.wait(3s);

    EXPECT_EQ(rig.field().text(), QStringLiteral("Hello "));
    // An ASSERT, not an EXPECT: the lines below read the first request, which must exist.
    ASSERT_EQ(rig.realtimeModel.requests.size(), 1);
    EXPECT_EQ(test::firstOf(rig.realtimeModel.requests).rawInput, QStringLiteral("nihao"));
    EXPECT_EQ(test::firstOf(rig.realtimeModel.requests).syllabified, QStringLiteral("ni'hao"));
    // A delivered answer is confirmed to the model; the cancellation tests expect this list to
    // stay empty.
    EXPECT_EQ(rig.realtimeModel.confirmed.size(), 1);
    ASSERT_EQ(rig.history.rows.size(), 1);
    EXPECT_EQ(test::firstOf(rig.history.rows).original, QStringLiteral("nihao"));
    EXPECT_EQ(test::firstOf(rig.history.rows).translation, QStringLiteral("Hello"));
    // Seven deletions are the five letters of "nihao" plus the two gesture spaces. Typing "Hello"
    // and one space then gives the text checked above.
    EXPECT_EQ(rig.logs.contexts(QStringLiteral("[realtime] translated"))
                  .first()
                  .value(QStringLiteral("delete_count")),
              QJsonValue(7));
    EXPECT_TRUE(rig.commandModel.requests.isEmpty()) << "the double space is the word gesture here";
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
}

TEST_F(RealtimeWordRoadTest, ToastFeedbackModeTypesNoLoadingDots) {
    ASSERT_TRUE(
        rig.settingsStore.update([](AppSettings& s) { s.realtimeFeedbackMode = RealtimeFeedbackMode::toast; })
            .ok());
    QStringList fieldTexts;
    // Samples the field at every log message, since the final text alone would not reveal dots
    // that were typed and removed again in between.
    rig.logs.onMessage = [&](const QString&) { fieldTexts << rig.field().text(); };
    rig.realtimeModel.answerOk(QStringLiteral("Hello"), 500ms);
    typeWordAndGesture(QStringLiteral("nihao"));
    rig.wait(3s);
    // The callback refers to the local list, while rig lives on until the fixture is destroyed.
    // Clearing it here keeps a later log message from writing to a list that is gone.
    rig.logs.onMessage = {};

    EXPECT_EQ(rig.field().text(), QStringLiteral("Hello "));
    // Counts keys posted by the flow, not those the user typed: 7 deletions for "nihao" and two
    // spaces, then 6 characters for "Hello" and its space.
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 7 + 6) << "the deletions and the English only";
    // Neither the pinyin nor the answer contains a dot, so a dot in a sample can only come from a
    // loading animation.
    for (const auto& text : fieldTexts) {
        EXPECT_FALSE(text.contains(QLatin1Char('.'))) << text.toStdString();
    }
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
}

TEST_F(RealtimeWordRoadTest, UndoWithinFiveSecondsBlacklistsTheWordInThatApplicationOnly) {
    rig.realtimeModel.answerOk(QStringLiteral("Hello"));
    typeWordAndGesture(QStringLiteral("nihao"));
    // Long enough for the replacement to land, yet short enough to keep the undo inside the
    // five-second window.
    rig.wait(1500ms);
    ASSERT_EQ(rig.field().text(), QStringLiteral("Hello "));

    rig.flows.undo();
    // The editor's undo brings the typed word back.
    rig.field().setText(QStringLiteral("nihao  "));
    rig.wait(100ms);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[realtime] cmd-z → blacklist")), 1);
    // The undo also puts the word back into the buffer, so the double space below acts on "nihao"
    // without it being typed again.
    EXPECT_EQ(rig.flows.buffer.currentToken, QStringLiteral("nihao"));

    rig.doubleSpace();
    rig.wait(2s);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[realtime] SKIP (undo blacklist)")), 1);
    EXPECT_EQ(rig.realtimeModel.requests.size(), 1) << "not sent again in this application";
    // The skipped gesture leaves its spaces in place: two from the restored text and two new ones
    // make four.
    EXPECT_EQ(rig.field().text(), QStringLiteral("nihao    "));

    rig.flows.switchToOtherApplication();
    rig.wait(100ms);
    rig.realtimeModel.answerOk(QStringLiteral("Hello"));
    typeWordAndGesture(QStringLiteral("nihao"));
    rig.wait(3s);
    // The count runs over the whole test: one request from the first application and one from the
    // second, none for the blacklisted attempt.
    EXPECT_EQ(rig.realtimeModel.requests.size(), 2);
    EXPECT_EQ(rig.field().text(), QStringLiteral("Hello "));
}

TEST_F(RealtimeWordRoadTest, LettersTypedDuringTheWaitAccumulateAndTheDeliveryIsCancelled) {
    // Toast feedback: nothing is typed while the model works, so the letters simply continue the text.
    ASSERT_TRUE(
        rig.settingsStore.update([](AppSettings& s) { s.realtimeFeedbackMode = RealtimeFeedbackMode::toast; })
            .ok());
    rig.realtimeModel.answerOk(QStringLiteral("Hello"), 800ms);
    typeWordAndGesture(QStringLiteral("nihao"));
    // Half of the 800 ms answer delay, so the request is out but unanswered when the next letters
    // arrive. The assertion below proves the first half of that.
    rig.wait(400ms);
    ASSERT_EQ(rig.realtimeModel.requests.size(), 1);
    rig.type(QStringLiteral("wo"));
    rig.wait(2s);

    EXPECT_EQ(rig.logs.contexts(QStringLiteral("[realtime] ACCUMULATE (user continued)")).size(), 1);
    EXPECT_EQ(rig.realtimeModel.cancelled.size(), 1);
    EXPECT_TRUE(rig.realtimeModel.confirmed.isEmpty());
    EXPECT_EQ(rig.field().text(), QStringLiteral("nihao  wo"));
    EXPECT_TRUE(rig.history.rows.isEmpty());
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
    // The buffer holds only the letters typed after the gesture; "nihao" is no longer part of the
    // current word.
    EXPECT_EQ(rig.flows.buffer.currentToken, QStringLiteral("wo"));

    // The kept result refuses the next gesture once; the word after it converts again.
    rig.doubleSpace();
    rig.wait(1s);
    EXPECT_EQ(rig.logs.contexts(QStringLiteral("[realtime] current word skipped")).size(), 1);
    rig.realtimeModel.answerOk(QStringLiteral("I"));
    typeWordAndGesture(QStringLiteral("wo"));
    rig.wait(3s);
    EXPECT_EQ(rig.realtimeModel.requests.size(), 2);
    // The first "wo" keeps its two spaces because its gesture was refused. Only the second "wo"
    // and its spaces, four characters, give way to "I" and one space.
    EXPECT_EQ(rig.field().text(), QStringLiteral("nihao  wo  I "));
}

// Same timing as the previous test but with the feedback mode left at its default. Here a single
// letter cancels the word with a toast, where toast mode let the letters accumulate silently.
TEST_F(RealtimeWordRoadTest, KeyPressDuringTheInlineLoadingCancelsTheWord) {
    // The loading animation owns the field: physical input during it invalidates the word.
    rig.realtimeModel.answerOk(QStringLiteral("Hello"), 800ms);
    typeWordAndGesture(QStringLiteral("nihao"));
    rig.wait(400ms);
    rig.type(QStringLiteral("w"));
    rig.wait(2s);

    EXPECT_EQ(rig.toastLog->titles(), QStringList{kCancelled});
    EXPECT_EQ(rig.logs.count(QStringLiteral("[realtime] superseded")), 1);
    // Checks only that the answer never arrives; the exact text left after the interrupted
    // animation is not fixed by this test.
    EXPECT_FALSE(rig.field().text().contains(QStringLiteral("Hello")));
    EXPECT_TRUE(rig.history.rows.isEmpty());
}

TEST_F(RealtimeWordRoadTest, ClickOrApplicationSwitchDuringTheWaitCancels) {
    struct Case {
        const char* name;
        std::function<void(WordFlowRig&)> interrupt;
    };
    const QList<Case> cases{
        {"click", [](WordFlowRig& r) { r.desktop.keyboard().click(); }},
        {"application switch", [](WordFlowRig& r) { r.flows.switchToOtherApplication(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one rig, and a case may leave another application in front. Going back
        // to the editor first keeps the cases independent of their order.
        rig.desktop.activate(rig.editor.pid);
        rig.field().setText(QString());
        rig.wait(500ms);
        // Toasts and logs are cleared after the settling wait, so the counts of exactly one below
        // belong to this case alone.
        rig.toastLog->shown.clear();
        rig.logs.clear();
        rig.realtimeModel.answerOk(QStringLiteral("Hello"), 800ms);
        typeWordAndGesture(QStringLiteral("nihao"));
        rig.wait(400ms);
        // Shows that the word was really under way before the interruption; otherwise the case
        // could pass without cancelling anything.
        ASSERT_EQ(rig.logs.count(QStringLiteral("[realtime] TRANSLATE")), 1);
        c.interrupt(rig);
        rig.wait(2s);

        EXPECT_EQ(rig.toastLog->titles(), QStringList{kCancelled});
        EXPECT_EQ(rig.logs.count(QStringLiteral("[realtime] superseded")), 1);
        EXPECT_FALSE(rig.field().text().contains(QStringLiteral("Hello")));
    }
    // Confirmations and history are not cleared between cases, so one check after the loop covers
    // both.
    EXPECT_TRUE(rig.realtimeModel.confirmed.isEmpty());
    EXPECT_TRUE(rig.history.rows.isEmpty());
}

// Select all and delete empty the field: the word after them is the whole word, and the replacement
// deletes exactly it and its two spaces.
TEST_F(RealtimeWordRoadTest, SelectAllAndDeleteBeforeTheWordLeaveOnlyTheWordToReplace) {
    rig.realtimeModel.answerOk(QStringLiteral("Hello"));
    rig.type(QStringLiteral("zz"));
    auto& keyboard = rig.desktop.keyboard();
    keyboard.modifierDown(keys::kCommand);
    keyboard.press(keys::kA);
    // Command must be up before Delete is pressed, so that Delete arrives as a plain key on the
    // selection.
    keyboard.modifierUp(keys::kCommand);
    keyboard.press(keys::kDelete);
    ASSERT_TRUE(rig.field().text().isEmpty());
    typeWordAndGesture(QStringLiteral("nihao"));
    rig.wait(3s);

    EXPECT_EQ(rig.field().text(), QStringLiteral("Hello "));
    const auto translate = rig.logs.contexts(QStringLiteral("[realtime] TRANSLATE"));
    ASSERT_EQ(translate.size(), 1);
    // Had the buffer kept the deleted "zz", this would be 7 and the delete count 9.
    EXPECT_EQ(translate[0].value(QStringLiteral("raw_chars")), QJsonValue(5));
    EXPECT_EQ(translate[0].value(QStringLiteral("delete_count")), QJsonValue(7));
    EXPECT_EQ(test::firstOf(rig.realtimeModel.requests).rawInput, QStringLiteral("nihao"));
}

// The field changed without keys the listener could follow (the application replaced its text): the
// replacement deletes no more than the field shows of the word, and the text before it stays.
TEST_F(RealtimeWordRoadTest, TheReplacementDeletesNoMoreThanTheFieldShowsOfTheWord) {
    rig.realtimeModel.answerOk(QStringLiteral("Hello"));
    rig.type(QStringLiteral("zz"));
    // Set directly, with no key events, so the buffer still begins with "zz" while the field does
    // not.
    rig.field().setText(QStringLiteral("keep "));
    typeWordAndGesture(QStringLiteral("nihao"));
    rig.wait(3s);

    EXPECT_EQ(rig.field().text(), QStringLiteral("keep Hello "));
    const auto bounded = rig.logs.contexts(QStringLiteral("[realtime] word bounded by the field"));
    ASSERT_EQ(bounded.size(), 1);
    // The buffer holds "zznihao", 7 characters, of which the field shows the last 5. The delete
    // count is therefore 5 plus two spaces; deleting 9 would cut "keep " down to "kee".
    EXPECT_EQ(bounded[0].value(QStringLiteral("raw_chars")), QJsonValue(7));
    EXPECT_EQ(bounded[0].value(QStringLiteral("shown_chars")), QJsonValue(5));
    EXPECT_EQ(test::firstOf(rig.logs.contexts(QStringLiteral("[realtime] TRANSLATE")))
                  .value(QStringLiteral("delete_count")),
              QJsonValue(7));
    EXPECT_EQ(test::firstOf(rig.realtimeModel.requests).rawInput, QStringLiteral("nihao"));
}

// The application emptied the field after the word was typed: nothing of it is left to replace.
TEST_F(RealtimeWordRoadTest, AWordTheFieldNoLongerShowsIsLeftAlone) {
    rig.realtimeModel.answerOk(QStringLiteral("Hello"));
    rig.type(QStringLiteral("nihao"));
    // Emptied between the word and the gesture, so the buffer still has a word to offer when the
    // double space arrives.
    rig.field().setText(QString());
    rig.doubleSpace();
    rig.wait(3s);

    // These are the user's own two spaces; the flow neither removes them nor posts a key.
    EXPECT_EQ(rig.field().text(), QStringLiteral("  "));
    EXPECT_TRUE(rig.realtimeModel.requests.isEmpty());
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0);
    const auto skipped = rig.logs.contexts(QStringLiteral("[realtime] skipped"));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].value(QStringLiteral("reason")).toString(), QStringLiteral("word_not_in_field"));
}

// The application answers that its focus is a list, not a text field: its keys are commands there, so
// nothing is typed and the user is told.
TEST_F(RealtimeWordRoadTest, AFocusThatTakesNoTextGetsNoKeys) {
    sim::SimAccessibility::Element list;
    list.pid = rig.editor.pid;
    list.role = QStringLiteral("AXList");
    list.editable = false;
    list.showsFocusedField = false;
    // The list becomes the focused element of the editor's own process, and this must happen
    // before the typing for the gesture to meet it.
    rig.ax().setFocusedElement(rig.editor.pid, rig.ax().addElement(list));
    rig.realtimeModel.answerOk(QStringLiteral("Hello"));
    typeWordAndGesture(QStringLiteral("nihao"));
    rig.wait(3s);

    // An answer is scripted, yet no request goes out: the focus is judged before the model is
    // asked, not just before the keys are posted.
    EXPECT_TRUE(rig.realtimeModel.requests.isEmpty());
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0);
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("当前焦点不是输入框，未输入")});
    const auto skipped = rig.logs.contexts(QStringLiteral("[realtime] skipped"));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].value(QStringLiteral("reason")).toString(), QStringLiteral("focus_takes_no_text"));
}

TEST_F(RealtimeWordRoadTest, UndecodableWordSendsNothing) {
    typeWordAndGesture(QStringLiteral("xyzq"));
    rig.wait(2s);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[realtime] SKIP (forced_undecodable)")), 1);
    EXPECT_TRUE(rig.realtimeModel.requests.isEmpty());
    EXPECT_EQ(rig.field().text(), QStringLiteral("xyzq  "));
    // Unlike a focus that takes no text, a word that cannot be decoded is passed over without
    // telling the user.
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
}

TEST_F(RealtimeWordRoadTest, NothingHappensWhileRealtimeIsOff) {
    // The settings are copied into the pinned slot first, because the next line changes a field
    // inside that copy. The store itself keeps its values.
    rig.flows.pinnedSettings = rig.settingsStore.settings();
    rig.flows.pinnedSettings->realtimeEnabled = false;
    typeWordAndGesture(QStringLiteral("nihao"));
    rig.wait(2s);
    EXPECT_TRUE(rig.realtimeModel.requests.isEmpty());
    EXPECT_TRUE(rig.commandModel.requests.isEmpty());
    // With realtime off the letters are not even collected, and the double space does not fall
    // through to the command model either.
    EXPECT_TRUE(rig.flows.buffer.currentToken.isEmpty());
    EXPECT_EQ(rig.field().text(), QStringLiteral("nihao  "));
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[realtime] TRANSLATE")));
}

} // namespace
