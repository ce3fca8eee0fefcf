#include "platform/x11/LateKeyPacing.h"

#include "core/async/VirtualClock.h"
#include "platform/AXAttribute.h"
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::sim;
using namespace std::chrono_literals;
using quill::x11::KeyLanding;
using quill::x11::LateKeyPacing;

namespace {

class LateKeyPacingFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        late = desktop.launch(QStringLiteral("org.example.QtEditor"), QStringLiteral("Qt editor"));
        other = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop.accessibility().setCallObserver([this](const SimAccessibility::Call& call) {
            if (call.operation == QLatin1String("copy") && call.attribute == ax::kSelectionMark) {
                caretReads += 1;
                if (caretReads == moveCaretAtRead) {
                    // The application gets round to the key it got.
                    desktop.focusedField().setText(desktop.focusedField().text() + QLatin1Char('x'));
                }
            }
        });
    }

    /// Paces only the application that hands its keys on late; `echoWait` bounds each wait.
    std::unique_ptr<LateKeyPacing> pacing(std::chrono::milliseconds echoWait = 2s,
                                          std::chrono::milliseconds lookAgainAfter = 1h) {
        auto result = std::make_unique<LateKeyPacing>(
            LateKeyPacing::Timing{
                .echoWait = echoWait, .readTimeout = 250ms, .lookAgainAfter = lookAgainAfter},
            [pid = late.pid](std::int64_t process) { return process == pid; },
            [pid = late.pid](std::int64_t process) { return process == pid; });
        result->setAccessibility(&desktop.accessibility());
        return result;
    }

    /// A key press as the poster makes it: before it, whether it went out, then the wait for it.
    static void press(LateKeyPacing& pacing, bool editsText = true, bool sent = true) {
        pacing.beforePress(editsText ? KeyLanding::typesText : KeyLanding::harmless);
        pacing.afterPress(sent);
        pacing.awaitShown();
    }

    [[nodiscard]] long long focusReads() {
        const auto& calls = desktop.accessibility().calls();
        return std::count_if(calls.begin(), calls.end(), [](const SimAccessibility::Call& call) {
            return call.attribute == ax::kFocusedUIElement;
        });
    }

    VirtualClock clock;
    SimDesktop desktop{clock};
    RunningApplication late;
    RunningApplication other;
    int caretReads = 0;
    int moveCaretAtRead = -1;
};

TEST_F(LateKeyPacingFieldTest, AnEditingKeyThatWentOutWaitsUntilTheFieldShowsIt) {
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing();
    paced->typingChanged(true);

    // A key that edits nothing, or one the desktop withheld, shows nothing to wait for.
    const int readsBefore = caretReads;
    press(*paced, false);
    press(*paced, false, false);
    EXPECT_EQ(caretReads, readsBefore);
    press(*paced, true, false);
    EXPECT_LE(caretReads, readsBefore + 1) << "only the caret as the key went out is read";

    // The user's click moved the caret since: the key's edit is seen against the caret as it went out,
    // and the wait lasts until the third read, where the field shows the key.
    desktop.focusedField().setText(QStringLiteral("ab"), 0);
    paced->beforePress(KeyLanding::typesText);
    paced->afterPress(true);
    const int readsAfterPress = caretReads;
    moveCaretAtRead = readsAfterPress + 3;
    paced->awaitShown();
    EXPECT_EQ(caretReads, readsAfterPress + 3);
}

TEST_F(LateKeyPacingFieldTest, TheFieldIsReadByItsCaretAloneNeverByItsText) {
    // A long document is slow to hand over its text: each look at the paced field asks for the caret
    // alone, so that it costs as little in a long document as in a short one.
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("wo xiang"));
    const auto paced = pacing();
    paced->typingChanged(true);
    for (int key = 0; key < 3; ++key) {
        moveCaretAtRead = caretReads + 2;
        press(*paced);
    }
    paced->typingChanged(false);

    EXPECT_GE(caretReads, 6) << "each key was awaited";
    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("wo xiangxxx"));
    const auto& calls = desktop.accessibility().calls();
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const SimAccessibility::Call& call) {
        return call.attribute == ax::kValue || call.attribute == ax::kSelectedTextRange;
    }));
}

TEST_F(LateKeyPacingFieldTest, WhileTheFieldReportsNoChangeItsCaretIsReadOnlyNowAndThen) {
    // Each read costs the application time it would spend on our key: between its reports of a change
    // the wait reads seldom, not at every poll.
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("wo xiang"));
    const auto paced = pacing(200ms);
    paced->typingChanged(true);
    paced->beforePress(KeyLanding::typesText);
    paced->afterPress(true);
    const int readsBefore = caretReads;
    paced->awaitShown(); // the field never shows the key
    const int reads = caretReads - readsBefore;
    EXPECT_GE(reads, 2);
    EXPECT_LE(reads, 200 / static_cast<int>(quill::x11::FocusedFieldEcho::kQuietRead.count()) + 3)
        << "polled every 2 ms, it would read about a hundred times";
}

TEST_F(LateKeyPacingFieldTest, ARunOfBackspacesIsAwaitedOnceUntilTheFieldShowsTheLast) {
    struct Case {
        const char* name;
        AXRange caret; ///< before the run, in "wo xiang" (8 characters)
        int backspaces;
        bool userPressed;
        int readsToShow; ///< the field shows one more backspace at each caret read of the wait
    };
    const Case cases[] = {
        {"at the end", {8, 0}, 5, false, 5},
        {"a selection first", {4, 4}, 3, false, 3},
        {"more than the field holds", {2, 0}, 4, false, 2},
        {"the user pressed meanwhile: any change shows", {8, 0}, 5, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Once the run went out, the application handles its keys in order, one more at each read.
        int handled = -1;
        desktop.accessibility().setCallObserver([&](const SimAccessibility::Call& call) {
            if (call.operation != QLatin1String("copy") || call.attribute != ax::kSelectionMark) {
                return;
            }
            caretReads += 1;
            if (handled < 0 || handled == c.backspaces) {
                return;
            }
            auto& field = desktop.focusedField();
            const qsizetype start = field.selectionStart();
            const qsizetype length = field.selectionLength();
            const qsizetype from = length > 0 ? start : std::max<qsizetype>(0, start - 1);
            QString text = field.text();
            field.setText(text.remove(from, start + length - from), from);
            handled += 1;
        });
        desktop.activate(late.pid);
        desktop.focusedField().setText(QStringLiteral("wo xiang"));
        desktop.focusedField().select(c.caret.location, c.caret.length);
        const auto paced = pacing();
        paced->typingChanged(true);
        const int readsBefore = caretReads;
        for (int i = 0; i < c.backspaces; ++i) {
            paced->beforePress(KeyLanding::erases);
            paced->afterPress(true);
        }
        EXPECT_EQ(caretReads, readsBefore + 1) << "only the caret before the run is read";

        handled = 0;
        const int readsAfterRun = caretReads;
        paced->awaitShown(c.userPressed);
        EXPECT_EQ(caretReads, readsAfterRun + c.readsToShow);
        paced->typingChanged(false);
    }
}

TEST_F(LateKeyPacingFieldTest, AFocusReadTooSlowToDecideIsTriedAgainAtTheNextPress) {
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    auto& app = desktop.accessibility().application(late.pid);
    const auto paced = pacing();

    // The run's first look runs into its time-out under load: its first key goes out unpaced, and the
    // next press, a backspace that asks nothing of the run (no new character), looks again.
    app.latency = 1s;
    paced->typingChanged(true);
    press(*paced);
    app.latency = 0s;
    paced->beforePress(KeyLanding::typesText);
    paced->afterPress(true);
    const int readsAfterPress = caretReads;
    moveCaretAtRead = readsAfterPress + 2;
    paced->awaitShown();
    EXPECT_EQ(focusReads(), 2);
    EXPECT_EQ(caretReads, readsAfterPress + 2) << "the second key waits for its echo";

    // A bus that stays slow is asked three times in a run, not at every key.
    paced->typingChanged(false);
    moveCaretAtRead = -1;
    app.latency = 1s;
    desktop.accessibility().clearCalls();
    for (int i = 0; i < 5; ++i) {
        paced->typingChanged(true);
        press(*paced);
    }
    EXPECT_EQ(focusReads(), 3);
}

// A window that answers nothing over accessibility (a terminal) while a look across the desktop runs out
// of time in the other applications' trees: with the window system naming its process, which is not
// paced, a run asks nothing at all, however often the poster says a character is coming.
TEST_F(LateKeyPacingFieldTest, AWindowThatAnswersNothingCostsNoLook) {
    const auto terminal = desktop.launch(QStringLiteral("org.example.Terminal"), QStringLiteral("Terminal"));
    desktop.accessibility().application(terminal.pid).answers = false;
    desktop.accessibility().overrideSystemWideAttribute(ax::kFocusedUIElement,
                                                        {AXError::cannotComplete, std::nullopt});
    desktop.activate(terminal.pid);
    const auto paced = pacing();
    paced->setFocusedProcess([&] { return std::optional<std::int64_t>(terminal.pid); });
    for (int run = 0; run < 2; ++run) {
        desktop.accessibility().clearCalls();
        for (int i = 0; i < 5; ++i) {
            paced->typingChanged(true);
            press(*paced);
        }
        paced->typingChanged(false);
        EXPECT_EQ(focusReads(), 0) << "run " << run;
    }
    EXPECT_EQ(caretReads, 0);
}

TEST_F(LateKeyPacingFieldTest, TheFieldIsForgottenWhenTheRunEnds) {
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing(50ms);
    paced->typingChanged(true);
    paced->beforePress(KeyLanding::typesText);
    paced->afterPress(true);
    moveCaretAtRead = caretReads + 1;
    paced->awaitShown();
    paced->typingChanged(false);

    // The next run types into another application, whose first look at the focus is too slow to tell:
    // nothing of the run before paces it.
    desktop.activate(other.pid);
    desktop.focusedField().setText(QStringLiteral("cd"));
    desktop.accessibility().application(other.pid).latency = 1s;
    const int readsBefore = caretReads;
    paced->typingChanged(true);
    press(*paced);
    EXPECT_EQ(caretReads, readsBefore);
}

TEST_F(LateKeyPacingFieldTest, ARunThatSentNoKeyForAWhileLooksAtTheFocusAgain) {
    // The poster's run goes on over a short pause: the next conversion, in another window, may follow
    // before it ends. The field of the one before (closed since) must not pace it.
    for (const auto& [lookAgainAfter, looks] : {std::pair<std::chrono::milliseconds, int>{1h, 1}, {0ms, 2}}) {
        desktop.activate(late.pid);
        desktop.focusedField().setText(QStringLiteral("ab"));
        desktop.accessibility().clearCalls();
        const auto paced = pacing(2s, lookAgainAfter);
        paced->typingChanged(true);
        paced->beforePress(KeyLanding::harmless);
        paced->afterPress(true);
        desktop.activate(other.pid);
        paced->typingChanged(true);
        paced->beforePress(KeyLanding::typesText);
        paced->afterPress(true);
        EXPECT_EQ(focusReads(), looks) << lookAgainAfter.count();
        paced->typingChanged(false);
    }
}

TEST_F(LateKeyPacingFieldTest, AFieldThatNoLongerAnswersIsLookedForAgain) {
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing();
    paced->typingChanged(true);
    paced->beforePress(KeyLanding::harmless);
    paced->afterPress(true);
    ASSERT_EQ(focusReads(), 1);

    // The window of the field the run decided on closed; the keys now go to a field of a new one.
    (void)desktop.accessibility().recreateTextField(late.pid);
    paced->beforePress(KeyLanding::typesText);
    EXPECT_EQ(focusReads(), 2);
    paced->afterPress(true);
    moveCaretAtRead = caretReads + 2;
    paced->awaitShown();
    EXPECT_EQ(caretReads, moveCaretAtRead) << "the wait reads the new field, which shows the key";
}

TEST_F(LateKeyPacingFieldTest, BackspacesGoTogetherOnlyWhereThePacedApplicationTakesThemSo) {
    for (const bool together : {true, false}) {
        LateKeyPacing paced(
            LateKeyPacing::Timing{}, [pid = late.pid](std::int64_t process) { return process == pid; },
            [together](std::int64_t) { return together; });
        paced.setAccessibility(&desktop.accessibility());
        desktop.activate(late.pid);
        paced.typingChanged(true);
        EXPECT_EQ(paced.takesBackspacesTogether(), together);
        paced.typingChanged(false);

        // Keys that are not paced are not awaited at all.
        desktop.activate(other.pid);
        paced.typingChanged(true);
        EXPECT_TRUE(paced.takesBackspacesTogether());
        paced.typingChanged(false);
    }
}

TEST_F(LateKeyPacingFieldTest, AFieldThatDidNotShowAKeyLeavesTheRestOfTheRunUnpaced) {
    // A terminal may never show a key where accessibility reads its caret: one wait is lost, not one
    // at every pause of the run.
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing(20ms, 0ms);
    paced->typingChanged(true);
    press(*paced);
    const int readsAfterTheWait = caretReads;
    for (int i = 0; i < 3; ++i) {
        paced->typingChanged(true);
        press(*paced);
    }
    EXPECT_EQ(caretReads, readsAfterTheWait + 3) << "each look reads the caret once, and nothing waits";

    // The next run gives the field its chance again.
    paced->typingChanged(false);
    paced->typingChanged(true);
    paced->beforePress(KeyLanding::typesText);
    paced->afterPress(true);
    moveCaretAtRead = caretReads + 2;
    paced->awaitShown();
    EXPECT_EQ(caretReads, moveCaretAtRead);
}

} // namespace
