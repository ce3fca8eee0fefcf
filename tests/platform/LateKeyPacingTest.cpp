#include "platform/x11/LateKeyPacing.h"

#include "core/async/VirtualClock.h"
#include "platform/AXAttribute.h"
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace quill;
using namespace quill::sim;
using namespace std::chrono_literals;
using quill::x11::KeyEdit;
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
                if (const auto shown = shows.find(caretReads); shown != shows.end()) {
                    desktop.focusedField().setText(shown->second);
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
    static void press(LateKeyPacing& pacing, KeyEdit edit = KeyEdit::types, bool sent = true) {
        pacing.beforePress(edit);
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
    /// What the field shows from the caret read of each key on (the caret at the end).
    std::map<int, QString> shows;
};

TEST_F(LateKeyPacingFieldTest, AnEditingKeyThatWentOutWaitsUntilTheFieldShowsIt) {
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("ab"));
    const auto paced = pacing();
    paced->typingChanged(true);

    // A key that edits nothing, or one the desktop withheld, shows nothing to wait for.
    const int readsBefore = caretReads;
    press(*paced, KeyEdit::none);
    press(*paced, KeyEdit::none, false);
    EXPECT_EQ(caretReads, readsBefore);
    press(*paced, KeyEdit::types, false);
    EXPECT_LE(caretReads, readsBefore + 1) << "only the caret as the key went out is read";

    // The user's click moved the caret since: the key's edit is seen against the caret as it went out,
    // and the wait lasts until the third read, where the field shows the key.
    desktop.focusedField().setText(QStringLiteral("ab"), 0);
    paced->beforePress(KeyEdit::types);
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
    paced->beforePress(KeyEdit::types);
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
    paced->beforePress(KeyEdit::types);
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

TEST_F(LateKeyPacingFieldTest, ARunOfBackspacesIsAwaitedTogetherUntilTheFieldShowsItsLast) {
    desktop.activate(late.pid);
    desktop.focusedField().setText(QStringLiteral("wo xiang"));
    const auto paced = pacing();
    paced->typingChanged(true);

    // The first backspace goes out alone; the second waits for it, then goes out with the rest.
    paced->beforePress(KeyEdit::erases);
    paced->afterPress(true);
    shows[caretReads + 1] = QStringLiteral("wo xian");
    paced->beforePress(KeyEdit::erases);
    paced->afterPress(true);
    const int readsBeforeTheRest = caretReads;
    for (int i = 0; i < 3; ++i) {
        paced->beforePress(KeyEdit::erases);
        paced->afterPress(true);
    }
    EXPECT_EQ(caretReads, readsBeforeTheRest) << "the backspaces after the second wait for nothing";

    // The field shows them one by one: the wait lasts until it shows the last, not the first it shows.
    shows[caretReads + 1] = QStringLiteral("wo x");
    shows[caretReads + 3] = QStringLiteral("wo ");
    const int readsBeforeTheWait = caretReads;
    paced->awaitShown();
    EXPECT_EQ(caretReads, readsBeforeTheWait + 3);

    // Still paced: the English that follows waits for its echo.
    paced->beforePress(KeyEdit::types);
    paced->afterPress(true);
    const int readsAfterTyping = caretReads;
    moveCaretAtRead = readsAfterTyping + 2;
    paced->awaitShown();
    EXPECT_EQ(caretReads, readsAfterTyping + 2);
}

TEST_F(LateKeyPacingFieldTest, ABackspaceOverACharacterOfSeveralCodePointsWaitsForTheOneBefore) {
    desktop.activate(late.pid);
    // "e" and a combining acute: one backspace takes the accent in some toolkits, both in others.
    desktop.focusedField().setText(QStringLiteral("ae\u0301b"));
    const auto paced = pacing();
    paced->typingChanged(true);
    paced->beforePress(KeyEdit::erases);
    paced->afterPress(true);
    shows[caretReads + 1] = QStringLiteral("ae\u0301");
    paced->beforePress(KeyEdit::erases);
    paced->afterPress(true);

    // The third backspace cannot tell where the second leaves the caret: it waits for the second first.
    shows[caretReads + 2] = QStringLiteral("a");
    const int readsBefore = caretReads;
    paced->beforePress(KeyEdit::erases);
    EXPECT_GE(caretReads, readsBefore + 2);
}

TEST(LateKeyPacingErasedToTest, OneBackspaceTakesOneCodePointThatIsAWholeCharacter) {
    struct Case {
        const char* name;
        QString text;
        AXRange caret;
        std::optional<std::int64_t> erasedTo;
    };
    const Case cases[] = {
        {"a letter", QStringLiteral("ab"), {2, 0}, 1},
        {"within the text", QStringLiteral("abc"), {2, 0}, 1},
        {"a character beyond 16 bits", QStringLiteral("a\U0001F600"), {3, 0}, 1},
        {"a Chinese character", QStringLiteral("我想"), {2, 0}, 1},
        {"a combining mark", QStringLiteral("ae\u0301"), {3, 0}, std::nullopt},
        {"a flag of two code points", QStringLiteral("a\U0001F1E9\U0001F1EA"), {5, 0}, std::nullopt},
        {"a line end of two", QStringLiteral("a\r\n"), {3, 0}, std::nullopt},
        {"a selection", QStringLiteral("abc"), {1, 2}, std::nullopt},
        {"the field's start", QStringLiteral("ab"), {0, 0}, std::nullopt},
        {"past the text", QStringLiteral("ab"), {3, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LateKeyPacing::erasedTo(c.text, c.caret), c.erasedTo) << c.name;
    }
}

} // namespace
