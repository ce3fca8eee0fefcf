#include "platform/x11/PostingQueue.h"

#include <gtest/gtest.h>
#include <thread>

namespace quill::x11 {
namespace {

using namespace std::chrono_literals;
using Kind = PostingQueue::Work::Kind;

PostingQueue::Entry press(const QString& text) {
    return {KeyPoster::KeyEvent{.keyDown = true, .unicodeText = text}, {}, BurstFocus::Approval{}};
}

PostingQueue::Entry release(const QString& text) {
    return {KeyPoster::KeyEvent{.keyDown = false, .unicodeText = text}, {}, std::nullopt};
}

std::u32string pending(const PostingQueue& queue, std::size_t atMost = 100) {
    std::u32string characters;
    queue.visitPendingCharacters([&](char32_t character) {
        characters.push_back(character);
        return characters.size() < atMost;
    });
    return characters;
}

TEST(PostingQueueTest, TheThreadTakesEventsInOrderThenConfirmsAndACancelDropsThemAndReleasesTheKeys) {
    PostingQueue queue;
    ASSERT_TRUE(queue.push([] { return press(QStringLiteral("a")); }));
    ASSERT_TRUE(queue.push([] { return release(QStringLiteral("a")); }));
    queue.requestConfirmation(); // asked with keys still queued: they go out first
    auto work = queue.next();
    ASSERT_EQ(work.kind, Kind::post);
    EXPECT_TRUE(work.entry->event.keyDown);
    EXPECT_EQ(work.generation, 0U);
    work = queue.next();
    ASSERT_EQ(work.kind, Kind::post);
    EXPECT_FALSE(work.entry->event.keyDown);
    EXPECT_EQ(queue.next().kind, Kind::confirm);
    queue.confirmed(false); // not learnt: asked again
    EXPECT_EQ(queue.next().kind, Kind::confirm);
    queue.confirmed(true);
    EXPECT_EQ(queue.next().kind, Kind::idle);

    ASSERT_TRUE(queue.push([] { return press(QStringLiteral("b")); }));
    queue.expectText(QStringLiteral("bcd"));
    int ranUnderTheLock = 0;
    queue.cancel([&ranUnderTheLock] { ++ranUnderTheLock; });
    EXPECT_EQ(ranUnderTheLock, 1);
    EXPECT_TRUE(queue.stoppedOrMovedOn(0));
    EXPECT_FALSE(queue.stoppedOrMovedOn(queue.generation()));
    EXPECT_EQ(queue.next().kind, Kind::release);
    EXPECT_EQ(queue.next().kind, Kind::idle); // the press went with the cancel
    EXPECT_TRUE(pending(queue).empty());      // and the announced text too

    ASSERT_TRUE(queue.push([] { return press(QStringLiteral("c")); }));
    EXPECT_EQ(queue.next().generation, 1U);

    ASSERT_TRUE(queue.push([] { return press(QStringLiteral("d")); }));
    queue.stop();
    EXPECT_TRUE(queue.hasWorkOrStopped());
    EXPECT_FALSE(queue.push([] { return press(QStringLiteral("e")); }));
    EXPECT_EQ(queue.next().kind, Kind::stop);
}

TEST(PostingQueueTest, WaitersLearnWhenTheThreadIsIdleAndWhenItsSpareKeysAreEmpty) {
    PostingQueue queue;
    EXPECT_TRUE(queue.waitUntilIdle(0ms));
    ASSERT_TRUE(queue.push([] { return press(QStringLiteral("a")); }));
    EXPECT_FALSE(queue.waitUntilIdle(0ms));
    // A post between the thread's look and its idling keeps it busy: a waiter must not see it idle with
    // a key still to go out.
    EXPECT_TRUE(queue.idleFor(0ms, false));
    EXPECT_FALSE(queue.waitUntilIdle(0ms));
    ASSERT_EQ(queue.next().kind, Kind::post);
    EXPECT_FALSE(queue.waitUntilIdle(0ms)); // until the thread says so

    EXPECT_FALSE(queue.idleFor(0ms, true));
    EXPECT_TRUE(queue.waitUntilIdle(0ms));
    EXPECT_FALSE(queue.waitUntilRestored(0ms)); // spare keys still hold characters
    queue.restored();
    EXPECT_TRUE(queue.waitUntilRestored(0ms));

    queue.cancel([] {});
    EXPECT_FALSE(queue.waitUntilIdle(0ms)); // until the keys are let go
    EXPECT_TRUE(queue.idleFor(0ms, false)); // the release is work
    EXPECT_FALSE(queue.waitUntilIdle(0ms));

    // An idle thread wakes for a post made while it waits.
    ASSERT_EQ(queue.next().kind, Kind::release);
    std::thread caller([&queue] { (void)queue.push([] { return press(QStringLiteral("b")); }); });
    EXPECT_TRUE(queue.idleFor(60s, false));
    caller.join();
    queue.waitForWork(); // returns at once: the post is there
    EXPECT_EQ(queue.next().kind, Kind::post);
}

TEST(PostingQueueTest, PendingCharactersAreTheQueuedTextThenWhatIsStillToComeOfTheAnnouncedText) {
    PostingQueue queue;
    queue.expectText(QStringLiteral("héllo"));
    ASSERT_TRUE(queue.push([] { return press(QStringLiteral("ab")); }));
    ASSERT_TRUE(queue.push([] { return release(QStringLiteral("ab")); }));
    ASSERT_TRUE(queue.push([] { return press(QString()); })); // a key without text
    EXPECT_EQ(pending(queue), U"abhéllo");
    EXPECT_EQ(pending(queue, 3), U"abh");

    queue.consumeExpected(QStringLiteral("hé").toUcs4());
    EXPECT_EQ(pending(queue), U"abllo");
    queue.consumeExpected(QStringLiteral("x").toUcs4()); // something else typed: the rest is stale
    EXPECT_EQ(pending(queue), U"ab");
}

} // namespace
} // namespace quill::x11
