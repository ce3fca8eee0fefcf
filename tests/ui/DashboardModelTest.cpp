#include "ui/dashboard/EarlyBirdBadge.h"
#include "ui/dashboard/HomepageConnectionRetryController.h"
#include "ui/dashboard/HomepageGesturePromptMode.h"
#include "ui/dashboard/PrimaryGesturePrompt.h"
#include "ui/dashboard/SpacebarKeycapPhase.h"
#include "ui/dashboard/StatusBadge.h"
#include "ui/dashboard/StatusCardValues.h"

#include <chrono>
#include <gtest/gtest.h>

namespace quill {
namespace {

using Mode = HomepageGesturePromptMode;
using Source = KeyboardInputSource::State;

TEST(DashboardPromptMode, FollowsTheInputSourceUnlessAnySourceIsAllowed) {
    struct Case {
        const char* name;
        GesturePromptInputs inputs;
        Mode expected;
    };
    const Case cases[] = {
        {"english layout", {true, false, false, Source::englishKeyboard}, Mode::ready},
        {"input method", {true, false, false, Source::nonEnglishInputMethod}, Mode::needsEnglishInputSource},
        {"unknown source", {true, false, false, Source::unknown}, Mode::checkingInputSource},
        {"any source allowed, input method", {true, true, false, Source::nonEnglishInputMethod}, Mode::ready},
        {"any source allowed, unknown", {true, true, false, Source::unknown}, Mode::ready},
        // Before the page has its copy the stored setting decides, afterwards only the copy.
        {"not loaded: stored setting on", {false, false, true, Source::nonEnglishInputMethod}, Mode::ready},
        {"not loaded: copy ignored",
         {false, true, false, Source::nonEnglishInputMethod},
         Mode::needsEnglishInputSource},
        {"loaded: stored setting ignored",
         {true, false, true, Source::nonEnglishInputMethod},
         Mode::needsEnglishInputSource},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gesturePromptMode(c.inputs), c.expected) << c.name;
    }
}

TEST(DashboardPromptMode, WordsAndSpokenLabels) {
    EXPECT_EQ(PrimaryGesturePrompt::words(Mode::ready),
              (QStringList{QStringLiteral("写完，双击"), QStringLiteral("变成 English！")}));
    EXPECT_EQ(PrimaryGesturePrompt::words(Mode::needsEnglishInputSource),
              QStringList{QStringLiteral("请先切换到英文输入，再双击")});
    EXPECT_EQ(PrimaryGesturePrompt::words(Mode::checkingInputSource),
              QStringList{QStringLiteral("正在确认当前输入法…")});
    EXPECT_EQ(PrimaryGesturePrompt::accessibilityLabel(Mode::ready),
              QStringLiteral("写完，双击空格变成 English！"));
    EXPECT_EQ(PrimaryGesturePrompt::accessibilityLabel(Mode::needsEnglishInputSource),
              QStringLiteral("请先切换到英文输入，再双击空格"));
    EXPECT_EQ(PrimaryGesturePrompt::accessibilityLabel(Mode::checkingInputSource),
              QStringLiteral("正在确认当前输入法"));
}

APIPreset customPreset(const QString& model, const QString& name) {
    APIPreset preset;
    preset.id = QStringLiteral("c1");
    preset.modelName = model;
    preset.name = name;
    preset.customName = !name.isEmpty();
    return preset;
}

TEST(DashboardStatusCardValues, DerivedFromPresetAndCredits) {
    const auto official = std::optional<APIPreset>(APIPreset::builtInPreset());
    struct Case {
        const char* name;
        std::optional<APIPreset> active;
        std::optional<qint64> remaining;
        std::optional<qint64> total;
        qint64 bonus;
        QString mainText;
        double progress;
        double bonusFraction;
        std::optional<QString> bonusLine;
    };
    const Case cases[] = {
        {"unknown credits", official, std::nullopt, 100, 0, "--%", 0.0, 0.0, std::nullopt},
        {"37 of 100", official, 37, 100, 0, "37%", 0.37, 0.0, std::nullopt},
        {"1 of 3 is truncated", official, 1, 3, 0, "33%", 1.0 / 3.0, 0.0, std::nullopt},
        {"29 of 100 stays 29", official, 29, 100, 0, "29%", 0.29, 0.0, std::nullopt},
        {"57 of 100 stays 57", official, 57, 100, 0, "57%", 0.57, 0.0, std::nullopt},
        {"more than total", official, 150, 100, 0, "100%", 1.0, 0.0, std::nullopt},
        {"negative", official, -5, 100, 0, "0%", 0.0, 0.0, std::nullopt},
        {"total unknown", official, 40, std::nullopt, 0, "0%", 0.0, 0.0, std::nullopt},
        {"total zero", official, 40, 0, 0, "0%", 0.0, 0.0, std::nullopt},
        {"none left", official, 0, 100, 0, "0%", 0.0, 0.0, std::nullopt},
        {"bonus 5", official, 80, 100, 5, "80%", 0.8, 0.05, QStringLiteral("BONUS +5%")},
        {"bonus 250 capped in the band", official, 80, 100, 250, "80%", 0.8, 1.0,
         QStringLiteral("BONUS +250%")},
        {"custom shows the model", customPreset("gpt-x", "My Model"), 37, 100, 5, "gpt-x", 0.37, 0.05,
         std::nullopt},
        {"no preset", std::nullopt, 37, 100, 0, QStringLiteral("—"), 0.37, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto values = StatusCardValues::derive(c.active, c.remaining, c.total, c.bonus);
        EXPECT_EQ(values.mainText, c.mainText) << c.name;
        EXPECT_DOUBLE_EQ(values.focusedProgress, c.progress) << c.name;
        EXPECT_DOUBLE_EQ(values.bonusFraction, c.bonusFraction) << c.name;
        EXPECT_EQ(values.bonusLine, c.bonusLine) << c.name;
        const bool official = c.active && c.active->builtIn;
        EXPECT_EQ(values.official, official) << c.name;
        EXPECT_EQ(values.title, official ? QStringLiteral("FREE CREDITS") : QStringLiteral("CUSTOM MODEL"))
            << c.name;
        EXPECT_EQ(values.particleMode(),
                  official ? ParticleMode::focused(c.progress, c.bonusFraction) : ParticleMode::diffuse())
            << c.name;
    }
}

TEST(DashboardStatusBadge, WordsByStateAndWording) {
    using S = StatusCardConnection;
    const std::tuple<S, const char*, const char*> cases[] = {
        {S::unknown, "未检测", "未测试"},
        {S::checking, "检测中…", "测试中…"},
        {S::ok, "已连接", "最近成功"},
        {S::fail, "连接失败", "最近失败"},
    };
    for (const auto& [state, official, custom] : cases) {
        EXPECT_EQ(StatusBadge::text(state, false), QString::fromUtf8(official));
        EXPECT_EQ(StatusBadge::text(state, true), QString::fromUtf8(custom));
    }
    EXPECT_EQ(StatusBadge::dotColour(S::ok).light, QColor::fromRgbF(0.34F, 0.78F, 0.42F));
    EXPECT_EQ(StatusBadge::dotColour(S::fail).dark, QColor::fromRgbF(0.92F, 0.55F, 0.18F));
}

TEST(DashboardKeycap, WiggleThroughTheKeyFramesBackToRest) {
    struct Frame {
        double at;
        SpacebarKeycapPhase phase;
    };
    const Frame frames[] = {
        {0.0, {0.0, 0.0, 1.0}},    {0.08, {-1.2, 1.5, 0.97}}, {0.18, {1.5, -1.0, 1.025}},
        {0.27, {-0.5, 0.5, 0.99}}, {0.37, {0.0, 0.0, 1.0}},   {1.0, {0.0, 0.0, 1.0}},
    };
    for (const auto& f : frames) {
        const auto phase = SpacebarKeycapPhase::at(f.at);
        EXPECT_NEAR(phase.rotationOffset, f.phase.rotationOffset, 1e-9) << f.at;
        EXPECT_NEAR(phase.verticalOffset, f.phase.verticalOffset, 1e-9) << f.at;
        EXPECT_NEAR(phase.scale, f.phase.scale, 1e-9) << f.at;
    }
    // Between key frames the curve moves on, without jumps.
    const auto early = SpacebarKeycapPhase::at(0.04);
    EXPECT_LT(early.rotationOffset, 0.0);
    EXPECT_GT(early.rotationOffset, -1.2);
    EXPECT_NEAR(SpacebarKeycapPhase::at(0.1799).scale, SpacebarKeycapPhase::at(0.1801).scale, 1e-3);
}

TEST(DashboardBadgeEntrance, SpringsFromZeroToOneWithAnOvershoot) {
    EXPECT_DOUBLE_EQ(EarlyBirdBadge::entrance(0.0), 0.0);
    double peak = 0.0;
    for (double t = 0.0; t < 1.2; t += 0.01) {
        peak = std::max(peak, EarlyBirdBadge::entrance(t));
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.1);
    EXPECT_NEAR(EarlyBirdBadge::entrance(1.2), 1.0, 0.005);
}

TEST(DashboardRetryDelays, SixtyThenOneTwentyThenFiveMinutes) {
    using namespace std::chrono_literals;
    EXPECT_EQ(HomepageConnectionRetryController::retryDelay(0), Nanoseconds(60s));
    EXPECT_EQ(HomepageConnectionRetryController::retryDelay(1), Nanoseconds(120s));
    EXPECT_EQ(HomepageConnectionRetryController::retryDelay(2), Nanoseconds(300s));
    EXPECT_EQ(HomepageConnectionRetryController::retryDelay(7), Nanoseconds(300s));
}

} // namespace
} // namespace quill
