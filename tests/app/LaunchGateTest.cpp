#include "ShellRig.h"
#include "app/PinyinTableCheck.h"
#include "app/StatusBarController.h"
#include "input/EventTapService.h"
#include "input/HotkeyService.h"
#include "input/KeyEventPayload.h"
#include "platform/KeyCodes.h"
#include "settings/DefinitePermissionRead.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using Context = AccessibilityOnboardingContext;

struct GateCase {
    const char* name;
    bool consent;
    bool tutorialPending;
    bool accessibility;
    bool eventTap;
    /// Nothing when the services start.
    std::optional<RecordingWindows::Onboarding> onboarding;
    const char* logLine;
};

class LaunchGateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(LaunchGateTest, TakesTheFirstBranchThatApplies) {
    const auto& example = GetParam();
    ShellRig rig;
    if (example.consent) {
        rig.defaults.setBool(shell_keys::kLegalAgreementAccepted, true);
    }
    if (example.tutorialPending) {
        rig.defaults.setBool(shell_keys::kFirstRunTutorialPending, true);
    }
    rig.probes.accessibility = example.accessibility;
    rig.probes.eventTap = example.eventTap;
    rig.launch();

    EXPECT_EQ(rig.logged(QString::fromUtf8(example.logLine)).size(), 1);
    if (example.onboarding) {
        EXPECT_EQ(rig.windows.onboarding, QList<RecordingWindows::Onboarding>{*example.onboarding});
        EXPECT_FALSE(rig.shell->serviceLaunchGate().hasStarted);
        EXPECT_FALSE(rig.desktop.eventTap().isInstalled());
        EXPECT_EQ(rig.windows.mainPageShown, 0);
    } else {
        EXPECT_TRUE(rig.windows.onboarding.isEmpty());
        EXPECT_TRUE(rig.shell->serviceLaunchGate().hasStarted);
        EXPECT_TRUE(rig.desktop.eventTap().isInstalled());
        EXPECT_TRUE(rig.shell->isWatchdogRunning());
        EXPECT_EQ(rig.windows.mainPageShown, 1);
    }
    // Every path has the tray menu and ends with the decoder's warm-up.
    ASSERT_NE(rig.shell->statusBar(), nullptr);
    EXPECT_EQ(rig.warmUps, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Branches, LaunchGateTest,
    ::testing::Values(GateCase{"FirstLaunch", false, false, true, true,
                               RecordingWindows::Onboarding{Context::initialAuthorization, true},
                               "legal agreement not yet accepted, showing onboarding"},
                      GateCase{"TutorialPending", true, true, true, true,
                               RecordingWindows::Onboarding{Context::initialAuthorization, true},
                               "legal agreement not yet accepted, showing onboarding"},
                      GateCase{"TapProbeFails", true, false, true, false,
                               RecordingWindows::Onboarding{Context::runtimeFailure, false},
                               "permissions missing, showing onboarding"},
                      GateCase{"AccessibilityNotTrusted", true, false, false, true,
                               RecordingWindows::Onboarding{Context::runtimeRevocation, false},
                               "permissions missing, showing onboarding"},
                      GateCase{"Ready", true, false, true, true, std::nullopt,
                               "accessibility permission verified, starting services"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchVersion, RecordsANewVersionOnly) {
    ShellRig rig;
    rig.launch();
    EXPECT_EQ(rig.defaults.string(shell_keys::kLastSeenVersion), QStringLiteral("1.2.0"));
}

TEST(LaunchGate, StartsTheServicesOnce) {
    ShellRig rig;
    rig.onboarded();
    rig.launch();
    ASSERT_TRUE(rig.shell->serviceLaunchGate().hasStarted);
    rig.shell->startServicesIfAllowed(true, {true, true});
    EXPECT_EQ(rig.windows.mainPageShown, 1);
    EXPECT_EQ(rig.logged(QStringLiteral("event tap started")).size(), 1);
}

// The word list and the pinyin tables load only once the key listener runs, so they take no processor
// time from its start; it waits for nothing that needs them, and is running the first time a service
// asks for the word list.
TEST(LaunchGate, TheKeyListenerRunsBeforeTheWordTablesLoadOrAnythingWaitsForThem) {
    ShellRig rig;
    rig.onboarded();
    std::optional<bool> listening;
    std::optional<bool> listeningAtWarmUp;
    const auto tapRunning = [&rig] {
        return rig.desktop.eventTap().isInstalled() && rig.desktop.eventTap().isEnabled();
    };
    rig.onDetectorAsked = [&] {
        if (!listening) {
            listening = tapRunning();
        }
    };
    rig.onWarmUp = [&] { listeningAtWarmUp = tapRunning(); };
    rig.launch();
    ASSERT_TRUE(listening.has_value());
    EXPECT_TRUE(*listening);
    ASSERT_TRUE(listeningAtWarmUp.has_value());
    EXPECT_TRUE(*listeningAtWarmUp);
    EXPECT_EQ(rig.warmUps, 1);
    EXPECT_TRUE(rig.shell->isWatchdogRunning());
}

// The windows' fonts and icon are readied once, after the key listener runs and before the first
// window shows, on either path.
TEST(LaunchGate, TheWindowsAreReadiedOnceBetweenTheListenerAndTheFirstWindow) {
    for (const bool onboarded : {true, false}) {
        ShellRig rig;
        if (onboarded) {
            rig.onboarded();
        }
        bool listening = false;
        bool windowShown = true;
        rig.onPrepareWindows = [&] {
            listening = rig.desktop.eventTap().isInstalled();
            windowShown = rig.windows.mainPageShown > 0 || !rig.windows.onboarding.isEmpty();
        };
        rig.launch();
        EXPECT_EQ(rig.windowsPrepared, 1) << onboarded;
        EXPECT_EQ(listening, onboarded);
        EXPECT_FALSE(windowShown) << onboarded;
        EXPECT_EQ(rig.windows.mainPageShown + rig.windows.onboarding.size(), 1) << onboarded;
    }
}

// The probes (a cold bus, a new X connection) never hold the main thread: the launch runs its steps, and
// the branch is taken when they answer.
TEST(LaunchGate, ThePermissionsAreAskedWithoutBlockingAndTheListenerStartsOnTheirAnswer) {
    ShellRig rig;
    rig.onboarded();
    rig.probes.checksLater = true;
    rig.launch();
    EXPECT_EQ(rig.warmUps, 0); // waits for the listener
    EXPECT_TRUE(rig.defaults.string(shell_keys::kLastSeenVersion).has_value());
    EXPECT_FALSE(rig.graph->isBuilt(QStringLiteral("eventTap")));
    EXPECT_EQ(rig.shell->statusBar(), nullptr);
    EXPECT_EQ(rig.windowsPrepared, 0);
    ASSERT_EQ(rig.probes.pendingChecks.size(), 1);

    rig.probes.answerCheck();
    EXPECT_TRUE(rig.desktop.eventTap().isInstalled());
    EXPECT_NE(rig.shell->statusBar(), nullptr);
    EXPECT_EQ(rig.windows.mainPageShown, 1);
    EXPECT_EQ(rig.windowsPrepared, 1);
    EXPECT_EQ(rig.warmUps, 1);
    EXPECT_EQ(rig.probes.blockingReads + rig.probes.blockingTapProbes, 0);
}

// The fresh Accessibility check of the service start answers after the listener runs: until then the
// hot key and the watchdog wait; its "no" pauses as a revocation, its "yes" starts both.
TEST(LaunchGate, TheFreshCheckAfterTheListenerDecidesBetweenRunningAndPausing) {
    const HotKeyConfig kChord = HotKeyConfig::keyChord(keys::kSpace, {ModifierKey::option});
    for (const bool trusted : {true, false}) {
        ShellRig rig;
        rig.onboarded();
        rig.build();
        EXPECT_TRUE(rig.graph->settingsStore()
                        .update([&kChord](AppSettings& settings) { settings.hotkey = kChord; })
                        .ok());
        rig.probes.checksLater = true;
        rig.launch();
        rig.probes.answerCheck(); // the launch's reading
        ASSERT_TRUE(rig.desktop.eventTap().isInstalled()) << trusted;
        EXPECT_FALSE(rig.shell->isWatchdogRunning()) << trusted;
        EXPECT_FALSE(rig.graph->hotkeyService().currentConfig().has_value()) << trusted;

        rig.probes.accessibility = trusted;
        rig.probes.answerCheck(); // the fresh check
        rig.clock.settle();
        EXPECT_EQ(rig.shell->isWatchdogRunning(), trusted);
        EXPECT_EQ(rig.graph->hotkeyService().currentConfig().has_value(), trusted);
        EXPECT_EQ(rig.shell->runtimePermissionLifecycle().isPaused, !trusted);
        EXPECT_EQ(rig.desktop.eventTap().isInstalled(), trusted);
        const QList<RecordingWindows::Onboarding> revoked{{Context::runtimeRevocation, false}};
        EXPECT_EQ(rig.windows.onboarding, trusted ? QList<RecordingWindows::Onboarding>() : revoked);
    }
}

// A bus too busy to answer the launch's reading in time is asked again, soon at first and then at most
// every 2 s: only a definite answer decides, so a user with Accessibility on never meets the onboarding
// for a slow bus, and the listener starts on the first definite "yes". Meanwhile the tray item is the
// application's handle. A first run does not wait: its onboarding shows whatever the answer.
TEST(LaunchGate, OnlyADefiniteAnswerDecidesTheLaunch) {
    struct Case {
        const char* name;
        bool onboarded;
        int unanswered;
        bool accessibility;
        /// Nothing when the services start.
        std::optional<RecordingWindows::Onboarding> onboarding;
    };
    const Case cases[] = {
        {"SlowBusThenYes", true, 6, true, std::nullopt},
        {"SlowBusThenNo", true, 2, false, RecordingWindows::Onboarding{Context::runtimeRevocation, false}},
        {"FirstRun", false, 1, true, RecordingWindows::Onboarding{Context::initialAuthorization, true}},
    };
    for (const Case& c : cases) {
        ShellRig rig;
        if (c.onboarded) {
            rig.onboarded();
        }
        rig.probes.checksLater = true;
        rig.probes.accessibility = c.accessibility;
        rig.launch();
        // Every check out (the tray's own too) ends as the bus left it, or with the desktop's answer.
        const auto endChecks = [&rig](bool answered) {
            for (int i = 0; i < 10 && !rig.probes.pendingChecks.isEmpty(); ++i) {
                answered ? rig.probes.answerCheck() : rig.probes.leaveCheckUnanswered();
            }
            return rig.probes.pendingChecks.isEmpty();
        };
        Nanoseconds pause = DefinitePermissionRead::kFirstPause;
        for (int reading = 1; reading <= c.unanswered; ++reading) {
            ASSERT_FALSE(rig.probes.pendingChecks.isEmpty()) << c.name << reading;
            ASSERT_TRUE(endChecks(false)) << c.name;
            if (!c.onboarded) {
                break;
            }
            EXPECT_TRUE(rig.windows.onboarding.isEmpty()) << c.name << reading;
            EXPECT_FALSE(rig.desktop.eventTap().isInstalled()) << c.name << reading;
            EXPECT_NE(rig.shell->statusBar(), nullptr) << c.name << reading;
            rig.advance(pause - 1ms);
            EXPECT_TRUE(rig.probes.pendingChecks.isEmpty()) << c.name << reading;
            rig.advance(1ms);
            pause = std::min(pause * 2, DefinitePermissionRead::kLongestPause);
        }
        ASSERT_TRUE(endChecks(true)) << c.name;
        rig.advance(5s);
        EXPECT_TRUE(rig.probes.pendingChecks.isEmpty()) << c.name << ": asked on after the decision";

        EXPECT_EQ(rig.windows.onboarding, c.onboarding ? QList<RecordingWindows::Onboarding>{*c.onboarding}
                                                       : QList<RecordingWindows::Onboarding>{})
            << c.name;
        EXPECT_EQ(rig.desktop.eventTap().isInstalled(), !c.onboarding) << c.name;
        EXPECT_EQ(rig.shell->isWatchdogRunning(), !c.onboarding) << c.name;
        EXPECT_EQ(rig.logged(QStringLiteral("permission check unanswered")).size(), c.unanswered) << c.name;
        const auto checked = rig.logged(QStringLiteral("permission check"));
        ASSERT_EQ(checked.size(), c.onboarded ? 1 : 0) << c.name;
        if (c.onboarded) {
            EXPECT_EQ(checked.front().value(QStringLiteral("ax")).toBool(), c.accessibility) << c.name;
        }
    }
}

// The fresh check of the service start, left unanswered, neither pauses nor lets the hot key and the
// watchdog start: it is asked again, and its first definite answer decides.
TEST(LaunchGate, AnUnansweredFreshCheckIsAskedAgainAndNeverPauses) {
    for (const bool trusted : {true, false}) {
        ShellRig rig;
        rig.onboarded();
        rig.probes.checksLater = true;
        rig.launch();
        rig.probes.answerCheck(); // the launch's reading
        ASSERT_TRUE(rig.desktop.eventTap().isInstalled()) << trusted;
        for (int reading = 0; reading < 3; ++reading) {
            ASSERT_FALSE(rig.probes.pendingChecks.isEmpty()) << trusted;
            while (!rig.probes.pendingChecks.isEmpty()) { // the tray's own reading too
                rig.probes.leaveCheckUnanswered();
            }
            rig.advance(DefinitePermissionRead::kLongestPause);
            EXPECT_FALSE(rig.shell->runtimePermissionLifecycle().isPaused) << trusted;
            EXPECT_FALSE(rig.shell->isWatchdogRunning()) << trusted;
            EXPECT_TRUE(rig.windows.onboarding.isEmpty()) << trusted;
        }
        rig.probes.accessibility = trusted;
        ASSERT_EQ(rig.probes.pendingChecks.size(), 1) << trusted;
        rig.probes.answerCheck();
        rig.clock.settle();
        EXPECT_EQ(rig.shell->isWatchdogRunning(), trusted);
        EXPECT_EQ(rig.shell->runtimePermissionLifecycle().isPaused, !trusted);
        EXPECT_EQ(rig.logged(QStringLiteral("permissions unanswered")).size(), 3) << trusted;
    }
}

TEST(LaunchGate, AFalseConditionReturnsSilently) {
    const PermissionStatus statuses[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& status : statuses) {
        ShellRig rig;
        rig.build();
        rig.shell->startServicesIfAllowed(true, status);
        rig.shell->startServicesIfAllowed(false, {true, true});
        EXPECT_FALSE(rig.shell->serviceLaunchGate().hasStarted);
        EXPECT_FALSE(rig.graph->isBuilt(QStringLiteral("eventTap")));
    }
}

// A tap that cannot be created with Accessibility trusted pauses at once, as a failed re-enable.
TEST(LaunchGate, PausesAtOnceWhenTheTapCannotStart) {
    ShellRig rig;
    rig.onboarded();
    rig.desktop.eventTap().setCreationRefused(true);
    rig.launch();
    EXPECT_TRUE(rig.shell->runtimePermissionLifecycle().isPaused);
    EXPECT_FALSE(rig.shell->isWatchdogRunning());
    const auto paused = rig.logged(QStringLiteral("runtime services paused"));
    ASSERT_EQ(paused.size(), 1);
    EXPECT_EQ(paused.front().value(QStringLiteral("reason")).toString(), QStringLiteral("reenable_failed"));
    EXPECT_EQ(rig.windows.onboarding,
              (QList<RecordingWindows::Onboarding>{{AccessibilityOnboardingContext::runtimeFailure, false}}));
}

TEST(LaunchPinyinTables, MissingTablesAreLoggedWithTheFoldersAndShownInTheMenu) {
    ShellRig rig;
    rig.onboarded();
    rig.missingTables = {QStringLiteral("pinyin/pinyin_chars.txt")};
    rig.launch();
    rig.log.logger().drain();
    QList<QJsonObject> errors;
    for (const auto& line : rig.log.lines()) {
        const auto entry = QJsonDocument::fromJson(line.toUtf8()).object();
        if (entry.value(QStringLiteral("msg"))
                .toString()
                .startsWith(QStringLiteral("pinyin tables missing"))) {
            errors.append(entry);
        }
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front().value(QStringLiteral("level")).toString(), QStringLiteral("ERROR"));
    EXPECT_TRUE(
        errors.front()
            .value(QStringLiteral("msg"))
            .toString()
            .startsWith(QStringLiteral("pinyin tables missing: pinyin/pinyin_chars.txt; searched: ")));
    EXPECT_EQ(rig.shell->statusBar()->items().front().title, QStringLiteral("拼音词库缺失，请重新安装"));
}

// A change of the frontmost application ends the typing the tap was following.
TEST(LaunchActivation, ActivationClearsTheMonitoredText) {
    ShellRig rig;
    rig.onboarded();
    rig.launch();
    for (const QChar character : QStringLiteral("nihao")) {
        rig.desktop.keyboard().type(QString(character));
    }
    rig.clock.settle();
    ASSERT_FALSE(rig.graph->eventTap().monitoredTextTracker().text().isEmpty());
    const auto other = rig.desktop.launch(QStringLiteral("org.example.Chat"), QStringLiteral("Chat"));
    rig.desktop.activate(other.pid);
    rig.clock.settle();
    EXPECT_TRUE(rig.graph->eventTap().monitoredTextTracker().text().isEmpty());
}

TEST(PinyinTableCheck, TheShippedTablesAreFound) {
    EXPECT_EQ(PinyinTableCheck::missingFiles(), QStringList());
}

TEST(Reopen, OpensThePreferencesOnlyWithoutAVisibleWindow) {
    ShellRig rig;
    rig.build();
    EXPECT_TRUE(rig.shell->applicationShouldHandleReopen(true));
    EXPECT_EQ(rig.windows.mainPageShown, 0);
    EXPECT_TRUE(rig.shell->applicationShouldHandleReopen(false));
    EXPECT_EQ(rig.windows.mainPageShown, 1);
}

// A key press wakes the accessibility tree of the application typed into, unless the press or the
// application says to keep away.
TEST(KeyPrewarm, OnlyPlainTypingInAnOrdinaryApplicationPrewarms) {
    const struct {
        const char* name;
        QString typed;
        keys::ModifierFlags flags;
        bool secureInput;
        const char* frontmost;
        int prewarms;
    } cases[] = {
        {"plain letter", QStringLiteral("a"), 0, false, nullptr, 1},
        {"shifted letter", QStringLiteral("A"), keys::kFlagShift, false, nullptr, 1},
        {"command held", QStringLiteral("a"), keys::kFlagCommand, false, nullptr, 0},
        {"option held", QStringLiteral("a"), keys::kFlagOption, false, nullptr, 0},
        {"control character", QStringLiteral("\u0001"), 0, false, nullptr, 0},
        {"nothing typed", QString(), 0, false, nullptr, 0},
        {"secure input", QStringLiteral("a"), 0, true, nullptr, 0},
        {"password manager", QStringLiteral("a"), 0, false, "org.keepassxc.keepassxc", 0},
    };
    for (const auto& example : cases) {
        ShellRig rig;
        rig.onboarded();
        rig.launch();
        if (example.frontmost) {
            const auto app =
                rig.desktop.launch(QString::fromLatin1(example.frontmost), QStringLiteral("Vault"));
            rig.desktop.activate(app.pid);
        }
        rig.desktop.secureInput().setEnabled(example.secureInput);
        rig.clock.settle();
        KeyEventPayload payload;
        payload.keyCode = keys::kA;
        payload.typedCharacter = example.typed;
        payload.normalizedCharacter = example.typed;
        payload.flags = example.flags;
        EXPECT_FALSE(rig.graph->eventTap().onKeyDown(payload));
        rig.clock.settle();
        EXPECT_EQ(rig.logged(QStringLiteral("[ax-resolver] role prewarmed")).size(), example.prewarms)
            << example.name;
    }
}

} // namespace
} // namespace quill::test
