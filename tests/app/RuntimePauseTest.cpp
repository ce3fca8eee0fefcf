/*
 * Drives the shell's permission watchdog and the pause of its runtime services on the simulated
 * desktop, in virtual time. A test changes what the permission probes answer, or hands over a
 * safety-pause reason, then advances or settles the clock. It reads the result from several sides:
 * the pause state, the event tap, the hot key registrations, the log, the menu and the windows
 * shown. A pause is final for a shell, so tests that run several cases give each case its own rig.
 * The last tests follow the hot key through settings changes, recording and a registration that
 * fails.
 */
#include "ShellRig.h"
#include "app/StatusBarController.h"
#include "flows/CaptureController.h"
#include "input/ClipboardContextMonitor.h"
#include "input/EventTapService.h"
#include "input/HotkeyService.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using Context = AccessibilityOnboardingContext;
using Onboarding = RecordingWindows::Onboarding;

// A chord shows up as one registration on the simulated desktop, so a test can watch it vanish or
// be replaced. The default, a double tap of Command, would not serve for that.
const HotKeyConfig kChord = HotKeyConfig::keyChord(keys::kSpace, {ModifierKey::option});

// Each test starts with a launched shell, a running watchdog and exactly one registered chord. A
// ShellRig made inside a test shares none of this: it has its own clock, probes, log and desktop.
class RuntimePauseTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.onboarded();
        // The settings store belongs to the graph, so build() must come before the chord can be
        // saved. The chord is saved before the start-up runs; launch() calls build() again, which
        // then returns at once.
        rig.build();
        EXPECT_TRUE(
            rig.graph->settingsStore().update([](AppSettings& settings) { settings.hotkey = kChord; }).ok());
        rig.launch();
        // A failed assertion in SetUp() keeps the test body from running, so no test can report
        // "paused" for a shell that never started its services.
        ASSERT_TRUE(rig.shell->isWatchdogRunning());
        ASSERT_EQ(rig.desktop.hotKeys().registrations().size(), 1);
    }

    // Checks every visible effect of one pause. The logged reason and the window's context are
    // separate arguments because reasons share contexts: "repeated_failures" and "reenable_failed"
    // both open the window with runtimeFailure.
    void expectPaused(const QString& reason, Context context) {
        EXPECT_TRUE(rig.shell->runtimePermissionLifecycle().isPaused);
        EXPECT_FALSE(rig.shell->isWatchdogRunning());
        EXPECT_FALSE(rig.desktop.eventTap().isInstalled());
        EXPECT_TRUE(rig.desktop.hotKeys().registrations().isEmpty());
        // The registration is gone, yet the service still holds the chord: a pause withdraws the
        // hot key without forgetting it.
        EXPECT_EQ(rig.graph->hotkeyService().currentConfig(), std::optional<HotKeyConfig>(kChord));
        EXPECT_FALSE(rig.graph->clipboardContextMonitor().isStarted());
        const auto paused = rig.logged(QStringLiteral("runtime services paused"));
        // One line means the pause ran once, however many triggers came. The assertion also
        // protects front() from an empty list; when it fails it leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(paused.size(), 1);
        EXPECT_EQ(paused.front().value(QStringLiteral("reason")).toString(), reason);
        // The whole list is compared, so this also demands that the launch showed no onboarding.
        // Call the helper before a test opens the window again.
        EXPECT_EQ(rig.windows.onboarding, (QList<Onboarding>{Onboarding{context, false}}));
    }

    ShellRig rig;
};

// One "no" is confirmed by the next reading a second later before anything stops.
TEST_F(RuntimePauseTest, TheWatchdogPausesOnceLosingAccessibilityIsConfirmed) {
    rig.advance(3s);
    EXPECT_FALSE(rig.shell->runtimePermissionLifecycle().isPaused);
    // The probes answer from this field at the moment they are asked, so the change is seen at the
    // next reading: the fourth second brings the first "no", the fifth confirms it.
    rig.probes.accessibility = false;
    rig.advance(1s);
    EXPECT_FALSE(rig.shell->runtimePermissionLifecycle().isPaused);
    rig.advance(1s);
    expectPaused(QStringLiteral("permission_revoked"), Context::runtimeRevocation);
    // The header is the first menu item. It follows the current trust as well as the pause, so its
    // text differs once the permission is back (see APauseIsFinalForTheProcess).
    EXPECT_EQ(rig.shell->statusBar()->items().front().title, QStringLiteral("需要开启辅助功能…"));
    // The window appears beside the application the user types in, without taking the focus.
    EXPECT_EQ(rig.windows.onboardingFocus, QList<OnboardingFocus>{OnboardingFocus::leave});
}

// A slow bus (a reading that does not come in time) or one stray "no" is not a revocation.
TEST_F(RuntimePauseTest, OnlyAConfirmedNoPauses) {
    using T = AccessibilityTrust;
    // One reading is used up per second. A "yes" clears a pending "no", so revoked, granted,
    // revoked does not pause. Silence neither confirms nor clears it, so revoked, unknown, revoked
    // pauses at the third reading.
    const struct {
        const char* name;
        QList<T> readings;
        bool paused;
    } cases[] = {
        {"slow answers", {T::unknown, T::unknown, T::unknown, T::unknown, T::unknown}, false},
        {"one stray no", {T::granted, T::revoked, T::granted, T::revoked, T::granted}, false},
        {"a no, then silence", {T::revoked, T::unknown, T::unknown, T::granted, T::granted}, false},
        {"two noes with silence between", {T::revoked, T::unknown, T::revoked, T::granted, T::granted}, true},
        {"two noes", {T::granted, T::revoked, T::revoked, T::granted, T::granted}, true},
    };
    for (const auto& example : cases) {
        ShellRig other;
        other.onboarded();
        other.launch();
        // Set after the launch, so the script's first entry goes to the first reading of the five
        // seconds that follow and not to one made during start-up.
        other.probes.scripted = example.readings;
        other.advance(5s);
        EXPECT_EQ(other.shell->runtimePermissionLifecycle().isPaused, example.paused) << example.name;
        EXPECT_EQ(other.logged(QStringLiteral("runtime services paused")).size(), example.paused ? 1 : 0)
            << example.name;
        EXPECT_EQ(other.desktop.eventTap().isInstalled(), !example.paused) << example.name;
    }
}

// The watchdog never waits on the bus: it asks without blocking, one question at a time, and a late
// answer finds the main thread free.
TEST_F(RuntimePauseTest, TheWatchdogNeverBlocksOnTheBus) {
    // The launch may read the trust in the blocking way, so only the difference from this count
    // matters.
    const int blockingBefore = rig.probes.blockingReads;
    rig.probes.answerLater = true;
    // With answerLater each question stays in `pending`. Five seconds pass with the first one
    // unanswered; asking again at every beat would leave several there.
    rig.advance(5s);
    EXPECT_EQ(rig.probes.blockingReads, blockingBefore);
    EXPECT_EQ(rig.probes.pending.size(), 1); // no second question piled on a slow bus
    // An "unknown" settles the open question without counting as a "no". Only then can the next
    // beat ask again, which gives the following answer() something to reply to.
    rig.probes.answer(AccessibilityTrust::unknown);
    rig.advance(1s);
    rig.probes.answer(AccessibilityTrust::revoked);
    rig.advance(1s);
    // This was the first "no"; the question now waiting is the one that can confirm it.
    EXPECT_FALSE(rig.shell->runtimePermissionLifecycle().isPaused);
    EXPECT_EQ(rig.probes.blockingReads, blockingBefore);
    rig.probes.answer(AccessibilityTrust::revoked);
    // No time is advanced after the second "no": settling the clock is enough for the pause to
    // take effect.
    rig.clock.settle();
    expectPaused(QStringLiteral("permission_revoked"), Context::runtimeRevocation);
}

// Where the desktop tells of every change of the trust, a "yes" is not asked again until it does: no
// timer wakes the process meanwhile. A notice reads at once, and a revocation is still confirmed by the
// next reading a second later.
TEST_F(RuntimePauseTest, WhereTheDesktopTellsOfChangesTheWatchdogWaitsForThem) {
    ShellRig other;
    // Must be set before the launch, because the probes hand out no observation while it is false
    // and the watchdog would then read every second.
    other.probes.tellsChanges = true;
    other.onboarded();
    other.launch();
    ASSERT_TRUE(other.shell->isWatchdogRunning());
    other.advance(1s);
    // How many readings the start takes is left open. The later checks count from here, and thirty
    // quiet seconds must add none.
    const int readings = other.probes.readings;
    EXPECT_GE(readings, 1);
    other.advance(30s);
    EXPECT_EQ(other.probes.readings, readings);

    other.probes.tellChange(); // a change that left the trust as it was
    // Checked without advancing the clock, so the reading has to happen within the notice itself.
    EXPECT_EQ(other.probes.readings, readings + 1);
    other.advance(30s);
    EXPECT_EQ(other.probes.readings, readings + 1);

    // The field changes before the notice, since the notice reads at once and would otherwise
    // still find the trust granted.
    other.probes.accessibility = false;
    other.probes.tellChange();
    EXPECT_EQ(other.probes.readings, readings + 2);
    EXPECT_FALSE(other.shell->runtimePermissionLifecycle().isPaused);
    other.advance(1s);
    EXPECT_TRUE(other.shell->runtimePermissionLifecycle().isPaused);
    EXPECT_EQ(other.logged(QStringLiteral("runtime services paused")).size(), 1);
    EXPECT_FALSE(other.shell->isWatchdogRunning());
    // An observation takes itself off this list when it is destroyed, so an empty list shows that
    // the paused watchdog has let go of it.
    EXPECT_TRUE(other.probes.observers.isEmpty());
}

// Two failures of the tap share one context, while a permission lost as seen by the tap gives the
// same reason and context as a revocation confirmed by the watchdog.
TEST_F(RuntimePauseTest, TheTapsSafetyPauseNamesItsReason) {
    const struct {
        EventTapSafetyPauseReason reason;
        const char* name;
        Context context;
    } cases[] = {
        {EventTapSafetyPauseReason::repeatedFailures, "repeated_failures", Context::runtimeFailure},
        {EventTapSafetyPauseReason::reenableFailed, "reenable_failed", Context::runtimeFailure},
        {EventTapSafetyPauseReason::permissionRevoked, "permission_revoked", Context::runtimeRevocation}};
    for (const auto& example : cases) {
        ShellRig other;
        other.onboarded();
        other.build();
        EXPECT_TRUE(other.graph->settingsStore()
                        .update([](AppSettings& settings) { settings.hotkey = kChord; })
                        .ok());
        other.launch();
        // Enters through the tap and not through the shell's handler, as other tests do, so the
        // connection between the two is covered as well.
        other.graph->eventTap().onSafetyPauseRequested(example.reason);
        other.clock.settle();
        EXPECT_TRUE(other.shell->runtimePermissionLifecycle().isPaused) << example.name;
        const auto paused = other.logged(QStringLiteral("runtime services paused"));
        ASSERT_EQ(paused.size(), 1) << example.name;
        EXPECT_EQ(paused.front().value(QStringLiteral("reason")).toString(),
                  QString::fromLatin1(example.name));
        EXPECT_EQ(other.windows.onboarding, (QList<Onboarding>{Onboarding{example.context, false}}));
    }
}

// The pause runs once, and it is final: trust coming back changes the header, not the services.
TEST_F(RuntimePauseTest, APauseIsFinalForTheProcess) {
    rig.probes.accessibility = false;
    // Two seconds are the shortest time to a pause: one "no" and its confirmation.
    rig.advance(2s);
    // A second cause with another reason arrives after the pause. The check below still finds one
    // log line, and it names the first reason.
    rig.shell->handleEventTapSafetyPause(EventTapSafetyPauseReason::repeatedFailures);
    expectPaused(QStringLiteral("permission_revoked"), Context::runtimeRevocation);

    rig.probes.accessibility = true;
    rig.advance(5s);
    // Even a request to start with every argument true must not bring the services back.
    rig.shell->startServicesIfAllowed(true, {true, true});
    EXPECT_TRUE(rig.shell->runtimePermissionLifecycle().isPaused);
    EXPECT_FALSE(rig.desktop.eventTap().isInstalled());
    rig.shell->statusBar()->rebuildMenu();
    EXPECT_EQ(rig.shell->statusBar()->items().front().title, QStringLiteral("需要重新打开 Quillorane…"));

    // The recovery entry shows the onboarding for the state of that moment.
    rig.shell->statusBar()->trigger(StatusMenuAction::openPermissionRecovery);
    // The trust is back, so the context is now runtimeFailure, not the runtimeRevocation shown at
    // the pause. last() is needed because the list still holds that first window.
    EXPECT_EQ(rig.windows.onboarding.last(), (Onboarding{Context::runtimeFailure, false}));
    // Asked for by the user, the window takes the focus.
    EXPECT_EQ(rig.windows.onboardingFocus.last(), OnboardingFocus::take);
}

// The capture must really be running before the pause, or the final checks would pass without
// testing anything.
TEST_F(RuntimePauseTest, APauseEndsARunningCapture) {
    auto& capture = rig.graph->captureController();
    capture.start(QStringLiteral("n"));
    ASSERT_TRUE(capture.isCapturing());
    rig.shell->handleEventTapSafetyPause(EventTapSafetyPauseReason::repeatedFailures);
    rig.clock.settle();
    EXPECT_FALSE(capture.isCapturing());
    EXPECT_FALSE(capture.isComposing());
}

// The store accepts and saves the new chord, but the change stops there: the hot key service keeps
// the old chord and the desktop gets no registration.
TEST_F(RuntimePauseTest, ChangingTheHotKeyWhilePausedRegistersNothing) {
    rig.shell->handleEventTapSafetyPause(EventTapSafetyPauseReason::repeatedFailures);
    const auto other = HotKeyConfig::keyChord(keys::kSpace, {ModifierKey::control});
    EXPECT_TRUE(
        rig.graph->settingsStore().update([&other](AppSettings& settings) { settings.hotkey = other; }).ok());
    EXPECT_TRUE(rig.desktop.hotKeys().registrations().isEmpty());
    EXPECT_EQ(rig.graph->hotkeyService().currentConfig(), std::optional<HotKeyConfig>(kChord));
}

// Each update reaches only what depends on it: the appearance leaves the hot key alone, the space
// gesture goes to the tap and the second menu item, and the hot key goes to its service.
TEST_F(RuntimePauseTest, TheSettingsFanOutRegistersOnlyAChangedHotKey) {
    EXPECT_TRUE(rig.graph->settingsStore()
                    .update([](AppSettings& settings) { settings.appearanceMode = AppearanceMode::dark; })
                    .ok());
    EXPECT_EQ(rig.desktop.hotKeys().registrations().size(), 1);
    EXPECT_TRUE(rig.graph->settingsStore()
                    .update([](AppSettings& settings) {
                        settings.spaceGestureMode = SpaceGestureMode::wordOnDoubleSentenceOnTriple;
                    })
                    .ok());
    EXPECT_EQ(rig.graph->eventTap().spaceGestureMode(), SpaceGestureMode::wordOnDoubleSentenceOnTriple);
    EXPECT_TRUE(rig.shell->statusBar()->items().at(1).title.startsWith(
        QStringLiteral("双空格：单词 · 三空格：整句")));

    const auto other = HotKeyConfig::keyChord(keys::kSpace, {ModifierKey::control});
    EXPECT_TRUE(
        rig.graph->settingsStore().update([&other](AppSettings& settings) { settings.hotkey = other; }).ok());
    EXPECT_EQ(rig.graph->hotkeyService().currentConfig(), std::optional<HotKeyConfig>(other));
    // Still one registration: the new chord replaced the old one and was not added beside it. The
    // modifier shows which of the two is left.
    ASSERT_EQ(rig.desktop.hotKeys().registrations().size(), 1);
    EXPECT_EQ(rig.desktop.hotKeys().registrations().front().modifiers, HotKeys::kControlKey);

    EXPECT_TRUE(rig.graph->settingsStore()
                    .update([](AppSettings& settings) {
                        settings.hotkey = HotKeyConfig::doubleModifier(ModifierKey::option);
                    })
                    .ok());
    // A double modifier is no chord to register with the desktop; the event tap is told to look
    // for it.
    EXPECT_EQ(rig.graph->eventTap().doubleModifierTrigger(), std::optional<ModifierKey>(ModifierKey::option));
}

// Ending a recording normally restores the registration. The second half puts a pause between
// start and end, and then the end must restore nothing.
TEST_F(RuntimePauseTest, TheHotKeyRecorderTakesTheHotKeyAwayWhileItRecords) {
    rig.shell->hotkeyRecordingChanged(true);
    EXPECT_TRUE(rig.graph->eventTap().isHotkeyRecording());
    EXPECT_TRUE(rig.desktop.hotKeys().registrations().isEmpty());
    rig.shell->hotkeyRecordingChanged(false);
    EXPECT_EQ(rig.desktop.hotKeys().registrations().size(), 1);

    rig.shell->hotkeyRecordingChanged(true);
    rig.shell->handleEventTapSafetyPause(EventTapSafetyPauseReason::repeatedFailures);
    rig.shell->hotkeyRecordingChanged(false);
    EXPECT_TRUE(rig.desktop.hotKeys().registrations().isEmpty());
    EXPECT_EQ(rig.graph->hotkeyService().currentConfig(), std::optional<HotKeyConfig>(kChord));
}

TEST_F(RuntimePauseTest, AHotKeyTakenByAnotherApplicationIsToasted) {
    const auto other = HotKeyConfig::keyChord(keys::kSpace, {ModifierKey::shift});
    // The combination is taken before the setting changes, so that the registration triggered by
    // the update meets the conflict.
    rig.desktop.hotKeys().takeByOtherApplication(keys::kSpace, HotKeys::kShiftKey);
    EXPECT_TRUE(
        rig.graph->settingsStore().update([&other](AppSettings& settings) { settings.hotkey = other; }).ok());
    rig.clock.settle();
    EXPECT_EQ(rig.logged(QStringLiteral("global shortcut registration failed")).size(), 1);
    // The assertion keeps last() from being read on an empty list when no toast came.
    ASSERT_FALSE(rig.toastLog->shown.isEmpty());
    EXPECT_EQ(rig.toastLog->shown.last().title, QStringLiteral("快捷键不可用"));
    EXPECT_EQ(rig.toastLog->shown.last().subtitle,
              std::optional<QString>(QStringLiteral("可能已被其他应用占用，请重新设置")));
}

} // namespace
} // namespace quill::test
