#include "platform/x11/KeyEchoPacing.h"

#include "core/async/VirtualClock.h"
#include "platform/AXAttribute.h"
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::sim;
using namespace std::chrono_literals;
using quill::x11::KeyEchoPacing;

namespace {

class KeyEchoPacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        office = desktop.launch(QStringLiteral("org.libreoffice.LibreOffice"), QStringLiteral("LibreOffice"));
        editor = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop.accessibility().setCallObserver([this](const SimAccessibility::Call& call) {
            if (call.operation == QLatin1String("copy") && call.attribute == ax::kSelectionMark) {
                caretReads += 1;
                if (caretReads == moveCaretAtRead) {
                    // The application shows the key it got.
                    desktop.focusedField().setText(desktop.focusedField().text() + QLatin1Char('x'));
                }
            }
        });
    }

    /// Paces only the office process; `echoWait` bounds each wait.
    std::unique_ptr<KeyEchoPacing> pacing(std::chrono::milliseconds echoWait,
                                          std::chrono::milliseconds lookAgainAfter = 1h) {
        auto result = std::make_unique<KeyEchoPacing>(
            KeyEchoPacing::Timing{
                .echoWait = echoWait, .readTimeout = 250ms, .lookAgainAfter = lookAgainAfter},
            [pid = office.pid](std::int64_t process) { return process == pid; });
        result->setAccessibility(&desktop.accessibility());
        return result;
    }

    [[nodiscard]] long long focusReads() {
        const auto& calls = desktop.accessibility().calls();
        return std::count_if(calls.begin(), calls.end(), [](const SimAccessibility::Call& call) {
            return call.attribute == ax::kFocusedUIElement;
        });
    }

    /// Presses a key that edits the field, as the poster does.
    static void press(KeyEchoPacing& pacing, bool editsText = true, bool sent = true) {
        pacing.beforePress(editsText);
        pacing.afterPress(sent);
    }

    /// Two presses into the office's field whose first look read too slowly to decide: the second looked
    /// again and found the field, so the key after it waits for its echo.
    void expectTheSecondPressDecided(KeyEchoPacing& paced) {
        EXPECT_EQ(focusReads(), 2);
        const int readsBefore = caretReads;
        moveCaretAtRead = readsBefore + 3;
        paced.beforePress(true);
        EXPECT_EQ(caretReads, readsBefore + 3) << "the key after the second press waits for its echo";
    }

    /// A new run whose reads `staySlow` keeps too slow to answer: looked at three times, not at every key.
    void expectThreeLooksInASlowRun(KeyEchoPacing& paced, const std::function<void()>& staySlow) {
        paced.runEnded();
        moveCaretAtRead = -1;
        staySlow();
        desktop.accessibility().clearCalls();
        for (int i = 0; i < 5; ++i) {
            press(paced);
        }
        EXPECT_EQ(focusReads(), 3);
    }

    VirtualClock clock;
    SimDesktop desktop{clock};
    RunningApplication office;
    RunningApplication editor;
    int caretReads = 0;
    int moveCaretAtRead = -1;
};

TEST_F(KeyEchoPacingTest, APacedFieldHoldsTheNextKeyUntilItsCaretMoves) {
    desktop.activate(office.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing(5s);

    press(*paced);
    const int readsBefore = caretReads;
    // The caret moves only at the third read of the wait: released by it, long before the echo wait.
    moveCaretAtRead = readsBefore + 3;
    paced->beforePress(true);
    EXPECT_EQ(caretReads, readsBefore + 3);

    // A press the desktop withheld shows nothing to wait for, nor does a key that edits nothing.
    moveCaretAtRead = -1;
    paced->afterPress(false);
    const int readsAfterWithheld = caretReads;
    press(*paced, false);
    press(*paced, false);
    EXPECT_EQ(caretReads, readsAfterWithheld);
}

TEST_F(KeyEchoPacingTest, AFieldThatNeverShowsTheKeyHoldsTheNextOneOnlyForTheEchoWait) {
    desktop.activate(office.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing(20ms);

    press(*paced);
    const int readsBefore = caretReads;
    press(*paced); // returns once the wait ran out
    EXPECT_GT(caretReads, readsBefore);
    // The wait that ran out is over: the key after the next one waits again, but only once.
    const int readsAfterTimeout = caretReads;
    moveCaretAtRead = caretReads + 1;
    paced->beforePress(true);
    EXPECT_EQ(caretReads, readsAfterTimeout + 1);
}

TEST_F(KeyEchoPacingTest, AFocusReadTooSlowToDecideIsTriedAgainAtTheNextPress) {
    desktop.activate(office.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    auto& app = desktop.accessibility().application(office.pid);
    const auto paced = pacing(5s);

    // The first read runs into its time-out under load; the second, at the next press, finds the field.
    app.latency = 1s;
    press(*paced);
    app.latency = 0s;
    press(*paced);
    expectTheSecondPressDecided(*paced);

    // A bus that stays slow is asked three times in a run, not at every key.
    expectThreeLooksInASlowRun(*paced, [&app] { app.latency = 1s; });
}

// A caret read too slow to answer is no answer: the field may well be the office's, and the next press
// looks again, within the run's looks.
TEST_F(KeyEchoPacingTest, ACaretReadTooSlowToDecideIsTriedAgainAtTheNextPress) {
    desktop.activate(office.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    auto& app = desktop.accessibility().application(office.pid);
    int slowCaretReads = 1;
    desktop.accessibility().setCallObserver([&](const SimAccessibility::Call& call) {
        const bool caret = call.operation == QLatin1String("copy") && call.attribute == ax::kSelectionMark;
        app.latency = caret && slowCaretReads-- > 0 ? 1s : 0s;
        if (caret) {
            caretReads += 1;
            if (caretReads == moveCaretAtRead) {
                desktop.focusedField().setText(desktop.focusedField().text() + QLatin1Char('x'));
            }
        }
    });
    const auto paced = pacing(5s);

    press(*paced);
    press(*paced);
    expectTheSecondPressDecided(*paced);

    // A caret that stays slow is asked within the run's looks, not at every key.
    expectThreeLooksInASlowRun(*paced, [&slowCaretReads] { slowCaretReads = 100; });
}

// The run's keys go on over a short pause: a conversion in another window that follows one in the office
// soon after belongs to the same run, and the office's field must not pace it (nor hold its keys for an
// echo that never comes). A key that went out counts as the run's latest.
TEST_F(KeyEchoPacingTest, ARunThatSentNoKeyForAWhileLooksAtTheFocusAgain) {
    for (const auto& [lookAgainAfter, looks] : {std::pair<std::chrono::milliseconds, int>{1h, 1}, {0ms, 2}}) {
        desktop.activate(office.pid);
        desktop.focusedField().setText(QStringLiteral("ab"));
        desktop.accessibility().clearCalls();
        const auto paced = pacing(20ms, lookAgainAfter);
        press(*paced, false);
        desktop.activate(editor.pid);
        press(*paced);
        EXPECT_EQ(focusReads(), looks) << lookAgainAfter.count();
        const int readsBefore = caretReads;
        paced->beforePress(true);
        EXPECT_EQ(caretReads > readsBefore, looks == 1) << "only the office's field is awaited";
        paced->runEnded();
    }
}

// A window that answers nothing over accessibility (a terminal) while a look across the desktop runs out
// of time in the other applications' trees: with the window system naming the focused window's process,
// which is not paced, a run asks nothing at all; it does not walk the desktop at each press.
TEST_F(KeyEchoPacingTest, AWindowThatAnswersNothingCostsNoLook) {
    const auto terminal = desktop.launch(QStringLiteral("org.example.Terminal"), QStringLiteral("Terminal"));
    desktop.accessibility().application(terminal.pid).answers = false;
    desktop.accessibility().overrideSystemWideAttribute(ax::kFocusedUIElement,
                                                        {AXError::cannotComplete, std::nullopt});
    desktop.activate(terminal.pid);
    const auto paced = pacing(5s);
    paced->setFocusedProcess([&] { return std::optional<std::int64_t>(terminal.pid); });
    for (int run = 0; run < 2; ++run) {
        desktop.accessibility().clearCalls();
        for (int i = 0; i < 5; ++i) {
            press(*paced);
        }
        EXPECT_EQ(focusReads(), 0) << "run " << run;
        paced->runEnded();
    }
    EXPECT_EQ(caretReads, 0);
}

// With the window system naming the office, its field is still paced, and a read of it too slow to
// answer still decides nothing.
TEST_F(KeyEchoPacingTest, TheFocusedWindowsFieldIsStillPacedWhenItsProcessIsNamed) {
    desktop.activate(office.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    auto& app = desktop.accessibility().application(office.pid);
    const auto paced = pacing(5s);
    paced->setFocusedProcess([this] { return std::optional<std::int64_t>(office.pid); });

    app.latency = 1s;
    press(*paced);
    app.latency = 0s;
    press(*paced);
    expectTheSecondPressDecided(*paced);
}

TEST_F(KeyEchoPacingTest, TheCaretIsReadAgainBeforeAnEditingKey) {
    desktop.activate(office.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing(5s);

    // A key that edits nothing decides on the field; then the user's click moves the caret.
    press(*paced, false);
    desktop.focusedField().setText(QStringLiteral("ab"), 0);
    press(*paced);
    // The wait measures from where the caret was when the key went out, not from before the click.
    const int readsBefore = caretReads;
    moveCaretAtRead = readsBefore + 3;
    paced->beforePress(true);
    EXPECT_EQ(caretReads, readsBefore + 3);
}

TEST_F(KeyEchoPacingTest, OtherApplicationsAreNotSlowed) {
    desktop.activate(editor.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing(5s);
    for (int i = 0; i < 5; ++i) {
        press(*paced);
    }
    EXPECT_EQ(caretReads, 0);

    // Once the office application has the focus, the next run is paced.
    paced->runEnded();
    desktop.activate(office.pid);
    press(*paced);
    moveCaretAtRead = caretReads + 1;
    paced->beforePress(true);
    EXPECT_GT(caretReads, 0);

    // Without accessibility nothing is paced.
    paced->runEnded();
    paced->setAccessibility(nullptr);
    caretReads = 0;
    press(*paced);
    press(*paced);
    EXPECT_EQ(caretReads, 0);
}

} // namespace
