/*
 * Feeds hand-built space presses to a DoubleSpaceGestureRecognizer and checks both the returned
 * decision and the diagnostic reason left behind. Time lies in the timestamps of the presses, so
 * nothing here waits. Sentence mode runs from a table with a new recognizer per case, while the
 * word-mode tests keep one recognizer across several gestures because generation numbers and
 * pending words must carry over.
 */
#include "input/DoubleSpaceGestureRecognizer.h"

#include <gtest/gtest.h>

using namespace quill;
using Decision = DoubleSpaceGestureDecision;

namespace {

// The same date goes into each consume call, so the intervals under test can come only from the
// press timestamps. It shows up again inside the expected PendingWordGesture values.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);
// Timestamps are in nanoseconds: space(300) carries 300,000,000, so adding 1 to it in the table is
// the smallest possible overshoot.
constexpr std::uint64_t kMs = 1'000'000;

/// An accepted space at `ms` milliseconds, in process 100 with the US layout.
DoubleSpaceGestureRecognizer::KeyPress space(std::uint64_t ms) {
    return {.isSpace = true,
            .timestamp = ms * kMs,
            .processID = 100,
            .isAutorepeat = false,
            .hasConflictingModifiers = false,
            .isInputSourceAllowed = true,
            .inputSourceID = QStringLiteral("xkb:us")};
}

// The reason is checked along with the decision because several causes share one decision: armed()
// comes with "first_space", "interval_exceeded" or "process_changed".
struct Step {
    DoubleSpaceGestureRecognizer::KeyPress press;
    Decision expected;
    const char* reason;
};

// One recognizer serves all steps, so a step is judged against the state its predecessors left.
// The reason is read after consume because it describes the press just handled.
void run(SpaceGestureMode mode, const std::vector<Step>& steps) {
    DoubleSpaceGestureRecognizer recognizer(mode);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recognizer.consume(steps[i].press, kNow), steps[i].expected);
        EXPECT_EQ(recognizer.diagnosticReason(), QLatin1String(steps[i].reason));
    }
}

// Works on its own copy of the press, so a table row can alter a single field of an otherwise
// accepted space.
auto with(DoubleSpaceGestureRecognizer::KeyPress press, auto change) {
    change(press);
    return press;
}

TEST(DoubleSpaceGestureRecognizerTest, SentenceModeTable) {
    const auto sentence = Decision::recognized(SpaceGestureScope::sentence);
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A last plain space often reveals the state after the odd press: at 100 ms it reports
    // "first_space", not "matched", so the repeat, modifier or other key cleared the armed one. In
    // the 1 ns case the late press becomes the new reference: 400,000,000 - 300,000,001 =
    // 99,999,999 ns, which matches, whereas 400 ms from the first space would not.
    const std::vector<Case> cases{
        {"exactly 0.3 s matches",
         {{space(0), Decision::armed(), "first_space"}, {space(300), sentence, "matched"}}},
        {"1 ns over re-arms, then completes",
         {{space(0), Decision::armed(), "first_space"},
          {with(space(300), [](auto& p) { p.timestamp += 1; }), Decision::armed(), "interval_exceeded"},
          {space(400), sentence, "matched"}}},
        {"third space starts a new gesture",
         {{space(0), Decision::armed(), "first_space"},
          {space(100), sentence, "matched"},
          {space(200), Decision::armed(), "first_space"}}},
        {"autorepeat never arms",
         {{space(0), Decision::armed(), "first_space"},
          {with(space(50), [](auto& p) { p.isAutorepeat = true; }), Decision::none(), "autorepeat"},
          {space(100), Decision::armed(), "first_space"}}},
        {"shift + space clears",
         {{space(0), Decision::armed(), "first_space"},
          {with(space(50), [](auto& p) { p.hasConflictingModifiers = true; }), Decision::none(),
           "conflicting_modifiers"},
          {space(100), Decision::armed(), "first_space"}}},
        {"another key between",
         {{space(0), Decision::armed(), "first_space"},
          {with(space(50), [](auto& p) { p.isSpace = false; }), Decision::none(), "intervening_key"},
          {space(100), Decision::armed(), "first_space"}}},
        {"input source changed",
         {{space(0), Decision::armed(), "first_space"},
          {with(space(50), [](auto& p) { p.inputSourceID = QStringLiteral("xkb:de"); }), Decision::armed(),
           "input_source_changed"}}},
        {"other process",
         {{space(0), Decision::armed(), "first_space"},
          {with(space(50), [](auto& p) { p.processID = 200; }), Decision::armed(), "process_changed"}}},
        {"timestamp reversed",
         {{space(500), Decision::armed(), "first_space"},
          {space(400), Decision::armed(), "timestamp_reversed"}}},
        {"input source not allowed",
         {{with(space(0), [](auto& p) { p.isInputSourceAllowed = false; }), Decision::none(),
           "input_source_disallowed"}}},
        {"no frontmost process",
         {{with(space(0), [](auto& p) { p.processID = 0; }), Decision::none(), "no_front_process"}}},
        {"absent input source",
         {{with(space(0), [](auto& p) { p.inputSourceID.reset(); }), Decision::none(),
           "unknown_input_source"}}},
        {"empty input source",
         {{with(space(0), [](auto& p) { p.inputSourceID = QString(); }), Decision::none(),
           "unknown_input_source"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(SpaceGestureMode::sentenceOnDouble, c.steps);
    }
}

TEST(DoubleSpaceGestureRecognizerTest, DiagnosticIntervalIsMeasuredFromTheReferencePress) {
    DoubleSpaceGestureRecognizer recognizer(SpaceGestureMode::sentenceOnDouble);
    (void)recognizer.consume(space(0), kNow);
    // One press has nothing to be measured against, so the interval is empty, not zero.
    EXPECT_FALSE(recognizer.diagnosticIntervalMS().has_value());
    (void)recognizer.consume(space(300), kNow);
    EXPECT_EQ(recognizer.diagnosticIntervalMS(), 300.0);
}

TEST(DoubleSpaceGestureRecognizerTest, WordModeAnnouncesThenCompletesOnTheThirdSpace) {
    DoubleSpaceGestureRecognizer recognizer(SpaceGestureMode::wordOnDoubleSentenceOnTriple);
    EXPECT_EQ(recognizer.consume(space(0), kNow), Decision::armed());
    // The generation counts word gestures from 1, and the date is the one given to consume.
    const PendingWordGesture first{1, kNow};
    EXPECT_EQ(recognizer.consume(space(100), kNow), Decision::pendingWord(first));
    // The third space uses up the pending word as well, which is why resolving it on the next line
    // yields none.
    EXPECT_EQ(recognizer.consume(space(200), kNow), Decision::recognized(SpaceGestureScope::sentence));
    EXPECT_EQ(recognizer.resolvePendingWord(first), Decision::none());

    // The next gesture gets a new generation; resolving it works once.
    (void)recognizer.consume(space(1000), kNow);
    const PendingWordGesture second{2, kNow};
    EXPECT_EQ(recognizer.consume(space(1100), kNow), Decision::pendingWord(second));
    // A stale generation is refused without disturbing the pending one: the second gesture still
    // resolves right after this.
    EXPECT_EQ(recognizer.resolvePendingWord(first), Decision::none());
    EXPECT_EQ(recognizer.resolvePendingWord(second), Decision::recognized(SpaceGestureScope::word));
    EXPECT_EQ(recognizer.resolvePendingWord(second), Decision::none());
}

TEST(DoubleSpaceGestureRecognizerTest, WordModePendingWordIsDroppedByModifiersOrLateSpace) {
    DoubleSpaceGestureRecognizer recognizer(SpaceGestureMode::wordOnDoubleSentenceOnTriple);
    (void)recognizer.consume(space(0), kNow);
    (void)recognizer.consume(space(100), kNow);
    EXPECT_EQ(recognizer.consume(with(space(150), [](auto& p) { p.hasConflictingModifiers = true; }), kNow),
              Decision::none());
    EXPECT_FALSE(recognizer.hasPendingWord());

    (void)recognizer.consume(space(1000), kNow);
    (void)recognizer.consume(space(1100), kNow);
    // 1500 - 1100 = 400 ms is over the limit, so the word is given up and this press becomes the
    // first space of a new gesture, which the one at 1600 completes.
    EXPECT_EQ(recognizer.consume(space(1500), kNow), Decision::armed()); // late third space re-arms
    EXPECT_FALSE(recognizer.hasPendingWord());
    EXPECT_TRUE(recognizer.isArmed());
    // Generations are never reused: the next word gesture is the third.
    EXPECT_EQ(recognizer.consume(space(1600), kNow), Decision::pendingWord({3, kNow}));
}

} // namespace
