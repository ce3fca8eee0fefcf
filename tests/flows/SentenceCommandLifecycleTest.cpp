#include "DesktopRig.h"
#include "QtPrinters.h"
#include "RecordingHistory.h"
#include "ScriptedTranslator.h"
#include "core/async/VirtualClock.h"
#include "platform/AXAttribute.h"
#include "support/UnreadFocus.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");

/// The sentence command over a scripted model on the simulated desktop.
class SentenceCommandTest : public ::testing::Test {
protected:
    void SetUp() override { rig.startSentenceCommand(translator, history); }

    SentenceCommandCoordinator& coordinator() { return rig.coordinator(); }

    /// Types the sentence and makes the gesture; the model answers `kEnglish` after `modelDelay`.
    void gesture(Nanoseconds modelDelay = 200ms) {
        rig.type(kTyped);
        translator.answerOk(kEnglish, {}, modelDelay);
        rig.doubleSpace();
    }
    /// Waits until the loading mark shows in the field.
    void waitForLoading() {
        ASSERT_TRUE(rig.waitUntil([this] { return rig.field().text().endsWith(QStringLiteral("..")); }, 2s));
    }
    /// Why the command was interrupted, named by its one terminal line (an abort, or a completion by the
    /// clipboard after it); empty unless exactly one line ended it.
    [[nodiscard]] QString interruption() const {
        const auto aborted = rig.logs.contexts(QStringLiteral("[sentence-command] aborted"));
        const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        if (aborted.size() + completed.size() != 1) {
            return {};
        }
        return aborted.isEmpty() ? completed[0].value(QStringLiteral("reason")).toString()
                                 : aborted[0].value(QStringLiteral("reason")).toString();
    }
    /// A gesture token of the current input session.
    SentenceCommandToken currentToken(int offsetMs = 0) {
        SentenceCommandToken token;
        token.activitySequence = rig.tap.physicalActivitySequence();
        token.processID = static_cast<std::int32_t>(rig.editor.pid);
        token.triggeredAt = clock.now().addMSecs(offsetMs);
        token.expectedVisibleTrailingSpaces = 1;
        return token;
    }

    VirtualClock clock;
    ScriptedTranslator translator{clock};
    RecordingHistory history;
    DesktopRig rig{clock};
};

TEST_F(SentenceCommandTest, AnsweredSentenceIsTypedInPlaceWithItsLatencies) {
    gesture();
    rig.wait(3s);
    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
    ASSERT_EQ(history.rows.size(), 1);
    EXPECT_EQ(history.rows[0].original, kTyped);
    EXPECT_EQ(history.rows[0].translation, kEnglish);
    EXPECT_EQ(history.rows[0].appBundleID, rig.editor.bundleIdentifier);
    ASSERT_EQ(translator.requests.size(), 1);
    EXPECT_TRUE(translator.requests[0].proofreadAfterTranslation);
    EXPECT_FALSE(translator.requests[0].includeChineseTranslation);
    ASSERT_TRUE(translator.requests[0].context);
    for (const auto& block : translator.requests[0].context->blocks) {
        EXPECT_EQ(block.source, ContextSource::metadata); // never field text, clipboard or history
    }
    EXPECT_EQ(translator.confirmed.size(), 1);
    EXPECT_FALSE(rig.visibleToast());
    EXPECT_FALSE(coordinator().isRunning());
    EXPECT_FALSE(coordinator().activeSentenceCommandRequest());

    // The history keeps the time to the first typed character; the completion line the time to the end.
    const auto first = rig.logs.contexts(QStringLiteral("[latency] first_output_dispatched"));
    const auto done = rig.logs.contexts(QStringLiteral("[latency] replacement_completed"));
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(history.rows[0].latencyMs, first[0].value(QStringLiteral("elapsed_ms")).toInteger());
    EXPECT_LT(history.rows[0].latencyMs, done[0].value(QStringLiteral("elapsed_ms")).toInteger());
    EXPECT_EQ(done[0].value(QStringLiteral("source")).toString(), QStringLiteral("accessibility"));
}

TEST_F(SentenceCommandTest, EscapeDuringTheLoadingErasesItFromTheUntouchedField) {
    gesture(10s);
    waitForLoading();
    rig.desktop.keyboard().press(keys::kEscape);
    rig.wait(2s);
    EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' '));
    const auto aborted = rig.logs.contexts(QStringLiteral("[sentence-command] aborted"));
    ASSERT_EQ(aborted.size(), 1);
    EXPECT_EQ(aborted[0].value(QStringLiteral("reason")).toString(), QStringLiteral("escape"));
    EXPECT_FALSE(aborted[0].contains(QStringLiteral("key_code")));
    EXPECT_EQ(translator.cancelledCalls, 1); // the request itself was cancelled
    EXPECT_TRUE(history.rows.isEmpty());
    EXPECT_FALSE(rig.visibleToast());
    EXPECT_FALSE(rig.tap.isExclusiveSentenceReplay());
}

TEST_F(SentenceCommandTest, AKeyDuringTheLoadingLeavesTheEditedFieldAlone) {
    gesture(10s);
    waitForLoading();
    const QString before = rig.field().text();
    rig.desktop.keyboard().press(keys::kX);
    rig.wait(2s);
    EXPECT_EQ(rig.field().text(), before + QLatin1Char('x')); // the field no longer verifiably holds the mark
    const auto aborted = rig.logs.contexts(QStringLiteral("[sentence-command] aborted"));
    ASSERT_EQ(aborted.size(), 1);
    EXPECT_EQ(aborted[0].value(QStringLiteral("reason")).toString(), QStringLiteral("keyboard"));
    EXPECT_EQ(aborted[0].value(QStringLiteral("key_code")).toInt(), keys::kX);
    EXPECT_TRUE(history.rows.isEmpty());
}

// The answer comes with the focus on another element and the loading marks still in the field: the field
// holds neither the sentence as typed nor the English, so the English goes to the clipboard and the
// user is told what the field holds, in the one line that ends the command.
TEST_F(SentenceCommandTest, FocusMovingToAnotherElementWhileTheModelWorksLeavesTheEnglishOnTheClipboard) {
    gesture(1s);
    waitForLoading();
    sim::SimAccessibility::Element other;
    other.pid = rig.editor.pid;
    other.showsFocusedField = false;
    rig.ax().setFocusedElement(rig.editor.pid, rig.ax().addElement(other));
    rig.wait(3s);
    const QString held = rig.field().text();
    ASSERT_TRUE(held.startsWith(kTyped + QLatin1Char(' ')) && held.endsWith(QLatin1Char('.')))
        << held.toStdString();
    EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
    EXPECT_EQ(translator.confirmed.size(), 1);
    EXPECT_TRUE(translator.cancelled.isEmpty());
    ASSERT_TRUE(rig.visibleToast());
    EXPECT_EQ(rig.visibleToast()->primaryText, kEnglish);
    EXPECT_EQ(rig.visibleToast()->secondaryText, held + QStringLiteral(" · 已复制到剪贴板"));
    EXPECT_EQ(interruption(), QStringLiteral("focus_change"));
    const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0].value(QStringLiteral("field_state")).toString(),
              QStringLiteral("loading_marks_left"));
    EXPECT_EQ(completed[0].value(QStringLiteral("loading_chars")).toInt(), held.size() - kTyped.size() - 1);
    // Told once: the clean-up, holding the marks for the return, adds no word of its own.
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover reported")));
}

// The field's application stops answering while the model works, the focus never moving: the command
// ends for that reason, not as a focus change.
TEST_F(SentenceCommandTest, AFieldThatStopsAnsweringEndsTheCommandAsSuchNotAsAFocusChange) {
    gesture(1s);
    waitForLoading();
    rig.ax().application(rig.editor.pid).latency = 10s; // every call times out
    rig.wait(5s);
    EXPECT_EQ(interruption(), QStringLiteral("field_unresponsive"));
}

// The field stops answering while the model works and answers again right after the check of the
// model's answer missed it, as the command looks where the focus is: it never left, so the command ends
// as unresponsive, not as a focus change.
TEST_F(SentenceCommandTest, AFieldAnsweringAgainAfterAMissedCheckEndsTheCommandAsUnresponsive) {
    gesture(1s);
    waitForLoading();
    auto& application = rig.ax().application(rig.editor.pid);
    application.latency = 10s; // every call times out
    int readsSinceDeferred = -1;
    rig.ax().setCallObserver([&](const sim::SimAccessibility::Call& call) {
        if (call.attribute != ax::kFocusedUIElement || application.latency == Nanoseconds{0}) {
            return;
        }
        if (readsSinceDeferred < 0) {
            if (!rig.logs.contains(QStringLiteral("[focus-validation] deferred"))) {
                return;
            }
            readsSinceDeferred = 0;
        }
        // The check's look at the field's own text (two reads) misses as well; the look at where the
        // focus is gets an answer.
        if (++readsSinceDeferred > 2) {
            application.latency = Nanoseconds{0};
        }
    });
    rig.wait(5s);
    rig.ax().setCallObserver({});
    ASSERT_EQ(application.latency, Nanoseconds{0});
    EXPECT_EQ(interruption(), QStringLiteral("field_unresponsive"));
}

// Back in the field, the return is noticed twice (the window's activation, the field's focus): a notice
// arriving while the marks are erased neither cuts the erase short nor starts it again on what was
// there before it began.
TEST_F(SentenceCommandTest, TheMarksLeftBehindAreErasedOnceWhenTheReturnIsNoticedTwice) {
    for (const Nanoseconds again : {Nanoseconds(160ms), Nanoseconds(200ms)}) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(again).count());
        rig.field().setText(QString());
        rig.logs.clear();
        gesture(1s);
        waitForLoading();
        const auto field = rig.ax().textField(rig.editor.pid);
        sim::SimAccessibility::Element other;
        other.pid = rig.editor.pid;
        other.showsFocusedField = false;
        rig.ax().setFocusedElement(rig.editor.pid, rig.ax().addElement(other));
        ASSERT_TRUE(rig.waitUntil([this] { return !interruption().isEmpty(); }, 5s));
        ASSERT_TRUE(rig.field().text().endsWith(QLatin1Char('.')));
        rig.field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 40ms);
        rig.ax().setFocusedElement(rig.editor.pid, field);
        coordinator().applicationActivated(rig.desktop.frontmostApplication());
        rig.wait(again);
        coordinator().applicationActivated(rig.desktop.frontmostApplication());
        rig.wait(3s);
        EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' '));
        EXPECT_EQ(rig.logs.contexts(QStringLiteral("[sentence-command] loading leftover erased")).size(), 1);
    }
}

TEST_F(SentenceCommandTest, ATargetTurningSensitiveAfterTheReadGetsNoKeyAtAll) {
    rig.logs.onMessage = [this](const QString& message) {
        if (message == QStringLiteral("[text-probe] available")) {
            rig.ax().element(rig.ax().textField(rig.editor.pid)).subrole = ax::kRoleSecureTextField;
        }
    };
    gesture();
    const int posted = rig.desktop.keyPoster().postedKeyPresses();
    rig.wait(3s);
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), posted);
    EXPECT_TRUE(translator.requests.isEmpty());
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("敏感输入，未发送")});
    const auto skipped = rig.logs.contexts(QStringLiteral("[sentence-command] skipped"));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].value(QStringLiteral("reason")).toString(), QStringLiteral("sensitive_focus"));
}

TEST_F(SentenceCommandTest, InterruptionsNotNewerThanTheGestureAreStale) {
    const auto token = currentToken();
    coordinator().startSentenceCommand(kTyped, token);
    const std::uint64_t gesture = token.activitySequence;
    struct Case {
        std::uint64_t before;
        bool stale;
    };
    const Case cases[] = {
        {gesture, true},
        {gesture + 1, false},
        {gesture - 1, true}, // wraps to the top
        {gesture + (std::uint64_t{1} << 63) - 2, false},
        {gesture + (std::uint64_t{1} << 63) - 1, true},
    };
    for (const auto& [before, stale] : cases) {
        EXPECT_EQ(coordinator().isStaleSentenceInterruption(before), stale) << before - gesture;
    }
    EXPECT_FALSE(coordinator().isStaleSentenceInterruption(std::nullopt));
}

TEST_F(SentenceCommandTest, AbortsCountAnInputStepOnlyWhenNoInputCausedThem) {
    const auto sequence = rig.tap.physicalActivitySequence();
    coordinator().abortActiveSentenceCommand(SentenceCommandAbortReason::focusChange, std::nullopt,
                                             std::nullopt);
    EXPECT_EQ(rig.tap.physicalActivitySequence(), sequence); // nothing was running
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] aborted")));

    rig.tap.setExclusiveSentenceReplay(true);
    rig.tap.setSentenceReplayInterruptionPending(true);
    coordinator().abortInterruptedSentenceCommand(SentenceCommandAbortReason::keyboard, keys::kX,
                                                  sequence + 1);
    EXPECT_FALSE(rig.tap.isExclusiveSentenceReplay());
    EXPECT_FALSE(rig.tap.sentenceReplayInterruptionPending());
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] aborted")));

    coordinator().startSentenceCommand(kTyped, currentToken());
    coordinator().abortInterruptedSentenceCommand(SentenceCommandAbortReason::keyboard, keys::kX,
                                                  sequence + 1);
    EXPECT_EQ(rig.tap.physicalActivitySequence(), sequence); // the interrupting input was counted already
    auto aborted = rig.logs.contexts(QStringLiteral("[sentence-command] aborted"));
    ASSERT_EQ(aborted.size(), 1);
    EXPECT_EQ(aborted[0].value(QStringLiteral("elapsed_ms")).toInt(), 0); // no request stored yet
    EXPECT_EQ(aborted[0].value(QStringLiteral("key_code")).toInt(), keys::kX);

    coordinator().startSentenceCommand(kTyped, currentToken());
    coordinator().abortActiveSentenceCommand(SentenceCommandAbortReason::permissionRevoked, std::nullopt,
                                             std::nullopt);
    EXPECT_EQ(rig.tap.physicalActivitySequence(), sequence + 1);
    aborted = rig.logs.contexts(QStringLiteral("[sentence-command] aborted"));
    ASSERT_EQ(aborted.size(), 2);
    EXPECT_EQ(aborted[1].value(QStringLiteral("reason")).toString(), QStringLiteral("permission_revoked"));
    EXPECT_FALSE(coordinator().isRunning());
}

TEST_F(SentenceCommandTest, AnAbortMatchingAnOlderGestureChangesNothing) {
    gesture(5s);
    waitForLoading();
    ASSERT_TRUE(coordinator().activeSentenceCommandRequest());
    coordinator().abortActiveSentenceCommand(SentenceCommandAbortReason::focusChange, currentToken(-1),
                                             std::nullopt);
    EXPECT_TRUE(coordinator().activeSentenceCommandRequest());
    EXPECT_TRUE(coordinator().isRunning());
    rig.wait(8s);
    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
}

TEST_F(SentenceCommandTest, ANewerGestureOwnsTheStateWhenTheOlderTaskEnds) {
    rig.field().setText(kTyped + QLatin1Char(' '));
    const auto first = currentToken();
    const auto second = currentToken(1);
    translator.answerOk(kEnglish, {}, 5s);
    coordinator().startSentenceCommand(kTyped, first);
    coordinator().startSentenceCommand(kTyped, second);
    EXPECT_EQ(coordinator().sentenceCommandTaskToken(), second);
    rig.wait(50ms); // the first task was cancelled before it began; the second waits for the spaces
    EXPECT_EQ(coordinator().sentenceCommandTaskToken(), second);
    EXPECT_TRUE(coordinator().isRunning());
    rig.wait(10s);
    EXPECT_FALSE(coordinator().sentenceCommandTaskToken());
    EXPECT_EQ(translator.requests.size(), 1);
}

TEST_F(SentenceCommandTest, ASelectionNeverSettlesAndWithoutTypedTextTheHotKeyIsSuggested) {
    rig.field().setText(QStringLiteral("我想吃苹果。 "));
    rig.field().select(0, 3);
    coordinator().startSentenceCommand(std::nullopt, currentToken());
    rig.wait(2s);
    const auto rejected = rig.logs.contexts(QStringLiteral("[inline-validation] rejected"));
    ASSERT_EQ(rejected.size(), 1);
    EXPECT_EQ(rejected[0].value(QStringLiteral("phase")).toString(),
              QStringLiteral("trigger_space_settlement"));
    const auto unavailable = rig.logs.contexts(QStringLiteral("[text-probe] unavailable"));
    ASSERT_EQ(unavailable.size(), 1);
    EXPECT_EQ(unavailable[0].value(QStringLiteral("reason")).toString(),
              QStringLiteral("unreadable_and_unobserved"));
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("无法直接读取这段文字，请选中后双击 Ctrl")});
    EXPECT_TRUE(translator.requests.isEmpty());
}

// A field whose application takes longer than a poll to answer (a browser with a long text): its spaces
// are settled from its own answers, read given longer once it missed one, not given up on.
TEST_F(SentenceCommandTest, AFieldSlowToAnswerSettlesItsSpacesFromItsOwnAnswers) {
    rig.field().setText(kTyped + QLatin1Char(' '));
    rig.ax().application(rig.editor.pid).latency = 40ms;
    coordinator().startSentenceCommand(kTyped, currentToken());
    rig.wait(2s);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] trigger space settled")), 1);
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[inline-validation] rejected")));
    EXPECT_EQ(translator.requests.size(), 1);
}

// A field slow to answer shows the passed-through space late. Two agreeing reads as far apart as three
// quick ones show it unchanged as long, and settle its spaces at the deadline; a field whose first read
// went unanswered and which shows the space only at the deadline's read is read once more past it.
struct SlowField {
    const char* name;
    Nanoseconds latency; // of every call
    Nanoseconds lag;     // of the space's showing
    int attempt;         // of the read that settles
    friend void PrintTo(const SlowField& field, std::ostream* out) { *out << field.name; }
};

class SlowFieldSettlementTest : public SentenceCommandTest,
                                public ::testing::WithParamInterface<SlowField> {};

TEST_P(SlowFieldSettlementTest, AgreeingReadsSettleItsSpaces) {
    rig.field().setText(kTyped);
    rig.wait(1s);
    rig.field().setText(kTyped + QLatin1Char(' '));
    rig.ax().setBlockingObserver([this](Nanoseconds blocked) { clock.pass(blocked); });
    rig.ax().application(rig.editor.pid).latency = GetParam().latency;
    rig.ax().application(rig.editor.pid).textLag = GetParam().lag;
    coordinator().startSentenceCommand(kTyped, currentToken());
    rig.wait(2s);
    const auto settled = rig.logs.contexts(QStringLiteral("[sentence-command] trigger space settled"));
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled[0].value(QStringLiteral("stable_reads")).toInt(), 2);
    EXPECT_EQ(settled[0].value(QStringLiteral("attempt")).toInt(), GetParam().attempt);
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[inline-validation] rejected")));
    EXPECT_EQ(translator.requests.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Fields, SlowFieldSettlementTest,
                         ::testing::Values(SlowField{"ReadsATenthOfASecondApart", 12ms, 100ms, 3},
                                           SlowField{"FirstReadUnansweredSpaceShownAtTheDeadline", 30ms,
                                                     260ms, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SentenceCommandTest, InputDuringTheSettlementWaitEndsItSilently) {
    rig.field().setText(kTyped + QLatin1Char(' '));
    coordinator().startSentenceCommand(kTyped, currentToken());
    rig.wait(50ms);
    rig.desktop.keyboard().click();
    rig.wait(2s);
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] trigger space settled")));
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[text-probe] available")));
    EXPECT_TRUE(translator.requests.isEmpty());
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
}

// The field is read only once its application was prepared, and meanwhile another application's window
// came to the front on its own (a dialog): the command stops without reading a sentence, and says so.
TEST_F(SentenceCommandTest, ACommandThatStopsOnItsOwnSaysSo) {
    rig.ax().application(rig.editor.pid).readability = sim::SimAccessibility::Readability::afterRolePrewarm;
    const auto dialog = rig.desktop.launch(QStringLiteral("org.example.Dialog"), QStringLiteral("Dialog"));
    rig.logs.onMessage = [&](const QString& message) {
        if (message == QLatin1String("[ax-resolver] target available")) {
            rig.desktop.activate(dialog.pid);
        }
    };
    gesture();
    rig.wait(3s);
    const auto skipped = rig.logs.contexts(QStringLiteral("[sentence-command] skipped"));
    ASSERT_EQ(skipped.size(), 1) << rig.logs.messages().join(u'\n').toStdString();
    EXPECT_EQ(skipped[0].value(QStringLiteral("reason")).toString(), QStringLiteral("no_sentence_read"));
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("未能读取当前句，原文未改动")});
    EXPECT_TRUE(translator.requests.isEmpty());
    EXPECT_EQ(rig.field().text(), kTyped + u' ');
}

TEST_F(SentenceCommandTest, AnApplicationNeedingTheEnhancedInterfaceShowsTheAdaptationWhileItWaits) {
    auto& application = rig.ax().application(rig.editor.pid);
    application.readability = sim::SimAccessibility::Readability::afterEnhancedUserInterface;
    application.manualSupported = false;
    application.enhancedDelay = 1s;
    gesture();
    ASSERT_TRUE(rig.waitUntil([this] { return rig.visibleToast().has_value(); }, 2s));
    EXPECT_EQ(rig.visibleToast()->title, QStringLiteral("首次适配 Text Editor…"));
    EXPECT_EQ(rig.visibleToast()->systemImage, QStringLiteral("hourglass"));
    EXPECT_TRUE(rig.visibleToast()->showsProgress);
    ASSERT_TRUE(rig.waitUntil([this] { return !rig.visibleToast().has_value(); }, 4s));
    EXPECT_TRUE(translator.requests.isEmpty()); // the toast went before the translation began
    rig.wait(5s);
    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
    const auto available = rig.logs.contexts(QStringLiteral("[text-probe] available"));
    ASSERT_FALSE(available.isEmpty());
    EXPECT_EQ(available.last().value(QStringLiteral("source")).toString(),
              QStringLiteral("accessibility_after_preparation"));
}

class UnreadFocusSentenceTest : public SentenceCommandTest,
                                public ::testing::WithParamInterface<test::UnreadPart> {};

// The sentence typed where the application is on the bus but did not tell its focus in time (a busy
// page's button, link or body): no key is sent, nothing is asked of the model, nothing is called done,
// and the user is told the field was not found, so nothing was typed.
TEST_P(UnreadFocusSentenceTest, GetsNoKeyAndIsTold) {
    auto& application = rig.ax().application(rig.editor.pid);
    application.manualSupported = false;
    application.enhancedSettable = false;
    test::focusNotToldInTime(rig.ax(), rig.editor.pid, GetParam());
    gesture();
    rig.wait(100ms);
    const QString typed = rig.field().text();
    rig.wait(6s);
    EXPECT_EQ(rig.field().text(), typed);
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0);
    EXPECT_TRUE(translator.requests.isEmpty());
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("未找到输入框，未输入")});
    const auto unavailable = rig.logs.contexts(QStringLiteral("[text-probe] unavailable"));
    ASSERT_EQ(unavailable.size(), 1);
    EXPECT_EQ(unavailable[0].value(QStringLiteral("reason")).toString(), QStringLiteral("focus_unread"));
    EXPECT_EQ(unavailable[0].value(QStringLiteral("ax_unread")).toString(),
              QString::fromLatin1(test::nameOf(GetParam())));
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[text-probe] available")));
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] completed")));
}

INSTANTIATE_TEST_SUITE_P(Reads, UnreadFocusSentenceTest,
                         ::testing::Values(test::UnreadPart::element, test::UnreadPart::process,
                                           test::UnreadPart::role, test::UnreadPart::editability),
                         [](const auto& info) { return std::string(test::nameOf(info.param)); });

// A terminal off the bus is typed into by keys even while the desktop's focus read runs out of time: the
// application's own answer, that it is not on the bus, is definite.
TEST_F(SentenceCommandTest, ATerminalOffTheBusKeepsItsKeysWhenTheDesktopIsSlow) {
    const auto terminal = rig.desktop.launch(QStringLiteral("xterm"), QStringLiteral("XTerm"));
    rig.desktop.activate(terminal.pid);
    rig.wait(1s);
    rig.ax().application(terminal.pid).answers = false;
    rig.ax().overrideSystemWideAttribute(ax::kFocusedUIElement, {AXError::cannotComplete, std::nullopt});
    gesture();
    rig.wait(6s);
    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[text-probe] unavailable")));
    const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
}

} // namespace
