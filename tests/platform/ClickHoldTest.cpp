#include "platform/x11/ClickHold.h"

#include <gtest/gtest.h>

namespace quill::x11 {
namespace {

using namespace std::chrono_literals;

/// A hold over a clock the test moves.
class ClickHoldTest : public ::testing::Test {
protected:
    ClickHold::TimePoint now{};
    ClickHold hold{[this] { return now; }};
    int grabs = 0;

    void open(bool grabbed = true) {
        hold.open([this, grabbed] {
            grabs += 1;
            return grabbed;
        });
    }
};

// Under load each backspace takes longer: a click waits behind a run of them for a tenth of a second at
// most, and for a few keys at most.
TEST_F(ClickHoldTest, ARunOfBackspacesCarriesTheHoldOnForAFewKeysAndNotLong) {
    open();
    const auto together = [] { return true; };
    EXPECT_TRUE(hold.keyUnderHold(true, together));
    now += 60ms;
    open(); // open already: no second grab, nor a new start
    EXPECT_EQ(grabs, 1);
    EXPECT_TRUE(hold.keyUnderHold(true, together));
    EXPECT_TRUE(hold.carriesOn());
    now += 40ms;
    EXPECT_FALSE(hold.keyUnderHold(true, together)) << "a tenth of a second after it opened";
    EXPECT_FALSE(hold.carriesOn());
    hold.close();
    EXPECT_FALSE(hold.isOpen());

    // A fresh hold counts afresh, in keys and in time.
    open();
    EXPECT_EQ(grabs, 2);
    int carried = 0;
    while (hold.keyUnderHold(true, together)) {
        carried += 1;
        now += 1ms;
    }
    EXPECT_EQ(carried, ClickHold::kErasesUnderOneHold - 1);
}

TEST_F(ClickHoldTest, OnlyABackspaceUnderOurOwnGrabIntoAnApplicationTakingThemTogetherCarriesItOn) {
    const struct {
        const char* what;
        bool grabbed;
        bool erased;
        bool together;
    } cases[] = {
        {"a character is awaited on its own", true, false, true},
        {"another client's grab holds the clicks: each key is awaited", false, true, true},
        {"an application losing keys sent close together", true, true, false},
    };
    for (const auto& [what, grabbed, erased, together] : cases) {
        SCOPED_TRACE(what);
        hold.close();
        open(grabbed);
        EXPECT_TRUE(hold.isOpen());
        EXPECT_EQ(hold.grabbed(), grabbed);
        EXPECT_FALSE(hold.keyUnderHold(erased, [together] { return together; }));
        EXPECT_FALSE(hold.carriesOn());
    }
    // No word on the application: it takes them together.
    hold.close();
    open();
    EXPECT_TRUE(hold.keyUnderHold(true, {}));
}

// A click our grab took holds the user's keys: no backspace of ours goes on behind it, and the request
// it came after is the earliest taken (ours sent later wait behind it).
TEST_F(ClickHoldTest, AClickTakenEndsTheRunAndNamesTheEarliestRequestItCameAfter) {
    const auto together = [] { return true; };
    open();
    EXPECT_TRUE(hold.keyUnderHold(true, together));
    EXPECT_FALSE(hold.clickAfter().has_value());
    hold.clickTaken(40);
    hold.clickTaken(52); // its release, or a second click: the first decides
    EXPECT_EQ(hold.clickAfter(), 40U);
    EXPECT_FALSE(hold.carriesOn());
    EXPECT_FALSE(hold.keyUnderHold(true, together));
    EXPECT_FALSE(hold.keysLetThrough());
    hold.letKeysThrough();
    EXPECT_TRUE(hold.keysLetThrough());

    // A fresh hold starts with none; one whose grab another client's stood in the way takes none.
    hold.close();
    EXPECT_FALSE(hold.clickAfter().has_value());
    EXPECT_FALSE(hold.keysLetThrough());
    open(false);
    hold.clickTaken(60);
    hold.letKeysThrough();
    EXPECT_FALSE(hold.clickAfter().has_value());
    EXPECT_FALSE(hold.keysLetThrough());
}

} // namespace
} // namespace quill::x11
