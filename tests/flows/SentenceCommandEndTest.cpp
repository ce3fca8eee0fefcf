#include "QtPrinters.h"
#include "WordFlowRig.h"
#include "core/async/VirtualClock.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");
/// The lines that end a command; exactly one per command.
const QStringList kTerminal{
    QStringLiteral("[sentence-command] completed"), QStringLiteral("[sentence-command] aborted"),
    QStringLiteral("[sentence-command] failed"),    QStringLiteral("[sentence-command] abstained"),
    QStringLiteral("[sentence-command] unchanged"), QStringLiteral("[sentence-command] skipped")};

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
    [[nodiscard]] int terminalLines() const {
        int count = 0;
        for (const auto& message : kTerminal) {
            count += rig.logs.count(message);
        }
        return count;
    }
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

} // namespace
