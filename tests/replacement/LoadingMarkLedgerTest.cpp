/*
 * These tests drive a LoadingMarkLedger against a fake desktop that only counts key presses, so no
 * real keys are sent. The helpers bracket a press with the ledger's begin and end calls, then
 * update its tracked text. The tests read back what the ledger believes is in the field. Moving
 * the fake's counters by hand decides when a press counts as handled or withheld, and so when a
 * key stops being unseen.
 */
#include "replacement/LoadingMarkLedger.h"

#include <gtest/gtest.h>
#include <set>

using namespace quill;

namespace {

/// Numbers presses as a desktop would: posted, then sent or withheld.
struct Desk {
    // Doubles as the number of the newest press: the first press is 1, and 0 means none yet.
    std::uint64_t posted = 0;
    std::uint64_t handled = 0;
    std::set<std::uint64_t> withheld;
    // The lambdas capture this, so a copied Desk would carry a sink that still reads the
    // original's counters.
    SyntheticKeyEventSink sink{
        .postKeyCode = {},
        .postUnicode = {},
        .expectText = {},
        .lastPress = [this] { return posted; },
        .lastPressHandled = [this] { return handled; },
        .confirmTaken = {},
        .lastPressTaken = {},
        .firstWithheldPressAfter = [this](std::uint64_t press) -> std::optional<std::uint64_t> {
            // Strictly after the given press: with 3 withheld, asking after 2 yields 3, while
            // asking after 3 yields nothing.
            const auto it = withheld.upper_bound(press);
            return it == withheld.end() ? std::nullopt : std::optional(*it);
        },
    };

    /// Posts a press (not handled yet).
    void press() { posted += 1; }
};

// The press must fall between beginTyping and endTyping so the ledger can tie it to this key; the
// character joins the tracked text only with track.
void type(LoadingMarkLedger& marks, Desk& desk, const QString& character) {
    marks.beginTyping(character);
    desk.press();
    marks.endTyping();
    marks.track(character);
}

// Mirrors type: takeLast drops the character from the tracked text once the backspace is posted.
void erase(LoadingMarkLedger& marks, Desk& desk) {
    marks.beginErasing();
    desk.press();
    marks.endErasing();
    [[maybe_unused]] const QString erased = marks.takeLast();
}

} // namespace

TEST(LoadingMarkLedger, TracksGivesUpAndForgets) {
    Desk desk;
    LoadingMarkLedger marks(desk.sink);
    type(marks, desk, QStringLiteral("●"));
    type(marks, desk, QStringLiteral("○"));
    EXPECT_EQ(marks.text(), QStringLiteral("●○"));
    EXPECT_EQ(marks.count(), 2);

    marks.giveUp();
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_EQ(marks.quarantined(), QStringList({"●", "○"}));
    type(marks, desk, QStringLiteral("x"));
    // Given up first, then tracked: typing order.
    EXPECT_EQ(marks.leftInField().characters, QStringList({"●", "○", "x"}));

    // Takes back only tracked characters; the two given up stay in the field's account until
    // forget.
    EXPECT_EQ(marks.takeLast(), QStringLiteral("x"));
    EXPECT_EQ(marks.takeLast(), QString()); // nothing tracked left
    marks.forget();
    EXPECT_TRUE(marks.leftInField().isEmpty());
}

TEST(LoadingMarkLedger, KeysOnTheirWayCountAsLanded) {
    Desk desk;
    LoadingMarkLedger marks(desk.sink);
    type(marks, desk, QStringLiteral("a"));
    type(marks, desk, QStringLiteral("b"));

    // No press has been posted for "c" yet, but it already counts as being in the field.
    marks.beginTyping(QStringLiteral("c"));
    auto left = marks.leftInField();
    EXPECT_EQ(left.characters, QStringList({"a", "b", "c"}));
    ASSERT_EQ(left.unseenKeys.size(), 3u);
    // The key being posted takes the number of the press about to go out once it did.
    desk.press();
    left = marks.leftInField();
    EXPECT_EQ(left.unseenKeys.back().press, 3u);
    EXPECT_EQ(left.unseenKeys.back().pressesBefore, 2u);
    marks.endTyping(); // not tracked: the engine moved on

    // Starting to erase is enough to leave "b" out, before its backspace is posted.
    marks.beginErasing();
    EXPECT_EQ(marks.leftInField().characters, QStringList({"a"}));
    marks.clear();
    EXPECT_TRUE(marks.leftInField().isEmpty());
}

TEST(LoadingMarkLedger, SeenKeysAreNoLongerUnseen) {
    Desk desk;
    LoadingMarkLedger marks(desk.sink);
    type(marks, desk, QStringLiteral("a"));
    type(marks, desk, QStringLiteral("b"));
    // Covers press 1 ("a") only; "b" is press 2.
    desk.handled = 1;
    marks.keysSeen();
    EXPECT_FALSE(marks.leftInField().unseenKeys.empty()); // b has yet to go out
    desk.handled = 2;
    marks.keysSeen();
    EXPECT_TRUE(marks.leftInField().unseenKeys.empty());

    // A withheld backspace puts its character back and is no key of the field any more.
    erase(marks, desk);
    // The one unseen key is the backspace, press 3, as handled is still 2.
    EXPECT_EQ(marks.leftInField().unseenKeys.size(), 1u);
    marks.putBack(QStringLiteral("b"));
    EXPECT_EQ(marks.text(), QStringLiteral("ab"));
    EXPECT_TRUE(marks.leftInField().unseenKeys.empty());

    marks.takeOver({QStringLiteral("z")});
    EXPECT_EQ(marks.text(), QStringLiteral("z"));
}

TEST(LoadingMarkLedger, LandedTakesWithheldKeysBack) {
    struct Case {
        const char* name;
        bool types;                       ///< the last key (press 3) types "c", else erases "b"
        std::set<std::uint64_t> withheld; ///< presses the desktop withheld
        std::uint64_t handled;
        // Empty when the outcome cannot be told yet because a key is still unhandled.
        std::optional<QStringList> landed;
    };
    const Case cases[] = {
        {"character sent", true, {}, 3, QStringList({"a", "b", "c"})},
        {"character withheld", true, {3}, 3, QStringList({"a", "b"})},
        {"backspace sent", false, {}, 3, QStringList({"a"})},
        {"backspace withheld", false, {3}, 3, QStringList({"a", "b"})},
        {"a key still going out", false, {}, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk;
        LoadingMarkLedger marks(desk.sink);
        type(marks, desk, QStringLiteral("a"));
        type(marks, desk, QStringLiteral("b"));
        // Settles presses 1 and 2, so press 3 is the only unseen key in the snapshot below.
        desk.handled = 2;
        marks.keysSeen();
        if (c.types) {
            type(marks, desk, QStringLiteral("c"));
        } else {
            erase(marks, desk);
        }
        // Taken before the desktop's verdict is set; landed then corrects it. For a withheld
        // backspace the snapshot holds only "a", and landed returns "a", "b".
        const auto left = marks.leftInField();
        ASSERT_EQ(left.unseenKeys.size(), 1u);
        desk.withheld = c.withheld;
        desk.handled = c.handled;
        EXPECT_EQ(marks.landed(left), c.landed);
    }
}
