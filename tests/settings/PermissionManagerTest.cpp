#include "settings/PermissionManager.h"

#include "core/async/VirtualClock.h"
#include "settings/DefinitePermissionRead.h"
#include "settings/RuntimePermissionLifecycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace quill {
namespace {

using ::testing::Return;
using namespace std::chrono_literals;

class FakeProbes : public PermissionProbes {
public:
    MOCK_METHOD(bool, accessibilityTrusted, (bool prompt), (override));
    MOCK_METHOD(bool, activeEventTapAvailable, (), (override));
};

// The status read without blocking asks the same questions and gives the same answers.
TEST(PermissionManager, CurrentStatusProbesTheTapOnlyWhenTrusted) {
    struct Row {
        bool trusted;
        bool tapAvailable;
        PermissionStatus expected;
    };
    const Row rows[] = {
        {false, true, {false, false}},
        {false, false, {false, false}},
        {true, false, {true, false}},
        {true, true, {true, true}},
    };
    for (const auto& row : rows) {
        for (const bool read : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "trusted " << row.trusted << " tap " << row.tapAvailable << " read " << read);
            FakeProbes probes;
            EXPECT_CALL(probes, accessibilityTrusted(false)).WillOnce(Return(row.trusted));
            EXPECT_CALL(probes, activeEventTapAvailable())
                .Times(row.trusted ? 1 : 0)
                .WillRepeatedly(Return(row.tapAvailable));
            const PermissionManager manager(probes);
            if (read) {
                std::optional<PermissionStatus> status;
                manager.readStatus([&status](std::optional<PermissionStatus> answer) { status = answer; });
                EXPECT_EQ(status, row.expected);
            } else {
                EXPECT_EQ(manager.currentStatus(), row.expected);
            }
        }
    }
}

TEST(PermissionManager, ProbesPassThroughThePromptFlag) {
    std::vector<bool> prompts;
    int tapProbes = 0;
    const PermissionManager manager(
        [&](bool prompt) {
            prompts.push_back(prompt);
            return prompt;
        },
        [&] {
            ++tapProbes;
            return false;
        });
    EXPECT_TRUE(manager.probeAccessibility(true));
    EXPECT_FALSE(manager.probeAccessibility(false));
    EXPECT_FALSE(manager.probeActiveEventTap());
    EXPECT_EQ(prompts, (std::vector<bool>{true, false}));
    EXPECT_EQ(tapProbes, 1);
}

/// Checks that wait for the test's answer, and the desktop's notice of a trust change.
class SlowProbes final : public PermissionProbes {
public:
    bool accessibilityTrusted(bool) override { return false; }
    bool activeEventTapAvailable() override { return false; }
    void checkPermissions(std::function<void(AccessibilityTrust, bool)> done) override {
        pending.append(std::move(done));
    }
    std::unique_ptr<Observation> observeAccessibilityTrust(std::function<void()> changed) override {
        notice = std::move(changed);
        return std::make_unique<Observation>();
    }
    QList<std::function<void(AccessibilityTrust, bool)>> pending;
    std::function<void()> notice;
};

// An unanswered reading is asked again after a pause, or at once on the desktop's notice of a change;
// the first definite answer ends the reading, and a reader dropped meanwhile takes no late answer.
TEST(DefinitePermissionRead, AsksAgainUntilTheDesktopAnswers) {
    VirtualClock clock;
    SlowProbes probes;
    const PermissionManager manager(probes);
    QList<PermissionStatus> answers;
    QList<int> unanswered;
    auto reader = std::make_unique<DefinitePermissionRead>(manager, clock);
    reader->readStatus([&answers](PermissionStatus status) { answers.append(status); },
                       [&unanswered](int readings) { unanswered.append(readings); });
    ASSERT_EQ(probes.pending.size(), 1);
    probes.pending.takeFirst()(AccessibilityTrust::unknown, false);
    clock.advance(DefinitePermissionRead::kFirstPause - 1ms);
    EXPECT_TRUE(probes.pending.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(probes.pending.size(), 1);
    probes.pending.takeFirst()(AccessibilityTrust::unknown, false);
    ASSERT_TRUE(probes.notice);
    probes.notice();
    ASSERT_EQ(probes.pending.size(), 1);
    probes.notice(); // one question at a time
    EXPECT_EQ(probes.pending.size(), 1);
    probes.pending.takeFirst()(AccessibilityTrust::granted, true);
    EXPECT_EQ(answers, (QList<PermissionStatus>{PermissionStatus{true, true}}));
    EXPECT_EQ(unanswered, (QList<int>{1, 2}));
    EXPECT_FALSE(reader->isReading());
    clock.advance(10s);
    EXPECT_TRUE(probes.pending.isEmpty());

    reader->readStatus([&answers](PermissionStatus status) { answers.append(status); });
    reader.reset();
    probes.pending.takeFirst()(AccessibilityTrust::revoked, false);
    clock.advance(10s);
    EXPECT_EQ(answers.size(), 1);
}

TEST(RuntimePermissionLifecycle, StartsUnpaused) {
    EXPECT_FALSE(RuntimePermissionLifecycle{}.isPaused);
}

} // namespace
} // namespace quill
