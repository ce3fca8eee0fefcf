/*
 * Checks how replacement text turns into key events: which characters get a key code, how long the
 * engine pauses between them, and what is posted in which order. The table, timing and sink tests
 * call the code directly, the sink with a poster that keeps what it receives. The fixture tests
 * send a request through the engine, advance the clock and compare the recorder's lines, each a
 * time in milliseconds, a direction and a key. Nothing is typed until the clock moves, so a test
 * can stop it between two events.
 */
#include "EngineFixture.h"
#include "platform/OwnEventTag.h"
#include "replacement/SyntheticTextTimingPolicy.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::testing;

namespace {

TEST(KeyCodeTable, AnsiKeysForSpacePunctuationAndLowerCaseOnly) {
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    // Indexed by place in the alphabet, not by key code: `a` is 0 and `b` is 11. Because 0 is a
    // real key code, "no key" has to be an empty optional and cannot be zero.
    const std::array<keys::KeyCode, 26> expected{0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                                 45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(ReplaceEngine::keyCodeForUnmodifiedAscii(letters[i].unicode()), expected[i]) << i;
    }
    EXPECT_EQ(ReplaceEngine::keyCodeForUnmodifiedAscii(u' '), 49);
    EXPECT_EQ(ReplaceEngine::keyCodeForUnmodifiedAscii(u','), 43);
    EXPECT_EQ(ReplaceEngine::keyCodeForUnmodifiedAscii(u'.'), 47);
    int mapped = 0;
    for (char16_t c = 0; c < 128; ++c) {
        mapped += ReplaceEngine::keyCodeForUnmodifiedAscii(c).has_value() ? 1 : 0;
    }
    // 26 letters plus space, comma and full stop. The count fails if another ASCII character gains
    // a mapping, even though the checks above would still pass.
    EXPECT_EQ(mapped, 29); // capitals, digits and every other byte have no key code
}

TEST(TimingPolicy, WorkedValues) {
    struct Row {
        int n;
        std::int64_t typing[3];
        std::int64_t deletion[3];
    };
    // Intervals in nanoseconds for the first, middle and last pause of a run of `n` characters.
    // Long runs shrink all three by the same factor: at 300 each value is a fifth of that at 10,
    // such as 18.75 ms to 3.75 ms and 62.5 ms to 12.5 ms.
    const Row rows[] = {
        {2, {18'750'000, 18'750'000, 18'750'000}, {3'000'000, 3'000'000, 3'000'000}},
        {3, {18'750'000, 18'750'000, 62'500'000}, {3'000'000, 3'000'000, 10'000'000}},
        {10, {18'750'000, 13'750'000, 62'500'000}, {3'000'000, 4'500'000, 10'000'000}},
        {100, {11'246'572, 8'247'486, 37'488'572}, {1'799'451, 2'699'177, 5'998'172}},
        {300, {3'750'000, 2'750'000, 12'500'000}, {600'000, 900'000, 2'000'000}},
    };
    for (const auto& row : rows) {
        // A run of n characters has n - 1 pauses, so n - 2 is the last index with one. For n = 10
        // this gives 0, 4 and 8; for n = 2 all three are 0, which is why that row repeats one
        // value.
        const int indexes[3] = {0, (row.n - 2) / 2, row.n - 2};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(SyntheticTextTimingPolicy::bodyTypingInterval(indexes[k], row.n).count(), row.typing[k])
                << "n=" << row.n << " i=" << indexes[k];
            EXPECT_EQ(SyntheticTextTimingPolicy::bodyDeletionInterval(indexes[k], row.n).count(),
                      row.deletion[k])
                << "n=" << row.n << " i=" << indexes[k];
        }
    }
}

TEST(TimingPolicy, NoPauseAfterTheLastCharacterOrOutsideTheRun) {
    using P = SyntheticTextTimingPolicy;
    EXPECT_EQ(P::bodyTypingInterval(0, 1).count(), 0);
    EXPECT_EQ(P::bodyTypingInterval(1, 2).count(), 0);
    EXPECT_EQ(P::bodyTypingInterval(-1, 5).count(), 0);
    EXPECT_EQ(P::bodyTypingInterval(7, 5).count(), 0);
    EXPECT_EQ(P::bodyDeletionInterval(0, 0).count(), 0);
    // The long pause before the final character needs at least three characters: with two, the
    // only pause is the ordinary 18.75 ms.
    EXPECT_EQ(P::bodyTypingInterval(0, 2).count(), 18'750'000);
    EXPECT_EQ(P::bodyTypingInterval(1, 3).count(), 62'500'000);
}

/// The desktop's poster as the system sink sees it.
class CapturingPoster final : public KeyPoster {
public:
    bool post(const KeyEvent& event) override {
        // Recorded before answering, so a refused event is in the list too: the sink test posts
        // five events and finds all five, although the last was refused.
        posted.append(event);
        return answer;
    }
    QList<KeyEvent> posted;
    bool answer = true;
};

TEST(SystemSink, TagsEveryEventAndSendsUnicodeOnlyOnTheKeyDown) {
    CapturingPoster poster;
    const auto sink = SyntheticKeyEventSink::posting(poster);
    EXPECT_TRUE(sink.postKeyCode(keys::kDelete, true));
    EXPECT_TRUE(sink.postKeyCode(keys::kDelete, false));
    const QString emoji = QStringLiteral("😀");
    EXPECT_TRUE(sink.postUnicode(emoji, true));
    EXPECT_TRUE(sink.postUnicode(emoji, false));
    poster.answer = false;
    EXPECT_FALSE(sink.postKeyCode(keys::kA, true));

    ASSERT_EQ(poster.posted.size(), 5);
    for (const auto& event : poster.posted) {
        EXPECT_EQ(event.userData, kOwnEventTag);
        EXPECT_EQ(event.flags, SyntheticKeyEventSink::kNonCoalescedFlag);
    }
    EXPECT_EQ(poster.posted[0].keyCode, keys::kDelete);
    EXPECT_TRUE(poster.posted[0].keyDown);
    EXPECT_FALSE(poster.posted[1].keyDown);
    // Key code 0 is also the code of `a`; what sets this event apart is the text it carries.
    EXPECT_EQ(poster.posted[2].keyCode, 0);
    EXPECT_EQ(poster.posted[2].unicodeText, emoji); // both UTF-16 units in one event
    EXPECT_EQ(poster.posted[2].unicodeText.size(), 2);
    EXPECT_FALSE(poster.posted[3].keyDown);
    EXPECT_TRUE(poster.posted[3].unicodeText.isEmpty());
}

/// Typing through the engine with a recording sink; nothing to delete.
class SyntheticTypingTest : public EngineFixture {
protected:
    /// Types `text` with `transport` and answers the completion (nothing when it has not completed).
    std::optional<bool> type(const QString& text, SyntheticTextTransport transport) {
        std::optional<bool> done;
        ReplaceEngine::ReplaceRequest request;
        request.newToken = text;
        request.transport = transport;
        // Validation passes throughout, so a false completion in these tests comes from a refused
        // key.
        request.validating = [] { return true; };
        engine->replace(request, [&done](bool ok) { done = ok; });
        // Has to outlast the whole run, including the waits before typing, because the completion
        // writes to the local `done`.
        clock.advance(2s);
        return done;
    }
    /// The key-downs of the recorded events, without times.
    QStringList downs() const {
        QStringList out;
        for (const auto& event : recorder.events) {
            if (event.contains(QStringLiteral(" down "))) {
                // Keeps everything from the third field on, so a typed space, recorded as a quoted
                // blank, is not cut apart by the separator.
                out << event.section(QLatin1Char(' '), 2);
            }
        }
        return out;
    }
};

TEST_F(SyntheticTypingTest, PhysicalTransportUsesKeyCodesOnlyForMappedAscii) {
    field().setText(QString());
    EXPECT_EQ(type(QStringLiteral("aA é,1😀."), SyntheticTextTransport::physicalKeyCode), true);
    // Mapped characters appear as bare key codes, the rest as quoted text. The emoji is two UTF-16
    // units but one key-down.
    EXPECT_EQ(downs(), (QStringList{"0", "\"A\"", "49", "\"é\"", "43", "\"1\"", "\"😀\"", "47"}));
    EXPECT_EQ(field().text(), QStringLiteral("aA é,1😀."));
    EXPECT_TRUE(tap.monitoredTextTracker().text().isEmpty());
    EXPECT_FALSE(tap.monitoredTextTracker().acceptsTyping());
}

TEST_F(SyntheticTypingTest, UnicodeTransportSendsEveryCharacterAsText) {
    EXPECT_EQ(type(QStringLiteral("a ."), SyntheticTextTransport::unicode), true);
    // Space and full stop have key codes, yet this transport does not use them.
    EXPECT_EQ(downs(), (QStringList{"\"a\"", "\" \"", "\".\""}));
    EXPECT_EQ(field().text(), QStringLiteral("a ."));
}

TEST_F(SyntheticTypingTest, EachKeyUpFollowsItsKeyDownOneMillisecondLater) {
    EXPECT_EQ(type(QStringLiteral("aé"), SyntheticTextTransport::physicalKeyCode), true);
    // 25 ms before deleting, 60 ms before typing, 18.75 ms after the first of two characters.
    EXPECT_EQ(recorder.events,
              (QStringList{"85.00 down 0", "86.00 up 0", "104.75 down \"é\"", "105.75 up \"é\""}));
}

TEST_F(SyntheticTypingTest, FailedPhysicalKeyDownStillGetsItsKeyUp) {
    recorder.refuseKeyCodeDowns = 1;
    EXPECT_EQ(type(QStringLiteral("ab"), SyntheticTextTransport::physicalKeyCode), false);
    // The recorder lists the refused key-down as well. Its key-up still follows after the usual
    // millisecond, and `b` is never tried.
    EXPECT_EQ(recorder.events, (QStringList{"85.00 down 0", "86.00 up 0"}));
    EXPECT_FALSE(exclusive());
    EXPECT_FALSE(replacing());
}

TEST_F(SyntheticTypingTest, FailedUnicodeKeyDownPostsNoKeyUp) {
    recorder.refuseUnicodeDowns = 1;
    EXPECT_EQ(type(QStringLiteral("éa"), SyntheticTextTransport::physicalKeyCode), false);
    EXPECT_EQ(recorder.events, (QStringList{"85.00 down \"é\""}));
    // A refused key must not be logged as a failed validation.
    EXPECT_TRUE(log.entries(QStringLiteral("[inline-validation] rejected")).isEmpty());
}

TEST_F(SyntheticTypingTest, CancelInTheKeyUpGapDoesNotShortenIt) {
    std::optional<bool> done;
    ReplaceEngine::ReplaceRequest request;
    request.newToken = QStringLiteral("ab");
    request.validating = [] { return true; };
    engine->replace(request, [&done](bool ok) { done = ok; });
    clock.advance(85ms);
    // 85 ms is exactly the first key-down, so the cancel below falls between it and the key-up due
    // at 86 ms.
    ASSERT_EQ(recorder.events, (QStringList{"85.00 down 0"}));
    engine->cancel();
    clock.advance(500us);
    // At 85.5 ms the key-up has not come early. It arrives on time at 86 ms, `b` is dropped, and
    // the `a` already typed stays in the field.
    EXPECT_EQ(recorder.events.size(), 1);
    clock.advance(1s);
    EXPECT_EQ(recorder.events, (QStringList{"85.00 down 0", "86.00 up 0"}));
    EXPECT_EQ(done, false);
    EXPECT_EQ(field().text(), QStringLiteral("a"));
}

} // namespace
