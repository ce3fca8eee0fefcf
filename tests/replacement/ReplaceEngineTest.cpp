#include "EngineFixture.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::testing;

namespace {

class ReplaceEngineTest : public EngineFixture {
protected:
    ReplaceEngine::ReplaceRequest request(int deleteCount, const QString& token, bool exclusive) {
        ReplaceEngine::ReplaceRequest r;
        r.deleteCount = deleteCount;
        r.newToken = token;
        r.sentenceExclusive = exclusive;
        r.validating = [this] { return fieldIsValid; };
        return r;
    }

    bool fieldIsValid = true;
};

TEST_F(ReplaceEngineTest, ExclusiveReplacementDeletesPausesTypesAndReleases) {
    field().setText(QStringLiteral("abc"));
    std::optional<bool> done;
    QList<std::pair<bool, bool>> flagsAtKeys; // (exclusive, replacing) at each check
    auto r = request(2, QStringLiteral("xyz"), true);
    r.validating = [&] {
        flagsAtKeys.append({exclusive(), replacing()});
        return true;
    };
    engine->replace(r, [&done](bool ok) { done = ok; });
    EXPECT_TRUE(exclusive());

    clock.advance(189ms);
    EXPECT_FALSE(done.has_value());
    clock.advance(250us);
    EXPECT_EQ(done, true);
    EXPECT_EQ(field().text(), QStringLiteral("axyz"));
    EXPECT_EQ(recorder.events,
              (QStringList{"25.00 down 51", "26.00 up 51", "29.00 down 51", "30.00 up 51", "90.00 down 7",
                           "91.00 up 7", "109.75 down 16", "110.75 up 16", "173.25 down 6", "174.25 up 6"}));
    EXPECT_EQ(flagsAtKeys.size(), 5);
    for (const auto& flags : flagsAtKeys) {
        EXPECT_EQ(flags, std::make_pair(true, false));
    }
    EXPECT_FALSE(exclusive());
    const auto lines = log.entries(QStringLiteral("realtime replace"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("ctx")).toObject(),
              (QJsonObject{{"deleteCount", 2}, {"newChars", 3}}));
}

// A desktop that must prepare keys for characters its layout lacks hears of the whole text before its
// first key (and before the deletion), once per replacement; an empty text is not announced.
TEST_F(ReplaceEngineTest, TheTextIsAnnouncedOnceBeforeAnyOfItsKeys) {
    field().setText(QStringLiteral("abc"));
    std::optional<bool> done;
    engine->replace(request(2, QStringLiteral("“Zoë”"), true), [&done](bool ok) { done = ok; });
    clock.advance(1s);
    ASSERT_EQ(done, true);
    EXPECT_EQ(field().text(), QStringLiteral("a“Zoë”"));
    EXPECT_EQ(recorder.announced, (QList<std::pair<QString, qsizetype>>{{QStringLiteral("“Zoë”"), 0}}));

    recorder.mark();
    done.reset();
    engine->replace(request(1, QString(), true), [&done](bool ok) { done = ok; });
    clock.advance(1s);
    ASSERT_EQ(done, true);
    EXPECT_TRUE(recorder.announced.isEmpty());
}

// A field that answers slowly: each check runs inside the pause before its key instead of after it.
// Only the first check, whose length nothing foretold, delays the keys; the delay does not grow per key.
TEST_F(ReplaceEngineTest, SlowChecksRunInsideThePausesInsteadOfAddingUpPerKey) {
    field().setText(QStringLiteral("abc"));
    std::optional<bool> done;
    auto r = request(2, QStringLiteral("xyz"), true);
    int checks = 0;
    r.validating = [&] {
        checks += 1;
        clock.advance(2ms); // the field's answer takes this long
        return true;
    };
    engine->replace(r, [&done](bool ok) { done = ok; });
    clock.advance(1s);
    EXPECT_EQ(done, true);
    EXPECT_EQ(checks, 5);
    EXPECT_EQ(field().text(), QStringLiteral("axyz"));
    // The cadence of ExclusiveReplacementDeletesPausesTypesAndReleases, 2 ms later throughout.
    EXPECT_EQ(recorder.events,
              (QStringList{"27.00 down 51", "28.00 up 51", "31.00 down 51", "32.00 up 51", "92.00 down 7",
                           "93.00 up 7", "111.75 down 16", "112.75 up 16", "175.25 down 6", "176.25 up 6"}));
}

// One check far slower than the pause it runs in (a browser busy with the keys just typed): its key is
// late, the pauses after it make up for it, and the last key goes out when it would have with quick
// checks.
TEST_F(ReplaceEngineTest, AOneSlowCheckIsMadeUpByThePausesAfterIt) {
    const auto run = [&](int slowCheck) {
        field().setText(QStringLiteral("abc"));
        recorder.mark();
        std::optional<bool> done;
        auto r = request(2, QStringLiteral("vwxyz"), true);
        int checks = 0;
        r.validating = [&] {
            if (++checks == slowCheck) {
                clock.advance(45ms);
            }
            return true;
        };
        engine->replace(r, [&done](bool ok) { done = ok; });
        clock.advance(1s);
        EXPECT_EQ(done, true);
        EXPECT_EQ(field().text(), QStringLiteral("avwxyz"));
        return recorder.events;
    };
    const QStringList quick = run(0);
    const QStringList slow = run(4); // the check before "w"
    ASSERT_EQ(quick.size(), 14);
    ASSERT_EQ(slow.size(), 14);
    EXPECT_EQ(slow.mid(0, 6), quick.mid(0, 6));
    EXPECT_NE(slow[6], quick[6]);
    EXPECT_EQ(slow.back(), quick.back());
}

// Deleting in one burst: one check, then every backspace at once with nothing in between; the typing
// that follows keeps its check before every character. A refused backspace ends the burst.
TEST_F(ReplaceEngineTest, ABurstDeletionChecksOnceAndPostsItsBackspacesTogether) {
    field().setText(QStringLiteral("abcd"));
    std::optional<bool> done;
    auto r = request(3, QStringLiteral("xy"), true);
    r.deleteInOneBurst = true;
    QStringList checksAt;
    r.validating = [&] {
        checksAt << QString::number(recorder.downs());
        return true;
    };
    engine->replace(r, [&done](bool ok) { done = ok; });
    clock.advance(1s);
    EXPECT_EQ(done, true);
    EXPECT_EQ(field().text(), QStringLiteral("axy"));
    EXPECT_EQ(checksAt, (QStringList{"0", "3", "4"}));
    EXPECT_EQ(recorder.events,
              (QStringList{"25.00 down 51", "25.00 up 51", "25.00 down 51", "25.00 up 51", "25.00 down 51",
                           "25.00 up 51", "85.00 down 7", "86.00 up 7", "104.75 down 16", "105.75 up 16"}));

    field().setText(QStringLiteral("abcd"));
    recorder.mark();
    recorder.refuseKeyCodeDowns = 1;
    engine->replace(r, [&done](bool ok) { done = ok; });
    clock.advance(1s);
    EXPECT_EQ(done, false);
    EXPECT_EQ(recorder.downs(), 1);
    EXPECT_EQ(rejectedPhases(), QStringList{QStringLiteral("content_delete")});
}

TEST_F(ReplaceEngineTest, EmptyReplacementOnlyPauses) {
    std::optional<bool> done;
    engine->replace(request(0, QString(), false), [&done](bool ok) { done = ok; });
    clock.advance(84ms);
    EXPECT_FALSE(done.has_value());
    clock.advance(1ms);
    EXPECT_EQ(done, true);
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_EQ(log.entries(QStringLiteral("realtime replace")).size(), 1);
}

TEST_F(ReplaceEngineTest, NonExclusiveReplacementClearsReplacingFifteenMillisecondsAfterCompleting) {
    field().setText(QStringLiteral("ni "));
    std::optional<bool> done;
    engine->replace(request(3, QStringLiteral("you"), false), [&done](bool ok) { done = ok; });
    clock.advance(30ms);
    EXPECT_TRUE(replacing());
    EXPECT_FALSE(exclusive());
    while (!done) {
        clock.advance(250us);
    }
    EXPECT_EQ(field().text(), QStringLiteral("you"));
    EXPECT_TRUE(replacing());
    clock.advance(14ms);
    EXPECT_TRUE(replacing());
    clock.advance(1ms);
    EXPECT_FALSE(replacing());
}

TEST_F(ReplaceEngineTest, DelayedReplacingReleaseSparesANewerOperation) {
    field().setText(QString());
    std::optional<bool> first;
    engine->replace(request(0, QStringLiteral("a"), false), [&first](bool ok) { first = ok; });
    while (!first) {
        clock.advance(250us);
    }
    std::optional<bool> second;
    engine->replace(request(0, QStringLiteral("bcdefgh"), false), [&second](bool ok) { second = ok; });
    clock.advance(30ms); // past the first one's 15 ms release, while the second is typing
    EXPECT_TRUE(replacing());
    EXPECT_FALSE(second.has_value());
    clock.advance(1s);
    EXPECT_EQ(second, true);
    EXPECT_EQ(field().text(), QStringLiteral("abcdefgh"));
    EXPECT_FALSE(replacing());
}

TEST_F(ReplaceEngineTest, SecondReplaceWaitsForTheFirstAndKeepsItsExclusiveFlag) {
    field().setText(QStringLiteral("one "));
    std::optional<bool> first;
    std::optional<bool> second;
    engine->replace(request(4, QStringLiteral("hello world"), true), [&first](bool ok) { first = ok; });
    clock.advance(150ms); // typing "hello"
    ASSERT_TRUE(field().text().startsWith(QStringLiteral("he")));
    recorder.mark();

    engine->replace(request(0, QStringLiteral("!"), true), [&second](bool ok) { second = ok; });
    EXPECT_TRUE(exclusive());
    clock.advance(5ms);
    EXPECT_EQ(first, false);
    EXPECT_TRUE(exclusive()) << "the superseded replacement cleared the newer one's flag";
    const QString partial = field().text();
    clock.advance(1s);
    EXPECT_EQ(second, true);
    EXPECT_EQ(field().text(), partial + QStringLiteral("!"));
    EXPECT_FALSE(exclusive());
    // The first stopped in its pause; the second began with its own 25 ms and 60 ms pauses.
    EXPECT_EQ(recorder.events, (QStringList{"85.00 down \"!\"", "86.00 up \"!\""}));
}

TEST_F(ReplaceEngineTest, InterruptionOfTheNewerReplacementSurvivesTheOlderOnesRelease) {
    field().setText(QString());
    std::optional<bool> first;
    engine->replace(request(0, QStringLiteral("abcdef"), true), [&first](bool ok) { first = ok; });
    clock.advance(100ms);
    engine->replace(request(0, QStringLiteral("x"), true), {});
    desktop.keyboard().press(keys::kK); // the user types while the newer command owns the field
    EXPECT_TRUE(tap.sentenceReplayInterruptionPending());
    clock.advance(5ms);
    EXPECT_EQ(first, false);
    EXPECT_TRUE(tap.sentenceReplayInterruptionPending());
    EXPECT_TRUE(exclusive());
}

TEST_F(ReplaceEngineTest, CancelBeforeTheTaskStartsPostsNothing) {
    std::optional<bool> done;
    engine->replace(request(3, QStringLiteral("abc"), true), [&done](bool ok) { done = ok; });
    EXPECT_TRUE(exclusive());
    engine->cancel();
    EXPECT_FALSE(exclusive());
    clock.advance(1s);
    EXPECT_EQ(done, false);
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST_F(ReplaceEngineTest, FailingFieldCheckStopsBeforeTheNextKey) {
    struct Case {
        int passingChecks; // checks that pass before the field changes
        QString expectedText;
    };
    for (const auto& c :
         {Case{0, QStringLiteral("ab")}, Case{1, QStringLiteral("a")}, Case{3, QStringLiteral("x")}}) {
        field().setText(QStringLiteral("ab"));
        recorder.mark();
        int checks = 0;
        auto r = request(2, QStringLiteral("xyz"), true);
        r.validating = [&] { return checks++ < c.passingChecks; };
        std::optional<bool> done;
        engine->replace(r, [&done](bool ok) { done = ok; });
        clock.advance(1s);
        EXPECT_EQ(done, false);
        EXPECT_EQ(field().text(), c.expectedText) << c.passingChecks;
        EXPECT_EQ(recorder.downs(), c.passingChecks);
        EXPECT_FALSE(exclusive());
    }
    EXPECT_TRUE(log.entries(QStringLiteral("[inline-validation] rejected")).isEmpty());
}

// The desktop posts keys after the engine handed them over and withholds them once the focus has moved:
// the replacement stops at its next key (or at its end) and counts only the keys that went out.
TEST_F(ReplaceEngineTest, KeysTheDesktopWithheldEndTheReplacementAndAreNotCounted) {
    struct Case {
        std::uint64_t withholdFrom; // press number among the replacement's keys (2 deletes, then "xyz")
        QString expectedText;
        int presses; // the engine posted (the withheld one included)
        int deleted;
        int typed;
    };
    for (const auto& c : {Case{1, QStringLiteral("ab"), 1, 0, 0}, Case{2, QStringLiteral("a"), 2, 1, 0},
                          Case{4, QStringLiteral("x"), 4, 2, 1}, Case{5, QStringLiteral("xy"), 5, 2, 2}}) {
        field().setText(QStringLiteral("ab"));
        recorder.mark();
        recorder.withholdFromPress = recorder.sink().lastPress() + c.withholdFrom;
        std::optional<bool> done;
        engine->replace(request(2, QStringLiteral("xyz"), true), [&done](bool ok) { done = ok; });
        clock.advance(1s);
        EXPECT_EQ(done, false) << c.withholdFrom;
        EXPECT_EQ(field().text(), c.expectedText) << c.withholdFrom;
        EXPECT_EQ(recorder.downs(), c.presses) << c.withholdFrom;
        const auto& progress = engine->lastReplaceProgress();
        EXPECT_EQ(progress.deleted, c.deleted) << c.withholdFrom;
        EXPECT_EQ(progress.typed, c.typed) << c.withholdFrom;
        EXPECT_FALSE(exclusive());
    }
    EXPECT_EQ(rejectedPhases(), QStringList(4, QStringLiteral("replacement_key")));
}

// Keys posted are not keys the application has (a terminal shows nothing to read back): the replacement
// ends, and the tap is let go, only once the desktop confirms the application took its last key; never
// confirmed, the replacement fails and says why.
TEST_F(ReplaceEngineTest, AReplacementEndsOnlyOnceTheApplicationTookItsLastKey) {
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
        field().setText(QStringLiteral("ab"));
        recorder.mark();
        recorder.confirmations = 0;
        recorder.takenUpTo = recorder.presses();
        std::optional<bool> done;
        engine->replace(request(2, QStringLiteral("xyz"), true), [&done](bool ok) { done = ok; });
        clock.advance(1s);
        EXPECT_EQ(field().text(), QStringLiteral("xyz"));
        EXPECT_FALSE(done.has_value());
        EXPECT_TRUE(exclusive());
        EXPECT_EQ(recorder.confirmations, 1);
        if (confirmed) {
            recorder.takenUpTo = recorder.presses();
            clock.advance(30ms);
            EXPECT_EQ(done, true);
        } else {
            clock.advance(5500ms);
            EXPECT_FALSE(done.has_value());
            clock.advance(1s);
            EXPECT_EQ(done, false);
        }
        EXPECT_FALSE(exclusive());
    }
    EXPECT_EQ(rejectedPhases(), QStringList{QStringLiteral("replacement_key")});
    EXPECT_EQ(log.entries(QStringLiteral("[inline-validation] rejected"))
                  .front()
                  .value(QStringLiteral("ctx"))
                  .toObject()
                  .value(QStringLiteral("reason"))
                  .toString(),
              QStringLiteral("keys_not_taken"));
    recorder.takenUpTo.reset();
}

TEST_F(ReplaceEngineTest, BackspacePostFailureIsLoggedAndStops) {
    field().setText(QStringLiteral("ab"));
    desktop.keyPoster().setRefusing(true);
    std::optional<bool> done;
    engine->replace(request(2, QStringLiteral("x"), false), [&done](bool ok) { done = ok; });
    clock.advance(1s);
    EXPECT_EQ(done, false);
    EXPECT_EQ(recorder.downs(), 1);
    const auto lines = log.entries(QStringLiteral("[inline-validation] rejected"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value(QStringLiteral("level")).toString(), QStringLiteral("WARN"));
    EXPECT_EQ(lines[0].value(QStringLiteral("ctx")).toObject(),
              (QJsonObject{{"phase", "content_delete"}, {"reason", "key_event_post_failed"}}));
    EXPECT_FALSE(replacing());
}

TEST_F(ReplaceEngineTest, FirstOutputCallbackFiresOnceAfterItsCharacter) {
    struct Case {
        qsizetype index;
        int expectedCalls;
        int downsAtCall;
    };
    for (const auto& c : {Case{0, 1, 1}, Case{2, 1, 3}, Case{3, 0, 0}, Case{9, 0, 0}}) {
        field().setText(QString());
        recorder.mark();
        auto r = request(0, QStringLiteral("abc"), true);
        r.firstResultCharacterIndex = c.index;
        int calls = 0;
        int downsAtCall = 0;
        r.onFirstOutputCharacter = [&] {
            calls += 1;
            downsAtCall = recorder.downs();
        };
        std::optional<bool> done;
        [[maybe_unused]] auto running = storeAnswer(engine->replaceAndWait(r), done);
        clock.advance(1s);
        EXPECT_EQ(done, true);
        EXPECT_EQ(calls, c.expectedCalls) << c.index;
        EXPECT_EQ(downsAtCall, c.downsAtCall) << c.index;
    }
}

} // namespace
