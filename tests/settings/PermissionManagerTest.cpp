#include "settings/PermissionManager.h"

#include "settings/RuntimePermissionLifecycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quill {
namespace {

using ::testing::Return;

class FakeProbes : public PermissionProbes {
public:
    MOCK_METHOD(bool, accessibilityTrusted, (bool prompt), (override));
    MOCK_METHOD(bool, activeEventTapAvailable, (), (override));
};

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
        SCOPED_TRACE(testing::Message() << "trusted " << row.trusted << " tap " << row.tapAvailable);
        FakeProbes probes;
        EXPECT_CALL(probes, accessibilityTrusted(false)).WillOnce(Return(row.trusted));
        EXPECT_CALL(probes, activeEventTapAvailable())
            .Times(row.trusted ? 1 : 0)
            .WillRepeatedly(Return(row.tapAvailable));
        const PermissionManager manager(probes);
        EXPECT_EQ(manager.currentStatus(), row.expected);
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

TEST(RuntimePermissionLifecycle, StartsUnpaused) {
    EXPECT_FALSE(RuntimePermissionLifecycle{}.isPaused);
}

} // namespace
} // namespace quill
