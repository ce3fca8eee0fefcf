#include "DesktopRig.h"
#include "QtPrinters.h"
#include "RecordingHistory.h"
#include "ScriptedTranslator.h"
#include "WordFlowRig.h"
#include "core/async/VirtualClock.h"
#include "flows/LoadingLeftoverCleanup.h"
#include "platform/AXAttribute.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

using Source = sim::SimFocusedField::EchoSource;
using ValueRead = Accessibility::Read<AccessibilityValue>;

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");
const QString kRejected = QStringLiteral("[inline-validation] rejected");

/// The sentence command on fields that behave like real applications: keys shown late, the focus moved
/// by the application itself, keys pressed while we type.
struct SentenceRoad {
    SentenceRoad() { rig.startSentenceCommand(translator, history); }

    void echo(Source source, Nanoseconds delay) { rig.field().setEchoDelay(clock, source, delay); }
    /// Types the sentence at the start of the empty field and makes the gesture; the model answers
    /// `kEnglish` after `modelDelay`.
    void gesture(Nanoseconds modelDelay) {
        rig.type(kTyped);
        translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, modelDelay);
        rig.doubleSpace();
    }
    /// The text of the field the sentence was typed into, wherever the focus is now.
    [[nodiscard]] QString fieldA() {
        return rig.desktop.accessibility().text(rig.desktop.accessibility().textField(rig.editor.pid));
    }
    [[nodiscard]] bool waitFor(const std::function<bool()>& condition, Nanoseconds limit = 3s) {
        return rig.waitUntil(condition, limit, 5ms);
    }

    VirtualClock clock;
    ScriptedTranslator translator{clock};
    RecordingHistory history;
    DesktopRig rig{clock};
};

TEST(SentenceRealTimingTest, FocusMovedByTheApplicationToAnotherFieldNeverReceivesAKey) {
    const QString other = QStringLiteral("Dear team,");
    const struct {
        const char* name;
        std::function<bool(SentenceRoad&)> moveWhen;
        bool fieldChanged; ///< the user is then told, with the English on the clipboard
    } cases[] = {
        // The marks stay in the field the focus left: it holds neither the sentence nor the English.
        {"while the model works", [](SentenceRoad& t) { return t.fieldA().endsWith(QStringLiteral("..")); },
         true},
        {"while the sentence is deleted",
         [](SentenceRoad& t) {
             return !t.fieldA().contains(QStringLiteral(".")) && t.fieldA().size() < kTyped.size();
         },
         true},
    };
    for (const auto& c : cases) {
        SentenceRoad t;
        t.gesture(600ms);
        auto& ax = t.rig.ax();
        const auto b = ax.addTextField(t.rig.editor.pid, other);
        int focusNotices = 0;
        const auto observation = ax.observeFocusChanges([&](qint64, auto) { focusNotices += 1; });
        ASSERT_TRUE(t.waitFor([&] { return c.moveWhen(t); })) << c.name;
        ax.setFocusedElement(t.rig.editor.pid, b); // the application moves the focus, no input
        t.rig.wait(5s);

        EXPECT_EQ(focusNotices, 1) << c.name;
        EXPECT_EQ(ax.text(b), other) << c.name;
        EXPECT_EQ(t.rig.desktop.pasteboard().string(), kEnglish) << c.name;
    }
}

// The application moves the focus to another field at any moment of a run, and later back: swept over
// every accessibility call of a run that loads, deletes, types and reads back. No key of ours ever reaches
// the other field, and back in the first one the user finds no loading mark of ours: the sentence as
// typed, the English, or the field as the replacement left it with the user told and the English on the
// clipboard.
TEST(SentenceRealTimingTest, FocusMovedAtAnyAccessibilityCallNeverLetsAKeyReachTheOtherField) {
    const QString other = QStringLiteral("Dear team,");
    struct Outcome {
        int calls = 0;
        QString reached; ///< what the other field showed when it first differed
        QString field;   ///< the first field once the user is back
        bool told = false;
        bool toldOnce = true;
        bool historyMatches = true;
    };
    const auto run = [&](std::optional<int> moveAt, QStringList* operations) {
        SentenceRoad t;
        auto& ax = t.rig.ax();
        const auto a = ax.textField(t.rig.editor.pid);
        const auto b = ax.addTextField(t.rig.editor.pid, other);
        t.rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        t.rig.type(kTyped);
        Outcome outcome;
        bool moved = false;
        ax.setCallObserver([&](const sim::SimAccessibility::Call& call) {
            if (operations) {
                operations->append(call.operation + u':' + call.attribute);
            }
            if (moved && outcome.reached.isEmpty() && ax.text(b) != other) {
                outcome.reached = ax.text(b);
            }
            if (moveAt && outcome.calls == *moveAt) {
                ax.setFocusedElement(t.rig.editor.pid, b);
                moved = true;
            }
            outcome.calls += 1;
        });
        t.translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 600ms);
        t.rig.doubleSpace();
        t.rig.wait(6s);
        ax.setCallObserver({});
        if (outcome.reached.isEmpty() && ax.text(b) != other) {
            outcome.reached = ax.text(b);
        }
        ax.setFocusedElement(t.rig.editor.pid, a); // the user comes back
        t.rig.wait(3s);
        outcome.field = t.fieldA();
        const auto& shown = t.rig.toastLog->shown;
        // The English shown, or the sentence named lost with the English on the clipboard.
        const auto withEnglish = std::count_if(shown.cbegin(), shown.cend(), [](const ToastContent& toast) {
            return toast.primaryText == kEnglish || toast.title == QStringLiteral("当前句处理失败");
        });
        outcome.told = withEnglish > 0 && t.rig.desktop.pasteboard().string() == kEnglish;
        outcome.toldOnce = withEnglish <= 1;
        outcome.historyMatches = outcome.told || outcome.field == kEnglish + u' ' ? t.history.rows.size() == 1
                                                                                  : t.history.rows.isEmpty();
        return outcome;
    };
    QStringList operations;
    const Outcome unmoved = run(std::nullopt, &operations);
    ASSERT_TRUE(unmoved.reached.isEmpty());
    ASSERT_EQ(unmoved.field, kEnglish + u' ');
    // The undisturbed run did the whole road: loading, hand-over, deletion, typing and read-back.
    ASSERT_GT(unmoved.calls, 50) << operations.join(u' ').toStdString();
    for (int k = 0; k < unmoved.calls; ++k) {
        const Outcome o = run(k, nullptr);
        const std::string at =
            "focus moved at call " + std::to_string(k) + " (" + operations[k].toStdString() + ")";
        EXPECT_TRUE(o.reached.isEmpty())
            << at << ": the other field read \"" << o.reached.toStdString() << '"';
        // Our marks follow the sentence: "wo xiang chi pingguo  .." (the English has its own full stop).
        const bool marksLeft = o.field.startsWith(kTyped) && o.field.mid(kTyped.size()).contains(u'.');
        EXPECT_FALSE(marksLeft) << at << ": \"" << o.field.toStdString() << '"';
        EXPECT_TRUE(o.field == kTyped + u' ' || o.field == kEnglish + u' ' || o.told)
            << at << ": \"" << o.field.toStdString() << "\", nothing said";
        EXPECT_TRUE(o.toldOnce) << at;
        EXPECT_TRUE(o.historyMatches) << at;
    }
}

// The user clicks into another application's window while the command runs. Left during the loading,
// the field gets its sentence back once the user returns; left during the deletion or the typing, the
// user is told what the field holds, with the English on the clipboard. Nothing reaches the other window.
TEST(SentenceRealTimingTest, FocusLeavingDuringARunLeavesTheFieldWholeOrSaysWhatItHolds) {
    const struct {
        const char* name;
        Nanoseconds modelDelay;
        std::function<bool(SentenceRoad&)> leaveWhen;
        bool byClick;           ///< a click into the other window, else the application moves the focus
        const char* fieldState; ///< logged and named in the toast; null: nothing but the sentence is left
    } cases[] = {
        {"loading, click", 3s, [](SentenceRoad& t) { return t.fieldA().endsWith(QStringLiteral("..")); },
         true, nullptr},
        {"loading, one dot, click", 3s,
         [](SentenceRoad& t) { return t.fieldA().endsWith(QStringLiteral(" .")); }, true, nullptr},
        // Away to another field of the same window and back: no other window becomes active.
        {"loading, moved by the application", 3s,
         [](SentenceRoad& t) { return t.fieldA().endsWith(QStringLiteral("..")); }, false, nullptr},
        // The sentence's backspaces go out together: the focus leaves once they are all in.
        {"deletion, click", 600ms,
         [](SentenceRoad& t) { return !t.fieldA().contains(u'.') && t.fieldA().size() < kTyped.size() - 3; },
         true, "sentence_deleted"},
        {"deletion, moved by the application", 600ms,
         [](SentenceRoad& t) { return !t.fieldA().contains(u'.') && t.fieldA().size() < kTyped.size() - 3; },
         false, "sentence_deleted"},
        {"typing, click", 600ms,
         [](SentenceRoad& t) { return t.fieldA().startsWith(QStringLiteral("I wa")); }, true,
         "english_partly_typed"},
        {"typing, moved by the application", 600ms,
         [](SentenceRoad& t) { return t.fieldA().startsWith(QStringLiteral("I wa")); }, false,
         "english_partly_typed"},
    };
    for (const auto& c : cases) {
        SentenceRoad t;
        auto& desktop = t.rig.desktop;
        auto& ax = desktop.accessibility();
        desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        const auto mail = desktop.launch(QStringLiteral("com.example.mail"), QStringLiteral("Mail"));
        const auto elsewhere = c.byClick ? ax.addTextField(mail.pid) : ax.addTextField(t.rig.editor.pid);
        t.rig.type(kTyped);
        const QString typed = t.fieldA();
        t.translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, c.modelDelay);
        t.rig.doubleSpace();
        ASSERT_TRUE(t.waitFor([&] { return c.leaveWhen(t); })) << c.name << ": " << t.fieldA().toStdString();
        if (c.byClick) {
            desktop.keyboard().click();
            ax.setFocusedElement(mail.pid, elsewhere);
            desktop.activate(mail.pid);
        } else {
            ax.setFocusedElement(t.rig.editor.pid, elsewhere);
        }
        t.rig.wait(5s);
        EXPECT_EQ(ax.text(elsewhere), QString()) << c.name;
        // The user comes back to the field.
        ax.setFocusedElement(t.rig.editor.pid, ax.textField(t.rig.editor.pid));
        if (c.byClick) {
            desktop.activate(t.rig.editor.pid);
        }
        t.rig.wait(2s);
        const auto completed = t.rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        if (!c.fieldState) {
            EXPECT_EQ(t.fieldA(), typed + QLatin1Char(' ')) << c.name << ": the loading mark is gone";
            // Left with marks in it: the English went to the clipboard, said so in the one end.
            if (!completed.isEmpty()) {
                EXPECT_EQ(completed[0].value(QStringLiteral("field_state")).toString(),
                          QStringLiteral("loading_marks_left"))
                    << c.name;
                EXPECT_EQ(desktop.pasteboard().string(), kEnglish) << c.name;
            } else {
                EXPECT_EQ(desktop.pasteboard().string(), QStringLiteral("earlier copy")) << c.name;
            }
            continue;
        }
        EXPECT_EQ(desktop.pasteboard().string(), kEnglish) << c.name;
        ASSERT_EQ(completed.size(), 1) << c.name;
        EXPECT_EQ(completed[0].value(QStringLiteral("field_state")).toString(), QLatin1String(c.fieldState))
            << c.name;
        ASSERT_FALSE(t.rig.toastLog->shown.isEmpty()) << c.name;
        const auto& toast = t.rig.toastLog->shown.back();
        if (QLatin1String(c.fieldState).startsWith(QLatin1String("sentence"))) {
            // No English in the field: a failure, saying what became of the sentence.
            EXPECT_EQ(toast.title, QStringLiteral("当前句处理失败")) << c.name;
            EXPECT_TRUE(toast.subtitle.value_or(QString()).contains(QStringLiteral("原句"))) << c.name;
            EXPECT_TRUE(toast.subtitle.value_or(QString()).endsWith(QStringLiteral("已复制到剪贴板")))
                << c.name;
        } else {
            EXPECT_EQ(toast.title, QStringLiteral("行内写入已停止 · 结果已复制")) << c.name;
            EXPECT_EQ(toast.primaryText, kEnglish) << c.name;
            EXPECT_TRUE(toast.secondaryText.value_or(QString()).endsWith(QStringLiteral("已复制到剪贴板")))
                << c.name;
            EXPECT_TRUE(toast.secondaryText.value_or(QString()).contains(QStringLiteral("英文"))) << c.name;
        }
        EXPECT_EQ(t.translator.confirmed.size(), 1) << c.name;
    }
}

// Away to another field of the same window while the request is in flight and the loading mark shows,
// and back. No other window becomes active: the field's own focus notices are all there is. Back before
// or after the reply, the field ends with the sentence as typed and nothing of ours, or with the
// English; where our marks could not be taken back the user is told once, with the English on the
// clipboard and in the history. Nothing reaches the other field, and the English is never dropped
// while a mark stays.
TEST(SentenceRealTimingTest, AwayToAnotherFieldOfTheSameWindowAndBackLeavesNoMarkUntold) {
    const auto markShown = [](SentenceRoad& t) { return t.fieldA().endsWith(QStringLiteral("..")); };
    const auto oneDot = [](SentenceRoad& t) { return t.fieldA().endsWith(QStringLiteral(" .")); };
    const auto markGone = [](SentenceRoad& t) {
        return t.rig.engine->loadingGeneration() > 0 && t.fieldA() == kTyped + u' ' &&
               t.translator.cancelled.isEmpty() && t.translator.confirmed.isEmpty();
    };
    const struct Phase {
        const char* name;
        std::function<bool(SentenceRoad&)> leaveWhen;
        bool afterAMark; ///< once a mark was shown
    } phases[] = {
        {"mark shown", markShown, false}, {"one dot", oneDot, false}, {"between two marks", markGone, true}};
    const struct Move {
        const char* name;
        bool byClick; ///< the user clicks the other field, else the application moves the focus
    } moves[] = {{"moved by the application", false}, {"a click", true}};
    const struct Return {
        const char* name;
        Nanoseconds away; ///< the model answers 2 s after the gesture
    } returns[] = {{"back before the reply", 300ms}, {"back after the reply", 4s}};
    for (const auto& phase : phases) {
        for (const auto& move : moves) {
            for (const auto& back : returns) {
                const std::string name = std::string(phase.name) + ", " + move.name + ", " + back.name;
                SentenceRoad t;
                auto& desktop = t.rig.desktop;
                auto& ax = t.rig.ax();
                desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
                const auto a = ax.textField(t.rig.editor.pid);
                const auto b = ax.addTextField(t.rig.editor.pid);
                const auto focus = [&](sim::SimAccessibility::ElementID id) {
                    if (move.byClick) {
                        desktop.keyboard().click();
                    }
                    ax.setFocusedElement(t.rig.editor.pid, id);
                };
                t.gesture(2s);
                if (phase.afterAMark) {
                    ASSERT_TRUE(t.waitFor([&] { return t.fieldA().endsWith(u'.'); })) << name;
                }
                ASSERT_TRUE(t.waitFor([&] { return phase.leaveWhen(t); }, 3s))
                    << name << ": " << t.fieldA().toStdString();
                focus(b);
                t.rig.wait(back.away);
                focus(a);
                t.rig.wait(6s);

                EXPECT_EQ(ax.text(b), QString()) << name;
                const QString field = t.fieldA();
                // Nobody else changed the field: our marks always go.
                EXPECT_TRUE(field == kTyped + u' ' || field == kEnglish + u' ')
                    << name << ": \"" << field.toStdString() << '"';
                const auto& shown = t.rig.toastLog->shown;
                const auto told = std::count_if(shown.cbegin(), shown.cend(), [](const ToastContent& toast) {
                    return toast.primaryText == kEnglish;
                });
                if (desktop.pasteboard().string() == kEnglish) {
                    EXPECT_EQ(told, 1) << name << ": told once";
                    EXPECT_EQ(t.history.rows.size(), 1) << name;
                    EXPECT_EQ(t.translator.confirmed.size(), 1) << name;
                } else {
                    EXPECT_EQ(desktop.pasteboard().string(), QStringLiteral("earlier copy")) << name;
                    EXPECT_EQ(told, 0) << name;
                    EXPECT_EQ(t.history.rows.size(), field == kEnglish + u' ' ? 1 : 0) << name;
                }
            }
        }
    }
}

// The marks left while the user was away cannot be taken back once the field changed around them (a
// key typed the moment the user is back, the application's own edit meanwhile): they stay, never erased
// blind. The command ended once, the English on the clipboard and the user told what the field held; back
// in the field, marks still there are told of again.
TEST(SentenceRealTimingTest, MarksTheFieldChangedAroundAreKeptAndTheUserToldOnce) {
    const struct {
        const char* name;
        std::function<void(SentenceRoad&)> change; ///< while away; the user is back after it
        std::function<void(SentenceRoad&)> onReturn;
    } cases[] = {
        {"a key typed on return", [](SentenceRoad&) {},
         [](SentenceRoad& t) { t.rig.desktop.keyboard().type(QStringLiteral("x")); }},
        {"the application edited the field",
         [](SentenceRoad& t) {
             t.rig.field().setBufferText(sim::SimFocusedField::kDefaultBuffer, t.fieldA() + u'!');
         },
         [](SentenceRoad&) {}},
    };
    for (const auto& c : cases) {
        SentenceRoad t;
        auto& desktop = t.rig.desktop;
        auto& ax = t.rig.ax();
        desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        const auto a = ax.textField(t.rig.editor.pid);
        const auto b = ax.addTextField(t.rig.editor.pid);
        t.gesture(2s);
        ASSERT_TRUE(t.waitFor([&] { return t.fieldA().endsWith(QStringLiteral("..")); })) << c.name;
        ax.setFocusedElement(t.rig.editor.pid, b);
        t.rig.wait(4s); // the reply came meanwhile
        c.change(t);
        ax.setFocusedElement(t.rig.editor.pid, a);
        c.onReturn(t);
        t.rig.wait(6s);

        EXPECT_EQ(ax.text(b), QString()) << c.name;
        EXPECT_TRUE(t.fieldA().startsWith(kTyped + QStringLiteral(" ..")))
            << c.name << ": \"" << t.fieldA().toStdString() << '"';
        EXPECT_EQ(desktop.pasteboard().string(), kEnglish) << c.name;
        const auto& shown = t.rig.toastLog->shown;
        ASSERT_GE(shown.size(), 1) << c.name;
        EXPECT_EQ(shown[0].primaryText, kEnglish) << c.name;
        if (shown.size() > 1) {
            EXPECT_EQ(shown.back().title, QStringLiteral("当前句处理失败")) << c.name;
            EXPECT_EQ(shown.back().subtitle, t.fieldA()) << c.name;
        }
        EXPECT_EQ(t.rig.logs.count(QStringLiteral("[sentence-command] completed")), 1) << c.name;
        EXPECT_FALSE(t.rig.logs.contains(QStringLiteral("[sentence-command] aborted"))) << c.name;
        EXPECT_EQ(t.history.rows.size(), 1) << c.name;
        EXPECT_EQ(t.translator.confirmed.size(), 1) << c.name;
        EXPECT_EQ(t.rig.logs.count(QStringLiteral("[sentence-command] loading leftover kept")), 1) << c.name;
    }
}

// The user clicks another field of the same window while the loading mark shows and stays there, maybe
// giving a command of their own, maybe leaving that one during its loading too. The marks left behind
// are never left without a word: the user is told once, right away, what each field holds; and they stay
// remembered across the later commands, so that back in each field the user finds it as typed.
TEST(SentenceRealTimingTest, MarksLeftInAFieldClickedAwayFromAreToldAndTakenBackAfterLaterCommands) {
    const QString failed = QStringLiteral("当前句处理失败");
    const struct {
        const char* name;
        bool commandThere; ///< a sentence command in the other field
        bool leftToo;      ///< the user clicks back during its loading
    } cases[] = {{"nothing more", false, false},
                 {"a command there", true, false},
                 {"a command there, left during its loading", true, true}};
    for (const auto& c : cases) {
        SentenceRoad t;
        auto& ax = t.rig.ax();
        const auto a = ax.textField(t.rig.editor.pid);
        const auto b = ax.addTextField(t.rig.editor.pid);
        const auto clickInto = [&](sim::SimAccessibility::ElementID id) {
            t.rig.desktop.keyboard().click();
            ax.setFocusedElement(t.rig.editor.pid, id);
        };
        const auto notices = [&] { return t.rig.toastLog->titles().count(failed); };
        t.gesture(10s);
        ASSERT_TRUE(t.waitFor([&] { return t.fieldA().endsWith(QStringLiteral("..")); })) << c.name;
        clickInto(b);
        t.rig.wait(2s);
        const QString left = t.fieldA();
        EXPECT_TRUE(left.startsWith(kTyped) && left.endsWith(u'.')) << c.name << ": " << left.toStdString();
        EXPECT_EQ(t.rig.toastLog->titles(), QStringList{failed}) << c.name;
        if (!t.rig.toastLog->shown.isEmpty()) {
            EXPECT_EQ(t.rig.toastLog->shown[0].subtitle, left) << c.name << ": what the field holds";
        }
        if (c.commandThere) {
            t.rig.type(kTyped);
            t.translator.answerOk(kEnglish, {}, c.leftToo ? 10s : 200ms);
            t.rig.doubleSpace();
            ASSERT_TRUE(t.waitFor([&] {
                return ax.text(b).endsWith(c.leftToo ? QStringLiteral("..") : kEnglish + u' ');
            })) << c.name
                << ": " << ax.text(b).toStdString();
        }
        if (!c.leftToo) {
            t.rig.wait(5s);
            EXPECT_EQ(t.fieldA(), left) << c.name << ": kept while the user is away";
        }
        clickInto(a);
        t.rig.wait(3s);
        EXPECT_EQ(t.fieldA(), kTyped + u' ') << c.name;
        if (c.leftToo) {
            EXPECT_EQ(notices(), 2) << c.name;
            clickInto(b);
            t.rig.wait(3s);
            EXPECT_EQ(ax.text(b), kTyped + u' ') << c.name;
        } else {
            EXPECT_EQ(notices(), 1) << c.name;
        }
        EXPECT_EQ(t.rig.logs.count(QStringLiteral("[sentence-command] loading leftover erased")),
                  c.leftToo ? 2 : 1)
            << c.name;
    }
}

// The field's application stops answering while the mark shows, the focus never leaving: once it
// answers again the marks it kept are taken back, never erased blind while it could not be read, and
// the English the field did not get is on the clipboard, the user told once. A field that does not
// answer again keeps the marks, and the user still gets the English.
TEST(SentenceRealTimingTest, AFieldThatStopsAnsweringDuringTheLoadingLosesTheMarksOnceItAnswers) {
    const struct {
        const char* name;
        Nanoseconds freezeAfter; ///< into the mark
        std::optional<Nanoseconds> length;
    } cases[] = {
        {"3 s at the mark's start", 0ms, 3s},
        {"3 s during its hold", 250ms, 3s},
        {"3 s about its erase", 600ms, 3s},
        {"for good", 250ms, std::nullopt},
    };
    for (const auto& c : cases) {
        SentenceRoad t;
        auto& desktop = t.rig.desktop;
        desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        t.gesture(2s);
        ASSERT_TRUE(t.waitFor([&] { return t.fieldA().endsWith(QStringLiteral("..")); })) << c.name;
        t.rig.wait(c.freezeAfter);
        // Every call times out, every key shows only once the process runs again.
        auto& application = t.rig.ax().application(t.rig.editor.pid);
        application.latency = 10s;
        t.echo(Source::ourKeys, 3s);
        if (c.length) {
            t.rig.wait(*c.length);
            application.latency = 0s;
            t.echo(Source::ourKeys, 0s);
            t.rig.wait(10s);
        } else {
            t.rig.wait(70s);
        }

        const QString field = t.fieldA();
        if (c.length) {
            EXPECT_TRUE(field == kTyped + u' ' || field == kEnglish + u' ')
                << c.name << ": \"" << field.toStdString() << '"';
        } else {
            EXPECT_TRUE(field.startsWith(kTyped) && !field.contains(kEnglish))
                << c.name << ": \"" << field.toStdString() << '"';
        }
        const auto& shown = t.rig.toastLog->shown;
        const auto told = std::count_if(shown.cbegin(), shown.cend(), [](const ToastContent& toast) {
            return toast.primaryText == kEnglish;
        });
        if (field != kEnglish + u' ') {
            // The English was not typed: the user has it on the clipboard and was told once.
            EXPECT_EQ(desktop.pasteboard().string(), kEnglish) << c.name;
            EXPECT_EQ(told, 1) << c.name;
            EXPECT_EQ(t.history.rows.size(), 1) << c.name;
            EXPECT_EQ(t.translator.confirmed.size(), 1) << c.name;
        }
    }
}

// A window activation while the English is read back: the focus is looked at again, and only an
// answer naming another element ends the command. A target busy with the keys just typed may answer no
// focus read for a moment; that is no focus change, and the user's clipboard stays theirs.
TEST(SentenceRealTimingTest, AnActivationDuringTheReadBackEndsTheCommandOnlyWhenTheFocusMoved) {
    const ValueRead slow{AXError::cannotComplete, std::nullopt};
    const struct {
        const char* name;
        bool moved; ///< else the focus reads cannot answer for a moment
    } cases[] = {{"focus reads too slow to answer", false}, {"focus moved to another field", true}};
    for (const auto& c : cases) {
        SentenceRoad t;
        auto& desktop = t.rig.desktop;
        auto& ax = desktop.accessibility();
        desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        const auto field = ax.textField(t.rig.editor.pid);
        const auto elsewhere = ax.addTextField(t.rig.editor.pid);
        bool activated = false;
        // At the first focus read once the English is all in, before the read-back has seen it.
        ax.setCallObserver([&](const sim::SimAccessibility::Call& call) {
            if (activated || call.attribute != ax::kFocusedUIElement || t.fieldA() != kEnglish + u' ') {
                return;
            }
            activated = true;
            if (c.moved) {
                ax.setFocusedElement(t.rig.editor.pid, elsewhere);
            } else {
                ax.overrideSystemWideAttribute(ax::kFocusedUIElement, slow);
                ax.overrideApplicationAttribute(t.rig.editor.pid, ax::kFocusedUIElement, slow);
            }
            desktop.activate(t.rig.editor.pid);
        });
        t.gesture(600ms);
        ASSERT_TRUE(t.waitFor([&] { return activated; })) << c.name << ": " << t.fieldA().toStdString();
        t.rig.wait(1ms); // the activation notice is handled
        if (!c.moved) {
            ax.overrideSystemWideAttribute(ax::kFocusedUIElement,
                                           ValueRead{AXError::success, ax.handle(field)});
        }
        t.rig.wait(3s);
        EXPECT_EQ(t.fieldA(), kEnglish + u' ') << c.name;
        EXPECT_EQ(ax.text(elsewhere), QString()) << c.name;
        const auto aborted = t.rig.logs.contexts(QStringLiteral("[sentence-command] aborted"));
        const auto completed = t.rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        ASSERT_EQ(completed.size(), 1) << c.name;
        // One end: the focus change is named in the line that ends the command.
        EXPECT_TRUE(aborted.isEmpty()) << c.name;
        if (c.moved) {
            EXPECT_EQ(completed[0].value(QStringLiteral("reason")).toString(),
                      QStringLiteral("focus_change"));
            EXPECT_EQ(completed[0].value(QStringLiteral("field_state")).toString(),
                      QStringLiteral("english_typed_unverified"));
            EXPECT_EQ(desktop.pasteboard().string(), kEnglish);
        } else {
            EXPECT_EQ(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
            EXPECT_EQ(desktop.pasteboard().string(), QStringLiteral("earlier copy"));
        }
    }
}

// The field's application, busy with the English being typed, answers no focus read for a while; the
// desktop keeps it in front. The keys go on meanwhile and the English lands whole, read back. When the
// focus reads never answer again, the keys stop after a few seconds: the log says why, and the user has
// the English on the clipboard and is told.
TEST(SentenceRealTimingTest, FocusReadsUnansweredWhileTheEnglishIsTypedStopTheKeysOnlyAfterAWhile) {
    const ValueRead slow{AXError::cannotComplete, std::nullopt};
    // Long enough to be still typing when the unanswered reads reach their limit.
    const QString english =
        QStringLiteral("I want to eat an apple, a pear and two plums today. ").repeated(10) +
        QStringLiteral("Then we go.");
    const struct {
        const char* name;
        std::optional<Nanoseconds> unanswered;
    } cases[] = {{"for a moment", 900ms}, {"for good", std::nullopt}};
    for (const auto& c : cases) {
        SentenceRoad t;
        auto& desktop = t.rig.desktop;
        auto& ax = desktop.accessibility();
        desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        const auto field = ax.textField(t.rig.editor.pid);
        t.rig.type(kTyped);
        t.translator.answerOk(english, {QStringLiteral("stl-1")}, 600ms);
        t.rig.doubleSpace();
        ASSERT_TRUE(t.waitFor([&] { return t.rig.engine->lastReplaceProgress().typed > 3; }, 5s)) << c.name;
        ax.overrideSystemWideAttribute(ax::kFocusedUIElement, slow);
        ax.overrideApplicationAttribute(t.rig.editor.pid, ax::kFocusedUIElement, slow);
        if (c.unanswered) {
            t.rig.wait(*c.unanswered);
            ax.overrideSystemWideAttribute(ax::kFocusedUIElement,
                                           ValueRead{AXError::success, ax.handle(field)});
        }
        t.rig.wait(20s);

        const auto stopped = t.rig.logs.contexts(QStringLiteral("[inline-validation] rejected"));
        const auto completed = t.rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        ASSERT_EQ(completed.size(), 1) << c.name;
        if (c.unanswered) {
            EXPECT_EQ(t.fieldA(), english + u' ') << c.name;
            EXPECT_TRUE(stopped.isEmpty()) << c.name;
            EXPECT_EQ(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
            EXPECT_TRUE(completed[0].value(QStringLiteral("read_back")).toBool());
            EXPECT_EQ(desktop.pasteboard().string(), QStringLiteral("earlier copy"));
            EXPECT_TRUE(t.rig.toastLog->shown.isEmpty());
            continue;
        }
        ASSERT_FALSE(stopped.isEmpty());
        EXPECT_EQ(stopped[0].value(QStringLiteral("phase")).toString(), QStringLiteral("replacement_key"));
        EXPECT_EQ(stopped[0].value(QStringLiteral("reason")).toString(), QStringLiteral("focus_unanswered"));
        EXPECT_GE(stopped[0].value(QStringLiteral("unanswered_ms")).toInt(), 3000);
        EXPECT_NE(t.fieldA(), english + u' ');
        EXPECT_EQ(completed[0].value(QStringLiteral("field_state")).toString(),
                  QStringLiteral("english_partly_typed"));
        EXPECT_EQ(desktop.pasteboard().string(), english);
        const auto& shown = t.rig.toastLog->shown;
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].primaryText, english);
    }
}

TEST(SentenceRealTimingTest, InputThatInterruptsTheLoadingIsNeverBackspacedAway) {
    const struct {
        const char* name;
        std::function<void(DesktopRig&)> interrupt;
        std::function<QString(const QString& before)> expected;
    } cases[] = {
        // The user's key shows 20 ms late: a backspace of ours would delete it instead of a dot.
        {"a key", [](DesktopRig& r) { r.desktop.keyboard().type(QStringLiteral("x")); },
         [](const QString& before) { return before + QLatin1Char('x'); }},
        // A click that moves the caret leaves the field as it is.
        {"a click",
         [](DesktopRig& r) {
             r.desktop.keyboard().click();
             r.field().select(0, 0);
         },
         [](const QString& before) { return before; }},
    };
    for (const auto& c : cases) {
        SentenceRoad t;
        t.echo(Source::physicalKeys, 20ms);
        t.gesture(10s);
        ASSERT_TRUE(t.waitFor([&] { return t.fieldA().endsWith(QStringLiteral("..")); })) << c.name;
        const QString before = t.fieldA();
        const int posted = t.rig.desktop.keyPoster().postedKeyPresses();
        c.interrupt(t.rig);
        t.rig.wait(3s);
        EXPECT_EQ(t.fieldA(), c.expected(before)) << c.name;
        EXPECT_EQ(t.rig.desktop.keyPoster().postedKeyPresses(), posted) << c.name << ": nothing posted";
        EXPECT_TRUE(t.history.rows.isEmpty()) << c.name;
    }
}

TEST(SentenceRealTimingTest, EscapeErasesTheMarkOnlyFromAnUnchangedField) {
    const struct {
        const char* name;
        std::function<bool(const QString& field)> pressWhen;
    } cases[] = {
        {"mark shown", [](const QString& f) { return f.endsWith(QStringLiteral("..")); }},
        // Right after the loop's first erasing backspace, inside its pause.
        {"pause after a backspace", [](const QString& f) { return f.endsWith(QStringLiteral(" .")); }},
    };
    for (const auto& c : cases) {
        SentenceRoad t;
        t.gesture(10s);
        ASSERT_TRUE(t.waitFor([&] { return t.fieldA().endsWith(QStringLiteral("..")); })) << c.name;
        ASSERT_TRUE(t.waitFor([&] { return c.pressWhen(t.fieldA()); })) << c.name;
        t.rig.desktop.keyboard().press(keys::kEscape);
        t.rig.wait(3s);
        EXPECT_EQ(t.fieldA(), kTyped + QLatin1Char(' ')) << c.name << ": no stray dot";
        EXPECT_TRUE(t.rig.engine->loadingCharactersOnScreen().isEmpty()) << c.name;
    }
}

TEST(SentenceRealTimingTest, OurKeysShownLateAreWaitedForNotGivenUp) {
    for (const auto delay : {120ms, 300ms}) {
        SentenceRoad t;
        t.rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        t.echo(Source::ourKeys, delay);
        t.gesture(3s);
        t.rig.wait(10s);
        EXPECT_EQ(t.fieldA(), kEnglish + QLatin1Char(' ')) << delay.count() << " ms";
        EXPECT_EQ(t.rig.logs.count(kRejected), 0) << delay.count() << " ms";
        EXPECT_TRUE(t.rig.toastLog->shown.isEmpty()) << delay.count() << " ms";
        EXPECT_EQ(t.rig.desktop.pasteboard().string(), QStringLiteral("earlier copy")) << delay.count();
        ASSERT_EQ(t.history.rows.size(), 1) << delay.count() << " ms";
        EXPECT_EQ(t.history.rows[0].translation, kEnglish);
        EXPECT_EQ(t.translator.confirmed.size(), 1) << delay.count() << " ms";
    }
}

// A field that shows every key late, the user's too: the gesture's spaces may still be on their way
// when the field is first read, and the sentence is read again until it holds still, not refused as a
// field that changed.
TEST(SentenceRealTimingTest, AFieldShowingTheUsersKeysLateStillGetsTheEnglish) {
    for (const auto delay : {250ms, 300ms, 350ms, 450ms}) {
        SentenceRoad t;
        t.echo(Source::physicalKeys, delay);
        t.echo(Source::ourKeys, delay);
        t.gesture(1s);
        t.rig.wait(10s);
        EXPECT_EQ(t.fieldA(), kEnglish + QLatin1Char(' ')) << delay.count() << " ms";
        EXPECT_FALSE(t.rig.logs.contains(QStringLiteral("[ax-resolver] prepared target rejected")))
            << delay.count() << " ms";
        EXPECT_TRUE(t.rig.toastLog->shown.isEmpty()) << delay.count() << " ms";
        EXPECT_EQ(t.history.rows.size(), 1) << delay.count() << " ms";
    }
}

/// The selection translation when the application copies late.
TEST(HotkeyRealTimingTest, SecondPressWhileTheFirstCopyIsOnItsWayPastesOnlyItsOwnResult) {
    VirtualClock clock;
    WordFlowRig rig{clock};
    rig.start();
    rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    rig.field().setEchoDelay(clock, Source::copy, 400ms);
    rig.flows.select(QStringLiteral("Hi nihao there"), QStringLiteral("nihao"));
    TranslationOutput output;
    output.text = QStringLiteral("Hello");
    output.chineseTranslation = QStringLiteral("你好");
    output.settlementIDs = {QStringLiteral("stl-hotkey")};
    rig.commandModel.answer(TranslationOutcome::ok(output), 200ms);

    rig.flows.doubleTapCommand();
    rig.flows.doubleTapCommand(); // before the first copy has landed
    rig.wait(5s);

    EXPECT_EQ(rig.field().text(), QStringLiteral("Hi Hello there"));
    EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("Hello"));
    EXPECT_EQ(rig.commandModel.requests.size(), 1);
    EXPECT_EQ(rig.commandModel.confirmed.size(), 1);
    ASSERT_EQ(rig.history.rows.size(), 1);
    EXPECT_EQ(rig.history.rows[0].original, QStringLiteral("nihao"));
    EXPECT_EQ(rig.history.rows[0].translation, QStringLiteral("Hello"));
}

} // namespace
