#include "settings/PermissionManager.h"

#include "settings/RuntimePermissionLifecycle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace quill {
namespace {

using ::testing::Return;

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
                manager.readStatus([&status](PermissionStatus answer) { status = answer; });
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

TEST(RuntimePermissionLifecycle, StartsUnpaused) {
    EXPECT_FALSE(RuntimePermissionLifecycle{}.isPaused);
}

} // namespace
} // namespace quill
