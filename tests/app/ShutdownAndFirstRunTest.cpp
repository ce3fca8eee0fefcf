/*
 * Runs the shell on a ShellRig through two moments: quitting, and the end of the first-run
 * tutorial. Each test makes its own rig, seeds settings or flags before launch() where the start
 * has to see them, then acts through the shell or through the callbacks the recorded windows hold.
 * Results are read back from the service graph, the stored defaults and the recorded desktop. The
 * order of seeding, launching and acting matters, since the launch gate and the flags depend on
 * it.
 */
#include "ShellRig.h"
#include "input/ClipboardContextMonitor.h"
#include "input/EventTapService.h"
#include "input/HotkeyService.h"
#include "presets/FirstRunRegistrationCoordinator.h"
#include "presets/PresetStore.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quill::test {
namespace {

using Onboarding = RecordingWindows::Onboarding;

// Shutdown reaches every service through its getter, so what was never used is built to be stopped.
TEST(Shutdown, BeforeAnyServiceWasUsedBuildsWhatItStops) {
    ShellRig rig;
    rig.build();
    // Asked by name, because fetching a service through its getter would build it and spoil the
    // question.
    for (const auto* name :
         {"clipboardContextMonitor", "hotkeyService", "eventTap", "firstRunRegistrationCoordinator"}) {
        // Stops the test if build() alone made a service; the check after the quit would then
        // prove nothing.
        ASSERT_FALSE(rig.graph->isBuilt(QString::fromLatin1(name)));
    }
    rig.shell->applicationWillTerminate();
    for (const auto* name :
         {"clipboardContextMonitor", "hotkeyService", "eventTap", "firstRunRegistrationCoordinator"}) {
        EXPECT_TRUE(rig.graph->isBuilt(QString::fromLatin1(name))) << name;
    }
}

TEST(Shutdown, StopsEverythingAndWritesTheTypedWordCounts) {
    ShellRig rig;
    rig.onboarded();
    rig.build();
    // Stored before launch(), so the services start with Option+Space as a key chord.
    EXPECT_TRUE(rig.graph->settingsStore()
                    .update([](AppSettings& settings) {
                        settings.hotkey = HotKeyConfig::keyChord(keys::kSpace, {ModifierKey::option});
                    })
                    .ok());
    rig.launch();
    // Gives the shutdown a count to write; what is checked below is that the file exists.
    rig.typing->add(3, rig.clock.now());
    rig.shell->applicationWillTerminate();
    EXPECT_TRUE(QFile::exists(rig.folder.filePath(QStringLiteral("typing-activity.json"))));
    EXPECT_FALSE(rig.shell->isWatchdogRunning());
    EXPECT_FALSE(rig.graph->clipboardContextMonitor().isStarted());
    EXPECT_TRUE(rig.desktop.hotKeys().registrations().isEmpty());
    EXPECT_FALSE(rig.desktop.eventTap().isInstalled());
    // Once more, as after a pause: stopping what is stopped is harmless.
    rig.shell->applicationWillTerminate();
    EXPECT_FALSE(rig.desktop.eventTap().isInstalled());
}

// Quitting while the hosted service's bootstrap is under way (or waiting to retry) ends it.
TEST(Shutdown, CancelsTheFirstRunBootstrap) {
    ShellRig rig;
    rig.build();
    rig.shell->autoRegisterInBackground();
    auto& coordinator = rig.graph->firstRunRegistrationCoordinator();
    ASSERT_TRUE(coordinator.isAttempting());
    // Read before the quit, as the number must have grown afterwards: cancelling moves the
    // generation on besides clearing the two states.
    const auto generation = coordinator.generation();
    rig.shell->applicationWillTerminate();
    EXPECT_FALSE(coordinator.isWaitingToRetry());
    EXPECT_FALSE(coordinator.isAttempting());
    EXPECT_GT(coordinator.generation(), generation);
}

TEST(FirstRun, PreparationWithAKeyedCustomPresetIsReadyAtOnce) {
    ShellRig rig;
    rig.launch();
    APIPreset preset;
    preset.id = QStringLiteral("custom-1");
    preset.name = QStringLiteral("Loopback");
    preset.provider = LLMProvider::openai;
    preset.baseURL = QStringLiteral("http://127.0.0.1:9/v1");
    preset.modelName = QStringLiteral("model");
    ASSERT_TRUE(
        rig.graph->presetStore().saveConfiguration(preset, QStringLiteral("sk-test-key-0001"), true).ok());

    // Called on the next line, so the test ends here if the launch left the callback unset.
    ASSERT_TRUE(rig.windows.tutorial.prepareTranslation);
    auto preparing = rig.windows.tutorial.prepareTranslation();
    std::optional<FirstRunTutorialPreparation> answer;
    // The task and the result slot are parameters, not captures: parameters are kept in the
    // coroutine frame, while captures would live in the lambda object, a temporary gone at the end
    // of this statement.
    auto waiting = [](QCoro::Task<FirstRunTutorialPreparation> task,
                      std::optional<FirstRunTutorialPreparation>& out) -> QCoro::Task<void> {
        out = co_await std::move(task);
    }(std::move(preparing), answer);
    // The answer is filled when the coroutine resumes after its co_await, so pending work must
    // settle before it is read.
    rig.clock.settle();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isReady());
    // Preparing already stores the acceptance, while the tutorial stays pending until its
    // completion removes that flag.
    EXPECT_EQ(rig.defaults.boolean(shell_keys::kLegalAgreementAccepted), std::optional<bool>(true));
    EXPECT_EQ(rig.defaults.boolean(shell_keys::kFirstRunTutorialPending), std::optional<bool>(true));
    // The background bootstrap was still started.
    EXPECT_GE(rig.graph->firstRunRegistrationCoordinator().generation(), 1);
}

TEST(FirstRun, CompletionWithAPermissionGoneWritesNothingAndShowsTheOnboardingAgain) {
    ShellRig rig;
    rig.launch();
    ASSERT_EQ(rig.windows.onboarding.size(), 1);
    // Withdrawn after the launch, while the onboarding is up, so the completion has to look at the
    // permissions again.
    rig.probes.eventTap = false;
    rig.windows.onComplete();
    EXPECT_EQ(rig.logged(QStringLiteral("permissions changed before legal acceptance completed")).size(), 1);
    // Asks for the key itself: a stored false would fail here too.
    EXPECT_FALSE(rig.defaults.hasObject(shell_keys::kLegalAgreementAccepted));
    EXPECT_FALSE(rig.defaults.hasObject(shell_keys::kFirstRunTutorialCompleted));
    // The launch already showed one onboarding, so the last one recorded is compared.
    EXPECT_EQ(rig.windows.onboarding.last(),
              (Onboarding{AccessibilityOnboardingContext::initialAuthorization, false}));
    EXPECT_FALSE(rig.shell->serviceLaunchGate().hasStarted);
}

TEST(FirstRun, CompletionStartsTheServicesOnceAndMovesTheFlagsOn) {
    ShellRig rig;
    // Set beforehand so that the completion has a flag to remove; its absence below is then a real
    // change.
    rig.defaults.setBool(shell_keys::kFirstRunTutorialPending, true);
    rig.launch();
    rig.windows.onComplete();
    EXPECT_TRUE(rig.shell->serviceLaunchGate().hasStarted);
    EXPECT_EQ(rig.defaults.boolean(shell_keys::kLegalAgreementAccepted), std::optional<bool>(true));
    EXPECT_EQ(rig.defaults.boolean(shell_keys::kFirstRunTutorialCompleted), std::optional<bool>(true));
    EXPECT_FALSE(rig.defaults.hasObject(shell_keys::kFirstRunTutorialPending));
    // Completing again after the start writes the flags but starts nothing more.
    rig.windows.onComplete();
    EXPECT_EQ(rig.windows.mainPageShown, 1);
}

} // namespace
} // namespace quill::test
