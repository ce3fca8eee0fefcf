#include "QtPrinters.h"
#include "WordFlowRig.h"
#include "core/async/VirtualClock.h"
#include "flows/InterruptedFieldState.h"
#include "flows/SentenceCommandEnds.h"
#include "platform/AXAttribute.h"
#include "platform/AXError.h"
#include "platform/AccessibilityValue.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");
/// How many lines that end a command the log holds, whoever wrote them; exactly one per command.
int endLines(const LogLines& logs) {
    int count = 0;
    for (const auto& line : SentenceCommandEnds::all()) {
        count += logs.count(line.text());
    }
    return count;
}

/// When the user clicks into the window's other field: a time after the double space, or the first
/// moment the field shows a stage of the run.
struct Moment {
    std::string name;
    Nanoseconds answerAfter;
    Nanoseconds at{0};
    /// `answered`: the model's answer has come.
    std::function<bool(const QString& field, bool answered)> stage;
};

void PrintTo(const Moment& moment, std::ostream* out) {
    *out << moment.name;
}

/// A click into the other field of the same window at one moment of the command's run, and back 5 s
/// later. Whatever the moment, the command ends once, and the user finds their sentence as typed, the
/// English, or a word saying what the field holds, with the English on the clipboard whenever an answer
/// came and the field holds anything else.
class SentenceCommandEndTest : public ::testing::TestWithParam<Moment> {
protected:
    void SetUp() override {
        rig.start();
        field = rig.ax().textField(rig.editor.pid);
        other = rig.ax().addTextField(rig.editor.pid);
    }

    [[nodiscard]] QString textOf(sim::SimAccessibility::ElementID id) { return rig.ax().text(id); }
    [[nodiscard]] int terminalLines() const { return endLines(rig.logs); }
    /// Everything the toasts shown since `from` said.
    [[nodiscard]] QString toldSince(qsizetype from) const {
        QString told;
        for (qsizetype i = from; i < rig.toastLog->shown.size(); ++i) {
            const auto& toast = rig.toastLog->shown[i];
            told += toast.title + u'\n' + toast.subtitle.value_or(QString()) + u'\n' +
                    toast.primaryText.value_or(QString()) + u'\n' + toast.secondaryText.value_or(QString()) +
                    u'\n';
        }
        return told;
    }
    /// The invariants for what the field holds now; `toastsFrom`: the toasts that count.
    void expectTheFieldAccountedFor(const char* when, qsizetype toastsFrom) {
        SCOPED_TRACE(when);
        const QString held = textOf(field);
        const QString sentence = kTyped + u' ';
        const QString english = kEnglish + u' ';
        EXPECT_TRUE(textOf(other).isEmpty()) << textOf(other).toStdString();
        EXPECT_EQ(terminalLines(), 1) << rig.logs.messages().join(u'\n').toStdString();
        if (held == sentence || held == english) {
            return;
        }
        // Told what it holds: its very text, or, for English stopped part way, that it stopped.
        const QString told = toldSince(toastsFrom);
        const bool partEnglish = english.startsWith(held) && !held.trimmed().isEmpty();
        EXPECT_TRUE(told.contains(held.trimmed()) ||
                    (partEnglish && told.contains(QStringLiteral("英文只写入了一部分"))))
            << "field: " << held.toStdString() << "\ntold: " << told.toStdString();
        if (answered()) {
            EXPECT_EQ(rig.desktop.pasteboard().string().value_or(QString()), kEnglish)
                << "field: " << held.toStdString();
        }
    }
    [[nodiscard]] bool answered() const {
        return rig.commandModel.cancelledCalls == 0 &&
               rig.logs.contains(QStringLiteral("[latency] response_completed"));
    }

    VirtualClock clock;
    WordFlowRig rig{clock};
    sim::SimAccessibility::ElementID field = 0;
    sim::SimAccessibility::ElementID other = 0;
};

TEST_P(SentenceCommandEndTest, OneEndToldAsTheFieldHoldsIt) {
    const Moment& moment = GetParam();
    rig.type(kTyped);
    rig.commandModel.answerOk(kEnglish, {}, moment.answerAfter);
    const auto gesture = clock.uptime();
    rig.doubleSpace();
    if (moment.stage) {
        const auto answer = QStringLiteral("[latency] response_completed");
        ASSERT_TRUE(
            rig.waitUntil([&] { return moment.stage(textOf(field), rig.logs.contains(answer)); }, 5s, 1ms))
            << textOf(field).toStdString();
    } else {
        rig.wait(gesture + moment.at - clock.uptime());
    }
    rig.ax().setFocusedElement(rig.editor.pid, other);
    rig.desktop.keyboard().click();
    rig.wait(8s);
    expectTheFieldAccountedFor("away", 0);

    const qsizetype toastsBefore = rig.toastLog->shown.size();
    const QString left = textOf(field);
    rig.ax().setFocusedElement(rig.editor.pid, field);
    rig.desktop.keyboard().click();
    rig.wait(5s);
    // A mark is erased on the return, or told of again.
    const QString back = textOf(field);
    const bool marksStayed = back.startsWith(kTyped + u' ') && back.size() > kTyped.size() + 1;
    expectTheFieldAccountedFor("back", left == back && !marksStayed ? 0 : toastsBefore);
}

std::vector<Moment> moments() {
    std::vector<Moment> out;
    for (const auto answer : {200ms, 1000ms}) {
        const std::string speed = answer == 200ms ? "fast" : "slow";
        for (int step = 0; step <= 12; ++step) {
            const auto at = std::chrono::milliseconds(125 * step);
            out.push_back({speed + "_at_" + std::to_string(at.count()) + "ms", answer, at, {}});
        }
        const auto sentence = kTyped + u' ';
        const auto english = kEnglish + u' ';
        out.push_back({speed + "_during_marks", answer, {}, [sentence](const QString& field, bool) {
                           return field.startsWith(sentence) && field.size() > sentence.size();
                       }});
        // The sentence's backspaces go out together: the moment between the marks' erase and them.
        out.push_back({speed + "_at_the_erase", answer, {}, [sentence](const QString& field, bool answered) {
                           return answered && field == sentence;
                       }});
        out.push_back({speed + "_during_english", answer, {}, [english](const QString& field, bool) {
                           return field.size() > 3 && field.size() < english.size() - 3 &&
                                  english.startsWith(field);
                       }});
        out.push_back({speed + "_after_the_english", answer, {}, [english](const QString& field, bool) {
                           return field == english;
                       }});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Moments, SentenceCommandEndTest, ::testing::ValuesIn(moments()),
                         [](const auto& info) { return info.param.name; });

/// One click away at a chosen stage of the run, the model answering after `answerAfter`.
class SentenceCommandSettlementTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.start();
        field = rig.ax().textField(rig.editor.pid);
        other = rig.ax().addTextField(rig.editor.pid);
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    }
    void gesture(Nanoseconds answerAfter) {
        rig.type(kTyped);
        rig.commandModel.answerOk(kEnglish, {}, answerAfter);
        rig.doubleSpace();
    }
    void clickAway() {
        rig.ax().setFocusedElement(rig.editor.pid, other);
        rig.desktop.keyboard().click();
    }
    [[nodiscard]] QString textOf(sim::SimAccessibility::ElementID id) { return rig.ax().text(id); }
    /// The one end of the run, which must be its completion.
    [[nodiscard]] QJsonObject completion() const {
        const auto ends = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        EXPECT_EQ(ends.size(), 1);
        EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] aborted")));
        return ends.isEmpty() ? QJsonObject() : ends[0];
    }

    VirtualClock clock;
    WordFlowRig rig{clock};
    sim::SimAccessibility::ElementID field = 0;
    sim::SimAccessibility::ElementID other = 0;
};

// The click comes while the marks show and the model answers later: the click takes the question back.
// No answer came, so the user's clipboard stays theirs; the marks are told while the user is away and
// taken back on the return, and the run ends once, with its abort.
TEST_F(SentenceCommandSettlementTest, AClickAwayDuringTheMarksTakesTheQuestionBackAndTellsTheMarks) {
    const QString sentence = kTyped + u' ';
    gesture(1s);
    ASSERT_TRUE(rig.waitUntil(
        [&] { return textOf(field).startsWith(sentence) && textOf(field).size() > sentence.size(); }, 2s,
        1ms));
    clickAway();
    rig.wait(3s);
    const QString held = textOf(field);
    ASSERT_TRUE(held.startsWith(sentence) && held.size() > sentence.size()) << held.toStdString();
    EXPECT_EQ(rig.commandModel.cancelledCalls, 1);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] aborted")), 1);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] loading leftover reported")), 1);
    EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("earlier copy"));
    EXPECT_TRUE(textOf(other).isEmpty());

    rig.ax().setFocusedElement(rig.editor.pid, field);
    rig.wait(3s);
    EXPECT_EQ(textOf(field), sentence);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] aborted")), 1);
    EXPECT_EQ(rig.logs.count(QStringLiteral("[sentence-command] completed")), 0);
}

// All of the English went out and the focus moved before its last keys showed: they went to the other
// field. The end names what the field shows, part of the English, not what the keys were meant to do.
TEST_F(SentenceCommandSettlementTest, EnglishCutShortByTheClickIsToldAsTheFieldShowsIt) {
    gesture(200ms);
    ASSERT_TRUE(rig.waitUntil([&] { return rig.engine->lastReplaceProgress().typed > 0; }, 3s, 1ms));
    rig.field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 300ms);
    ASSERT_TRUE(rig.waitUntil(
        [&] {
            const auto& progress = rig.engine->lastReplaceProgress();
            return progress.toType > 0 && progress.typed == progress.toType;
        },
        5s, 1ms))
        << rig.logs.messages().join(u'\n').toStdString() << rig.engine->lastReplaceProgress().typed << " of "
        << rig.engine->lastReplaceProgress().toType;
    clickAway();
    rig.field().setEchoDelay(clock, sim::SimFocusedField::EchoSource::ourKeys, 0ms);
    rig.wait(8s);
    const QString held = textOf(field);
    ASSERT_TRUE(kEnglish.startsWith(held) && !held.isEmpty() && held.size() < kEnglish.size())
        << held.toStdString();
    const auto end = completion();
    EXPECT_EQ(end.value(QStringLiteral("field_state")).toString(), QStringLiteral("english_partly_typed"));
    EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
    // Told once, by the run: no word of marks of its own after it.
    EXPECT_EQ(rig.toastLog->shown.size(), 1);
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] loading leftover reported")));
}

// The English is cut short by the click, and the field left behind no longer answers reads: the user is
// told plainly that it could not be read, not what the keys were counted to have done.
TEST_F(SentenceCommandSettlementTest, AFieldThatCannotBeReadIsSaidSoNotGuessedFromTheKeys) {
    gesture(200ms);
    ASSERT_TRUE(rig.waitUntil([&] { return rig.engine->lastReplaceProgress().typed > 2; }, 3s, 1ms));
    clickAway();
    rig.ax().overrideAttribute(field, ax::kValue, {AXError::cannotComplete, std::nullopt});
    rig.wait(8s);
    const auto end = completion();
    EXPECT_EQ(end.value(QStringLiteral("field_state")).toString(), QStringLiteral("field_unread"));
    QStringList told;
    for (const auto& toast : rig.toastLog->shown) {
        told << toast.subtitle.value_or(QString()) + toast.secondaryText.value_or(QString());
    }
    EXPECT_TRUE(told.join(u'\n').contains(QStringLiteral("无法读取输入框")))
        << told.join(u'\n').toStdString();
    EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
}

// The application moves the focus to its other field while the gesture's spaces settle: the command ends
// there, once, through the one place that ends commands (the run's own end does not add another).
TEST_F(SentenceCommandSettlementTest, AFocusMovedWhileTheSpacesSettleEndsTheCommandOnce) {
    gesture(200ms);
    ASSERT_TRUE(rig.waitUntil([&] { return textOf(field) == kTyped + u' '; }, 1s, 1ms));
    rig.wait(40ms); // the settlement has read the field the gesture was made in
    rig.ax().setFocusedElement(rig.editor.pid, other);
    rig.wait(3s);
    EXPECT_EQ(endLines(rig.logs), 1) << rig.logs.messages().join(u'\n').toStdString();
    const auto aborted = rig.logs.contexts(SentenceCommandEnds::kAborted.text());
    ASSERT_EQ(aborted.size(), 1);
    EXPECT_EQ(aborted[0].value(QStringLiteral("reason")).toString(),
              QStringLiteral("focus_changed_during_trigger_settlement"));
    EXPECT_EQ(textOf(field), kTyped + u' ');
    // No input of the user's moved it: the user is told the field changed and the text did not.
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("输入框状态已变化，原文未改动")});
}

// The user clicks away during the marks, is told of them, and converts a new sentence in the other field:
// that command's success takes down only its own toasts, and the notice about the first field stays.
TEST_F(SentenceCommandSettlementTest, TheNextCommandsSuccessLeavesTheNoticeAboutTheFieldLeft) {
    const QString sentence = kTyped + u' ';
    gesture(1s);
    ASSERT_TRUE(rig.waitUntil(
        [&] { return textOf(field).startsWith(sentence) && textOf(field).size() > sentence.size(); }, 2s,
        1ms));
    clickAway();
    const QString reported = QStringLiteral("[sentence-command] loading leftover reported");
    ASSERT_TRUE(rig.waitUntil([&] { return rig.logs.contains(reported); }, 2s, 1ms));
    ASSERT_TRUE(rig.visibleToast().has_value());
    const ToastContent notice = *rig.visibleToast();
    const auto toldAt = clock.uptime();

    rig.type(QStringLiteral("wo"));
    rig.commandModel.answerOk(kEnglish, {}, 100ms);
    rig.doubleSpace();
    ASSERT_TRUE(rig.waitUntil(
        [&] {
            const auto ends = rig.logs.contexts(SentenceCommandEnds::kCompleted.text());
            return !ends.isEmpty() &&
                   ends.back().value(QStringLiteral("delivery")).toString() == QLatin1String("inline");
        },
        3s, 1ms))
        << rig.logs.messages().join(u'\n').toStdString();
    ASSERT_EQ(textOf(other), kEnglish + u' ');
    rig.wait(500ms); // a fade-out would be over
    ASSERT_LT(clock.uptime() - toldAt, 4s) << "the notice's own time ran out first";
    ASSERT_TRUE(rig.visibleToast().has_value()) << "the notice was taken down";
    EXPECT_EQ(*rig.visibleToast(), notice);
}

// Whatever comes right after the double space, before its command could start, the recognised command
// ends once: the user's click as an abort, a keyboard another program holds (a combo box's popup, a
// password prompt) said so to the user. Nothing is asked or typed.
TEST_F(SentenceCommandSettlementTest, ACommandStoppedBeforeItStartsEndsOnce) {
    const struct {
        const char* name;
        std::function<void()> atOnce;
        SentenceCommandEnds::EndLine end;
        QString reason;
        QStringList told;
    } cases[] = {
        {"a click",
         [this] { clickAway(); },
         SentenceCommandEnds::kAborted,
         QStringLiteral("input_before_start"),
         {}},
        {"a keyboard held by a popup",
         [this] { rig.desktop.secureInput().setEnabled(true); },
         SentenceCommandEnds::kSkipped,
         QStringLiteral("sensitive_focus"),
         {QStringLiteral("敏感输入，未读取")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.desktop.secureInput().setEnabled(false);
        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.field().setText(QString());
        rig.wait(1s);
        rig.logs.clear();
        rig.toastLog->shown.clear();

        rig.type(kTyped);
        rig.doubleSpace();
        c.atOnce(); // before the command's start, posted by the gesture, runs
        rig.wait(3s);
        ASSERT_TRUE(rig.logs.contains(QStringLiteral("[sentence-command] recognized")));
        EXPECT_EQ(endLines(rig.logs), 1) << rig.logs.messages().join(u'\n').toStdString();
        const auto ends = rig.logs.contexts(c.end.text());
        ASSERT_EQ(ends.size(), 1);
        EXPECT_EQ(ends[0].value(QStringLiteral("reason")).toString(), c.reason);
        EXPECT_EQ(rig.toastLog->titles(), c.told);
        EXPECT_EQ(textOf(field), kTyped + u' ');
        EXPECT_TRUE(rig.commandModel.requests.isEmpty());
    }
}

// The page replaces the focused field by a copy while the model works (a form drawn again): the old
// field is gone, or reads blank as a browser's removed element does, and the copy holds the sentence as
// typed. Nothing of the sentence was deleted: the user is told the field changed and the text did not,
// with the English on the clipboard.
TEST_F(SentenceCommandSettlementTest, AFieldReplacedByACopyIsToldUnchanged) {
    for (const bool readsBlank : {false, true}) {
        SCOPED_TRACE(readsBlank ? "the old field reads blank" : "the old field is gone");
        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.field().setText(QString());
        rig.wait(1s);
        rig.logs.clear();
        rig.toastLog->shown.clear();
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));

        gesture(1s);
        ASSERT_TRUE(rig.waitUntil(
            [&] { return rig.logs.contains(QStringLiteral("[sentence-command] context selected")); }, 2s,
            1ms));
        const auto old = field;
        field = rig.ax().recreateTextField(rig.editor.pid);
        if (readsBlank) {
            rig.ax().overrideAttribute(old, ax::kValue, {AXError::success, AccessibilityValue(QString())});
        }
        rig.wait(4s);
        EXPECT_EQ(textOf(field), kTyped + u' ');
        const auto end = completion();
        EXPECT_EQ(end.value(QStringLiteral("field_state")).toString(), QStringLiteral("field_replaced"));
        ASSERT_FALSE(rig.toastLog->shown.isEmpty());
        EXPECT_TRUE(rig.toastLog->shown.back().secondaryText.value_or(QString()).contains(
            QStringLiteral("原文未改动")));
        EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
    }
}

// The page draws its field again after a loading mark of ours landed there: the copy holds the sentence
// and the marks, and nothing of the sentence was deleted. The user is told of the marks as the copy shows
// them, with the English on the clipboard: neither that the sentence is gone nor that the field could not
// be read.
TEST_F(SentenceCommandSettlementTest, ACopyMadeAfterAMarkLandedIsToldWithTheMarks) {
    const QString sentence = kTyped + u' ';
    for (const bool readsBlank : {false, true}) {
        SCOPED_TRACE(readsBlank ? "the old field reads blank" : "the old field is gone");
        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.field().setText(QString());
        rig.wait(1s);
        rig.logs.clear();
        rig.toastLog->shown.clear();
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));

        gesture(1s);
        ASSERT_TRUE(rig.waitUntil(
            [&] { return textOf(field).startsWith(sentence) && textOf(field).size() > sentence.size(); }, 2s,
            1ms));
        const auto old = field;
        field = rig.ax().recreateTextField(rig.editor.pid);
        if (readsBlank) {
            rig.ax().overrideAttribute(old, ax::kValue, {AXError::success, AccessibilityValue(QString())});
        }
        rig.wait(4s);
        const QString held = textOf(field);
        ASSERT_TRUE(held.startsWith(sentence) && held.size() > sentence.size()) << held.toStdString();
        const auto end = completion();
        EXPECT_EQ(end.value(QStringLiteral("field_state")).toString(), QStringLiteral("loading_marks_left"));
        EXPECT_EQ(end.value(QStringLiteral("loading_chars")).toInteger(),
                  held.mid(sentence.size()).trimmed().size());
        ASSERT_FALSE(rig.toastLog->shown.isEmpty());
        EXPECT_TRUE(rig.toastLog->shown.back().secondaryText.value_or(QString()).contains(held.trimmed()))
            << rig.toastLog->shown.back().secondaryText.value_or(QString()).toStdString();
        EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
    }
}

// The click cut the English short, and the field left behind missed two reads (a busy browser's reads run
// out of time) before it answered again: it is told as it shows, part of the English, not as unreadable.
TEST_F(SentenceCommandSettlementTest, AFieldThatAnswersAgainIsToldAsItShows) {
    gesture(200ms);
    ASSERT_TRUE(rig.waitUntil([&] { return rig.engine->lastReplaceProgress().typed > 2; }, 3s, 1ms));
    clickAway();
    const auto clicked = clock.uptime();
    rig.ax().overrideAttribute(field, ax::kValue, {AXError::cannotComplete, std::nullopt});
    rig.wait(20ms);
    const QString held = textOf(field);
    ASSERT_TRUE(rig.waitUntil([&] { return clock.uptime() - clicked >= 700ms; }, 1s, 1ms));
    rig.ax().overrideAttribute(field, ax::kValue, {AXError::success, AccessibilityValue(held)});
    rig.wait(8s);
    ASSERT_TRUE(kEnglish.startsWith(held) && !held.isEmpty()) << held.toStdString();
    const auto end = completion();
    EXPECT_EQ(end.value(QStringLiteral("field_state")).toString(), QStringLiteral("english_partly_typed"));
    ASSERT_FALSE(rig.toastLog->shown.isEmpty());
    EXPECT_TRUE(rig.toastLog->shown.back().secondaryText.value_or(QString()).contains(
        QStringLiteral("英文只写入了一部分")));
}

// A rich-text field left empty shows its empty paragraph as a line break: nothing of the sentence.
TEST(InterruptedFieldStateRead, ABlankFieldHoldsNothingOfTheSentence) {
    const auto state =
        InterruptedFieldState::read(QStringLiteral("\n"), QString(), kTyped + u' ', QString(), kEnglish);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->kind, InterruptedFieldState::Kind::sentenceDeleted);
}

} // namespace
