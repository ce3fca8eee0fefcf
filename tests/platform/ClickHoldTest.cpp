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

} // namespace
} // namespace quill::x11
