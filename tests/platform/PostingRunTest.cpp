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

// The user clicked into another field as our keys went out and typed there: a key posted once the caller
// had the user's typing was approved after the click, and goes out (the next command in that field). A key
// posted before it, or after a further click, is held as before.
TEST_F(PostingRunTest, AKeyPostedAfterTheUserTypedBeyondTheClickIsNotHeld) {
    using Snapshot = UserPressLedger::Snapshot;
    const auto counts = [this](std::uint64_t count) { return Snapshot{{tap, count}}; };
    run.keySent(counts(1));
    // Clicks 1 → 2; every press recorded at that marker: 10 (the click among them).
    EXPECT_TRUE(run.clickHolds(counts(2), counts(10), counts(9)));
    EXPECT_TRUE(run.clickHolds(counts(2), counts(10), counts(10))) << "posted knowing only the click";
    EXPECT_TRUE(run.clickHolds(counts(3), counts(12), counts(12))) << "clicked again since";
    EXPECT_FALSE(run.clickHolds(counts(2), counts(12), counts(11))) << "posted after a key of the user's";
    EXPECT_FALSE(run.clickHolds(counts(2), counts(12), counts(11))) << "settled";

    // A click met where the taps told no count of the presses is held its full time.
    run.keySent(counts(2));
    EXPECT_TRUE(run.clickHolds(counts(3), std::nullopt, counts(11)));
    EXPECT_TRUE(run.clickHolds(counts(3), counts(20), counts(19)));
    now += PostingRun::kClickSettle;
    EXPECT_FALSE(run.clickHolds(counts(3), counts(20), counts(19)));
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
