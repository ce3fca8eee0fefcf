#include "EngineFixture.h"
#include "replacement/InlineFeedbackArtifact.h"
#include "settings/AppSettings.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::testing;

namespace {

TEST(InlineFeedbackArtifact, ResolvedFromTheCustomFeedbackSettings) {
    struct Case {
        bool enabled;
        QString loadingText;
        QString successText;
        QString expectedLoading;
        QString expectedSuccess;
    };
    const Case cases[] = {
        {false, QString(), QString(), "..", "✓"},     {false, "~~", "ok", "..", "✓"},
        {true, QString(), QString(), "(•ᴗ•)..", "✓"}, {true, "~~", QString(), "~~", "✓"},
        {true, QString(), "好", "(•ᴗ•)..", "好"},
    };
    for (const auto& c : cases) {
        auto settings = AppSettings::defaults();
        settings.customInlineFeedbackEnabled = c.enabled;
        settings.customInlineLoadingText = c.loadingText;
        settings.customInlineSuccessText = c.successText;
        settings.inlineLoadingStyle = InlineLoadingStyle::randomKaomoji; // never read
        const auto artifact = InlineFeedbackArtifact::resolve(settings);
        EXPECT_EQ(artifact.loading.text(), c.expectedLoading);
        EXPECT_EQ(artifact.success.text(), c.expectedSuccess);
    }
    EXPECT_EQ(InlineLoadingArtifact::fromText(QStringLiteral("(•ᴗ•)..")).characters.size(), 7);
}

class InlineLoadingTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        field().setText(base);
    }

    /// Starts the ".." loop on `base` and runs it until the mark is complete (100 ms).
    void showDots(bool exclusive = true,
                  SyntheticTextTransport transport = SyntheticTextTransport::physicalKeyCode) {
        engine->typeLoadingLoop(InlineLoadingArtifact::dots(), exclusive, transport, fieldIsBaseWith(base));
        clock.advance(100ms);
        ASSERT_EQ(field().text(), base + QStringLiteral(".."));
        recorder.mark();
    }

    std::optional<bool> run(QCoro::Task<bool> task, Nanoseconds forAtMost = 5s) {
        std::optional<bool> answer;
        [[maybe_unused]] auto running = storeAnswer(std::move(task), answer);
        clock.advance(forAtMost);
        return answer;
    }

    const QString base = QStringLiteral("你好");
};

TEST_F(InlineLoadingTest, OneCycleTypesHoldsErasesAndPauses) {
    engine->typeLoadingLoop(InlineLoadingArtifact::dots(), true, SyntheticTextTransport::physicalKeyCode,
                            fieldIsBaseWith(base));
    EXPECT_TRUE(exclusive());
    clock.advance(1309ms);
    EXPECT_EQ(recorder.events,
              (QStringList{"25.00 down 47", "26.00 up 47", "76.00 down 47", "77.00 up 47", "477.00 down 51",
                           "478.00 up 51", "508.00 down 51", "509.00 up 51", "1309.00 down 47"}));
    EXPECT_EQ(engine->loadingGeneration(), 1u);
    EXPECT_TRUE(engine->isInLoadingPhase());
    EXPECT_FALSE(replacing());

    // The sentence command's hand-over: stop, confirm, then replace the sentence and the mark.
    EXPECT_EQ(run(engine->stopLoading(3, fieldIsBaseWith(base)), 10ms), true);
    EXPECT_EQ(engine->loadingCharactersOnScreen(), QStringList{"."});
    EXPECT_FALSE(engine->isInLoadingPhase());
    ReplaceEngine::ReplaceRequest request;
    request.deleteCount = 2;
    request.newToken = QStringLiteral("Hello");
    request.sentenceExclusive = true;
    request.validating = [] { return true; };
    EXPECT_EQ(run(engine->replaceAndWait(request)), true);
    EXPECT_EQ(field().text(), QStringLiteral("Hello"));
    EXPECT_TRUE(engine->loadingCharactersOnScreen().isEmpty());
    EXPECT_FALSE(exclusive());
}

TEST_F(InlineLoadingTest, FieldChangeWhileTheMarkShowsFailsTheGeneration) {
    showDots();
    field().setText(base + QStringLiteral("..x")); // nobody cancelled the loop
    clock.advance(400ms);
    EXPECT_EQ(rejectedPhases(), QStringList{"loading_erase"});
    EXPECT_EQ(log.entries(QStringLiteral("[inline-validation] rejected"))[0]
                  .value(QStringLiteral("ctx"))
                  .toObject()
                  .value(QStringLiteral("loading_chars"))
                  .toInt(),
              2);
    EXPECT_EQ(engine->failedLoadingGeneration(), 1u);
    EXPECT_EQ(engine->quarantinedLoadingCharacters(), (QStringList{".", "."}));
    EXPECT_TRUE(engine->loadingCharactersOnScreen().isEmpty());
    EXPECT_FALSE(exclusive());
    EXPECT_EQ(recorder.downs(), 0);

    EXPECT_EQ(run(engine->stopLoading(3, fieldIsBaseWith(base))), false);
    EXPECT_EQ(rejectedPhases(), (QStringList{"loading_erase", "loading_handoff"}));
    EXPECT_EQ(field().text(), base + QStringLiteral("..x"));
}

TEST_F(InlineLoadingTest, NewLoopErasesItsPredecessorFirst) {
    showDots(false);
    EXPECT_TRUE(replacing());
    const auto kaomoji = InlineLoadingArtifact::fromText(QStringLiteral("(•ᴗ•).."));
    engine->typeLoadingLoop(kaomoji, false, SyntheticTextTransport::physicalKeyCode, fieldIsBaseWith(base));
    clock.advance(500ms);
    EXPECT_EQ(recorder.events.mid(0, 6), (QStringList{"0.00 down 51", "1.00 up 51", "31.00 down 51",
                                                      "32.00 up 51", "87.00 down \"(\"", "88.00 up \"(\""}));
    EXPECT_EQ(engine->loadingGeneration(), 2u);
    EXPECT_EQ(field().text(), base + QStringLiteral("(•ᴗ•).."));
    QStringList downs;
    for (const auto& event : recorder.events.mid(4)) {
        if (event.contains(QStringLiteral(" down "))) {
            downs << event.section(QLatin1Char(' '), 2);
        }
    }
    EXPECT_EQ(downs, (QStringList{"\"(\"", "\"•\"", "\"ᴗ\"", "\"•\"", "\")\"", "47", "47"}));
}

TEST_F(InlineLoadingTest, StopLoadingWithoutALoopChecksTheFieldWithTheEmptyText) {
    struct Case {
        int attempts;
        bool fieldMatches;
        int expectedChecks;
        bool expected;
    };
    for (const auto& c : {Case{0, true, 1, true}, Case{1, false, 1, false}, Case{3, false, 3, false}}) {
        log.clear();
        QStringList seen;
        const auto check = [&](const QString& loading) {
            seen << loading;
            return c.fieldMatches;
        };
        EXPECT_EQ(run(engine->stopLoading(c.attempts, check)), c.expected);
        EXPECT_EQ(seen, QStringList(c.expectedChecks, QString())) << c.attempts;
        if (!c.expected) {
            const auto lines = log.entries(QStringLiteral("[inline-validation] rejected"));
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines[0].value(QStringLiteral("ctx")).toObject(),
                      (QJsonObject{{"phase", "loading_handoff"},
                                   {"reason", "snapshot_did_not_settle"},
                                   {"attempts", c.attempts},
                                   {"loading_chars", 0}}));
        }
    }
}

TEST_F(InlineLoadingTest, StopAndEraseRemovesTheMarkWithCheckedBackspaces) {
    showDots();
    EXPECT_EQ(run(engine->stopAndEraseLoading(3, fieldIsBaseWith(base))), true);
    EXPECT_EQ(field().text(), base);
    EXPECT_EQ(recorder.events, (QStringList{"0.00 down 51", "1.00 up 51", "31.00 down 51", "32.00 up 51"}));
    EXPECT_TRUE(rejectedPhases().isEmpty());
}

TEST_F(InlineLoadingTest, LostBackspaceIsCaughtByTheCheckAfterIt) {
    showDots();
    recorder.lostBackspaces = 1;
    EXPECT_EQ(run(engine->stopAndEraseLoading(3, fieldIsBaseWith(base))), false);
    EXPECT_EQ(rejectedPhases(), QStringList{"erase_loading_postcondition"});
    EXPECT_EQ(engine->failedLoadingGeneration(), 1u);
    EXPECT_EQ(engine->quarantinedLoadingCharacters(), QStringList{"."});
    EXPECT_EQ(field().text(), base + QStringLiteral(".."));
    EXPECT_EQ(recorder.downs(), 1);
    EXPECT_FALSE(exclusive());
}

// Back in the field, a backspace the desktop withheld (the focus still settling) is sent again once the
// field is found as it was; one that was sent but not seen is not, as above.
TEST_F(InlineLoadingTest, ABackspaceTheDesktopWithheldIsSentAgain) {
    struct Case {
        std::uint64_t withholdTo; // of the presses from the second backspace on
        QString expectedSuffix;
        QStringList expectedPhases;
        int expectedDowns;
    };
    for (const auto& c : {Case{2, QString(), {}, 3}, Case{3, QString(), {}, 4},
                          Case{0, QStringLiteral("."), {QStringLiteral("erase_loading_postcondition")}, 5}}) {
        SCOPED_TRACE(c.withholdTo);
        field().setText(base);
        log.clear();
        showDots();
        const auto before = recorder.presses();
        recorder.withholdFromPress = before + 2;
        recorder.withholdToPress = c.withholdTo == 0 ? 0 : before + c.withholdTo;
        engine->cancelAndEraseLoading(false, [this] {
            return field().text() == base + engine->loadingCharactersOnScreen().join(QString());
        });
        clock.advance(5s);
        EXPECT_EQ(field().text(), base + c.expectedSuffix);
        EXPECT_EQ(rejectedPhases(), c.expectedPhases);
        EXPECT_EQ(recorder.downs(), c.expectedDowns);
        EXPECT_FALSE(exclusive());
        engine->cancel();
        recorder.withholdFromPress = 0;
        recorder.withholdToPress = 0;
    }
}

TEST_F(InlineLoadingTest, LostBackspaceInsideTheLoopFailsItsGeneration) {
    showDots();
    recorder.lostBackspaces = 1;
    clock.advance(1s);
    EXPECT_EQ(rejectedPhases(), QStringList{"loading_erase_postcondition"});
    EXPECT_EQ(engine->failedLoadingGeneration(), 1u);
    EXPECT_EQ(run(engine->stopLoading(3, fieldIsBaseWith(base))), false);
    EXPECT_EQ(rejectedPhases(), (QStringList{"loading_erase_postcondition", "loading_handoff"}));
}

// The loop's backspace withheld by the desktop (the user left the field) leaves both dots on screen,
// and both are what is left to erase later.
TEST_F(InlineLoadingTest, ABackspaceOfTheLoopTheDesktopWithheldStaysCounted) {
    showDots();
    recorder.withholdFromPress = recorder.presses() + 1;
    clock.advance(1s);
    EXPECT_EQ(rejectedPhases(), QStringList{"loading_erase_postcondition"});
    EXPECT_EQ(field().text(), base + QStringLiteral(".."));
    EXPECT_EQ(engine->quarantinedLoadingCharacters(), (QStringList{".", "."}));
}

// A dot the desktop holds back a while (pacing it by the field) is waited for from when it went out: the
// echo learned from the first dot (at once) does not fail the loop while the second is still held.
TEST_F(InlineLoadingTest, TheEchoWaitCountsFromWhenTheDesktopSentTheKey) {
    engine->typeLoadingLoop(InlineLoadingArtifact::dots(), true, SyntheticTextTransport::physicalKeyCode,
                            fieldIsBaseWith(base));
    clock.advance(50ms); // the first dot went out at 25 ms and showed at once
    ASSERT_EQ(field().text(), base + QStringLiteral("."));
    recorder.handledUpTo = recorder.presses();
    field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 300ms);
    clock.advance(300ms); // the second dot, posted at 76 ms, is still held
    EXPECT_EQ(field().text(), base + QStringLiteral("."));
    recorder.handledUpTo.reset();
    clock.advance(150ms);
    EXPECT_EQ(field().text(), base + QStringLiteral(".."));
    EXPECT_TRUE(rejectedPhases().isEmpty());
    EXPECT_FALSE(engine->failedLoadingGeneration().has_value());
}

// The answer comes right after the second dot went out, and the field, slowed by a busy machine, shows
// only the first for longer than any echo learned: the hand-over waits for the second while the field
// shows only the first of ours, and stays the loop's. A field showing anything else fails at once.
TEST_F(InlineLoadingTest, TheHandOverWaitsForAMarkTheFieldShowsLate) {
    for (const bool otherwise : {false, true}) {
        SCOPED_TRACE(otherwise ? "the field shows something else" : "the field is behind");
        field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 0ms);
        field().setText(base);
        engine->typeLoadingLoop(InlineLoadingArtifact::dots(), true, SyntheticTextTransport::physicalKeyCode,
                                fieldIsBaseWith(base));
        clock.advance(50ms); // the first dot went out at 25 ms and showed at once
        ASSERT_EQ(field().text(), base + QStringLiteral("."));
        field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 400ms);
        clock.advance(30ms); // the second dot went out at 76 ms
        if (otherwise) {
            field().setText(base + QStringLiteral("x"));
        }
        std::optional<bool> handedOver;
        [[maybe_unused]] auto running =
            storeAnswer(engine->stopLoading(3, fieldIsBaseWith(base)), handedOver);
        clock.advance(otherwise ? 300ms : 600ms);
        ASSERT_TRUE(handedOver.has_value());
        EXPECT_EQ(*handedOver, !otherwise);
        if (!otherwise) {
            EXPECT_EQ(engine->loadingCharactersOnScreen(), (QStringList{".", "."}));
        }
        ASSERT_TRUE(run(engine->stopAndEraseLoading(3, fieldIsBaseWith(base))).has_value());
        clock.advance(2s);
    }
}

// The user leaves while a backspace of the loop is on its way: the desktop may still withhold it, and
// what the loop left is erased on the user's return only as far as it reached the field.
TEST_F(InlineLoadingTest, WhatAnAbandonedLoopLeftCountsOnlyTheKeysThatWentOut) {
    struct Case {
        const char* name;
        Nanoseconds abortAt;        // after the mark showed: the backspaces go at 377 and 408 ms
        std::uint64_t withholdFrom; // of the presses after the mark, from 1; 0: none withheld
        QString shownAtReturn;
        std::optional<qsizetype> expectedErased;
    };
    const Case cases[] = {
        {"first backspace sent", 380ms, 0, QStringLiteral("."), 1},
        {"first backspace withheld", 380ms, 1, QStringLiteral(".."), 2},
        {"second backspace withheld", 412ms, 2, QStringLiteral("."), 1},
        {"second backspace sent", 412ms, 0, QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field().setText(base);
        showDots();
        recorder.withholdFromPress = c.withholdFrom == 0 ? 0 : recorder.presses() + c.withholdFrom;
        clock.advance(c.abortAt);
        const auto left = engine->charactersLeftInField();
        engine->cancel();
        clock.advance(1s);
        EXPECT_EQ(field().text(), base + c.shownAtReturn);
        recorder.withholdToPress = recorder.presses(); // the focus is back for the keys after these

        std::optional<qsizetype> erased = -1;
        engine->eraseLeftoverWhenSettled(
            left,
            [this] { return field().text() == base + engine->loadingCharactersOnScreen().join(QString()); },
            [this] { return field().text(); }, 100ms,
            [&erased](std::optional<qsizetype> count) { erased = count; });
        clock.advance(2s);
        EXPECT_EQ(field().text(), base);
        EXPECT_EQ(erased, c.expectedErased);
        engine->cancel();
        recorder.withholdFromPress = 0;
        recorder.withholdToPress = 0;
    }
}

TEST_F(InlineLoadingTest, ForcedCancelForgetsTheMarkWithoutErasing) {
    showDots();
    engine->cancelAndEraseLoading(true, fieldIs(base));
    EXPECT_EQ(engine->loadingGeneration(), 2u);
    EXPECT_TRUE(engine->loadingCharactersOnScreen().isEmpty());
    EXPECT_FALSE(exclusive());
    clock.advance(2s);
    EXPECT_EQ(field().text(), base + QStringLiteral(".."));
    EXPECT_EQ(recorder.downs(), 0);
}

TEST_F(InlineLoadingTest, CancelAndEraseChecksTheFieldBeforeEveryBackspace) {
    struct Case {
        bool fieldChanged;
        QString expectedSuffix;
        QStringList expectedPhases;
    };
    for (const auto& c :
         {Case{false, QString(), {}}, Case{true, QStringLiteral("..!"), {QStringLiteral("erase_loading")}}}) {
        field().setText(base);
        log.clear();
        showDots();
        if (c.fieldChanged) {
            field().setText(base + QStringLiteral("..!"));
        }
        engine->cancelAndEraseLoading(false, [this] {
            const auto& text = field().text();
            return text == base + engine->loadingCharactersOnScreen().join(QString());
        });
        EXPECT_FALSE(engine->isInLoadingPhase());
        clock.advance(1s);
        EXPECT_EQ(field().text(), base + c.expectedSuffix);
        EXPECT_EQ(rejectedPhases(), c.expectedPhases);
        EXPECT_FALSE(exclusive());
        engine->cancel();
    }
}

TEST_F(InlineLoadingTest, SuccessMarkReplacesTheLoadingAndErasesItself) {
    showDots();
    std::optional<bool> answer;
    [[maybe_unused]] auto running = storeAnswer(
        engine->replaceLoadingWithTransientFeedback(InlineLoadingArtifact::fromText(QStringLiteral("✓")),
                                                    800ms, 3, fieldIsBaseWith(base)),
        answer);
    clock.advance(500ms);
    EXPECT_EQ(field().text(), base + QStringLiteral("✓"));
    EXPECT_TRUE(exclusive());
    clock.advance(393ms);
    EXPECT_FALSE(answer.has_value());
    clock.advance(1ms);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(field().text(), base);
    EXPECT_EQ(recorder.events,
              (QStringList{"0.00 down 51", "1.00 up 51", "31.00 down 51", "32.00 up 51", "62.00 down \"✓\"",
                           "63.00 up \"✓\"", "863.00 down 51", "864.00 up 51"}));
    EXPECT_FALSE(exclusive());
}

TEST_F(InlineLoadingTest, FieldChangeWhileTheSuccessMarkShowsQuarantinesIt) {
    showDots();
    std::optional<bool> answer;
    [[maybe_unused]] auto running = storeAnswer(
        engine->replaceLoadingWithTransientFeedback(InlineLoadingArtifact::fromText(QStringLiteral("✓")),
                                                    800ms, 3, fieldIsBaseWith(base)),
        answer);
    clock.advance(500ms);
    field().setText(base + QStringLiteral("✓x"));
    clock.advance(1s);
    EXPECT_EQ(answer, false);
    EXPECT_EQ(rejectedPhases(), QStringList{"erase_loading"});
    EXPECT_EQ(engine->quarantinedLoadingCharacters(), QStringList{"✓"});
    EXPECT_EQ(field().text(), base + QStringLiteral("✓x"));
}

TEST_F(InlineLoadingTest, TypeAndEraseShowsAMessageInPlaceOfTheWord) {
    field().setText(QStringLiteral("nihao"));
    engine->typeAndErase(5, QStringLiteral("ok?"), 500ms, [] { return true; });
    clock.advance(400ms);
    EXPECT_EQ(field().text(), QStringLiteral("ok?"));
    EXPECT_TRUE(replacing());
    clock.advance(1s);
    EXPECT_EQ(field().text(), QString());
    EXPECT_FALSE(replacing());
    QStringList downs;
    for (const auto& event : recorder.events) {
        if (event.contains(QStringLiteral(" down "))) {
            downs << event.section(QLatin1Char(' '), 2);
        }
    }
    EXPECT_EQ(downs, (QStringList{"51", "51", "51", "51", "51", "31", "40", "\"?\"", "51", "51", "51"}));
}

TEST_F(InlineLoadingTest, TypeAndEraseWithAnEmptyMessageReleasesFiftyMillisecondsLater) {
    field().setText(QStringLiteral("ab"));
    engine->typeAndErase(2, QString(), 200ms, [] { return true; });
    clock.advance(339ms);
    EXPECT_EQ(field().text(), QString());
    EXPECT_TRUE(replacing());
    clock.advance(1ms);
    EXPECT_FALSE(replacing());
}

} // namespace
