/*
 * Tests the first-run tutorial from its pure rules up to its view: which answers pass, how errors
 * are classed, how two spaces become a gesture, and how the model moves from the input-source gate
 * through practice and translation to success. Model tests share a virtual clock, a scripted
 * translator and a queue of preparation results, so each delay is an exact step of the clock. An
 * output that reaches the model is settled with the translator as either confirmed or cancelled,
 * and several tests check which. View tests put real widgets on the same model and compare their
 * position, visibility and caret with the model's stage.
 */
#include "TutorialFakes.h"
#include "input/KeyboardInputSourceMonitor.h"
#include "pinyin/TranslationAbstainReason.h"
#include "platform/sim/SimInputSources.h"
#include "support/CapturingLogger.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/tutorial/ClientTutorialTranslator.h"
#include "ui/tutorial/FirstRunSpaceGestureRecognizer.h"
#include "ui/tutorial/FirstRunSpaceKey.h"
#include "ui/tutorial/FirstRunTutorialContent.h"
#include "ui/tutorial/FirstRunTutorialModel.h"
#include "ui/tutorial/FirstRunTutorialTextField.h"
#include "ui/tutorial/FirstRunTutorialView.h"
#include "ui/tutorial/InputSwitchCopy.h"
#include "ui/tutorial/TutorialStageTransition.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using Stage = FirstRunTutorialStage;
using Preparation = FirstRunTutorialPreparation;

const QString kSentence = FirstRunTutorialContent::kPracticeSentence;

TEST(FirstRunTutorialContentTest, AcceptsOnlyAnswersWithoutThePinyin) {
    // An answer fails if it is blank or still holds either syllable group, whatever its case and
    // even inside a longer word: "easierqingsongly" fails although "easier" is in it. Spaces do
    // not separate letters here, so "Big engine" reads as "bigengine", which contains "geng".
    // Chinese text without the pinyin passes.
    const std::vector<std::pair<QString, bool>> cases = {
        {QStringLiteral(""), false},
        {QStringLiteral("  \n "), false},
        {kSentence, false},
        {QStringLiteral("  ") + kSentence + QStringLiteral("\n"), false},
        {QStringLiteral("Quillorane makes writing GENG easier"), false},
        {QStringLiteral("Quillorane makes writing Qingsong"), false},
        {QStringLiteral("Quillorane makes writing gengqingsong"), false},
        {QStringLiteral("Quillorane makes writing easierqingsongly"), false},
        {QStringLiteral("Writing is easy, Geng."), false},
        {QStringLiteral("Big engine"), false}, // g-e-n-g across the word boundary
        {QStringLiteral("Quillorane makes writing easier"), true},
        {QStringLiteral("Writing is easier with Quillorane."), true},
        {QStringLiteral("Quillorane 让写作更轻松"), true},
    };
    for (const auto& [answer, accepted] : cases) {
        EXPECT_EQ(FirstRunTutorialContent::acceptsSuccessfulOutput(answer), accepted) << answer.toStdString();
    }
}

TEST(FirstRunTutorialContentTest, FailureReasonsFollowTheFirstMatchingRule) {
    // Order decides when a message fits several rules: the one naming both a timeout and the
    // network is timed_out. Cancellation needs the exact text, so the same words with a full stop
    // fall through to translation_failed, the result for anything unmatched.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("已取消"), QStringLiteral("cancelled")},
        {QStringLiteral("已取消。"), QStringLiteral("translation_failed")},
        {QStringLiteral("请求超时，网络不稳定"), QStringLiteral("timed_out")},
        {QStringLiteral("网络连接失败"), QStringLiteral("network")},
        {QStringLiteral("暂时无法连接服务器"), QStringLiteral("network")},
        {QStringLiteral("额度已用完"), QStringLiteral("credits_exhausted")},
        {QStringLiteral("这次没有得到可靠结果"), QStringLiteral("unreliable_output")},
        {QStringLiteral("没有识别到需要转换的内容"), QStringLiteral("no_translatable_content")},
        {QStringLiteral("模型返回错误"), QStringLiteral("translation_failed")},
    };
    for (const auto& [message, reason] : cases) {
        EXPECT_EQ(FirstRunTutorialContent::failureReason(TranslationError::withMessage(message)), reason)
            << message.toStdString();
    }
}

TEST(ClientTutorialTranslatorTest, RequestCarriesTheFixedFlagsHintAndAFreshIdentifier) {
    const auto first = ClientTutorialTranslator::requestFor(kSentence);
    const auto second = ClientTutorialTranslator::requestFor(kSentence);
    EXPECT_TRUE(first.proofreadAfterTranslation);
    EXPECT_FALSE(first.shuangpin);
    EXPECT_FALSE(first.includeChineseTranslation);
    EXPECT_FALSE(first.context.has_value());
    // Asserted before the hint is read, since using an empty optional or the first item of an
    // empty list is undefined.
    ASSERT_TRUE(first.fullPinyinHints.has_value());
    ASSERT_EQ(first.fullPinyinHints->size(), 1);
    EXPECT_EQ(first.fullPinyinHints->first().source, QStringLiteral("geng qingsong"));
    EXPECT_EQ(first.fullPinyinHints->first().candidates, QStringList{QStringLiteral("更轻松")});
    EXPECT_TRUE(first.interactionID.startsWith(QStringLiteral("first-run-tutorial-")));
    // The prefix has 19 characters; the 36 after it are the length of a UUID written with hyphens
    // and without braces.
    EXPECT_EQ(first.interactionID.size(), 19 + 36);
    // Upper-casing the whole identifier and then restoring the prefix gives the same string back
    // only if the part after the prefix has no lower-case letter.
    EXPECT_EQ(first.interactionID,
              first.interactionID.toUpper().replace(QStringLiteral("FIRST-RUN-TUTORIAL-"),
                                                    QStringLiteral("first-run-tutorial-")));
    EXPECT_NE(first.interactionID, second.interactionID);
}

// Abstained and unchanged outcomes carry no text to show, so they become errors with fixed
// messages. Those messages are ones failureReason knows: the first is classed as
// unreliable_output, the second as no_translatable_content. A real failure passes through whole,
// its details included.
TEST(ClientTutorialTranslatorTest, OnlyAnOkOutcomeIsASuccess) {
    TranslationOutput output;
    output.text = QStringLiteral("Quillorane makes writing easier");
    const auto ok = ClientTutorialTranslator::outcomeFrom(TranslationOutcome::ok(output));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value(), output);

    const auto abstain =
        ClientTutorialTranslator::outcomeFrom(TranslationOutcome::abstain(TranslationAbstainReason{}));
    ASSERT_FALSE(abstain.ok());
    EXPECT_EQ(abstain.error(), TranslationError::withMessage(QStringLiteral("这次没有得到可靠结果")));

    const auto unchanged = ClientTutorialTranslator::outcomeFrom(TranslationOutcome::unchanged());
    ASSERT_FALSE(unchanged.ok());
    EXPECT_EQ(unchanged.error(), TranslationError::withMessage(QStringLiteral("没有识别到需要转换的内容")));

    const TranslationError failure{QStringLiteral("网络连接失败"), QStringLiteral("details")};
    const auto failed = ClientTutorialTranslator::outcomeFrom(fail(failure));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), failure);
}

TEST(FirstRunSpaceGestureRecognizerTest, TwoPressesWithinTheIntervalFire) {
    using Press = FirstRunSpaceGestureRecognizer::Press;
    const QString withSpace = kSentence + QLatin1Char(' ');
    struct Case {
        double gap;
        bool fires;
    };
    // The interval includes its end. In doubles, 10.0 + 0.3 - 10.0 comes out slightly above 0.3,
    // so a plain test of the difference against 0.3 would lose the first case. A gap of zero fires
    // too.
    for (const Case c : {Case{0.3, true}, Case{0.31, false}, Case{0.0, true}}) {
        FirstRunSpaceGestureRecognizer recognizer;
        const auto first = recognizer.handleSpace(Press{kSentence, true, false, 10.0}, kSentence);
        // The first press is not consumed, so the field types the space; that is why the second
        // press arrives with the sentence plus a space.
        EXPECT_EQ(first, (FirstRunSpaceGestureRecognizer::Decision{false, true, false}));
        const auto second = recognizer.handleSpace(Press{withSpace, true, false, 10.0 + c.gap}, kSentence);
        EXPECT_TRUE(second.consume);
        EXPECT_TRUE(second.spacePress);
        EXPECT_EQ(second.fire, c.fires) << c.gap;
        EXPECT_EQ(recognizer.isLocked, c.fires);
        // For the gap of 0.31 the third press comes at 10.51: 0.51 s after the first press but 0.2
        // s after the second, so it can fire only if the second took over as the pending one.
        if (!c.fires) {
            // The late press re-arms: a third within the interval fires.
            const auto third =
                recognizer.handleSpace(Press{withSpace, true, false, 10.0 + c.gap + 0.2}, kSentence);
            EXPECT_TRUE(third.fire);
        }
    }
}

TEST(FirstRunSpaceGestureRecognizerTest, MisplacedCaretRepeatsOtherTextAndLockSwallowWithoutFiring) {
    using Press = FirstRunSpaceGestureRecognizer::Press;
    // One recognizer serves the whole test, so the order of the presses matters. The three refused
    // ones leave nothing pending; the presses at 2.0 and 2.1 each become pending in turn, and the
    // one at 2.2 fires and locks.
    FirstRunSpaceGestureRecognizer recognizer;
    EXPECT_EQ(recognizer.handleSpace(Press{kSentence, false, false, 1.0}, kSentence),
              (FirstRunSpaceGestureRecognizer::Decision{true, false, false}));
    EXPECT_EQ(recognizer.handleSpace(Press{kSentence, true, true, 1.0}, kSentence),
              (FirstRunSpaceGestureRecognizer::Decision{true, false, false}));
    EXPECT_EQ(recognizer.handleSpace(Press{QStringLiteral("other"), true, false, 1.0}, kSentence),
              (FirstRunSpaceGestureRecognizer::Decision{true, false, false}));
    // A click between the presses cancels the pending first press.
    (void)recognizer.handleSpace(Press{kSentence, true, false, 2.0}, kSentence);
    recognizer.interrupt();
    EXPECT_FALSE(
        recognizer.handleSpace(Press{kSentence + QLatin1Char(' '), true, false, 2.1}, kSentence).fire);
    EXPECT_TRUE(
        recognizer.handleSpace(Press{kSentence + QLatin1Char(' '), true, false, 2.2}, kSentence).fire);
    // Text and caret are right here, and on a fresh recognizer this press would be let through as
    // a first one; the lock alone swallows it.
    EXPECT_EQ(recognizer.handleSpace(Press{kSentence, true, false, 3.0}, kSentence),
              (FirstRunSpaceGestureRecognizer::Decision{true, false, false}));
    recognizer.interrupt(); // locked stays locked
    EXPECT_TRUE(recognizer.isLocked);
}

// Builds the model on fakes. Members are initialised in the order they are declared and the model
// comes last, because makeModel uses the clock, the log and the translator; on destruction the
// model goes first, while all it refers to is still alive.
class FirstRunTutorialModelTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::CapturingLogger log{clock};
    std::shared_ptr<test::ScriptedTutorialTranslator> translator =
        std::make_shared<test::ScriptedTutorialTranslator>(clock);
    // Results for the coming preparations, taken from the front; an empty queue means the
    // preparation succeeds.
    std::deque<Preparation> preparations;
    int preparationCalls = 0;
    int completions = 0;
    // Read through a callback when the model asks, so a test can still set it after the model has
    // been built.
    bool reduce = false;
    std::unique_ptr<FirstRunTutorialModel> model = makeModel();

    // Can be called again for a fresh model; the clock, log, translator, queue and counters are
    // shared with the model before it.
    std::unique_ptr<FirstRunTutorialModel> makeModel() {
        return std::make_unique<FirstRunTutorialModel>(
            FirstRunTutorialModel::Dependencies{clock, log.logger(), translator,
                                                [this]() -> QCoro::Task<Preparation> {
                                                    // Counted before the wait, so a preparation that has
                                                    // only begun is counted too. A coroutine lambda
                                                    // reads its captures through the closure object even
                                                    // after it resumes, so the closure has to outlive
                                                    // the task.
                                                    ++preparationCalls;
                                                    // These 100 ms are part of the timings in the
                                                    // translation tests below; changing them shifts
                                                    // those sums.
                                                    co_await sleepFor(clock, 100ms);
                                                    if (preparations.empty()) {
                                                        co_return Preparation::ready();
                                                    }
                                                    const Preparation next = preparations.front();
                                                    preparations.pop_front();
                                                    co_return next;
                                                },
                                                [this] { ++completions; }, [this] { return reduce; }});
    }

    // A failed ASSERT leaves this helper but not the test that called it, which would then go on
    // in the wrong stage.
    void startInPractice() {
        model->appear(true);
        ASSERT_EQ(model->stage(), Stage::practice);
    }
};

TEST_F(FirstRunTutorialModelTest, EnglishLayoutSkipsTheGate) {
    model->appear(true);
    EXPECT_EQ(model->stage(), Stage::practice);
    EXPECT_TRUE(model->inputSourceReady());
    EXPECT_EQ(model->badgeText(QStringLiteral("English (US)")), QStringLiteral("English (US)"));
    // Twice the gate's hint delay: no hint timer may be running when the gate was skipped.
    clock.advance(10s);
    EXPECT_FALSE(model->showsInputSourceHint());
}

TEST_F(FirstRunTutorialModelTest, GateShowsTheHintAfterFiveSecondsAndMovesOnWhenEnglish) {
    model->appear(false);
    EXPECT_EQ(model->stage(), Stage::inputSource);
    // While the gate is open the badge reports the granted permission and ignores the layout name
    // passed in.
    EXPECT_EQ(model->badgeText(QStringLiteral("English (US)")), QStringLiteral("权限已开启"));
    clock.advance(4900ms);
    EXPECT_FALSE(model->showsInputSourceHint());
    clock.advance(100ms);
    EXPECT_TRUE(model->showsInputSourceHint());

    // Being ready and moving on are separate steps: inputSourceReady turns true at once, but the
    // stage follows 680 ms later, checked to the millisecond by the steps of 679 and 1.
    model->englishLayoutChanged(true);
    EXPECT_TRUE(model->inputSourceReady());
    EXPECT_EQ(model->stage(), Stage::inputSource);
    clock.advance(679ms);
    EXPECT_EQ(model->stage(), Stage::inputSource);
    clock.advance(1ms);
    EXPECT_EQ(model->stage(), Stage::practice);

    // Leaving English in practice resets the field and goes back to the gate, hint timer anew.
    model->englishLayoutChanged(false);
    EXPECT_EQ(model->stage(), Stage::inputSource);
    // The hint was showing before the gate was passed, so it has to be cleared on the way back and
    // earn its five seconds again.
    EXPECT_FALSE(model->showsInputSourceHint());
    EXPECT_EQ(model->displayedText(), kSentence);
    clock.advance(5s);
    EXPECT_TRUE(model->showsInputSourceHint());
}

TEST_F(FirstRunTutorialModelTest, SwitchingBackWithinTheMoveCancelsIt) {
    model->appear(false);
    model->englishLayoutChanged(true);
    clock.advance(300ms);
    model->englishLayoutChanged(false);
    // By now 1.3 s have passed since English was reached, well beyond the 680 ms, so a move that
    // was still scheduled would have shown itself.
    clock.advance(1s);
    EXPECT_EQ(model->stage(), Stage::inputSource);
    EXPECT_FALSE(model->inputSourceReady());
}

// The gate and the practice content change places together over 0.34 s along the page-slide curve: the
// gate fades while scaling down to 0.985, the practice content fades in from the trailing edge; a change
// reversed midway goes back from where it stood; unanimated, it is done at once.
TEST(TutorialStageTransitionTest, GateScalesWhilePracticeMovesInFromTheTrailingEdge) {
    using Screen = TutorialStageTransition::Screen;
    VirtualClock clock;
    TutorialStageTransition transition(clock, Screen::gate);
    // Compares the three parts of a screen's look with a tolerance, as they are computed from a
    // curved progress value. An offset of 1 is where the practice content starts and 0 is its
    // resting place.
    const auto expectLook = [&](Screen screen, double opacity, double scale, double offset) {
        const auto look = transition.lookOf(screen);
        EXPECT_NEAR(look.opacity, opacity, 1e-9);
        EXPECT_NEAR(look.scale, scale, 1e-9);
        EXPECT_NEAR(look.offset, offset, 1e-9);
    };
    expectLook(Screen::gate, 1.0, 1.0, 0.0);
    EXPECT_FALSE(transition.isShowing(Screen::practice));

    transition.show(Screen::practice, true);
    EXPECT_DOUBLE_EQ(transition.progress().seconds(), 0.34);
    EXPECT_EQ(transition.progress().curve(), motion::kStandardCurve);
    expectLook(Screen::gate, 1.0, 1.0, 0.0);
    expectLook(Screen::practice, 0.0, 1.0, 1.0);
    // Half of the 0.34 s. The progress follows a curve, so the test does not assume 0.5 but reads
    // the value and derives both looks from it.
    clock.advance(170ms);
    const double shown = transition.progress().value();
    EXPECT_GT(shown, 0.0);
    EXPECT_LT(shown, 1.0);
    EXPECT_EQ(transition.leaving(), Screen::gate);
    // At a progress of 0.5, for example, the gate would have opacity 0.5 and scale 0.985 + 0.0075
    // = 0.9925, and the practice content opacity 0.5 and offset 0.5.
    expectLook(Screen::gate, 1.0 - shown, 0.985 + 0.015 * (1.0 - shown), 0.0);
    expectLook(Screen::practice, shown, 1.0, 1.0 - shown);

    transition.show(Screen::gate, true); // reversed midway
    // Reversing must not make the picture jump: with no time passed, the practice content looks
    // just as it did before the turn.
    expectLook(Screen::practice, shown, 1.0, 1.0 - shown);
    // Longer than a full change, so the way back is over however far the first one had come.
    clock.advance(400ms);
    EXPECT_EQ(transition.leaving(), std::nullopt);
    EXPECT_FALSE(transition.isShowing(Screen::practice));
    expectLook(Screen::gate, 1.0, 1.0, 0.0);

    transition.show(Screen::practice, false);
    EXPECT_EQ(transition.leaving(), std::nullopt);
    expectLook(Screen::practice, 1.0, 1.0, 0.0);
    // The hidden gate keeps its end look, scaled down and transparent, as if the change had been
    // animated.
    expectLook(Screen::gate, 0.0, 0.985, 0.0);
}

// The view moves its field and space key with the practice content, and keeps them while it goes.
TEST_F(FirstRunTutorialModelTest, ThePracticeControlsMoveWithTheirScreen) {
    // The view works on the fixture's model and, being local, is destroyed before it. It gets no
    // keyboard monitor here; the test tells the model about the layout itself.
    FirstRunTutorialView view(*model, nullptr, clock);
    view.show();
    model->appear(false);
    ASSERT_FALSE(view.field()->isVisible());
    model->englishLayoutChanged(true);
    clock.advance(680ms);
    ASSERT_EQ(model->stage(), Stage::practice);
    // The transition starts when the stage changes, at 680 ms, so at this moment the gate is still
    // on its way out.
    EXPECT_EQ(view.stageTransition().leaving(), TutorialStageTransition::Screen::gate);
    ASSERT_TRUE(view.field()->isVisible());
    const int restingX = 26 + 18; // the card's side and the field's inset
    clock.advance(170ms);
    EXPECT_GT(view.field()->x(), restingX);
    // Together 370 ms, past the 340 ms of the change. At rest the field sits at its exact place
    // and the effect used for the fade is gone.
    clock.advance(200ms);
    EXPECT_EQ(view.field()->x(), restingX);
    EXPECT_EQ(view.field()->graphicsEffect(), nullptr);
    // The key's resting place is read from the view and serves as the reference for the way back.
    const int keyRestingX = view.spaceKey()->x();

    model->englishLayoutChanged(false);
    // The model is already at the gate, but the controls stay visible until the change has ended;
    // hiding them by stage alone would cut the fade short.
    EXPECT_TRUE(view.field()->isVisible());
    clock.advance(170ms);
    EXPECT_TRUE(view.field()->isVisible());
    EXPECT_GT(view.spaceKey()->x(), keyRestingX);
    clock.advance(200ms);
    EXPECT_FALSE(view.field()->isVisible());
    EXPECT_FALSE(view.spaceKey()->isVisible());
}

// Follows one translation from the key click to completion: loading dots, removal of the pinyin,
// typing of the answer, success, a pause, and a single completion.
TEST_F(FirstRunTutorialModelTest, SuccessfulTranslationIsTypedInConfirmedAndCompletesOnce) {
    startInPractice();
    // The blanks around the answer are trimmed for display, but confirmation gets the output as it
    // was delivered.
    translator->scriptText(QStringLiteral("  Quillorane makes writing easier \n"));
    // One click only pulses the key; the second click of a double click starts the translation.
    model->spaceKeyClicked(1);
    EXPECT_EQ(model->stage(), Stage::practice);
    EXPECT_EQ(model->keyPressPulse(), 1);
    model->spaceKeyClicked(2);
    EXPECT_EQ(model->stage(), Stage::translating);
    clock.settle();
    EXPECT_EQ(model->displayedText(), kSentence + QStringLiteral(" ."));
    clock.advance(150ms);
    EXPECT_EQ(model->displayedText(), kSentence + QStringLiteral(" .."));
    // Were this call not ignored, the checks below would find a second request and a second
    // preparation.
    model->startTranslation(); // ignored while one runs
    // With the 150 ms above, 650 ms have passed by then, 100 of them spent in the fixture's
    // preparation.
    clock.advance(100ms + 400ms);
    // Loading suffix and the two syllables go, one step each, then "easier " is typed.
    clock.advance(2 * 24ms + 14 * 24ms + 7 * 34ms);
    // The beginning that sentence and answer share stays in place; only the rest is removed and
    // typed. "easier " has seven characters with its added space, hence seven steps of 34 ms, and
    // the stage turns to success with the last one.
    EXPECT_EQ(model->displayedText(), QStringLiteral("Quillorane makes writing easier "));
    EXPECT_EQ(model->stage(), Stage::success);
    EXPECT_EQ(model->practiceTitle(), QStringLiteral("就是这样"));
    clock.settle();
    EXPECT_EQ(translator->confirmed, QStringList{QStringLiteral("  Quillorane makes writing easier \n")});
    EXPECT_EQ(translator->requests, QStringList{kSentence});
    EXPECT_EQ(preparationCalls, 1);
    // The pause before completion is 1800 ms, again checked on both sides of its end.
    clock.advance(1799ms);
    EXPECT_EQ(completions, 0);
    clock.advance(1ms);
    EXPECT_EQ(completions, 1);
    // Skipping after completion must not report it a second time.
    model->finishTutorial();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(translator->cancelled.isEmpty());
}

TEST_F(FirstRunTutorialModelTest, ReducedMotionTypesAtOnceAndPausesShorter) {
    // Set after the fixture has built the model, which works because the model asks through the
    // callback.
    reduce = true;
    startInPractice();
    translator->scriptText(QStringLiteral("Writing is easier with Quillorane"));
    model->startTranslation();
    // The same 650 ms as in the animated test, but the whole answer stands there without any
    // typing steps.
    clock.advance(150ms + 100ms + 400ms);
    EXPECT_EQ(model->displayedText(), QStringLiteral("Writing is easier with Quillorane "));
    EXPECT_EQ(model->stage(), Stage::success);
    // The pause is 800 ms here instead of 1800.
    clock.advance(800ms);
    EXPECT_EQ(completions, 1);
}

TEST_F(FirstRunTutorialModelTest, EveryFailureReturnsToPracticeWithItsMessage) {
    // Each case sets either a preparation or an outcome. cancelsDelivery says whether an output
    // had arrived that must be given back, and an empty loggedReason skips the log check.
    struct Case {
        const char* name;
        std::optional<Preparation> preparation;
        std::optional<FirstRunTutorialTranslating::Outcome> outcome;
        QString message;
        bool cancelsDelivery;
        QString loggedReason;
    };
    // The answer is the untouched sentence, which acceptsSuccessfulOutput refuses because the
    // pinyin is still in it.
    TranslationOutput rejected;
    rejected.text = kSentence;
    const std::vector<Case> cases = {
        {"preparation",
         Preparation::failed(QStringLiteral("注册连接超时，请重试")),
         std::nullopt,
         QStringLiteral("注册连接超时，请重试"),
         false,
         {}},
        {"translation error", std::nullopt,
         fail(TranslationError::withMessage(QStringLiteral("网络连接失败"))), QStringLiteral("网络连接失败"),
         false, QStringLiteral("network")},
        {"abstain", std::nullopt, fail(TranslationError::withMessage(QStringLiteral("这次没有得到可靠结果"))),
         QStringLiteral("这次没有得到可靠结果"), false, QStringLiteral("unreliable_output")},
        {"rejected output",
         std::nullopt,
         rejected,
         QStringLiteral("这次没有得到可靠结果，再试一次"),
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = makeModel();
        // The translator is shared by all rounds, so its record is emptied after the previous
        // model has been replaced and gone.
        translator->cancelled.clear();
        startInPractice();
        if (c.preparation) {
            preparations.push_back(*c.preparation);
        }
        if (c.outcome) {
            translator->script(*c.outcome);
        }
        model->startTranslation();
        clock.advance(2s);
        EXPECT_EQ(model->stage(), Stage::practice);
        EXPECT_EQ(model->displayedText(), kSentence);
        EXPECT_EQ(model->errorMessage(), c.message);
        EXPECT_FALSE(model->isTranslating());
        // Only the rejected output was delivered, so it alone has something to cancel; the other
        // cases fail before any text exists.
        EXPECT_EQ(translator->cancelled.size(), c.cancelsDelivery ? 1 : 0);
        if (!c.loggedReason.isEmpty()) {
            // The log also keeps the entries of earlier rounds, so this round's entry is the last
            // one.
            const auto entries = log.entries(QStringLiteral("first-run tutorial translation failed"));
            ASSERT_FALSE(entries.isEmpty());
            EXPECT_EQ(entries.last()
                          .value(QStringLiteral("ctx"))
                          .toObject()
                          .value(QStringLiteral("reason"))
                          .toString(),
                      c.loggedReason);
        }
        // A fresh attempt can start at once.
        translator->scriptText(QStringLiteral("Quillorane makes writing easier"));
        // The failure must leave no translation marked as running, or this call would be ignored
        // like a second start.
        model->startTranslation();
        EXPECT_EQ(model->stage(), Stage::translating);
        clock.advance(5s);
        EXPECT_EQ(model->stage(), Stage::success);
    }
}

// A space press the double space cannot take puts its reason on the message line and in the log, once
// for each reason in a row.
TEST_F(FirstRunTutorialModelTest, RefusedSpacePressesSayWhyOnce) {
    using Refusal = FirstRunTutorialModel::SpaceRefusal;
    model->spaceRefused(Refusal::caretNotAtEnd); // at the gate the field takes no gesture
    EXPECT_TRUE(model->errorMessage().isEmpty());
    startInPractice();
    model->spaceRefused(Refusal::caretNotAtEnd);
    const QString caret = model->errorMessage();
    EXPECT_TRUE(caret.contains(QStringLiteral("光标"))) << caret.toStdString();
    model->spaceRefused(Refusal::caretNotAtEnd);
    model->spaceRefused(Refusal::sentenceChanged);
    EXPECT_NE(model->errorMessage(), caret);
    const auto entries = log.entries(QStringLiteral("first-run tutorial space press refused"));
    // Three presses were refused in practice but two entries remain: the repeated caret reason
    // adds none, and neither does the press before practice began.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(
        entries.first().value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString(),
        QStringLiteral("caret_not_at_end"));
}

// A refused space is never typed: showing why leaves the caret where the user put it, so the double
// space's second press is refused as well; a letter typed inside the sentence keeps the caret after it.
TEST_F(FirstRunTutorialModelTest, ARefusedSpaceLeavesTheCaretWhereItWas) {
    // The real view links field and model here: a refused key sets the model's message, and the
    // view's refresh after it must not move the caret.
    FirstRunTutorialView view(*model, nullptr, clock);
    view.show();
    startInPractice();
    QApplication::setActiveWindow(&view);
    auto* field = view.field();
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(field->text(), kSentence);
    field->setCursorPosition(5);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_TRUE(model->errorMessage().contains(QStringLiteral("光标")))
        << model->errorMessage().toStdString();
    EXPECT_EQ(field->cursorPosition(), 5);
    // Well within the interval, so the second press is refused because of the caret and not
    // because it came late.
    clock.advance(100ms);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), kSentence);
    EXPECT_EQ(model->displayedText(), kSentence);
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_EQ(model->stage(), Stage::practice);

    QTest::keyClick(field, Qt::Key_X);
    // The letter goes through the model and back into the field. Caret 5 becomes 6; rewriting the
    // text without restoring the caret would leave it at the end of the sentence.
    EXPECT_EQ(model->displayedText(), kSentence.left(5) + QLatin1Char('x') + kSentence.mid(5));
    EXPECT_EQ(field->cursorPosition(), 6);
}

TEST_F(FirstRunTutorialModelTest, SkippingDuringATranslationCompletesAndCancelsTheLateOutput) {
    startInPractice();
    // The answer takes 2 s, so at 500 ms the preparation is over and the output is still to come.
    translator->scriptText(QStringLiteral("Quillorane makes writing easier"), 2s);
    model->startTranslation();
    clock.advance(500ms);
    model->finishTutorial();
    EXPECT_EQ(completions, 1);
    // Completion was reported at once, but the translation runs on. Its output arrives within
    // these 3 s and is cancelled, since nobody will see it; the stage stays where it was and
    // completion is not repeated.
    clock.advance(3s);
    EXPECT_EQ(translator->cancelled, QStringList{QStringLiteral("Quillorane makes writing easier")});
    EXPECT_TRUE(translator->confirmed.isEmpty());
    EXPECT_EQ(model->stage(), Stage::translating);
    EXPECT_EQ(completions, 1);
}

TEST_F(FirstRunTutorialModelTest, LayoutChangesDuringTranslationChangeNothing) {
    startInPractice();
    translator->scriptText(QStringLiteral("Quillorane makes writing easier"));
    model->startTranslation();
    clock.advance(200ms);
    // At the gate or in practice this would lead to the input-source stage; a running translation
    // is left alone.
    model->englishLayoutChanged(false);
    EXPECT_EQ(model->stage(), Stage::translating);
    model->spaceKeyClicked(2);
    // The translation was started directly, without a click, so zero means that the double click
    // above was ignored altogether.
    EXPECT_EQ(model->keyPressPulse(), 0);
}

TEST_F(FirstRunTutorialModelTest, DestroyingTheModelMidTranslationSettlesTheOutput) {
    startInPractice();
    translator->scriptText(QStringLiteral("Quillorane makes writing easier"), 1s);
    model->startTranslation();
    clock.advance(400ms);
    // The output comes later than this, when the model is gone. The work in progress must still
    // hand it back as cancelled, without touching the destroyed model or reporting completion. The
    // fixture shares ownership of the translator, so its record can still be read.
    model.reset();
    clock.advance(2s);
    EXPECT_EQ(translator->cancelled, QStringList{QStringLiteral("Quillorane makes writing easier")});
    EXPECT_EQ(completions, 0);
}

// The gate's left key names the source the user leaves (a Russian layout is no Chinese key), and keeps
// naming it once English is reached.
TEST_F(FirstRunTutorialModelTest, TheGatesLeftKeyNamesTheSourceBeingLeft) {
    using Kind = InputSources::Kind;
    // A keyboard layout gives its country code in capitals without the variant, so
    // "xkb:ua:phonetic" becomes UA. An input method, or no known source at all, gives the Chinese
    // sign.
    const struct {
        std::optional<InputSources::Source> source;
        const char* key;
    } cases[] = {
        {InputSources::Source{QStringLiteral("xkb:ru"), Kind::keyboardLayout, false}, "RU"},
        {InputSources::Source{QStringLiteral("xkb:ua:phonetic"), Kind::keyboardLayout, false}, "UA"},
        {InputSources::Source{QStringLiteral("fcitx5:pinyin"), Kind::inputMethod, false}, "中"},
        {std::nullopt, "中"},
    };
    for (const auto& example : cases) {
        sim::SimInputSources sources;
        // Set before the monitor and the view are built, because the key's label comes from the
        // source in use when the gate appears.
        sources.setCurrent(example.source);
        KeyboardInputSourceMonitor monitor(clock, sources);
        FirstRunTutorialView view(*model, &monitor, clock);
        EXPECT_EQ(view.gateFromKey(), QString::fromUtf8(example.key));
    }
    sim::SimInputSources sources;
    sources.setCurrent(InputSources::Source{QStringLiteral("xkb:ru"), Kind::keyboardLayout, false});
    KeyboardInputSourceMonitor monitor(clock, sources);
    FirstRunTutorialView view(*model, &monitor, clock);
    view.show();
    sources.setCurrent(InputSources::Source{QStringLiteral("xkb:us"), Kind::keyboardLayout, true});
    clock.advance(300ms);
    // Makes sure the change has reached the monitor; otherwise RU would still be there simply
    // because nothing had happened yet.
    ASSERT_TRUE(monitor.isEnglishKeyboardLayout());
    EXPECT_EQ(view.gateFromKey(), QStringLiteral("RU"));
}

// The gate names this desktop's English layout and switch key where they can be read, never another
// desktop's "ABC" or Caps Lock, and its hint leaves no bracket alone on a line.
TEST(InputSwitchCopyTest, GateWordsFollowTheDesktop) {
    using Switch = InputSources::EnglishSwitch;
    // The guide holds the input framework, the English source and the switch key, and any of them
    // may be empty. The cases take them away in turn: without a key the hint names the framework's
    // own switch key, without a framework it speaks of the keyboard layout, and with nothing known
    // the words stay general.
    const struct {
        Switch guide;
        const char* title;
        const char* hint;
        const char* prompt;
    } cases[] = {
        {{QStringLiteral("Fcitx 5"), QStringLiteral("English (US)"), QStringLiteral("Ctrl+空格键")},
         "先切换到 English (US)（英文输入）",
         "（在 Fcitx 5 中按 Ctrl+空格键 尝试切换）",
         "请先切换到 English (US)，再双击"},
        {{QStringLiteral("IBus"), QStringLiteral("English (US)"), {}},
         "先切换到 English (US)（英文输入）",
         "（用 IBus 的中英文切换键尝试切换）",
         "请先切换到 English (US)，再双击"},
        {{{}, QStringLiteral("English (US)"), QStringLiteral("Alt+Shift")},
         "先切换到 English (US)（英文输入）",
         "（按 Alt+Shift 切换键盘布局）",
         "请先切换到 English (US)，再双击"},
        {{}, "先切换到英文输入", "（用输入法或键盘布局的切换键尝试切换）", "请先切换到英文输入，再双击"},
    };
    // Line breaks depend on measured text width, so the font is part of the input.
    const QFont hintFont = fonts::system(10, QFont::Light);
    for (const auto& example : cases) {
        EXPECT_EQ(input_switch_copy::gateTitle(example.guide), QString::fromUtf8(example.title));
        QString hint;
        // The hint comes in parts; their texts joined in order must give the full sentence.
        for (const auto& part : input_switch_copy::gateHint(example.guide)) {
            hint += part.text;
        }
        EXPECT_EQ(hint, QString::fromUtf8(example.hint));
        EXPECT_EQ(input_switch_copy::dashboardPrompt(example.guide), QString::fromUtf8(example.prompt));
        EXPECT_EQ(input_switch_copy::latinLayoutName(example.guide), example.guide.englishSource.isEmpty()
                                                                         ? QStringLiteral("英文")
                                                                         : example.guide.englishSource);
        // From a width with plenty of room to a narrow one, so that hints are tested with
        // different numbers of lines.
        for (const double width : {344.0, 200.0, 150.0}) {
            const QStringList lines = input_switch_copy::balancedLines(hint, hintFont, width);
            // Breaking may drop the space at a line end, so spaces are left out of the comparison
            // while every other character must survive in order. The hint is copied first because
            // remove changes the string it is called on.
            EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString(hint).remove(QLatin1Char(' ')));
            if (lines.size() > 1) {
                // Four characters at least on the last line mean that the closing bracket always
                // has words beside it.
                EXPECT_GE(lines.last().size(), 4) << lines.join(QLatin1Char('|')).toStdString();
            }
        }
    }
    // The words that sent a Linux user nowhere.
    const QStringList lines = input_switch_copy::balancedLines(
        QStringLiteral("（在 Fcitx 5 中按 Ctrl+空格键 尝试切换）"), hintFont, 120);
    // A narrower width than in the loop, with the longest of the hints, keeps to the same minimum.
    EXPECT_GE(lines.last().size(), 4) << lines.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace quill
