#include "replacement/FieldLagPolicy.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace quill;
using namespace std::chrono_literals;

namespace {

// The waits for a lagging field are used by several callers that must agree: the run and the clean-up
// tell a field with too few marks at the same moment, the polls fall on their waits' ends, a field still
// publishing is given longer than a settled one, and the read-back never gives up on keys an interrupted
// run's read would then wait for again. Each row breaks one rule and names it.
TEST(FieldLagPolicyTest, CallersAgreeAndEachRuleCatchesADisagreement) {
    EXPECT_EQ(kFieldLag.disagreement(), "");

    struct Case {
        const char* rule;
        std::function<void(FieldLagPolicy&)> change;
    };
    const Case cases[] = {
        {"notice_wait_differs_from_marks_behind_wait", [](auto& p) { p.noticeWait = 2s; }},
        {"notice_wait_differs_from_marks_behind_wait", [](auto& p) { p.marksBehindWait = 1500ms; }},
        {"shorter_wait_outlasts_shown_wait", [](auto& p) { p.unansweredWait = 6s; }},
        {"shorter_wait_outlasts_shown_wait",
         [](auto& p) {
             p.marksBehindWait = 6s;
             p.noticeWait = 6s;
         }},
        {"shown_poll_does_not_divide_its_waits", [](auto& p) { p.shownPoll = 300ms; }},
        {"shown_poll_does_not_divide_its_waits", [](auto& p) { p.shownPoll = 0ms; }},
        {"shown_poll_does_not_divide_its_waits", [](auto& p) { p.unansweredWait = 1010ms; }},
        {"notice_poll_does_not_divide_its_wait", [](auto& p) { p.noticeShownPoll = 300ms; }},
        {"settle_wait_not_shorter_than_publishing_wait", [](auto& p) { p.readBackSettleWait = 6s; }},
        {"read_back_gives_up_on_keys_first", [](auto& p) { p.readBackKeysWait = 4s; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        FieldLagPolicy policy = kFieldLag;
        c.change(policy);
        EXPECT_EQ(std::string(policy.disagreement()), c.rule);
    }
}

} // namespace
