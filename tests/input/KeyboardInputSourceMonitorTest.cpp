/*
 * Checks how an input source is classified as English, non-English or unknown, and how a monitor
 * publishes changes of that state. The monitor reads once when built, again on start, then on
 * announcements and on a 250 ms poll driven by a virtual clock, and signals only when the result
 * differs. Stopping ends both the observing and the polling. A last test pins the longest interval
 * the space gesture accepts.
 */
#include "input/KeyboardInputSourceMonitor.h"

#include "core/async/VirtualClock.h"
#include "input/FirstRunSpaceGestureRecognizer.h"
#include "platform/sim/SimInputSources.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace std::chrono_literals;
using sim::SimInputSources;
using State = KeyboardInputSource::State;
using Kind = InputSources::Kind;

namespace {

// A source lacking either its kind or the field after it counts as unknown, just like no source at
// all.
TEST(KeyboardInputSourceTest, Classification) {
    const struct {
        std::optional<InputSources::Source> source;
        State state;
    } cases[] = {
        {std::nullopt, State::unknown},
        {InputSources::Source{QStringLiteral("x"), std::nullopt, true}, State::unknown},
        {InputSources::Source{QStringLiteral("x"), Kind::keyboardLayout, std::nullopt}, State::unknown},
        {SimInputSources::usLayout(), State::englishKeyboard},
        {SimInputSources::russianLayout(), State::nonEnglishInputMethod},
        {SimInputSources::pinyinInputMethod(), State::nonEnglishInputMethod},
        {InputSources::Source{QStringLiteral("x"), Kind::other, true}, State::nonEnglishInputMethod},
    };
    for (const auto& c : cases) {
        SimInputSources sources;
        sources.setCurrentSilently(c.source);
        EXPECT_EQ(KeyboardInputSource::currentState(sources), c.state)
            << (c.source ? c.source->id.toStdString() : "none");
    }
}

class KeyboardInputSourceMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The monitor member already exists and has read the English default, so this silent
        // switch leaves it out of date until start() reads again.
        sources.setCurrentSilently(SimInputSources::pinyinInputMethod());
        QObject::connect(&monitor, &KeyboardInputSourceMonitor::stateChanged,
                         [this](State s) { states << s; });
        QObject::connect(&monitor, &KeyboardInputSourceMonitor::isEnglishKeyboardLayoutChanged,
                         [this](bool english) { flags << english; });
    }

    VirtualClock clock;
    SimInputSources sources;
    // Must be declared before the monitor, whose constructor already calls the counting reader.
    int reads = 0;
    KeyboardInputSourceMonitor monitor{clock, sources, [this] {
                                           ++reads;
                                           return KeyboardInputSource::currentState(sources);
                                       }};
    QList<State> states;
    QList<bool> flags;
};

TEST_F(KeyboardInputSourceMonitorTest, ReadsOnceAtCreation) {
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(monitor.state(), State::englishKeyboard) << "read before SetUp switched the source";
    EXPECT_FALSE(monitor.isStarted());
}

TEST_F(KeyboardInputSourceMonitorTest, PublishesChangesFromAnnouncementsAndPolling) {
    monitor.start();
    EXPECT_EQ(states, QList<State>{State::nonEnglishInputMethod});
    EXPECT_EQ(flags, QList<bool>{false});

    // Switched without an announcement: seen by the next poll.
    sources.setCurrentSilently(SimInputSources::usLayout());
    // Stops 1 ms short of the 250 ms poll, so the old state must still show; the next millisecond
    // triggers the read.
    clock.advance(249ms);
    EXPECT_EQ(monitor.state(), State::nonEnglishInputMethod);
    clock.advance(1ms);
    EXPECT_EQ(monitor.state(), State::englishKeyboard);
    EXPECT_TRUE(monitor.isEnglishKeyboardLayout());

    // An announcement without a change publishes nothing; one with a change publishes at once.
    sources.announceChange();
    EXPECT_EQ(states.size(), 2);
    sources.setCurrent(std::nullopt);
    EXPECT_EQ(states.last(), State::unknown);
    EXPECT_FALSE(monitor.isEnglishKeyboardLayout());
    // Unknown also counts as not English, hence the last false. The outer parentheses keep the
    // macro from splitting the list at its commas.
    EXPECT_EQ(flags, (QList<bool>{false, true, false}));
    // Long enough for four polls, none of which may add a fourth state.
    clock.advance(1s);
    EXPECT_EQ(states.size(), 3) << "the poll does not publish the same change again";
}

TEST_F(KeyboardInputSourceMonitorTest, StartTwiceAndStop) {
    monitor.stop(); // before start: harmless
    monitor.start();
    monitor.start();
    EXPECT_EQ(sources.observerCount(), 1u);
    // Drops the reads made at creation and on start, so that one interval gives exactly 1; a
    // second loop left by the repeated start would give 2.
    reads = 0;
    clock.advance(250ms);
    EXPECT_EQ(reads, 1) << "one polling loop";
    monitor.stop();
    monitor.stop();
    EXPECT_EQ(sources.observerCount(), 0u);
    clock.advance(1s);
    sources.announceChange();
    // Neither a second of clock time nor an announcement causes a read after stop().
    EXPECT_EQ(reads, 1);
}

TEST(FirstRunSpaceGestureRecognizerTest, MaximumInterval) {
    EXPECT_TRUE(FirstRunSpaceGestureRecognizer::acceptsInterval(300ms));
    // The limit of 300 ms is inclusive, and 10 microseconds more is refused, so the value must not
    // be cut down to whole milliseconds before comparing.
    EXPECT_FALSE(FirstRunSpaceGestureRecognizer::acceptsInterval(300'010us));
}

} // namespace
