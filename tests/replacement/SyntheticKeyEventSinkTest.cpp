#include "replacement/SyntheticKeyEventSink.h"

#include "platform/KeyPoster.h"

#include <gtest/gtest.h>
#include <set>

using namespace quill;

namespace {

/// A desktop that numbers presses and, when `paces`, tells how far it got with them.
class Desk : public KeyPoster {
public:
    explicit Desk(bool paces)
        : m_paces(paces) {}

    bool post(const KeyEvent& event) override {
        posted += event.keyDown ? 1 : 0;
        return true;
    }
    [[nodiscard]] std::uint64_t lastPress() const override { return posted; }
    [[nodiscard]] std::uint64_t lastPressHandled() const override {
        return m_paces ? handled : KeyPoster::lastPressHandled();
    }
    void confirmTaken() override { confirmations += 1; }
    [[nodiscard]] std::uint64_t lastPressTaken() const override {
        return m_paces ? taken : KeyPoster::lastPressTaken();
    }
    [[nodiscard]] std::optional<std::uint64_t> firstWithheldPressAfter(std::uint64_t press) override {
        if (!m_paces) {
            return KeyPoster::firstWithheldPressAfter(press);
        }
        const auto first = withheld.upper_bound(press);
        return first == withheld.end() ? std::nullopt : std::optional(*first);
    }

    std::uint64_t posted = 0;
    std::uint64_t handled = 0;
    std::uint64_t taken = 0;
    std::set<std::uint64_t> withheld;
    int confirmations = 0;

private:
    bool m_paces;
};

/// Three presses, each with its release.
void postThreePresses(const SyntheticKeyEventSink& sink) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(sink.postKeyCode(keys::kA, true));
        ASSERT_TRUE(sink.postKeyCode(keys::kA, false));
    }
}

} // namespace

// The engine learns from the sink which of its keys are still on their way and which never reached a
// field: the sink answers with the desktop's own numbers.
TEST(SyntheticKeyEventSink, TellsHowFarAPacingDesktopGotWithThePresses) {
    Desk desk(true);
    const auto sink = SyntheticKeyEventSink::posting(desk);
    ASSERT_NO_FATAL_FAILURE(postThreePresses(sink));
    desk.handled = 1;
    desk.withheld = {2, 3};
    EXPECT_EQ(sink.lastPress(), 3u);
    EXPECT_EQ(sink.lastPressHandled(), 1u);
    EXPECT_EQ(sink.firstWithheldPressAfter(0), 2u);
    EXPECT_EQ(sink.firstWithheldPressAfter(2), 3u);
    EXPECT_EQ(sink.firstWithheldPressAfter(3), std::nullopt);
    sink.confirmTaken();
    EXPECT_EQ(desk.confirmations, 1);
    desk.taken = 1;
    EXPECT_EQ(sink.lastPressTaken(), 1u);
}

// A desktop that sends each key as it is posted has none on its way, none withheld and every one taken:
// nothing is waited for.
TEST(SyntheticKeyEventSink, ADesktopThatPacesNothingHandlesEachPressAsPosted) {
    Desk desk(false);
    const auto sink = SyntheticKeyEventSink::posting(desk);
    ASSERT_NO_FATAL_FAILURE(postThreePresses(sink));
    EXPECT_EQ(sink.lastPressHandled(), 3u);
    EXPECT_EQ(sink.lastPressTaken(), 3u);
    EXPECT_EQ(sink.firstWithheldPressAfter(0), std::nullopt);
}
