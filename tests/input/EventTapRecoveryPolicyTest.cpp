/*
 * Checks how EventTapRecoveryPolicy chooses between re-enabling a disabled tap and pausing, from
 * plain numbers in seconds. The policy remembers failure times between calls, so the order of
 * calls matters. The raw strings of the pause reasons are checked as well.
 */
#include "input/EventTapRecoveryPolicy.h"

#include "input/EventTapSafetyPauseReason.h"

#include <gtest/gtest.h>

using namespace quill;
using Action = EventTapRecoveryPolicy::Action;

namespace {

TEST(EventTapRecoveryPolicyTest, SixtySecondWindow) {
    struct Case {
        const char* name;
        std::vector<double> times;
        std::vector<Action> expected;
    };
    // The window is open at its far end: at 150 the failure at 100 is 50 s old and counts as one
    // of three, while at 160 it is exactly 60 s old and is gone.
    const std::vector<Case> cases{
        {"third within 60 s pauses",
         {100, 130, 150},
         {Action::reenable, Action::reenable, Action::pauseRepeatedFailures}},
        {"61 s old failure drops out",
         {100, 130, 161},
         {Action::reenable, Action::reenable, Action::reenable}},
        {"exactly 60 s old drops out",
         {100, 130, 160},
         {Action::reenable, Action::reenable, Action::reenable}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventTapRecoveryPolicy policy;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            EXPECT_EQ(policy.action(true, c.times[i]), c.expected[i]) << "at " << c.times[i];
        }
    }
    EventTapRecoveryPolicy policy;
    (void)policy.action(true, 100);
    (void)policy.action(true, 130);
    (void)policy.action(true, 161);
    // Old entries are removed from the record, not just skipped. The extra parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(policy.recentFailures, (std::vector<double>{130, 161}));
}

TEST(EventTapRecoveryPolicyTest, RevokedPermissionPausesWithoutTouchingTheRecord) {
    EventTapRecoveryPolicy policy;
    (void)policy.action(true, 10);
    EXPECT_EQ(policy.action(false, 20), Action::pausePermissionRevoked);
    // The refused call at 20 left no entry. Braces make a list holding the single value 10, not
    // ten zeros.
    EXPECT_EQ(policy.recentFailures, std::vector<double>{10});
}

TEST(EventTapRecoveryPolicyTest, PauseReasonRawValues) {
    EXPECT_EQ(rawValue(EventTapSafetyPauseReason::permissionRevoked), QStringLiteral("permission_revoked"));
    EXPECT_EQ(rawValue(EventTapSafetyPauseReason::repeatedFailures), QStringLiteral("repeated_failures"));
    EXPECT_EQ(fromRawValue<EventTapSafetyPauseReason>(u"reenable_failed"),
              EventTapSafetyPauseReason::reenableFailed);
    // A string that matches no reason gives an empty optional, not a default reason.
    EXPECT_FALSE(fromRawValue<EventTapSafetyPauseReason>(u"timeout").has_value());
}

} // namespace
