#include "platform/x11/PostingRun.h"

#include "platform/x11/UserPressLedger.h"

#include <gtest/gtest.h>
#include <vector>

namespace quill::x11 {
namespace {

using namespace std::chrono_literals;

/// A run over a clock the test moves and one event tap of the user's presses.
class PostingRunTest : public ::testing::Test {
protected:
    PostingRunTest()
        : tap(ledger.addTap()) {}
    ~PostingRunTest() override { ledger.removeTap(tap); }
    PostingRunTest(const PostingRunTest&) = delete;
    PostingRunTest& operator=(const PostingRunTest&) = delete;

    void userPresses(bool click = false) {
        ledger.recorded(tap, click);
        ledger.delivered(tap);
    }

    PostingRun::TimePoint now{};
    UserPressLedger ledger;
    int tap;
    PostingRun run{[this] { return now; }};
};

TEST_F(PostingRunTest, AsksAtTheStartOfARunThenBeforeCharactersAndAfterAPressOfTheUsersOrAMoment) {
    constexpr PostingRun::Key kRelease{false, false};
    constexpr PostingRun::Key kShortcut{true, false};
    constexpr PostingRun::Key kCharacter{true, true};
    struct Step {
        const char* what;
        std::chrono::milliseconds after;
        bool userPressed;
        PostingRun::Key key;
        bool asked;
    };
    const std::vector<Step> steps{
        {"a run starts with whatever key", 0ms, false, kRelease, true},
        {"a release never asks again", 0ms, false, kRelease, false},
        {"nor a press that types nothing right after", 10ms, false, kShortcut, false},
        {"a character always asks", 0ms, false, kCharacter, true},
        {"a press after a moment asks", 50ms, false, kShortcut, true},
        {"a press after one of the user's asks", 1ms, true, kShortcut, true},
        {"and the press is then counted", 1ms, false, kShortcut, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        now += step.after;
        if (step.userPressed) {
            userPresses();
        }
        int asked = 0;
        EXPECT_TRUE(run.keyMayGoOut(step.key, &ledger, [&asked] { return ++asked > 0; }));
        EXPECT_EQ(asked, step.asked ? 1 : 0);
        EXPECT_TRUE(run.underWay());
    }

    // The caller's no holds the key back; without a caller every key goes out.
    EXPECT_FALSE(run.keyMayGoOut(kCharacter, &ledger, [] { return false; }));
    EXPECT_TRUE(run.keyMayGoOut(kCharacter, nullptr, {}));

    // An idle spell that keys carried on keeps the run; one that ended it starts afresh.
    run.idle(true);
    EXPECT_TRUE(run.underWay());
    EXPECT_TRUE(run.keyMayGoOut(kShortcut, &ledger, [] { return false; }));
    run.idle(false);
    EXPECT_FALSE(run.underWay());
    EXPECT_FALSE(run.keyMayGoOut(kShortcut, &ledger, [] { return false; }));
}

TEST_F(PostingRunTest, AClickTheServerTookBeforeOurKeyHoldsTheRunUntilItSettled) {
    using Clicks = PostingRun::Clicks;
    const auto clicks = [this](std::uint64_t count) {
        return Clicks{UserPressLedger::Snapshot{{tap, count}}};
    };
    EXPECT_FALSE(run.clickHolds(clicks(3))); // no key of ours yet: nothing to continue
    run.keySent(clicks(3));
    EXPECT_FALSE(run.clickHolds(clicks(3)));
    now += 5s; // counted from the first key that meets the click, not from the click
    EXPECT_TRUE(run.clickHolds(clicks(4)));
    now += PostingRun::kClickSettle - 1ms;
    EXPECT_TRUE(run.clickHolds(clicks(4)));
    EXPECT_TRUE(run.clickHolds(std::nullopt)) << "a marker the taps did not reach in time settles nothing";
    now += 1ms;
    EXPECT_FALSE(run.clickHolds(clicks(4))); // settled, and forgotten
    EXPECT_FALSE(run.clickHolds(clicks(4)));

    // A key whose marker the taps did not reach leaves the click before it to the next key.
    run.keySent(std::nullopt);
    EXPECT_TRUE(run.clickHolds(clicks(5)));

    // A run's first key counts from the clicks before it; a run that ended forgets them, one carried
    // on does not.
    now += PostingRun::kClickSettle;
    EXPECT_FALSE(run.clickHolds(clicks(5)));
    run.idle(true);
    EXPECT_TRUE(run.clickHolds(clicks(6)));
    run.idle(false);
    EXPECT_FALSE(run.clickHolds(clicks(6)));
    run.clicksBeforeRun(clicks(6));
    run.clicksBeforeRun(clicks(7)); // only the first look counts
    EXPECT_TRUE(run.clickHolds(clicks(7)));
}

// The user clicked into another field as our keys went out and typed there: a key posted once the caller had
// a key the user pressed after the click was approved after it, and goes out (the next command there).
TEST_F(PostingRunTest, AKeyPostedAfterTheUserTypedBeyondTheirClickIsNotHeld) {
    using Clicks = PostingRun::Clicks;
    const auto clicks = [this](std::uint64_t count) {
        return Clicks{UserPressLedger::Snapshot{{tap, count}}};
    };
    run.keySent(clicks(1));
    EXPECT_TRUE(run.clickHolds(clicks(2), false)); // met by a key the caller posted before the typing
    EXPECT_FALSE(run.clickHolds(clicks(2), true)); // settled by one posted after it
    EXPECT_FALSE(run.clickHolds(clicks(2), false));
    EXPECT_TRUE(run.clickHolds(clicks(3), false)) << "a later click holds again";
    EXPECT_FALSE(run.clickHolds(clicks(4), true)) << "first met by a key posted after the typing";
}

TEST_F(PostingRunTest, TheTypingGoesToWhereTheLatestPressWentForMomentsWithNothingOfTheUsersBetween) {
    EXPECT_FALSE(run.sameTypingFocus(&ledger).has_value());
    run.pressGoesTo(42, &ledger);
    now += PostingRun::kSameTyping - 1ms;
    EXPECT_EQ(run.sameTypingFocus(&ledger), 42U);
    EXPECT_EQ(run.sameTypingFocus(nullptr), 42U);
    now += 1ms;
    EXPECT_FALSE(run.sameTypingFocus(&ledger).has_value());

    run.pressGoesTo(43, &ledger);
    userPresses();
    EXPECT_FALSE(run.sameTypingFocus(&ledger).has_value());
}

} // namespace
} // namespace quill::x11
