#include "TwoFieldSentenceFixture.h"

#include <optional>

using namespace quill;
using namespace quill::e2e;

namespace {

/// The words a sentence command stopped by a click says of the field the user left, in a field whose
/// reports of its text lag (a browser on a busy machine), and with the user going on in the other field.
class InterruptedRunWordsTest : public TwoFieldSentenceFixture {
protected:
    void SetUp() override {
        TwoFieldSentenceFixture::SetUp();
        rig.logs.onMessage = [this](const QString& message) {
            if (message == QLatin1String("[sentence-command] context selected")) {
                requested.push_back(clock.uptime());
            } else if (message == QLatin1String("[latency] response_completed")) {
                answered.push_back(clock.uptime());
            } else if (message == QLatin1String("[sentence-command] completed")) {
                completed.push_back(clock.uptime());
            }
        };
    }
    void startAfresh() override {
        TwoFieldSentenceFixture::startAfresh();
        requested.clear();
        answered.clear();
        completed.clear();
    }
    [[nodiscard]] QString textOf(sim::SimAccessibility::ElementID id) {
        return rig.field().bufferText(rig.ax().element(id).buffer);
    }
    void clickIntoTheOtherField() {
        rig.ax().setFocusedElement(rig.editor.pid, other);
        rig.desktop.keyboard().click();
    }

    std::vector<Nanoseconds> requested;
    std::vector<Nanoseconds> answered;
    std::vector<Nanoseconds> completed;
};

// The field's reports stood still at the first of two marks that landed, until a while after the click:
// reads an echo apart agree on one mark. The user is told of both, by the clean-up, or by the run when the
// model's answer comes right after the click (the English then copied).
TEST_F(InterruptedRunWordsTest, MarksTheFieldShowsLateAreCountedAsTheyLanded) {
    // Measured by the first run, which the second repeats up to the click.
    Nanoseconds clickAfterRequest{};
    for (const bool answerAtTheClick : {false, true}) {
        SCOPED_TRACE(answerAtTheClick ? "answer at the click" : "no answer");
        gestureAnsweredAt(answerAtTheClick, clickAfterRequest);
        const auto shows = [&](const QString& text) { return textOf(field) == text; };
        ASSERT_TRUE(rig.waitUntil([&] { return shows(sentence() + QLatin1Char('.')); }, 3s, 1ms));
        const Nanoseconds stoodStill = clock.uptime();
        auto& reports = rig.ax().application(rig.editor.pid);
        const auto standingStill = [&] { reports.textLag = clock.uptime() - stoodStill; };
        ASSERT_TRUE(rig.waitUntil(
            [&] {
                standingStill();
                return shows(sentence() + QStringLiteral(".."));
            },
            3s, 1ms));
        clickIntoTheOtherField();
        const Nanoseconds clicked = clock.uptime();
        ASSERT_EQ(requested.size(), 1U);
        clickAfterRequest = clicked - requested[0];
        const QString reported = QStringLiteral("[sentence-command] loading leftover reported");
        std::optional<Nanoseconds> firstTold;
        (void)rig.waitUntil(
            [&] {
                standingStill();
                if (!firstTold && rig.logs.contains(reported)) {
                    firstTold = clock.uptime() - clicked;
                }
                return clock.uptime() - clicked >= 1500ms;
            },
            3s, 1ms);
        reports.textLag = Nanoseconds::zero();
        rig.wait(3s);
        const QString held = textOf(field);
        ASSERT_EQ(held, sentence() + QStringLiteral(".."));
        ASSERT_FALSE(rig.toastLog->shown.isEmpty());
        if (answerAtTheClick) {
            const auto end = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
            ASSERT_EQ(end.size(), 1);
            EXPECT_EQ(end[0].value(QStringLiteral("field_state")).toString(),
                      QStringLiteral("loading_marks_left"));
            EXPECT_EQ(end[0].value(QStringLiteral("loading_chars")).toInt(), 2);
            EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
            EXPECT_EQ(rig.toastLog->shown.back().secondaryText, held + QStringLiteral(" · 已复制到剪贴板"));
        } else {
            // Told within the notice's wait of what the field showed then, and again once it shows both.
            ASSERT_TRUE(firstTold.has_value()) << "the user was not told while the field showed one mark";
            EXPECT_LE(*firstTold, 1500ms);
            const auto told = rig.logs.contexts(reported);
            ASSERT_EQ(told.size(), 2);
            EXPECT_EQ(told[0].value(QStringLiteral("loading_chars")).toInteger(), 1);
            EXPECT_EQ(told[1].value(QStringLiteral("loading_chars")).toInteger(), 2);
            EXPECT_EQ(rig.toastLog->shown.back().subtitle, held);
        }
        EXPECT_TRUE(textOf(other).isEmpty());

        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.wait(3s);
        EXPECT_EQ(textOf(field), sentence());
    }
}

// The user clicks into the other field while one mark shows, types a new sentence there and double-spaces
// it; the first command's answer comes while the new command's loading shows more marks in its own
// field. The first field is told at once with the one mark it holds (the new command's marks are not its
// own), the new sentence converts, and back in the first field the mark goes.
TEST_F(InterruptedRunWordsTest, TheMarksOfACommandInTheOtherFieldAreNotTheFirstFieldsOwn) {
    const QString next = QStringLiteral("ni hao");
    const QString nextEnglish = QStringLiteral("Hello.");
    // Measured by the first run, which the second repeats up to the answer.
    Nanoseconds answerAfterRequest{};
    for (const bool measuring : {true, false}) {
        SCOPED_TRACE(measuring ? "measuring" : "answer during the other command's loading");
        startAfresh();
        rig.type(kTyped);
        rig.commandModel.answerOk(kEnglish, {}, measuring ? 60s : answerAfterRequest);
        rig.commandModel.replies.back().answersWhenCancelled = !measuring;
        rig.commandModel.answerOk(nextEnglish, {}, 4s);
        rig.doubleSpace();
        ASSERT_TRUE(rig.waitUntil([&] { return textOf(field) == sentence() + QLatin1Char('.'); }, 3s, 1ms));
        clickIntoTheOtherField();
        rig.type(next);
        rig.doubleSpace();
        const QString nextMarks = next + QStringLiteral(" ..");
        if (measuring) {
            ASSERT_TRUE(rig.waitUntil([&] { return textOf(other) == nextMarks; }, 5s, 1ms))
                << textOf(other).toStdString();
            ASSERT_FALSE(requested.empty());
            answerAfterRequest = clock.uptime() - requested[0] + 5ms;
            rig.wait(10s);
            continue;
        }
        ASSERT_TRUE(rig.waitUntil([&] { return !answered.empty(); }, 5s, 1ms));
        EXPECT_EQ(textOf(other), nextMarks);
        rig.wait(8s);
        ASSERT_EQ(textOf(field), sentence() + QLatin1Char('.'));
        EXPECT_EQ(textOf(other), nextEnglish + QLatin1Char(' '));
        // The first command's word: its clean-up's notice at the click, and its end once its answer came.
        ASSERT_FALSE(completed.empty());
        EXPECT_LT(completed[0] - answered[0], 1s) << "told at once";
        const auto ends = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        ASSERT_EQ(ends.size(), 2U);
        EXPECT_EQ(ends[0].value(QStringLiteral("field_state")).toString(),
                  QStringLiteral("loading_marks_left"));
        EXPECT_EQ(ends[0].value(QStringLiteral("loading_chars")).toInt(), 1);
        EXPECT_EQ(ends[1].value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));

        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.wait(3s);
        EXPECT_EQ(textOf(field), sentence());
    }
}

} // namespace
