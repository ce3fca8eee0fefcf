/*
 * Drives the permission onboarding and the hand-over to the tutorial, from the bare model up to
 * real windows, with the desktop faked and time under the tests' control. A test flips
 * desktop.accessibility or desktop.tap, advances the shared VirtualClock so that the model's poll
 * reads them, and then checks the state, the log, the toasts and the counters. LateOnboardingTest
 * swaps in probes that answer only when told to. ControllerTest adds the window controller, and
 * its tests flush the deferred deletions by hand before they end.
 */
#include "TutorialFakes.h"
#include "platform/Opener.h"
#include "platform/PermissionProbes.h"
#include "platform/Relauncher.h"
#include "settings/PermissionManager.h"
#include "support/CapturingLogger.h"
#include "support/ScopedDesktopFont.h"
#include "support/TextsFit.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Motion.h"
#include "ui/kit/MotionPreferences.h"
#include "ui/kit/ScaleFadeEffect.h"
#include "ui/kit/SnapshotFade.h"
#include "ui/kit/TextLinkButton.h"
#include "ui/onboarding/OnboardingPrimaryButton.h"
#include "ui/onboarding/OnboardingWindow.h"
#include "ui/onboarding/PermissionOnboardingModel.h"
#include "ui/onboarding/PermissionOnboardingView.h"
#include "ui/onboarding/PermissionOnboardingWindowController.h"
#include "ui/tutorial/FirstRunSpaceKey.h"
#include "ui/tutorial/FirstRunTutorialModel.h"
#include "ui/tutorial/FirstRunTutorialTextField.h"
#include "ui/tutorial/FirstRunTutorialView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using Context = AccessibilityOnboardingContext;
using State = AccessibilityOnboardingState;

// Records what would have been opened and leaves the desktop alone. With settingsProgram set to
// false, openAccessibilitySettings() still counts the attempt but reports that nothing opened.
class FakeOpener final : public Opener {
public:
    bool openUrl(const QUrl& url) override {
        urls.append(url);
        return true;
    }
    bool revealFile(const QString&) override { return true; }
    bool openAccessibilitySettings() override {
        ++settingsOpened;
        return settingsProgram;
    }
    bool settingsProgram = true;
    QList<QUrl> urls;
    int settingsOpened = 0;
};

// Counts the attempts and returns the outcome preset in succeeds, so that a failed relaunch can be
// played without starting a process.
class FakeRelauncher final : public Relauncher {
public:
    bool relaunch() override {
        ++calls;
        return succeeds;
    }
    bool succeeds = true;
    int calls = 0;
};

/// The desktop's two permissions as the probes see them.
struct Desktop {
    bool accessibility = false;
    // Set apart from accessibility, so a test can play a desktop where the permission is on but
    // the tap still fails, which is the needsRelaunch case.
    bool tap = false;
    bool promptEnables = false; ///< asking with the prompt turns accessibility on (the bus setting)
    // Holds one entry per probe call with its prompt flag, so count(true) is the number of times
    // the desktop was really asked.
    QList<bool> accessibilityCalls;
    int tapCalls = 0;
};

// Members are destroyed in reverse order, and later ones refer to earlier ones, so the clock, the
// log and the desktop stand first. Models and views are locals of a test body and are gone before
// the fixture is.
class OnboardingTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::CapturingLogger log{clock};
    Desktop desktop;
    PermissionManager permissions{[this](bool prompt) {
                                      desktop.accessibilityCalls.append(prompt);
                                      // The permission changes before the return, so with
                                      // promptEnables the prompting call itself already answers
                                      // true. A call without the prompt changes nothing and only
                                      // reads.
                                      if (prompt && desktop.promptEnables) {
                                          desktop.accessibility = true;
                                      }
                                      return desktop.accessibility;
                                  },
                                  [this] {
                                      ++desktop.tapCalls;
                                      return desktop.tap;
                                  }};
    FakeOpener opener;
    FakeRelauncher relauncher;
    QList<ToastContent> toasts;
    int terminations = 0;
    // Counts the requests to get the tutorial ready; preparations below counts the runs of the
    // preparation itself, which the tutorial awaits.
    int preparationRequests = 0;
    int completions = 0;
    int preparations = 0;
    // While this is empty a preparation reports ready. Once it holds a message, each run fails
    // with that message until it is cleared.
    std::optional<QString> preparationFailure;
    std::shared_ptr<test::ScriptedTutorialTranslator> translator =
        std::make_shared<test::ScriptedTutorialTranslator>(clock);

    // The callbacks capture the fixture, so whatever is built from them must not outlive it. The
    // last one answers that motion is not reduced.
    PermissionOnboardingModel::Dependencies modelDependencies() {
        return {permissions,
                clock,
                opener,
                relauncher,
                log.logger(),
                [this](const ToastContent& content, double) { toasts.append(content); },
                [this] { ++terminations; },
                [] { return false; }};
    }

    FirstRunTutorialDependencies tutorial() {
        return {translator, [this] { ++preparationRequests; },
                [this]() -> QCoro::Task<FirstRunTutorialPreparation> {
                    ++preparations;
                    co_return preparationFailure ? FirstRunTutorialPreparation::failed(*preparationFailure)
                                                 : FirstRunTutorialPreparation::ready();
                }};
    }

    // Without the tutorial the model gets std::nullopt, and a press in the ready state then
    // completes directly. The completion callback only counts.
    std::unique_ptr<PermissionOnboardingModel> makeModel(Context context, bool withTutorial) {
        return std::make_unique<PermissionOnboardingModel>(
            modelDependencies(), context, withTutorial ? std::optional(tutorial()) : std::nullopt,
            [this] { ++completions; });
    }
};

TEST_F(OnboardingTest, StateFollowsContextProbesAndTheRequest) {
    struct Case {
        Context context;
        bool accessibility;
        bool tap;
        State state;
    };
    // Only the first authorization can reach ready: in both runtime contexts two working probes
    // still mean needsRelaunch. The pair false, true is left out, because the tap is not asked
    // without accessibility and its value could not show.
    const std::vector<Case> cases = {
        {Context::initialAuthorization, false, false, State::needsAuthorization},
        {Context::initialAuthorization, true, false, State::needsRelaunch},
        {Context::initialAuthorization, true, true, State::ready},
        {Context::runtimeRevocation, false, false, State::awaitingAuthorization},
        {Context::runtimeRevocation, true, false, State::needsRelaunch},
        {Context::runtimeRevocation, true, true, State::needsRelaunch},
        {Context::runtimeFailure, false, false, State::awaitingAuthorization},
        {Context::runtimeFailure, true, false, State::needsRelaunch},
        {Context::runtimeFailure, true, true, State::needsRelaunch},
    };
    for (const Case& c : cases) {
        desktop.accessibility = c.accessibility;
        desktop.tap = c.tap;
        // The counter belongs to the fixture and would otherwise carry over from the case before.
        desktop.tapCalls = 0;
        auto model = makeModel(c.context, true);
        model->appear();
        EXPECT_EQ(model->state(), c.state) << int(c.context) << c.accessibility << c.tap;
        EXPECT_EQ(desktop.tapCalls, c.accessibility ? 1 : 0) << "the tap is probed only with accessibility";
        // Each model here is offered a tutorial, so a false answer shows that the model itself
        // drops it outside the first authorization.
        EXPECT_EQ(model->hasTutorial(), c.context == Context::initialAuthorization);
    }
}

TEST_F(OnboardingTest, FirstRunWalksFromTheRequestToTheTutorial) {
    auto model = makeModel(Context::initialAuthorization, true);
    model->appear();
    EXPECT_EQ(model->state(), State::needsAuthorization);
    EXPECT_EQ(PermissionOnboardingModel::buttonText(model->state(), false), QStringLiteral("授权辅助功能"));
    // Appearing alone prepares nothing; the first request comes with the press.
    EXPECT_EQ(preparationRequests, 0);

    // The first press asks the desktop (the prompt); the user dismissed it, so nothing changed.
    model->handlePrimaryAction();
    EXPECT_EQ(preparationRequests, 1);
    EXPECT_EQ(desktop.accessibilityCalls.count(true), 1);
    EXPECT_EQ(model->state(), State::awaitingAuthorization);
    EXPECT_EQ(log.entries(QStringLiteral("accessibility consent requested")).size(), 1);

    // While the model is awaiting authorization, a press opens the settings instead of asking with
    // the prompt again.
    model->handlePrimaryAction();
    EXPECT_EQ(opener.settingsOpened, 1);
    // Each of the two presses has asked for the preparation once, and opening the tutorial adds
    // the third request checked at the end.
    EXPECT_EQ(preparationRequests, 2);

    // The user switches accessibility on; the poll sees it, the tutorial follows 0.8 s later.
    desktop.accessibility = true;
    desktop.tap = true;
    clock.advance(1s);
    EXPECT_EQ(model->state(), State::ready);
    EXPECT_EQ(PermissionOnboardingModel::statusLine(model->state()),
              QStringLiteral("权限已验证，可以开始使用。"));
    // The 0.8 s run from the poll that saw the permission, so 799 ms must still show the old
    // content and one more millisecond the tutorial.
    clock.advance(799ms);
    EXPECT_FALSE(model->showsTutorial());
    clock.advance(1ms);
    EXPECT_TRUE(model->showsTutorial());
    // The poll has no more work once the tutorial is shown. completions stays at 0, because the
    // tutorial has to finish first.
    EXPECT_FALSE(model->isPolling());
    EXPECT_EQ(preparationRequests, 3);
    EXPECT_EQ(completions, 0);
}

TEST_F(OnboardingTest, PromptThatEnablesTheBusLeadsStraightToReady) {
    desktop.promptEnables = true;
    desktop.tap = true;
    auto model = makeModel(Context::initialAuthorization, true);
    model->appear();
    model->handlePrimaryAction();
    // The clock has not moved since the press: the prompting call turned the permission on, and
    // the status was read within the same press.
    EXPECT_EQ(model->state(), State::ready);
    clock.advance(800ms);
    EXPECT_TRUE(model->showsTutorial());
}

TEST_F(OnboardingTest, ConsentIsNeverTakenWithoutThePress) {
    desktop.accessibility = true;
    desktop.tap = true;
    auto model = makeModel(Context::initialAuthorization, true);
    model->appear();
    EXPECT_EQ(model->state(), State::ready);
    // Nothing is left to wait for, yet 10 s pass without a hand-over, since the automatic one only
    // follows an earlier press.
    clock.advance(10s);
    EXPECT_FALSE(model->showsTutorial());
    EXPECT_EQ(preparationRequests, 0);
    EXPECT_EQ(completions, 0);

    // With ready already on show, the press opens the tutorial at once, without the 0.8 s delay.
    model->handlePrimaryAction();
    EXPECT_TRUE(model->showsTutorial());
    EXPECT_EQ(preparationRequests, 1);
}

TEST_F(OnboardingTest, LosingThePermissionDuringTheHandOverStopsIt) {
    desktop.promptEnables = true;
    auto model = makeModel(Context::initialAuthorization, true);
    model->appear();
    model->handlePrimaryAction();
    // The prompt has switched accessibility on, but the tap still fails, and that pair gives
    // needsRelaunch.
    EXPECT_EQ(model->state(), State::needsRelaunch);
    EXPECT_EQ(PermissionOnboardingModel::statusLine(model->state()),
              QStringLiteral("权限已开启，但系统尚未刷新。"));
    desktop.tap = true;
    clock.advance(1s);
    EXPECT_EQ(model->state(), State::ready);
    // This uses up 300 of the 800 ms, so the hand-over is pending when the permission goes away.
    clock.advance(300ms);
    desktop.accessibility = false; // revoked while the window is open
    model->refreshStatus();
    EXPECT_EQ(model->state(), State::awaitingAuthorization);
    // Only 500 ms were left, so a hand-over that was still pending would have happened well within
    // these 2 s.
    clock.advance(2s);
    EXPECT_FALSE(model->showsTutorial());
    desktop.accessibility = true;
    // The poll finds the permission again and starts a full new wait of 800 ms. No second press is
    // needed, as the consent given by the first one still counts.
    clock.advance(1s);
    EXPECT_EQ(model->state(), State::ready);
    clock.advance(800ms);
    EXPECT_TRUE(model->showsTutorial());
}

TEST_F(OnboardingTest, RuntimeRevocationRecoversOnlyThroughARelaunch) {
    auto model = makeModel(Context::runtimeRevocation, false);
    model->appear();
    EXPECT_EQ(PermissionOnboardingModel::buttonText(model->state(), false), QStringLiteral("打开系统设置"));
    desktop.accessibility = true;
    desktop.tap = true;
    clock.advance(1s);
    EXPECT_EQ(model->state(), State::needsRelaunch);
    EXPECT_EQ(PermissionOnboardingModel::buttonText(model->state(), false),
              QStringLiteral("重新打开 Quillorane"));

    model->handlePrimaryAction();
    EXPECT_TRUE(model->isRelaunching());
    // The first press has set isRelaunching(), and a second relaunch would show up as calls == 2
    // below.
    model->handlePrimaryAction(); // ignored while relaunching
    clock.settle();
    clock.advance(1ms);
    EXPECT_EQ(relauncher.calls, 1);
    // A successful relaunch is followed by exactly one request to end this process, so that the
    // new one can take over.
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(preparationRequests, 0);
}

// A desktop without a settings program we know: the paused window says what to switch on, and how,
// and the log says why nothing opened; each further press opens nothing new and logs again.
TEST_F(OnboardingTest, WithoutASettingsProgramThePausedWindowSaysWhatToDo) {
    opener.settingsProgram = false;
    auto model = makeModel(Context::runtimeRevocation, false);
    PermissionOnboardingView view(*model, clock);
    model->appear();
    ASSERT_EQ(model->state(), State::awaitingAuthorization);
    EXPECT_TRUE(view.statusLabel()->text().isEmpty());
    for (int press = 1; press <= 2; ++press) {
        model->handlePrimaryAction();
        // The press number doubles as the expected total: each press must try the opener again and
        // add exactly one log entry.
        EXPECT_EQ(opener.settingsOpened, press);
        EXPECT_EQ(log.entries(QStringLiteral("accessibility settings not opened")).size(), press);
    }
    EXPECT_EQ(view.statusLabel()->text(), PermissionOnboardingModel::manualSettingsHint());
    EXPECT_TRUE(view.statusLabel()->text().contains(
        QStringLiteral("gsettings set org.gnome.desktop.interface toolkit-accessibility true")));
    // The hint carries a whole command and is far longer than a state line, so the label has to
    // break it over several lines.
    EXPECT_TRUE(view.statusLabel()->wordWrap());

    // Once the permission is on, the line tells the state again.
    desktop.accessibility = true;
    clock.advance(1s);
    EXPECT_EQ(view.statusLabel()->text(), PermissionOnboardingModel::statusLine(State::needsRelaunch));

    // Where the program opens, the window stays as it was.
    opener.settingsProgram = true;
    // Left on, accessibility would put the second model in needsRelaunch, and its press would
    // relaunch instead of opening the settings.
    desktop.accessibility = false;
    auto opened = makeModel(Context::runtimeRevocation, false);
    PermissionOnboardingView openedView(*opened, clock);
    opened->appear();
    opened->handlePrimaryAction();
    EXPECT_TRUE(opened->settingsHint().isEmpty());
    EXPECT_TRUE(openedView.statusLabel()->text().isEmpty());
    // These are still the two entries from the first window; a press that does open the settings
    // adds none.
    EXPECT_EQ(log.entries(QStringLiteral("accessibility settings not opened")).size(), 2);
}

TEST_F(OnboardingTest, FailedRelaunchToastsLogsAndFreesTheButton) {
    desktop.accessibility = true;
    relauncher.succeeds = false;
    // Accessibility without the tap puts this context in needsRelaunch as soon as it appears, so
    // the very first press is the relaunch.
    auto model = makeModel(Context::runtimeFailure, false);
    model->appear();
    model->handlePrimaryAction();
    clock.advance(1ms);
    // The flag has to fall back after a failure, because presses are ignored for as long as it is
    // set.
    EXPECT_FALSE(model->isRelaunching());
    EXPECT_EQ(model->state(), State::needsRelaunch);
    // No new process has started, so this one must stay alive.
    EXPECT_EQ(terminations, 0);
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().title, QStringLiteral("重新打开失败"));
    EXPECT_EQ(toasts.first().subtitle, QStringLiteral("请退出后重新打开 Quillorane"));
    EXPECT_EQ(toasts.first().systemImage, QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(log.entries(QStringLiteral("application relaunch failed")).size(), 1);
}

TEST_F(OnboardingTest, ReadyWithoutTutorialCompletesOnThePress) {
    desktop.accessibility = true;
    desktop.tap = true;
    auto model = makeModel(Context::initialAuthorization, false);
    model->appear();
    EXPECT_EQ(PermissionOnboardingModel::buttonText(model->state(), false), QStringLiteral("开始使用"));
    // There is no tutorial to hand over to, so the press itself completes the onboarding and stops
    // the poll.
    model->handlePrimaryAction();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(model->isPolling());
}

/// Probes whose checks wait for the test's answer, as a busy bus makes them; the blocking forms count.
class LateProbes final : public PermissionProbes {
public:
    bool accessibilityTrusted(bool) override {
        ++blocking;
        return false;
    }
    bool activeEventTapAvailable() override {
        ++blocking;
        return false;
    }
    void checkPermissions(std::function<void(AccessibilityTrust, bool)> done) override {
        // The callback is kept, not called. Tests take the oldest reading from the front and
        // deliver its answer by calling it, at any time and in any order.
        pending.append(std::move(done));
    }
    void requestAccessibility(std::function<void()> done) override { requests.append(std::move(done)); }
    QList<std::function<void(AccessibilityTrust, bool)>> pending;
    QList<std::function<void()>> requests;
    int blocking = 0;
};

// The same fixture with a permission manager that sits on LateProbes. Its models have no tutorial,
// and their completion does nothing.
class LateOnboardingTest : public OnboardingTest {
protected:
    std::unique_ptr<PermissionOnboardingModel> makeLateModel(Context context) {
        auto dependencies = modelDependencies();
        return std::make_unique<PermissionOnboardingModel>(
            PermissionOnboardingModel::Dependencies{late, clock, opener, relauncher, log.logger(),
                                                    dependencies.presentToast, dependencies.terminate,
                                                    dependencies.reduceMotion},
            context, std::nullopt, [] {});
    }
    LateProbes probes;
    // Declared after probes, which it is built on, so it is created later and destroyed earlier.
    PermissionManager late{probes};
};

// The window never waits for the bus: the state follows an answer when it comes, a reading the bus left
// unanswered changes nothing, an answer older than the one shown is dropped, and one that comes after
// the window is gone reaches nothing.
TEST_F(LateOnboardingTest, TheStateFollowsLateAnswersWithoutBlocking) {
    auto model = makeLateModel(Context::runtimeRevocation);
    model->appear();
    // No answer has come yet, so this is the state the runtime context starts from.
    EXPECT_EQ(model->state(), State::awaitingAuthorization);
    ASSERT_EQ(probes.pending.size(), 1);
    probes.pending.takeFirst()(AccessibilityTrust::granted, true);
    EXPECT_EQ(model->state(), State::needsRelaunch);

    clock.advance(1s);
    ASSERT_EQ(probes.pending.size(), 1);
    probes.pending.takeFirst()(AccessibilityTrust::unknown, false);
    EXPECT_EQ(model->state(), State::needsRelaunch);

    clock.advance(2s); // the bus is slower than the poll: two readings out
    ASSERT_EQ(probes.pending.size(), 2);
    // The two answers are delivered in reverse: the newer one says revoked, then the older one
    // says granted. Taking the older one would move the state back to needsRelaunch.
    const auto older = probes.pending.takeFirst();
    probes.pending.takeFirst()(AccessibilityTrust::revoked, false);
    EXPECT_EQ(model->state(), State::awaitingAuthorization);
    older(AccessibilityTrust::granted, true);
    EXPECT_EQ(model->state(), State::awaitingAuthorization);

    // One more reading goes out and is still open when the model is destroyed; its callback must
    // then run without touching the model.
    clock.advance(1s);
    model.reset();
    probes.pending.takeFirst()(AccessibilityTrust::granted, true);
    EXPECT_EQ(probes.blocking, 0);
}

// Asking the desktop for the permission does not wait for it either: the press shows that the desktop
// was asked at once, and the status is read again once it has been.
TEST_F(LateOnboardingTest, ThePressAsksForThePermissionWithoutBlocking) {
    auto model = makeLateModel(Context::initialAuthorization);
    model->appear();
    probes.pending.takeFirst()(AccessibilityTrust::revoked, false);
    model->handlePrimaryAction();
    EXPECT_EQ(model->state(), State::awaitingAuthorization);
    ASSERT_EQ(probes.requests.size(), 1);
    // The model holds back the new reading and the log entry until the desktop has really been
    // asked. Reading earlier could only bring the old answer.
    EXPECT_TRUE(probes.pending.isEmpty());
    EXPECT_TRUE(log.entries(QStringLiteral("accessibility consent requested")).isEmpty());
    // Running the stored callback reports that the request is done, which releases both the log
    // entry and a fresh reading.
    probes.requests.takeFirst()();
    EXPECT_EQ(log.entries(QStringLiteral("accessibility consent requested")).size(), 1);
    ASSERT_EQ(probes.pending.size(), 1);
    probes.pending.takeFirst()(AccessibilityTrust::granted, true);
    EXPECT_EQ(model->state(), State::ready);
    EXPECT_EQ(probes.blocking, 0);
}

TEST_F(OnboardingTest, ConsentLineLinksOpenThroughTheOpener) {
    auto model = makeModel(Context::initialAuthorization, true);
    PermissionOnboardingView view(*model, clock);
    ASSERT_EQ(view.consentLinks().size(), 2);
    EXPECT_EQ(view.consentLinks().at(0)->text(), QStringLiteral("《用户协议》"));
    EXPECT_EQ(view.consentLinks().at(1)->text(), QStringLiteral("《隐私政策》"));
    view.consentLinks().at(0)->click();
    // Return goes to the second link, so the links are shown to work by mouse and by keyboard,
    // each opening its own page.
    QTest::keyClick(view.consentLinks().at(1), Qt::Key_Return);
    ASSERT_EQ(opener.urls.size(), 2);
    EXPECT_EQ(opener.urls.at(0).path(), QStringLiteral("/terms"));
    EXPECT_EQ(opener.urls.at(1).path(), QStringLiteral("/privacy"));
    // Reading the terms is not consent, so opening a link must not start the preparation.
    EXPECT_EQ(preparationRequests, 0);
    EXPECT_EQ(model->state(), State::needsAuthorization) << "Return on a link is not the primary action";
    // Only the paused windows have this button. On a first run the accessor returns null, so
    // callers have to check it.
    EXPECT_EQ(view.quitButton(), nullptr);

    auto paused = makeModel(Context::runtimeFailure, false);
    PermissionOnboardingView pausedView(*paused, clock);
    EXPECT_TRUE(pausedView.consentLinks().isEmpty());
    EXPECT_NE(pausedView.quitButton(), nullptr);
}

// Runs the controller on the dependencies of the fixture. Its completions go to
// delegateCompletions, not to completions, which only models from makeModel() feed. As a member of
// the derived class the controller is destroyed before the clock and the fakes it works with.
class ControllerTest : public OnboardingTest {
protected:
    int delegateCompletions = 0;
    PermissionOnboardingWindowController controller{
        {modelDependencies(), nullptr}, tutorial(), [this] { ++delegateCompletions; }};
};

TEST_F(ControllerTest, OneCompletionPerShow) {
    desktop.accessibility = true;
    desktop.tap = true;
    controller.show(Context::initialAuthorization, false);
    ASSERT_NE(controller.window(), nullptr);
    auto& model = controller.window()->model();
    model.complete();
    // The controller lets go of the window on the first call, but the deletion is deferred, so the
    // reference to the model still holds here. The second call must not reach the delegate.
    model.complete();
    EXPECT_EQ(delegateCompletions, 1);
    EXPECT_EQ(controller.window(), nullptr);
    // deleteLater() works through posted events, and no event loop runs here to deliver them, so
    // they are sent by hand before the fixture goes.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    controller.show(Context::initialAuthorization, false);
    // The new show has its own window and model and may complete once more, which brings the total
    // to 2.
    controller.window()->model().handlePrimaryAction();
    EXPECT_EQ(delegateCompletions, 2);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ControllerTest, PausedContextsNeverIncludeTheTutorial) {
    // The tutorial is asked for here, and the controller has to turn the request down because of
    // the context.
    controller.show(Context::runtimeFailure, true);
    EXPECT_FALSE(controller.includesTutorial());
    EXPECT_FALSE(controller.window()->model().hasTutorial());
    // The paused window has not been closed; the context of the latest call decides what is shown.
    controller.show(Context::initialAuthorization, true);
    EXPECT_TRUE(controller.includesTutorial());
    EXPECT_TRUE(controller.window()->model().hasTutorial());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ControllerTest, TutorialInsideTheWindowCompletesTheShow) {
    desktop.accessibility = true;
    desktop.tap = true;
    controller.show(Context::initialAuthorization, true);
    OnboardingWindow* window = controller.window();
    window->model().handlePrimaryAction();
    ASSERT_NE(window->tutorialView(), nullptr);
    FirstRunTutorialModel* tutorialModel = window->tutorialModel();
    tutorialModel->appear(true);
    // The text is scripted before the start, so the translator has its answer ready when the
    // tutorial asks for it.
    translator->scriptText(QStringLiteral("Quillorane makes writing easier"));
    tutorialModel->startTranslation();
    // Five virtual seconds cover the preparation, the translation and the end of the tutorial. No
    // further press is made, so the completion follows from the translation alone.
    clock.advance(5s);
    EXPECT_EQ(delegateCompletions, 1);
    EXPECT_EQ(translator->confirmed.size(), 1);
    EXPECT_EQ(controller.window(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window is frameless and round at all four corners, with the permission content and with the
// tutorial that replaces it: on the offscreen (compositing) desktop its corners are transparent.
TEST_F(ControllerTest, PermissionAndTutorialContentKeepFourRoundCorners) {
    desktop.accessibility = true;
    desktop.tap = true;
    controller.show(Context::initialAuthorization, true);
    OnboardingWindow* window = controller.window();
    const auto expectRoundCorners = [window] {
        // ARGB32 keeps alpha apart from the colours, so qAlpha() reads the real transparency of
        // each pixel.
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The last column is width - 1, so width - 2 lies one pixel inside, just as x = 1 does on
        // the left. A width of 600 gives 1 and 598.
        const int right = image.width() - 2;
        const int bottom = image.height() - 2;
        for (const QPoint corner :
             {QPoint(1, 1), QPoint(right, 1), QPoint(1, bottom), QPoint(right, bottom)}) {
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
        }
        // The middle of the bottom edge has to be opaque, or an image that is transparent
        // throughout would pass the corner checks.
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() - 1)), 255);
    };
    expectRoundCorners();
    window->model().handlePrimaryAction();
    ASSERT_NE(window->tutorialView(), nullptr);
    clock.advance(1s); // the tutorial's fade
    expectRoundCorners();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The hand-over: the permission content shrinks to 0.985 about the centre as it fades out while the
// tutorial grows from 0.985 as it fades in, over 0.38 s along the page's curve; at the end only the
// tutorial is left, drawn plainly.
TEST_F(ControllerTest, HandOverScalesThePermissionContentAwayAsTheTutorialComes) {
    desktop.accessibility = true;
    desktop.tap = true;
    controller.show(Context::initialAuthorization, true);
    OnboardingWindow* window = controller.window();
    window->model().handlePrimaryAction();
    ASSERT_NE(window->tutorialView(), nullptr);
    EXPECT_DOUBLE_EQ(window->tutorialSwap().seconds(), 0.38);
    EXPECT_EQ(window->tutorialSwap().curve(), motion::kStandardCurve);
    // This is half of the 380 ms, so both contents are on screen and each has its effect attached.
    clock.advance(190ms);
    const auto* leaving = qobject_cast<ScaleFadeEffect*>(window->permissionView()->graphicsEffect());
    const auto* coming = qobject_cast<ScaleFadeEffect*>(window->tutorialView()->graphicsEffect());
    ASSERT_NE(leaving, nullptr);
    ASSERT_NE(coming, nullptr);
    EXPECT_TRUE(window->permissionView()->isVisible());
    for (const auto* effect : {leaving, coming}) {
        EXPECT_GT(effect->scale(), 0.985);
        EXPECT_LT(effect->scale(), 1.0);
        EXPECT_GT(effect->opacity(), 0.0);
        EXPECT_LT(effect->opacity(), 1.0);
    }
    // Both effects follow one progress p. The opacities 1 - p and p add up to 1, and the scales 1
    // - 0.015p and 0.985 + 0.015p add up to 1.985, whatever the curve gives for p.
    EXPECT_NEAR(leaving->opacity() + coming->opacity(), 1.0, 1e-9);
    EXPECT_NEAR(leaving->scale() + coming->scale(), 1.985, 1e-9);
    // The bound is 1 - 0.015 / 4 = 0.99625, so the leaving content must have done more than a
    // quarter of its shrinking by half the time.
    EXPECT_LT(leaving->scale(), 1.0 - (1.0 - 0.985) / 4) << "halfway along the curve";
    // Together with the first step this makes 390 ms, just past the end. The effects are removed
    // then, so the two pointers above must not be used any more.
    clock.advance(200ms);
    EXPECT_FALSE(window->permissionView()->isVisible());
    EXPECT_EQ(window->permissionView()->graphicsEffect(), nullptr);
    EXPECT_EQ(window->tutorialView()->graphicsEffect(), nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A new state eases out over 0.25 s on screen: the card, the button and the status line go from their old
// look to the new one through a mix of both. A poll that changes nothing starts no fade, and with reduced
// motion the new look is there at once.
TEST_F(OnboardingTest, StateChangesEaseOutOnScreen) {
    auto model = makeModel(Context::initialAuthorization, false);
    PermissionOnboardingView view(*model, clock);
    view.show();
    model->appear();
    // The window has to be painted in its first state before the change. A state that never
    // reached the screen has nothing to fade from, as the last part of this test shows.
    QCoreApplication::processEvents();
    const QRect button = view.primaryButton()->geometry();
    // The button's area is grabbed from the view, not from the button, so that anything the fade
    // draws on top is in the picture too.
    const auto look = [&] { return view.grab(button).toImage(); };
    const QImage before = look();

    model->handlePrimaryAction(); // → awaiting authorisation
    ASSERT_EQ(model->state(), State::awaitingAuthorization);
    // A reference to the running animation, so the later checks read its current value and not a
    // copy from this moment.
    const ClockAnimation& fade = view.stateFade().progress();
    EXPECT_DOUBLE_EQ(fade.seconds(), 0.25);
    EXPECT_EQ(fade.curve(), (CubicBezier{0.0, 0.0, 0.58, 1.0}));
    // 60 of the 250 ms have passed, so the picture is a mix. The next step brings the total to 360
    // ms, and the new look stands alone.
    clock.advance(60ms);
    const QImage mixed = look();
    clock.advance(300ms);
    const QImage after = look();
    EXPECT_NE(before, after);
    EXPECT_NE(mixed, before);
    EXPECT_NE(mixed, after);

    clock.advance(1s); // a poll with nothing new
    EXPECT_FALSE(fade.isRunning());
    EXPECT_DOUBLE_EQ(fade.value(), 1.0);

    // The preference is shared by the whole process, so it is put back further down to keep the
    // opening window and later tests animated.
    MotionPreferences::shared().setReduceMotion(true);
    desktop.accessibility = true;
    desktop.tap = true;
    clock.advance(1s);
    ASSERT_EQ(model->state(), State::ready);
    EXPECT_FALSE(fade.isRunning());
    EXPECT_FALSE(view.stateFade().isVisible());
    MotionPreferences::shared().setReduceMotion(false);

    // A window opening on a desktop that is ready shows that at once: the look before its first probe
    // never reached the screen.
    auto opening = makeModel(Context::initialAuthorization, false);
    PermissionOnboardingView openingView(*opening, clock);
    openingView.show();
    opening->appear();
    ASSERT_EQ(opening->state(), State::ready);
    EXPECT_FALSE(openingView.stateFade().progress().isRunning());
    EXPECT_FALSE(openingView.stateFade().isVisible());
}

// With a desktop font half again as large as the usual one, the onboarding window (first run and paused)
// and the tutorial that replaces its content grow with it, and every text keeps its room.
TEST_F(ControllerTest, WindowsGrowWithALargerDesktopFont) {
    QFont font;
    font.setPointSizeF(15);
    // Kept in a local for the whole test, so that both windows and the tutorial are laid out with
    // the larger font.
    const test::ScopedDesktopFont larger(font);
    const QSize grown(600, 540);
    // The first authorization comes last because its window stays open after the loop and is the
    // one that can go on to the tutorial.
    for (const Context context : {Context::runtimeFailure, Context::initialAuthorization}) {
        SCOPED_TRACE(int(context));
        controller.show(context, true);
        OnboardingWindow* window = controller.window();
        ASSERT_NE(window, nullptr);
        // Pending layout and resize events are handled first, so the sizes read below are the
        // settled ones.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), grown);
        EXPECT_EQ(window->permissionView()->size(), grown);
        test::expectTextsFit(*window->permissionView());
        const auto* button = window->permissionView()->primaryButton();
        // The button must hold its own text, measured in the bold system font of size 13, with at
        // least 40 pixels to spare.
        EXPECT_GE(button->width(),
                  QFontMetrics(fonts::system(13, QFont::Bold)).horizontalAdvance(button->text()) + 40);
    }

    desktop.accessibility = true;
    desktop.tap = true;
    // Both permissions were off when the window opened. The poll takes in the change, and only
    // then does the press lead to the tutorial.
    clock.advance(1s);
    OnboardingWindow* window = controller.window();
    window->model().handlePrimaryAction();
    ASSERT_NE(window->tutorialView(), nullptr);
    window->tutorialModel()->englishLayoutChanged(true);
    clock.advance(2s);
    FirstRunTutorialView* tutorial = window->tutorialView();
    EXPECT_EQ(tutorial->size(), grown);
    for (QWidget* part :
         std::initializer_list<QWidget*>{tutorial->field(), tutorial->spaceKey(), tutorial->skipButton()}) {
        // A part pushed past the edge by the larger font would reach outside the tutorial's
        // rectangle and be cut off.
        EXPECT_TRUE(tutorial->rect().contains(part->geometry())) << part->accessibleName().toStdString();
    }
    EXPECT_GE(tutorial->field()->height(), tutorial->field()->sizeHint().height());
    // QRect::bottom() is the last row inside the rectangle, so a greater top means that the two
    // share no row.
    EXPECT_GT(tutorial->spaceKey()->geometry().top(), tutorial->field()->geometry().bottom());
    EXPECT_GE(tutorial->skipButton()->width(), tutorial->skipButton()->sizeHint().width());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Offline at the tutorial, by keyboard alone: no window-wide key retries or leaves (a stray Escape or
// Return in the field does nothing); Tab reaches the on-screen space key, where Space or Return retries,
// and then "跳过", which leaves on Space or Return like any button, as closing the window (its close
// button, Alt+F4) does.
TEST_F(ControllerTest, TutorialIsUsableByKeyboardAlone) {
    desktop.accessibility = true;
    desktop.tap = true;
    // This stays set for the whole test, so each attempt below fails and leaves something to
    // retry.
    preparationFailure = QStringLiteral("网络连接异常，请重试");
    // Each pass is a complete show that ends in another way. Qt::Key_unknown is not pressed; it
    // selects closing the window.
    for (const Qt::Key leaving : {Qt::Key_Space, Qt::Key_Return, Qt::Key_unknown}) {
        delegateCompletions = 0;
        controller.show(Context::initialAuthorization, true);
        OnboardingWindow* window = controller.window();
        ASSERT_NE(window, nullptr);
        window->model().handlePrimaryAction();
        ASSERT_NE(window->tutorialView(), nullptr);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillorane 新手引导"));
        QApplication::setActiveWindow(window);
        // Keyboard focus is only given inside the active window, so the Tab steps below depend on
        // this wait.
        ASSERT_TRUE(QTest::qWaitFor([window] { return window->isActiveWindow(); }, 2000));
        FirstRunTutorialModel* tutorialModel = window->tutorialModel();
        tutorialModel->appear(true);
        tutorialModel->startTranslation();
        clock.advance(5s);
        ASSERT_EQ(tutorialModel->errorMessage(), QStringLiteral("网络连接异常，请重试"));
        // preparations keeps growing over the three passes, so the retries are counted from this
        // value and not from zero.
        const int prepared = preparations;
        FirstRunTutorialView* view = window->tutorialView();
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(view->field()));
        for (const Qt::Key stray : {Qt::Key_Return, Qt::Key_Escape}) {
            QTest::keyClick(QApplication::focusWidget(), stray);
            EXPECT_EQ(tutorialModel->stage(), FirstRunTutorialStage::practice);
            EXPECT_EQ(delegateCompletions, 0);
            // Had a stray key closed the window, view and tutorialModel would no longer be usable,
            // so the test stops here in that case.
            ASSERT_EQ(controller.window(), window);
        }

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(view->spaceKey()));
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("双击空格"));
        int retries = 0;
        for (const Qt::Key retry : {Qt::Key_Return, Qt::Key_Space}) {
            QTest::keyClick(view->spaceKey(), retry);
            // The key press starts the new attempt directly; the clock only has to move for it to
            // fail and return to practice.
            EXPECT_EQ(tutorialModel->stage(), FirstRunTutorialStage::translating);
            clock.advance(5s);
            // Each key adds exactly one preparation: Return makes it prepared + 1 and Space
            // prepared + 2.
            EXPECT_EQ(preparations, prepared + ++retries);
            EXPECT_EQ(tutorialModel->stage(), FirstRunTutorialStage::practice);
            view->spaceKey()->setFocus(Qt::TabFocusReason); // a failure gives the field the keyboard back
        }

        // This Tab goes on from the space key, which is why the loop above gave it the focus back
        // after the last failure.
        QTest::keyClick(view->spaceKey(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("跳过"));
        if (leaving != Qt::Key_unknown) {
            QTest::keyClick(QApplication::focusWidget(), leaving);
        } else {
            window->close();
            // Lets the work that closing has queued run before the completion is counted.
            QCoreApplication::processEvents();
        }
        // The counter was reset at the top of the pass, so each way of leaving has to report
        // exactly one completion of its own.
        EXPECT_EQ(delegateCompletions, 1) << leaving;
        EXPECT_EQ(controller.window(), nullptr);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace quill
