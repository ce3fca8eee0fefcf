#include "platform/x11/LateKeyPacing.h"

#include "core/async/VirtualClock.h"
#include "platform/AXAttribute.h"
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::sim;
using namespace std::chrono_literals;
using quill::x11::LateKeyPacing;

namespace {

class LateKeyPacingFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        late = desktop.launch(QStringLiteral("org.example.QtEditor"), QStringLiteral("Qt editor"));
        other = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop.accessibility().setCallObserver([this](const SimAccessibility::Call& call) {
            if (call.operation == QLatin1String("copy") && call.attribute == ax::kSelectedTextRange) {
                caretReads += 1;
                if (caretReads == moveCaretAtRead) {
                    // The application gets round to the key it got.
                    desktop.focusedField().setText(desktop.focusedField().text() + QLatin1Char('x'));
                }
            }
        });
    }

    /// Paces only the application that hands its keys on late; `echoWait` bounds each wait.
    std::unique_ptr<LateKeyPacing> pacing(std::chrono::milliseconds echoWait = 2s) {
        auto result = std::make_unique<LateKeyPacing>(
            LateKeyPacing::Timing{.echoWait = echoWait, .readTimeout = 250ms},
            [pid = late.pid](std::int64_t process) { return process == pid; });
        result->setAccessibility(&desktop.accessibility());
        return result;
    }

    /// A key press as the poster makes it: before it, whether it went out, then the wait for it.
    static void press(LateKeyPacing& pacing, bool editsText = true, bool sent = true) {
        pacing.beforePress(editsText);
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
    paced->beforePress(true);
    paced->afterPress(true);
    const int readsAfterPress = caretReads;
    moveCaretAtRead = readsAfterPress + 3;
    paced->awaitShown();
    EXPECT_EQ(caretReads, readsAfterPress + 3);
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
    paced->beforePress(true);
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

TEST_F(LateKeyPacingFieldTest, TheFieldIsForgottenWhenTheRunEnds) {
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing(50ms);
    paced->typingChanged(true);
    paced->beforePress(true);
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

} // namespace
