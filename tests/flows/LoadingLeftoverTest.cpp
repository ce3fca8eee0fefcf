#include "TwoFieldSentenceFixture.h"
#include "flows/LoadingLeftoverCleanup.h"
#include "settings/AppSettings.h"

using namespace quill;
using namespace quill::e2e;

namespace {

/// The sentence command's loading marks when the user clicks into another field of the same window
/// while they show, with the realtime word flow wired as the application wires it (a click invalidates
/// its word).
class LoadingLeftoverTest : public TwoFieldSentenceFixture {
protected:
    /// The sentence and the gesture; the model answers after `modelDelay`.
    void gesture(Nanoseconds modelDelay) {
        rig.type(kTyped);
        rig.commandModel.answerOk(kEnglish, {}, modelDelay);
        rig.doubleSpace();
    }
    [[nodiscard]] QString textOf(sim::SimAccessibility::ElementID id) { return rig.ax().text(id); }
    /// The click into the other field: the application moves its focus there, the tap hears the press.
    void clickIntoTheOtherField() {
        rig.ax().setFocusedElement(rig.editor.pid, other);
        ASSERT_TRUE(rig.waitUntil(
            [this] { return rig.logs.contains(QStringLiteral("[inline-validation] rejected")); }, 2s));
        rig.desktop.keyboard().click();
    }
};

// The check before the second mark finds the focus gone and gives the first mark up; the click that
// moved the focus stops the run. The mark is in the field all the same: the user is told, and back in the
// field finds the sentence as typed. The model's answer, come meanwhile, goes unseen: the run ends with
// its abort.
TEST_F(LoadingLeftoverTest, AMarkTheCheckRejectedBeforeTheClickIsToldAndTakenBack) {
    gesture(6s);
    ASSERT_TRUE(rig.waitUntil([this] { return textOf(field).endsWith(QLatin1Char('.')); }, 2s, 1ms));
    ASSERT_NO_FATAL_FAILURE(clickIntoTheOtherField());
    rig.wait(2s);
    ASSERT_EQ(textOf(field), sentence() + QLatin1Char('.'));
    EXPECT_EQ(loadingChars(QStringLiteral("[inline-validation] rejected")), 1);
    EXPECT_EQ(loadingChars(QStringLiteral("[sentence-command] loading leftover reported")), 1);
    ASSERT_EQ(rig.toastLog->titles(), QStringList{kFailed});
    EXPECT_EQ(rig.toastLog->shown[0].subtitle, sentence() + QLatin1Char('.'));

    rig.ax().setFocusedElement(rig.editor.pid, field);
    rig.wait(3s);
    EXPECT_EQ(textOf(field), sentence());
    EXPECT_EQ(loadingChars(QStringLiteral("[sentence-command] loading leftover erased")), 1);
    EXPECT_TRUE(textOf(other).isEmpty());
    rig.wait(2s);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] aborted")), 1);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] completed")), 0);
    EXPECT_EQ(rig.toastLog->titles(), QStringList{kFailed});
}

// As through an input method that moves its context before the focus is reported: the second mark's key
// went out to the field and landed in the other one. The model's answer then finds the focus gone and
// ends the run, once: the field holds the sentence and one mark, so the English goes to the clipboard
// and the user is told so, with the field as it reads. Back in the field unchanged, the mark goes
// without a word; in a field the user typed into meanwhile it stays, and the user is told again.
TEST_F(LoadingLeftoverTest, MarksAreCountedInTheFieldAndTheRunEndsOnce) {
    struct Case {
        const char* name;
        QString typedMeanwhile; ///< what the user typed at the end of the field before coming back
    };
    const Case cases[] = {{"unchanged", QString()}, {"typed into", QStringLiteral("x")}};
    int runs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runs += 1;
        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.field().setText(QString());
        rig.field().setBufferText(rig.ax().element(other).buffer, QString());
        rig.wait(1s);
        rig.logs.clear();
        rig.toastLog->shown.clear();
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        rig.field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 40ms);

        const int posted = rig.desktop.keyPoster().postedKeyPresses();
        gesture(1s);
        ASSERT_TRUE(
            rig.waitUntil([&] { return rig.desktop.keyPoster().postedKeyPresses() == posted + 2; }, 2s, 1ms));
        rig.ax().setFocusedElement(rig.editor.pid, other);
        rig.field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 0ms);
        // No input ended the run: the model's answer finds the focus gone.
        const QString completed = QStringLiteral("[sentence-command] completed");
        ASSERT_TRUE(rig.waitUntil([&] { return rig.logs.contains(completed); }, 3s));
        rig.wait(2s);
        EXPECT_EQ(loadingChars(QStringLiteral("[inline-validation] rejected")), 2);
        ASSERT_EQ(textOf(field), sentence() + QLatin1Char('.'));
        EXPECT_EQ(textOf(other), QStringLiteral("."));
        EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] aborted")));
        const auto end = rig.logs.contexts(completed);
        ASSERT_EQ(end.size(), 1);
        EXPECT_EQ(end[0].value(QStringLiteral("reason")).toString(), QStringLiteral("focus_change"));
        EXPECT_EQ(end[0].value(QStringLiteral("field_state")).toString(),
                  QStringLiteral("loading_marks_left"));
        EXPECT_EQ(end[0].value(QStringLiteral("loading_chars")).toInt(), 1);
        EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover reported")));
        EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
        ASSERT_EQ(rig.toastLog->shown.size(), 1);
        EXPECT_EQ(rig.toastLog->shown[0].primaryText, kEnglish);
        EXPECT_EQ(rig.toastLog->shown[0].secondaryText,
                  sentence() + QLatin1Char('.') + QStringLiteral(" · 已复制到剪贴板"));

        const QString found = sentence() + QLatin1Char('.') + c.typedMeanwhile;
        rig.field().setBufferText(rig.ax().element(field).buffer, found);
        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.wait(3s);
        if (c.typedMeanwhile.isEmpty()) {
            EXPECT_EQ(textOf(field), sentence());
            EXPECT_EQ(loadingChars(QStringLiteral("[sentence-command] loading leftover erased")), 1);
            EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover kept")));
            EXPECT_EQ(rig.toastLog->shown.size(), 1);
        } else {
            EXPECT_EQ(textOf(field), found);
            EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover erased")));
            ASSERT_EQ(rig.toastLog->shown.size(), 2) << "told again";
            EXPECT_EQ(rig.toastLog->shown[1].title, kFailed);
            EXPECT_EQ(rig.toastLog->shown[1].subtitle, found);
        }
        rig.wait(70s);
        EXPECT_EQ(rig.logs.count(completed), 1) << "one end";
        EXPECT_EQ(rig.commandModel.confirmed.size(), runs);
        EXPECT_EQ(rig.history.rows.size(), runs);
    }
    EXPECT_TRUE(rig.commandModel.cancelled.isEmpty());
}

// The erase of the second mark went out as the focus moved and reached the other field: the engine counts
// the mark as erased, the field still shows it. The field tells: the user is told of both marks, and back
// in the field finds the sentence as typed.
TEST_F(LoadingLeftoverTest, AMarkWhoseEraseWentElsewhereIsToldAndTakenBack) {
    rig.field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 40ms);
    gesture(6s);
    const QString marks = sentence() + QStringLiteral("..");
    ASSERT_TRUE(rig.waitUntil([&] { return textOf(field) == marks; }, 2s, 1ms))
        << textOf(field).toStdString();
    const int posted = rig.desktop.keyPoster().postedKeyPresses();
    ASSERT_TRUE(
        rig.waitUntil([&] { return rig.desktop.keyPoster().postedKeyPresses() == posted + 1; }, 2s, 1ms));
    rig.ax().setFocusedElement(rig.editor.pid, other);
    rig.desktop.keyboard().click();
    rig.field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 0ms);
    rig.wait(2s);
    ASSERT_EQ(textOf(field), marks);
    EXPECT_EQ(loadingChars(QStringLiteral("[sentence-command] loading leftover reported")), 2);
    ASSERT_FALSE(rig.toastLog->shown.isEmpty());
    EXPECT_EQ(rig.toastLog->shown.back().subtitle, marks);

    rig.ax().setFocusedElement(rig.editor.pid, field);
    rig.wait(3s);
    EXPECT_EQ(textOf(field), sentence());
    EXPECT_EQ(loadingChars(QStringLiteral("[sentence-command] loading leftover erased")), 2);
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover kept")));
}

// A browser on a busy machine publishes the field's text well after its screen shows it: the mark's key
// went out, the click came right after, and the field reads as the bare sentence for a while. The mark is
// told once the field shows it, and goes on the return.
TEST_F(LoadingLeftoverTest, AMarkTheFieldShowsLateIsToldWhenItShows) {
    rig.ax().application(rig.editor.pid).textLag = 400ms;
    const int posted = rig.desktop.keyPoster().postedKeyPresses();
    gesture(6s);
    ASSERT_TRUE(
        rig.waitUntil([&] { return rig.desktop.keyPoster().postedKeyPresses() == posted + 1; }, 3s, 1ms));
    rig.ax().setFocusedElement(rig.editor.pid, other);
    rig.desktop.keyboard().click();
    rig.wait(200ms);
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover reported")));
    rig.wait(2s);
    EXPECT_EQ(loadingChars(QStringLiteral("[sentence-command] loading leftover reported")), 1);
    ASSERT_FALSE(rig.toastLog->shown.isEmpty());
    EXPECT_EQ(rig.toastLog->shown.back().subtitle, sentence() + QLatin1Char('.'));

    rig.ax().setFocusedElement(rig.editor.pid, field);
    rig.wait(6s);
    EXPECT_EQ(rig.field().bufferText(rig.ax().element(field).buffer), sentence());
    EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] aborted")), 1);
}

// As in the browser above, and the model's answer comes right after the click that stopped the run (a reply
// already on its way is not taken back). The field still reads as the bare sentence, so the run reads it
// again until the mark it took shows: the English goes to the clipboard and the user is told once, of both.
TEST_F(LoadingLeftoverTest, AnAnswerComingAsTheClickStopsTheRunIsCopiedWithTheMarkTold) {
    rig.ax().application(rig.editor.pid).textLag = 400ms;
    rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    const int posted = rig.desktop.keyPoster().postedKeyPresses();
    rig.type(kTyped);
    rig.commandModel.answerOk(kEnglish, {}, 100ms);
    rig.commandModel.replies.back().answersWhenCancelled = true;
    rig.doubleSpace();
    ASSERT_TRUE(
        rig.waitUntil([&] { return rig.desktop.keyPoster().postedKeyPresses() == posted + 1; }, 3s, 1ms));
    rig.ax().setFocusedElement(rig.editor.pid, other);
    rig.desktop.keyboard().click();
    rig.wait(2s);
    const QString marked = sentence() + QLatin1Char('.');
    ASSERT_EQ(textOf(field), marked);
    const auto end = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
    ASSERT_EQ(end.size(), 1);
    EXPECT_EQ(end[0].value(QStringLiteral("field_state")).toString(), QStringLiteral("loading_marks_left"));
    EXPECT_EQ(end[0].value(QStringLiteral("loading_chars")).toInt(), 1);
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] aborted")));
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover reported")));
    EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
    ASSERT_EQ(rig.toastLog->shown.size(), 1);
    EXPECT_EQ(rig.toastLog->shown[0].primaryText, kEnglish);
    EXPECT_EQ(rig.toastLog->shown[0].secondaryText, marked + QStringLiteral(" · 已复制到剪贴板"));

    rig.ax().setFocusedElement(rig.editor.pid, field);
    rig.wait(6s);
    EXPECT_EQ(rig.field().bufferText(rig.ax().element(field).buffer), sentence());
    EXPECT_EQ(rig.toastLog->shown.size(), 1);
    EXPECT_EQ(rig.commandModel.confirmed.size(), 1);
}

// The click comes right after a backspace of the loop's erase went out, the field's reports standing still
// from the moment before it (a browser on a busy machine): it reads one mark more than it holds. The user
// is told of the mark it holds once it shows as it is: by the clean-up, or by the run when the model's
// answer comes right after the click (the English then copied).
TEST_F(LoadingLeftoverTest, AMarkTheFieldShowsErasedLateIsToldAsItHoldsIt) {
    Nanoseconds requested{};
    rig.logs.onMessage = [&](const QString& message) {
        if (message == QLatin1String("[sentence-command] context selected")) {
            requested = clock.uptime();
        }
    };
    // Measured by the first run, which the second repeats up to the click.
    Nanoseconds clickAfterRequest{};
    for (const bool answerAtTheClick : {false, true}) {
        SCOPED_TRACE(answerAtTheClick ? "answer at the click" : "no answer");
        gestureAnsweredAt(answerAtTheClick, clickAfterRequest);
        const auto buffer = rig.ax().element(field).buffer;
        auto& reports = rig.ax().application(rig.editor.pid);
        QString full;
        Nanoseconds stoodStill{};
        ASSERT_TRUE(rig.waitUntil(
            [&] {
                const QString now = rig.field().bufferText(buffer);
                if (now.size() >= full.size()) {
                    full = now;
                    stoodStill = clock.uptime();
                    return false;
                }
                reports.textLag = clock.uptime() - stoodStill;
                return true;
            },
            5s, 1ms));
        const QString held = rig.field().bufferText(buffer);
        ASSERT_TRUE(held.size() > sentence().size() && full.startsWith(held)) << held.toStdString();
        rig.ax().setFocusedElement(rig.editor.pid, other);
        rig.desktop.keyboard().click();
        const Nanoseconds clicked = clock.uptime();
        clickAfterRequest = clicked - requested;
        (void)rig.waitUntil(
            [&] {
                reports.textLag = clock.uptime() - stoodStill;
                return clock.uptime() - clicked >= 600ms;
            },
            2s, 1ms);
        reports.textLag = Nanoseconds::zero();
        rig.wait(2s);
        ASSERT_EQ(rig.field().bufferText(buffer), held);
        const qint64 marks = held.size() - sentence().size();
        ASSERT_EQ(rig.toastLog->shown.size(), 1);
        if (answerAtTheClick) {
            const auto end = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
            ASSERT_EQ(end.size(), 1);
            EXPECT_EQ(end[0].value(QStringLiteral("loading_chars")).toInt(), marks);
            EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
            EXPECT_EQ(rig.toastLog->shown[0].secondaryText, held + QStringLiteral(" · 已复制到剪贴板"));
        } else {
            EXPECT_EQ(loadingChars(QStringLiteral("[sentence-command] loading leftover reported")), marks);
            EXPECT_EQ(rig.toastLog->shown[0].title, kFailed);
            EXPECT_EQ(rig.toastLog->shown[0].subtitle, held);
        }

        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.wait(3s);
        EXPECT_EQ(rig.field().bufferText(buffer), sentence());
        rig.wait(8s);
        EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] aborted")) +
                      rig.logs.count(QStringLiteral("[sentence-command] completed")),
                  1)
            << "one end";
    }
}

// The click comes as the run has just taken the model's answer in, at moments stepped across the loading
// marks' hand-over to the replacement. Each command ends once, and a field that holds anything but the
// sentence as typed has the English on the clipboard and a word of what it holds.
TEST_F(LoadingLeftoverTest, AClickRightAfterTheAnswerCameEndsOnceAndLeavesTheEnglishAtHand) {
    Nanoseconds answeredAt{-1};
    rig.logs.onMessage = [&](const QString& message) {
        if (message == QLatin1String("[latency] response_completed")) {
            answeredAt = clock.uptime();
        }
    };
    for (const auto after : {0ms, 1ms, 2ms, 4ms, 6ms, 8ms, 12ms, 16ms, 24ms, 32ms, 48ms}) {
        SCOPED_TRACE(testing::Message() << "click " << after.count() << " ms after the answer");
        startAfresh();
        answeredAt = Nanoseconds{-1};
        gesture(1s);
        ASSERT_TRUE(rig.waitUntil(
            [&] { return answeredAt >= Nanoseconds::zero() && clock.uptime() - answeredAt >= after; }, 3s,
            1ms));
        rig.ax().setFocusedElement(rig.editor.pid, other);
        rig.desktop.keyboard().click();
        rig.wait(8s);
        const QString held = rig.field().bufferText(rig.ax().element(field).buffer);
        // The field, then the command's lines.
        const QString log =
            held + QLatin1Char('\n') +
            rig.logs.messages().filter(QStringLiteral("[sentence-command]")).join(QLatin1Char('\n'));
        EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] aborted")) +
                      rig.logs.count(QStringLiteral("[sentence-command] completed")),
                  1)
            << log.toStdString();
        if (held != sentence()) {
            EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish) << log.toStdString();
            EXPECT_FALSE(rig.toastLog->shown.isEmpty()) << log.toStdString();
        }
        EXPECT_TRUE(textOf(other).isEmpty());
    }
}

// The click comes while the English is typed, into a field whose reports stood still from the erase of the
// mark until a while after the click (a browser on a busy machine): reads an echo apart agree on the
// sentence the keys have long since replaced. The field is read until it shows the keys that went out,
// and the user is told of the English as the field holds it.
TEST_F(LoadingLeftoverTest, AFieldThatShowsTheEnglishLateIsToldAsItHoldsIt) {
    rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    gesture(100ms);
    const auto buffer = rig.ax().element(field).buffer;
    const auto shows = [&](const QString& text) { return rig.field().bufferText(buffer) == text; };
    ASSERT_TRUE(rig.waitUntil([&] { return shows(sentence() + QLatin1Char('.')); }, 3s, 1ms));
    ASSERT_TRUE(rig.waitUntil([&] { return shows(sentence()); }, 3s, 1ms));
    // From now on the field reports what it showed at this moment.
    const Nanoseconds stoodStill = clock.uptime();
    auto& reports = rig.ax().application(rig.editor.pid);
    const auto standingStill = [&] { reports.textLag = clock.uptime() - stoodStill; };
    ASSERT_TRUE(rig.waitUntil(
        [&] {
            standingStill();
            return rig.field().bufferText(buffer).startsWith(QStringLiteral("I w"));
        },
        5s, 1ms));
    rig.ax().setFocusedElement(rig.editor.pid, other);
    rig.desktop.keyboard().click();
    const Nanoseconds clicked = clock.uptime();
    (void)rig.waitUntil(
        [&] {
            standingStill();
            return clock.uptime() - clicked >= 1500ms;
        },
        3s, 1ms);
    reports.textLag = Nanoseconds::zero();
    rig.wait(8s);
    const QString held = rig.field().bufferText(buffer);
    ASSERT_TRUE(kEnglish.startsWith(held) && held.size() < kEnglish.size()) << held.toStdString();
    const auto end = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
    ASSERT_EQ(end.size(), 1);
    EXPECT_EQ(end[0].value(QStringLiteral("field_state")).toString(), QStringLiteral("english_partly_typed"));
    EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
    ASSERT_EQ(rig.toastLog->shown.size(), 1);
    EXPECT_EQ(rig.toastLog->shown[0].secondaryText, QStringLiteral("英文只写入了一部分 · 已复制到剪贴板"));
    EXPECT_TRUE(textOf(other).isEmpty());
}

// A browser shows a line break after the caret at the end of its field, and drops it once text follows
// (its last line): the field the user left holds the sentence and a mark, with nothing after it now.
// Back in the field, the mark goes, judged up to the caret as its erase judges it.
TEST_F(LoadingLeftoverTest, AMarkIsTakenBackWhenTheLineBreakAfterItWent) {
    const auto buffer = rig.ax().element(field).buffer;
    rig.field().setBufferText(buffer, QStringLiteral("\n"), 0);
    gesture(6s);
    ASSERT_TRUE(rig.waitUntil([&] { return textOf(field) == sentence() + QStringLiteral(".\n"); }, 2s, 1ms))
        << textOf(field).toStdString();
    ASSERT_NO_FATAL_FAILURE(clickIntoTheOtherField());
    rig.field().setBufferText(buffer, sentence() + QLatin1Char('.'), sentence().size() + 1);
    rig.wait(2s);
    ASSERT_EQ(textOf(field), sentence() + QLatin1Char('.'));

    rig.ax().setFocusedElement(rig.editor.pid, field);
    rig.wait(3s);
    EXPECT_EQ(textOf(field), sentence());
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover kept")));
    EXPECT_TRUE(textOf(other).isEmpty());
}

// A custom loading text with a no-break space: the field is read with its spaces as typed, so the marks
// are found in it only when they are compared the same way. Back in the field, the mark goes.
TEST_F(LoadingLeftoverTest, AMarkWithANoBreakSpaceIsFoundAndTakenBack) {
    const QString loading = QStringLiteral("稍") + QChar(QChar::Nbsp) + QStringLiteral("等");
    ASSERT_TRUE(rig.settingsStore
                    .update([&](AppSettings& settings) {
                        settings.customInlineFeedbackEnabled = true;
                        settings.customInlineLoadingText = loading;
                    })
                    .ok());
    gesture(6s);
    ASSERT_TRUE(rig.waitUntil([this] { return textOf(field).endsWith(QStringLiteral("等")); }, 2s, 1ms));
    ASSERT_NO_FATAL_FAILURE(clickIntoTheOtherField());
    rig.wait(2s);
    ASSERT_TRUE(textOf(field).startsWith(sentence() + QStringLiteral("稍")));
    EXPECT_EQ(loadingChars(QStringLiteral("[sentence-command] loading leftover reported")),
              textOf(field).size() - sentence().size());

    rig.ax().setFocusedElement(rig.editor.pid, field);
    rig.wait(3s);
    EXPECT_EQ(textOf(field), sentence());
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover kept")));
    EXPECT_TRUE(textOf(other).isEmpty());
}

} // namespace
