/*
 * Runs EventTapService on a simulated desktop with a virtual clock, so delays such as the 0.3 s
 * gesture wait can be tested to the millisecond. A key sent through the simulated keyboard passes
 * the tap and the service, which decides whether the field receives it; the keyboard returns that
 * outcome. Effects are read from the fake realtime controller, the lists filled by the fixture's
 * callbacks, the log and the service's own state. The service has to be started before keys are
 * sent. The last part is a table in which one key press is sent in a prepared state and its whole
 * route is compared.
 */
#include "input/EventTapService.h"

#include "core/async/VirtualClock.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "input/CaptureKeyHandling.h"
#include "input/RealtimeKeyHandling.h"
#include "input/TypingActivitySink.h"
#include "platform/OwnEventTag.h"
#include "platform/sim/SimDesktop.h"
#include "support/CapturingLogger.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::sim;
using namespace std::chrono_literals;
using Outcome = SimEventStream::Outcome;

namespace {

/// Records the calls the tap makes and keeps the current word like the realtime controller's buffer.
class FakeRealtime final : public RealtimeKeyHandling {
public:
    [[nodiscard]] bool isRealtimeEnabled() const override { return enabled; }
    [[nodiscard]] QString currentToken() const override { return token; }
    // Empties the word just as segmentToken does, but under another name, so a test can tell a
    // broken-off word from a finished one.
    void handleInvalidation() override {
        calls << QStringLiteral("invalidate");
        token.clear();
    }
    void segmentToken() override {
        calls << QStringLiteral("segment");
        token.clear();
    }
    // Leaves the token alone, which is why the undo row of the route table still expects "ab"
    // afterwards.
    void handleUndo() override { calls << QStringLiteral("undo"); }
    // Letters and plain backspaces show in the token alone. Keeping them out of calls lets tests
    // compare that list exactly.
    void handleLetter(const QString& character) override { token += character; }
    // Chopping an empty string does nothing, so the token needs no check first.
    void handleBackspace() override { token.chop(1); }
    void handlePostReplaceBackspace() override { calls << QStringLiteral("postReplaceBackspace"); }
    // Records how many trailing spaces it was told about, as in "trigger(2)", and keeps the token,
    // so a word gesture leaves "ni" in place.
    bool triggerCurrentWord(int visibleTrailingSpaces, const QDateTime&) override {
        calls << QStringLiteral("trigger(%1)").arg(visibleTrailingSpaces);
        return triggerAnswer;
    }

    bool enabled = true;
    bool triggerAnswer = true;
    QString token;
    QStringList calls;
};

class RecordingActivity final : public TypingActivitySink {
public:
    // Keeps each addition as its own entry, so a test can check the number of calls as well as the
    // total.
    void add(int count, const QDateTime& date) override { adds.append({count, date}); }
    QList<std::pair<int, QDateTime>> adds;
};

struct Command {
    std::optional<QString> snapshot;
    SentenceCommandToken token;
};

class EventTapServiceTest : public ::testing::Test {
protected:
    // Puts an editor in front before any test starts the service, because gestures and input
    // sessions are tied to a front process.
    void SetUp() override {
        editor = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
        desktop.activate(editor.pid);
        service.setRealtimeController(realtime);
        service.onDoubleSpaceRecognized = [this](const std::optional<QString>& snapshot,
                                                 const SentenceCommandToken& token) {
            commands.append({snapshot, token});
        };
        service.onEscape = [this] { escapes += 1; };
        service.onMouseDown = [this] { mouseDowns += 1; };
        service.onKeyDown = [this](const KeyEventPayload& payload) {
            keyDowns.append(payload);
            // The payload is recorded before the answer, so swallowed keys appear in keyDowns too.
            // While swallowKeyCode is empty it equals no key code, and nothing is swallowed.
            return swallowKeyCode == payload.keyCode;
        };
        service.onSentenceReplayInterrupted = [this](const SentenceReplayInterruption& i) {
            interruptions.append(i);
        };
        service.onSafetyPauseRequested = [this](EventTapSafetyPauseReason r) { pauses.append(r); };
        service.onDoubleModifierRecognized = [this] { doubleModifiers += 1; };
    }

    SimKeyboard& keyboard() { return desktop.keyboard(); }

    // Members are constructed in declaration order, and the later ones take references to the
    // earlier ones: the desktop needs the clock, the log needs the clock and the trace, and the
    // service needs them all.
    VirtualClock clock;
    SimDesktop desktop{clock};
    DesktopDiagnosticTrace trace{clock};
    test::CapturingLogger log{clock, &trace};
    Logger& logger = log.logger();
    // Read through the lambda whenever the service asks, so a test can revoke or restore the
    // permission while the tap is running.
    bool accessibilityGranted = true;
    EventTapService service{
        {desktop.eventTap(), desktop, desktop.inputSources(), desktop.secureInput(), clock, trace},
        logger,
        [this] { return accessibilityGranted; }};
    std::shared_ptr<FakeRealtime> realtime = std::make_shared<FakeRealtime>();
    RunningApplication editor;

    QList<Command> commands;
    QList<KeyEventPayload> keyDowns;
    QList<SentenceReplayInterruption> interruptions;
    QList<EventTapSafetyPauseReason> pauses;
    std::optional<keys::KeyCode> swallowKeyCode;
    int escapes = 0;
    int mouseDowns = 0;
    int doubleModifiers = 0;
};

TEST_F(EventTapServiceTest, StartInstallsOneTapAndReportsRefusal) {
    ASSERT_TRUE(service.start());
    // Starting twice succeeds but installs nothing new: one tap is created and one log entry
    // written.
    ASSERT_TRUE(service.start());
    EXPECT_EQ(desktop.eventTap().createdTapCount(), 1);
    EXPECT_TRUE(desktop.eventTap().isEnabled());
    EXPECT_EQ(log.entries(QStringLiteral("event tap started")).size(), 1);
    service.stop();
    // Stopping a stopped service is allowed and leaves it without a tap.
    service.stop();
    EXPECT_FALSE(desktop.eventTap().isInstalled());

    desktop.eventTap().setCreationRefused(true);
    EXPECT_FALSE(service.start());
    EXPECT_EQ(log.entries(QStringLiteral("failed to create event tap")).size(), 1);
}

TEST_F(EventTapServiceTest, OwnTaggedEventsPassWithoutAnyBookkeeping) {
    ASSERT_TRUE(service.start());
    // Two letters and two spaces at the same instant would complete a gesture if they counted. The
    // tag makes them pass untouched, so the field gets "ni" and both spaces.
    for (const auto code : {keys::kN, keys::kI, keys::kSpace, keys::kSpace}) {
        EXPECT_TRUE(desktop.keyPoster().post({code, 0, true, {}, kOwnEventTag}));
    }
    TapEvent click;
    // A tagged click is ignored too, so the tag check covers pointer events as well as keys.
    click.type = TapEvent::Type::leftMouseDown;
    click.userData = kOwnEventTag;
    keyboard().send(click);

    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("ni  "));
    EXPECT_TRUE(desktop.eventStream().swallowedKeyCodes().isEmpty());
    EXPECT_EQ(service.physicalActivitySequence(), 0u);
    EXPECT_TRUE(service.monitoredTextTracker().text().isEmpty());
    EXPECT_TRUE(realtime->calls.isEmpty());
    EXPECT_TRUE(realtime->token.isEmpty());
    EXPECT_TRUE(commands.isEmpty() && keyDowns.isEmpty());
    EXPECT_EQ(mouseDowns, 0);
}

TEST_F(EventTapServiceTest, GuardAndDisabledRealtimeRecogniseNothing) {
    ASSERT_TRUE(service.start());
    bool ignoreSynthetic = true;
    // While this answers true, ordinary keys from the simulated keyboard are ignored as well: the
    // typed text has two spaces in a row, yet neither the activity sequence nor the key observer
    // sees them.
    service.shouldIgnoreSyntheticEvents = [&] { return ignoreSynthetic; };
    keyboard().type(QStringLiteral("a  "));
    EXPECT_EQ(service.physicalActivitySequence(), 0u);
    EXPECT_TRUE(keyDowns.isEmpty());

    ignoreSynthetic = false;
    // Turning the realtime controller off also turns the gesture off. The two spaces 100 ms apart
    // never reach the recognizer, whose reason stays "idle".
    realtime->enabled = false;
    keyboard().type(QStringLiteral("ni "));
    clock.advance(100ms);
    EXPECT_EQ(keyboard().press(keys::kSpace), Outcome::delivered);
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_TRUE(service.monitoredTextTracker().text().isEmpty());
    EXPECT_EQ(service.sentenceGestureRecognizer().diagnosticReason(), QStringLiteral("idle"));
    EXPECT_FALSE(service.diagnosticState().value(QStringLiteral("sentence_command_enabled")).toBool());
}

TEST_F(EventTapServiceTest, CompletingSpaceIsSwallowedAndTheTokenEmitted) {
    ASSERT_TRUE(service.start());
    keyboard().type(QStringLiteral("ni hao "));
    clock.advance(200ms);
    // The second space comes 200 ms after the first, inside the 0.3 s limit, and is held back from
    // the field.
    EXPECT_EQ(keyboard().press(keys::kSpace), Outcome::swallowed);

    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("ni hao "));
    ASSERT_EQ(commands.size(), 1);
    // Snapshot and field agree: the swallowed space is in neither, so both end with one space.
    EXPECT_EQ(commands[0].snapshot, QStringLiteral("ni hao "));
    const auto& token = commands[0].token;
    EXPECT_EQ(token.expectedVisibleTrailingSpaces, 1);
    EXPECT_EQ(token.syntheticTextTransport, SyntheticTextTransport::physicalKeyCode);
    EXPECT_EQ(token.processID, editor.pid);
    // Seven keys for "ni hao " plus the completing space make eight. The token carries the newest
    // sequence number, so any later physical key makes it differ from the service's.
    EXPECT_EQ(token.activitySequence, 8u);
    EXPECT_EQ(token.activitySequence, service.physicalActivitySequence());
    EXPECT_EQ(token.triggeredAt, clock.now());
    EXPECT_TRUE(keyDowns.size() == 7); // the completing space never reaches onKeyDown

    const auto recognized = log.entries(QStringLiteral("[sentence-command] recognized"));
    ASSERT_EQ(recognized.size(), 1);
    const auto ctx = recognized[0].value(QStringLiteral("ctx")).toObject();
    EXPECT_EQ(ctx.value(QStringLiteral("gesture_spaces")).toInt(), 2);
    // Counts the seven characters the field holds, without the swallowed space.
    EXPECT_EQ(ctx.value(QStringLiteral("monitored_chars")).toInt(), 7);

    // 0.31 s apart: no gesture, the second space arms again.
    keyboard().press(keys::kSpace);
    // The press just before this began a new gesture, since the completed one left nothing armed.
    // 310 ms is 10 ms over the limit, so the next space is delivered and becomes a first space
    // itself.
    clock.advance(310ms);
    EXPECT_EQ(keyboard().press(keys::kSpace), Outcome::delivered);
    EXPECT_EQ(commands.size(), 1);
    EXPECT_EQ(service.sentenceGestureRecognizer().diagnosticReason(), QStringLiteral("interval_exceeded"));
}

TEST_F(EventTapServiceTest, InputSourceDecidesTransportAndWhetherTheGestureCounts) {
    struct Case {
        const char* name;
        InputSources::Source source;
        bool anyInputSource;
        bool recognized;
        SyntheticTextTransport transport;
    };
    // Turning on any input source lets the input method and the Russian layout count, with text
    // sent as unicode instead of key codes. The US layout counts even with the setting off. The
    // empty transport in the refused row is never compared.
    const std::vector<Case> cases{
        {"pinyin method, any source on", SimInputSources::pinyinInputMethod(), true, true,
         SyntheticTextTransport::unicode},
        {"pinyin method, any source off", SimInputSources::pinyinInputMethod(), false, false, {}},
        {"non-ASCII layout, any source on", SimInputSources::russianLayout(), true, true,
         SyntheticTextTransport::unicode},
        {"US layout", SimInputSources::usLayout(), false, true, SyntheticTextTransport::physicalKeyCode},
    };
    ASSERT_TRUE(service.start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Commands and the history of swallowed keys pile up over the loop, so both are emptied
        // before a case counts its own.
        commands.clear();
        desktop.eventStream().clearHistory();
        desktop.inputSources().setCurrent(c.source);
        service.setDoubleSpaceAnyInputSource(c.anyInputSource);
        clock.advance(1s);
        keyboard().press(keys::kN);
        keyboard().press(keys::kSpace);
        clock.advance(100ms);
        keyboard().press(keys::kSpace);
        ASSERT_EQ(commands.size(), c.recognized ? 1 : 0);
        EXPECT_EQ(desktop.eventStream().swallowedKeyCodes().size(), c.recognized ? 1 : 0);
        if (c.recognized) {
            EXPECT_EQ(commands[0].token.syntheticTextTransport, c.transport);
        }
    }
}

TEST_F(EventTapServiceTest, DesktopThatCannotSwallowCountsTheSpaceAsVisible) {
    // Recognition does not depend on swallowing. Here the completing space reaches the field, so
    // the token reports two trailing spaces and the snapshot holds both, the same as the field.
    desktop.eventTap().setCanSwallowKeys(false);
    ASSERT_TRUE(service.start());
    keyboard().type(QStringLiteral("ni "));
    clock.advance(100ms);
    EXPECT_EQ(keyboard().press(keys::kSpace), Outcome::delivered);
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].token.expectedVisibleTrailingSpaces, 2);
    EXPECT_EQ(commands[0].snapshot, QStringLiteral("ni  "));
    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("ni  "));
}

TEST_F(EventTapServiceTest, WordModeWaitsForAThirdSpace) {
    service.setSpaceGestureMode(SpaceGestureMode::wordOnDoubleSentenceOnTriple);
    ASSERT_TRUE(service.start());

    // Two spaces, then nothing: the word converts 0.3 s after the second space.
    keyboard().type(QStringLiteral("nihao "));
    clock.advance(100ms);
    // In this mode the second space is delivered, because a third may still follow and turn the
    // gesture into a sentence command.
    EXPECT_EQ(keyboard().press(keys::kSpace), Outcome::delivered);
    EXPECT_TRUE(service.pendingWordGesture().has_value());
    // 299 ms brings the clock to one millisecond before the wait ends; the single millisecond
    // after it must fire the trigger. Together they pin the delay to 300 ms after the second
    // space, not the first.
    clock.advance(299ms);
    EXPECT_FALSE(realtime->calls.contains(QStringLiteral("trigger(2)")));
    clock.advance(1ms);
    EXPECT_TRUE(realtime->calls.contains(QStringLiteral("trigger(2)")));
    const auto resolved = log.entries(QStringLiteral("[word-command] resolved"));
    ASSERT_EQ(resolved.size(), 1);
    EXPECT_TRUE(
        resolved[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("triggered")).toBool());
    EXPECT_TRUE(commands.isEmpty());

    // A third space within 0.3 s is the sentence command; nothing is swallowed or triggered.
    realtime->calls.clear();
    clock.advance(1s);
    // After Return the snapshot below holds just "wo" and its three spaces, nothing of the earlier
    // word.
    keyboard().press(keys::kReturn);
    keyboard().type(QStringLiteral("wo "));
    clock.advance(100ms);
    keyboard().press(keys::kSpace);
    // The gaps are 100 ms and 200 ms. The third space comes 300 ms after the first, but it is the
    // gap to the second that matters.
    clock.advance(200ms);
    keyboard().press(keys::kSpace);
    ASSERT_EQ(commands.size(), 1);
    // None of the three spaces was held back, so all three are visible and must be counted.
    EXPECT_EQ(commands[0].token.expectedVisibleTrailingSpaces, 3);
    EXPECT_EQ(commands[0].snapshot, QStringLiteral("wo   "));
    EXPECT_EQ(log.entries(QStringLiteral("[sentence-command] recognized"))
                  .last()
                  .value(QStringLiteral("ctx"))
                  .toObject()
                  .value(QStringLiteral("gesture_spaces"))
                  .toInt(),
              3);
    // Runs well past the 0.3 s wait, so a trigger or a word end still scheduled from the earlier
    // spaces would have shown up in calls.
    clock.advance(1s);
    EXPECT_FALSE(realtime->calls.contains(QStringLiteral("trigger(2)")));
    EXPECT_FALSE(realtime->calls.contains(QStringLiteral("segment")));
    EXPECT_TRUE(desktop.eventStream().swallowedKeyCodes().isEmpty());

    // A letter after the second space cancels the word gesture and empties the tracked text.
    realtime->calls.clear();
    keyboard().type(QStringLiteral("ta "));
    clock.advance(100ms);
    keyboard().press(keys::kSpace);
    // Pressed before the wait is over. It ends the word with "segment" instead of converting it,
    // and the second of waiting further down shows that the trigger does not come late.
    keyboard().press(keys::kA);
    EXPECT_FALSE(service.pendingWordGesture().has_value());
    EXPECT_TRUE(realtime->calls.contains(QStringLiteral("segment")));
    EXPECT_TRUE(service.monitoredTextTracker().text().isEmpty());
    EXPECT_FALSE(service.monitoredTextTracker().acceptsTyping());
    clock.advance(1s);
    EXPECT_FALSE(realtime->calls.contains(QStringLiteral("trigger(2)")));
}

TEST_F(EventTapServiceTest, ExclusiveReplayIsInterruptedOnceAndNothingIsSwallowed) {
    struct Case {
        const char* name;
        keys::KeyCode firstKey;
        SentenceReplayInterruption expected;
    };
    const std::vector<Case> cases{
        {"letter", keys::kA, SentenceReplayInterruption::keyboard(keys::kA)},
        {"escape", keys::kEscape, SentenceReplayInterruption::escape()},
        {"modifier", keys::kShift, SentenceReplayInterruption::focusChange()},
    };
    // The key observer asks to swallow this key in all cases, and the replay must override that.
    swallowKeyCode = keys::kB;
    ASSERT_TRUE(service.start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interruptions.clear();
        desktop.eventStream().clearHistory();
        service.setExclusiveSentenceReplay(true);
        // The flag stays true after an interruption, as checked at the end of the loop body.
        // Without this reset the later cases would begin already interrupted and report nothing.
        service.setSentenceReplayInterruptionPending(false);
        // Modifiers go through their own down and up calls. Even a lone Shift counts as an
        // interruption and is reported as a focus change.
        if (c.firstKey == keys::kShift) {
            keyboard().modifierDown(keys::kShift);
            keyboard().modifierUp(keys::kShift);
        } else {
            keyboard().press(c.firstKey);
        }
        keyboard().press(keys::kB); // onKeyDown asks to swallow it
        keyboard().press(keys::kSpace);
        clock.advance(100ms);
        // 100 ms after the previous space, so outside a replay this would be swallowed as a
        // completed gesture.
        keyboard().press(keys::kSpace);
        // Several keys follow the first one, yet one entry is expected, and it describes the first
        // key.
        EXPECT_EQ(interruptions, QList<SentenceReplayInterruption>{c.expected});
        EXPECT_TRUE(service.sentenceReplayInterruptionPending());
        EXPECT_TRUE(desktop.eventStream().swallowedKeyCodes().isEmpty());
        // Built from the newest sequence number and the right process, so the interrupted replay
        // is what makes it fail.
        EXPECT_FALSE(
            service.isCurrentInputSession({service.physicalActivitySequence(), std::int32_t(editor.pid)}));
        clock.advance(1s);
    }
}

TEST_F(EventTapServiceTest, EscapeIsNeverSwallowedAndReportedOnce) {
    // Even with the observer set to swallow Escape, the key is delivered, and the observer is not
    // called at all.
    swallowKeyCode = keys::kEscape;
    ASSERT_TRUE(service.start());
    EXPECT_EQ(keyboard().press(keys::kEscape), Outcome::delivered);
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(keyDowns.isEmpty());

    // Escape that interrupts a replacement is reported once, and the replacement ends.
    service.setReplacing(true);
    EXPECT_EQ(keyboard().press(keys::kEscape), Outcome::delivered);
    EXPECT_EQ(escapes, 2);
    EXPECT_FALSE(service.isReplacing());
    // One invalidation for the plain Escape and one for the Escape that stopped the replacement,
    // so neither press is handled twice.
    EXPECT_EQ(realtime->calls.count(QStringLiteral("invalidate")), 2);

    // A key a replacement is typing (not from the hardware) leaves the replacement running.
    service.setReplacing(true);
    TapEvent foreign;
    foreign.keyCode = keys::kA;
    // Marks the key as not coming from the hardware. A physical key would end the replacement, as
    // the route table shows for the observer's key; this one must not, or a replacement would be
    // stopped by its own typing.
    foreign.sourceState = TapEvent::SourceState::combinedSession;
    foreign.keyEvent = TapEvent::KeyCharacters{QStringLiteral("a"), QStringLiteral("a")};
    keyboard().send(foreign);
    EXPECT_TRUE(service.isReplacing());
}

TEST_F(EventTapServiceTest, KeyObserverUndoAndRealtimeRouting) {
    swallowKeyCode = keys::kX;
    ASSERT_TRUE(service.start());
    keyboard().type(QStringLiteral("ab"));
    EXPECT_EQ(realtime->token, QStringLiteral("ab"));
    keyboard().press(keys::kDelete);
    EXPECT_EQ(realtime->token, QStringLiteral("a"));

    // Command with Z is an undo. Adding Shift makes it a redo, which is recorded as an
    // invalidation, so the two counts below are one each.
    keyboard().modifierDown(keys::kCommand);
    keyboard().press(keys::kZ);
    keyboard().modifierDown(keys::kShift);
    keyboard().press(keys::kZ);
    keyboard().modifierUp(keys::kShift);
    keyboard().modifierUp(keys::kCommand);
    EXPECT_EQ(realtime->calls.count(QStringLiteral("undo")), 1);
    // Shortcuts are no letters: the redo is an edit the word cannot follow.
    EXPECT_EQ(realtime->calls.count(QStringLiteral("invalidate")), 1);
    EXPECT_TRUE(realtime->token.isEmpty());

    // A space with a word ends the word 0.3 s later; a backspace on no word counts after a replacement.
    keyboard().type(QStringLiteral("a"));
    keyboard().press(keys::kSpace);
    // The end of the word is delayed by the gesture wait, since a second space could still follow
    // within it.
    clock.advance(300ms);
    EXPECT_EQ(realtime->calls.count(QStringLiteral("segment")), 1);
    // The word was just ended and the token is empty, so this backspace takes the other route
    // instead of shortening a word.
    keyboard().press(keys::kDelete);
    EXPECT_EQ(realtime->calls.count(QStringLiteral("postReplaceBackspace")), 1);
    // A digit cannot continue a word, so it invalidates instead of joining the token.
    keyboard().type(QStringLiteral("1"));
    EXPECT_EQ(realtime->calls.last(), QStringLiteral("invalidate"));
    EXPECT_EQ(keyboard().press(keys::kX), Outcome::swallowed);
    // The swallowed key still reached the observer with its character filled in.
    EXPECT_EQ(keyDowns.last().typedCharacter, QStringLiteral("x"));
}

// Shortcuts (Ctrl, Alt or Super with a key), selection and navigation keys are no typing: the word and
// the tracked text start again after them, and no key before them comes back when the typed keys are
// replayed for an application whose activation was announced late.
TEST_F(EventTapServiceTest, ShortcutsAndNavigationResetTheWordAndTheTrackedText) {
    struct Case {
        const char* name;
        std::vector<keys::KeyCode> modifiers;
        keys::KeyCode key;
        const char* realtimeCall;
    };
    constexpr keys::KeyCode kInsert = 114;
    // Undo is the single row that does not expect an invalidation. The row names show how the
    // constants are read here: kControl is Super, kOption is Alt, and kCommand carries cut, copy
    // and paste.
    const std::vector<Case> cases{
        {"select all", {keys::kCommand}, keys::kA, "invalidate"},
        {"cut", {keys::kCommand}, keys::kX, "invalidate"},
        {"copy", {keys::kCommand}, keys::kC, "invalidate"},
        {"paste", {keys::kCommand}, keys::kV, "invalidate"},
        {"undo", {keys::kCommand}, keys::kZ, "undo"},
        {"redo", {keys::kCommand, keys::kShift}, keys::kZ, "invalidate"},
        {"delete the word before", {keys::kCommand}, keys::kDelete, "invalidate"},
        {"word left", {keys::kCommand}, keys::kLeftArrow, "invalidate"},
        {"Alt and a letter", {keys::kOption}, keys::kB, "invalidate"},
        {"Super and a letter", {keys::kControl}, keys::kE, "invalidate"},
        {"select a character", {keys::kShift}, keys::kLeftArrow, "invalidate"},
        {"select to the line start", {keys::kShift}, keys::kHome, "invalidate"},
        {"paste with Shift and Insert", {keys::kShift}, kInsert, "invalidate"},
        {"line end", {}, keys::kEnd, "invalidate"},
        {"page up", {}, keys::kPageUp, "invalidate"},
        {"line up", {}, keys::kUpArrow, "invalidate"},
    };
    ASSERT_TRUE(service.start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(1s);
        keyboard().press(keys::kReturn);
        // Taken after Return and before "ab", so a later activation with this time reaches back
        // over the letters, the shortcut and the "c".
        const auto before = static_cast<std::uint64_t>(clock.uptime().count());
        // Moves the clock on so that "ab" gets timestamps clearly later than the saved time.
        clock.advance(10ms);
        keyboard().type(QStringLiteral("ab"));
        ASSERT_EQ(realtime->token, QStringLiteral("ab"));
        realtime->calls.clear();
        for (const auto modifier : c.modifiers) {
            keyboard().modifierDown(modifier);
        }
        keyboard().press(c.key);
        for (const auto modifier : c.modifiers) {
            keyboard().modifierUp(modifier);
        }
        // Compares the whole list, so pressing and releasing the modifiers must add no call of
        // their own.
        EXPECT_EQ(realtime->calls, QStringList{QString::fromLatin1(c.realtimeCall)});
        // The fake keeps its token on undo, so the empty word is checked for the other rows alone.
        if (QLatin1String(c.realtimeCall) == QLatin1String("invalidate")) {
            EXPECT_TRUE(realtime->token.isEmpty());
        }
        EXPECT_TRUE(service.monitoredTextTracker().text().isEmpty());
        EXPECT_FALSE(service.monitoredTextTracker().acceptsTyping());

        // Empties the token by hand for the undo row, which still holds "ab". The extra entry in
        // calls does no harm, because the list is cleared before the next key under test.
        realtime->handleInvalidation();
        keyboard().type(QStringLiteral("c"));
        EXPECT_EQ(realtime->token, QStringLiteral("c"));
        // The tracker refused typing a moment ago, but a plain letter starts the text again.
        EXPECT_EQ(service.monitoredTextTracker().text(), QStringLiteral("c"));
        // Replays the keys since the saved time as if the application had just come to the front.
        // "ab" lies within that span, yet the text must remain "c", so the shortcut has to cut off
        // what came before it.
        service.applicationActivated(before);
        EXPECT_EQ(service.monitoredTextTracker().text(), QStringLiteral("c"));
    }
}

TEST_F(EventTapServiceTest, PointerEventsResetTheTrackedText) {
    ASSERT_TRUE(service.start());
    struct Case {
        TapEvent::Type type;
        bool accepting;
    };
    // Both kinds of click leave the tracker ready for typing, while scrolling does not. All three
    // clear the text and raise the activity sequence by one.
    for (const auto& c : {Case{TapEvent::Type::leftMouseDown, true}, Case{TapEvent::Type::scrollWheel, false},
                          Case{TapEvent::Type::rightMouseDown, true}}) {
        keyboard().type(QStringLiteral("ni"));
        const auto before = service.physicalActivitySequence();
        EXPECT_EQ(keyboard().click(c.type), Outcome::delivered);
        EXPECT_TRUE(service.monitoredTextTracker().text().isEmpty());
        EXPECT_EQ(service.monitoredTextTracker().acceptsTyping(), c.accepting);
        EXPECT_EQ(service.physicalActivitySequence(), before + 1);
    }
    // The scroll event is included, so the mouse callback fires for more than button presses.
    EXPECT_EQ(mouseDowns, 3);

    // A click between two spaces breaks the gesture.
    keyboard().press(keys::kSpace);
    // No time passes between the two spaces, so it is the click and not the interval that breaks
    // the gesture.
    keyboard().click();
    keyboard().press(keys::kSpace);
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(EventTapServiceTest, TypedWordsAreCountedOnlyFromOrdinaryPhysicalTyping) {
    auto activity = std::make_shared<RecordingActivity>();
    service.setTypingActivity(activity);
    ASSERT_TRUE(service.start());
    // The query counter keeps running from the start, so the test compares the difference: two
    // words, two queries.
    const int queries = desktop.secureInput().queries();
    keyboard().type(QStringLiteral("hi you"));
    ASSERT_EQ(activity->adds.size(), 2);
    EXPECT_EQ(activity->adds[0], std::make_pair(1, clock.now()));
    // Secure input is asked once per word started, not for every key.
    EXPECT_EQ(desktop.secureInput().queries() - queries, 2);

    // Typing under secure input adds no words. It also ends the input session, even for a lease
    // with the newest sequence number and the right process.
    desktop.secureInput().setEnabled(true);
    keyboard().type(QStringLiteral(" secret"));
    EXPECT_EQ(activity->adds.size(), 2);
    EXPECT_FALSE(
        service.isCurrentInputSession({service.physicalActivitySequence(), std::int32_t(editor.pid)}));
    desktop.secureInput().setEnabled(false);

    desktop.inputSources().setCurrent(SimInputSources::pinyinInputMethod());
    // Letters typed through an input method are not counted as words; the total stays at two.
    keyboard().type(QStringLiteral(" nihao"));
    EXPECT_EQ(activity->adds.size(), 2);
}

TEST_F(EventTapServiceTest, InputSessionLease) {
    ASSERT_TRUE(service.start());
    keyboard().press(keys::kA);
    // A lease is a sequence number plus a process, and both must match: changing the process by
    // one is enough to lose it.
    const InputSessionLease lease{service.physicalActivitySequence(), std::int32_t(editor.pid)};
    EXPECT_TRUE(service.isCurrentInputSession(lease));
    EXPECT_FALSE(service.isCurrentInputSession({lease.activitySequence, lease.processID + 1}));

    service.setSensitiveApplicationCheck(
        [](const QString& bundle) { return bundle == "org.example.Editor"; });
    EXPECT_FALSE(service.isCurrentInputSession(lease));
    // An empty function removes the check, and the same lease becomes valid again since no key was
    // pressed in between.
    service.setSensitiveApplicationCheck({});
    EXPECT_TRUE(service.isCurrentInputSession(lease));

    // Without any wiring, a password manager frontmost is never a current input session.
    for (const auto* id : {"org.keepassxc.KeePassXC", "org.gnome.World.Secrets", "KeePass2"}) {
        const auto manager = desktop.launch(QString::fromUtf8(id), QStringLiteral("Passwords"));
        desktop.activate(manager.pid);
        keyboard().press(keys::kA);
        // The sequence number and process are current, so the application's identity is what fails
        // the check, with no sensitive-application callback set.
        EXPECT_FALSE(
            service.isCurrentInputSession({service.physicalActivitySequence(), std::int32_t(manager.pid)}))
            << id;
    }
    desktop.activate(editor.pid);

    desktop.deactivateAll();
    EXPECT_FALSE(service.isCurrentInputSession({lease.activitySequence, 0}));
    desktop.activate(editor.pid);
    keyboard().press(keys::kA);
    // The lease belongs to the very first key. Keys pressed since then have moved the sequence on,
    // so having the editor in front again does not revive it.
    EXPECT_FALSE(service.isCurrentInputSession(lease));
}

TEST_F(EventTapServiceTest, ModifierDoubleTapIsTheHotKey) {
    desktop.eventTap().setDoubleClickInterval(0.5);
    service.setDoubleModifierTrigger(ModifierKey::command);
    ASSERT_TRUE(service.start());
    // One tap is 100 ms down and 100 ms up, so the second press follows 200 ms after the first,
    // within the configured interval.
    auto tapCommand = [this] {
        keyboard().modifierDown(keys::kCommand);
        clock.advance(100ms);
        keyboard().modifierUp(keys::kCommand);
        clock.advance(100ms);
    };
    tapCommand();
    tapCommand();
    EXPECT_EQ(doubleModifiers, 1);
    const auto recognized = log.entries(QStringLiteral("double modifier recognized"));
    ASSERT_EQ(recognized.size(), 1);
    EXPECT_EQ(
        recognized[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("modifier")).toString(),
        QStringLiteral("command"));

    // A key between the taps, or recording a shortcut, breaks it.
    tapCommand();
    keyboard().press(keys::kA);
    tapCommand();
    // While a shortcut is being recorded, double taps must not fire. The count stays at the one
    // recognized earlier.
    service.setHotkeyRecording(true);
    tapCommand();
    tapCommand();
    EXPECT_EQ(doubleModifiers, 1);
}

TEST_F(EventTapServiceTest, ApplicationWindowActiveLetsEverythingPass) {
    ASSERT_TRUE(service.start());
    keyboard().type(QStringLiteral("ni"));
    // Going active drops the tracked text at once. From here on keys pass without being counted or
    // shown to the observer, so both totals stay at the two letters typed before.
    service.setApplicationUIActive(true);
    EXPECT_TRUE(service.monitoredTextTracker().text().isEmpty());
    keyboard().press(keys::kSpace);
    clock.advance(100ms);
    EXPECT_EQ(keyboard().press(keys::kSpace), Outcome::delivered);
    EXPECT_TRUE(commands.isEmpty() && keyDowns.size() == 2);
    EXPECT_EQ(service.physicalActivitySequence(), 2u);
}

// The notice of a switch may come after the first keys typed in the new application: the desktop's
// timestamps decide which keys belong to it, not the order in which the two reach the service.
TEST_F(EventTapServiceTest, ASwitchKeepsTheKeysTypedAfterItWhenItsNoticeComesLate) {
    ASSERT_TRUE(service.start());
    // Passes the desktop's own timestamp on, so the service can place the switch among keys it has
    // already seen.
    desktop.setOnActivation([this](const std::optional<RunningApplication>&, std::uint64_t timestamp) {
        service.applicationActivated(timestamp);
    });
    const auto terminal = desktop.launch(QStringLiteral("XTerm"), QStringLiteral("XTerm"));
    const auto uptime = [this] { return static_cast<std::uint64_t>(clock.uptime().count()); };
    struct Case {
        const char* name;
        bool ownWindowBefore; // our window was in front, so keys before the notice only pass
        bool clickAfterSwitch;
        bool timeKnown;
        QString tracked;
    };
    // With the switch time known, "w" and "o " are recovered and "xiang" follows: "wo xiang". A
    // click after "w" starts the text again, leaving "o xiang". With the time unknown nothing is
    // recovered. "abc" was typed before the switch and must never appear.
    for (const auto& c : {Case{"late notice", false, false, true, QStringLiteral("wo xiang")},
                          Case{"late notice after our window", true, false, true, QStringLiteral("wo xiang")},
                          Case{"click after the switch", false, true, true, QStringLiteral("o xiang")},
                          Case{"unknown time", false, false, false, QStringLiteral("xiang")}}) {
        SCOPED_TRACE(c.name);
        desktop.activate(editor.pid);
        // Keys typed while our own window is marked active just pass, yet the second row expects
        // them back once the notice arrives, so they must be remembered all the same.
        service.setApplicationUIActive(c.ownWindowBefore);
        keyboard().type(QStringLiteral("abc"));
        clock.advance(10ms);
        const std::uint64_t switched = uptime();
        // There are 10 ms on both sides of the switch time, so "abc" lies clearly before it and
        // "w" clearly after.
        clock.advance(10ms);
        keyboard().type(QStringLiteral("w"));
        if (c.clickAfterSwitch) {
            keyboard().click();
        }
        keyboard().type(QStringLiteral("o "));
        clock.advance(10ms);
        service.setApplicationUIActive(false);
        // A time of 0 stands for unknown.
        desktop.activate(terminal.pid, c.timeKnown ? switched : 0);
        keyboard().type(QStringLiteral("xiang"));
        EXPECT_EQ(service.monitoredTextTracker().text(), c.tracked);
        EXPECT_EQ(service.monitoredTextTracker().processID(), terminal.pid);
    }

    // In the ordinary order nothing of the previous application's typing is kept.
    desktop.activate(editor.pid);
    keyboard().type(QStringLiteral("abc"));
    clock.advance(10ms);
    desktop.activate(terminal.pid);
    keyboard().type(QStringLiteral("wo"));
    EXPECT_EQ(service.monitoredTextTracker().text(), QStringLiteral("wo"));
}

TEST_F(EventTapServiceTest, DisabledTapIsReenabledThenPaused) {
    ASSERT_TRUE(service.start());
    // Takes an absolute uptime and advances the clock by the difference, so the calls have to go
    // forward in time.
    auto disableAt = [this](int uptimeSeconds, TapEvent::Type type = TapEvent::Type::tapDisabledByTimeout) {
        clock.advance(std::chrono::seconds(uptimeSeconds) - clock.uptime());
        desktop.eventTap().disableTap(type, 0);
    };
    disableAt(1100);
    disableAt(1130, TapEvent::Type::tapDisabledByUserInput);
    EXPECT_TRUE(desktop.eventTap().isEnabled());
    EXPECT_EQ(log.entries(QStringLiteral("event tap re-enabled (timeout)")).size(), 1);
    EXPECT_EQ(log.entries(QStringLiteral("event tap re-enabled (userInput)")).size(), 1);
    // 1100, 1130 and 1150 fall within 60 s, so the third failure asks for a pause. Both kinds of
    // disabling count toward the same limit.
    disableAt(1150);
    EXPECT_EQ(pauses, QList<EventTapSafetyPauseReason>{EventTapSafetyPauseReason::repeatedFailures});
    const auto warning = log.entries(QStringLiteral("event tap safety pause requested"));
    ASSERT_EQ(warning.size(), 1);
    EXPECT_EQ(warning[0].value(QStringLiteral("level")).toString(), QStringLiteral("WARN"));
    EXPECT_EQ(warning[0].value(QStringLiteral("ctx")).toObject().value(QStringLiteral("reason")).toString(),
              QStringLiteral("repeated_failures"));

    // After a restart the record is empty; a revoked permission and a failing re-enable pause at once.
    service.stop();
    ASSERT_TRUE(service.start());
    EXPECT_TRUE(service.recoveryPolicy().recentFailures.empty());
    accessibilityGranted = false;
    disableAt(1160);
    // The permission is restored so that the next failure gets as far as trying to re-enable the
    // tap, which then fails.
    accessibilityGranted = true;
    desktop.eventTap().setReenableFails(true);
    disableAt(1170);
    EXPECT_EQ(pauses, (QList<EventTapSafetyPauseReason>{EventTapSafetyPauseReason::repeatedFailures,
                                                        EventTapSafetyPauseReason::permissionRevoked,
                                                        EventTapSafetyPauseReason::reenableFailed}));
}

TEST_F(EventTapServiceTest, DiagnosticStateAndTraceRecords) {
    ASSERT_TRUE(service.start());
    service.setDoubleModifierTrigger(ModifierKey::option);
    keyboard().press(keys::kSpace); // trace off: nothing counted or recorded
    const auto state = service.diagnosticState();
    // Compared as a whole map, so a new, missing or renamed key fails here as well as a wrong
    // value.
    const QVariantMap expected{
        {"tap_installed", true},
        {"tap_enabled", true},
        {"key_down_count", QVariant::fromValue<quint64>(0)},
        {"modifier_event_count", QVariant::fromValue<quint64>(0)},
        {"input_source_id", "xkb:us"},
        {"ascii_input", true},
        {"any_input_source", false},
        {"mode", "sentenceOnDouble"},
        {"application_ui_active", false},
        {"hotkey_recording", false},
        {"sentence_command_enabled", true},
        {"replacing", false},
        {"exclusive_replay", false},
        {"modifier", "option"},
    };
    EXPECT_EQ(state, expected);
    EXPECT_TRUE(trace.snapshot().isEmpty());

    trace.setEnabled(true);
    // The recognizer saw the first space even though the trace was off. A second later the next
    // space is too late, which gives the reason expected in the trace.
    clock.advance(1s);
    keyboard().press(keys::kSpace);
    keyboard().modifierDown(keys::kOption);
    const QString snapshot = trace.snapshot();
    EXPECT_TRUE(snapshot.contains(QStringLiteral("\"msg\":\"diagnostics.space\"")));
    EXPECT_TRUE(snapshot.contains(QStringLiteral("\"reason\":\"interval_exceeded\"")));
    EXPECT_TRUE(snapshot.contains(QStringLiteral("\"msg\":\"diagnostics.modifier\"")));
    EXPECT_EQ(service.diagnosticState().value("key_down_count").toULongLong(), 1u);
    EXPECT_EQ(service.diagnosticState().value("modifier_event_count").toULongLong(), 1u);

    // A sensitive application writes nothing.
    service.setSensitiveApplicationCheck([](const QString&) { return true; });
    // Switching off and on empties the earlier records, so the check after the key press sees new
    // ones alone.
    trace.setEnabled(false);
    trace.setEnabled(true);
    keyboard().press(keys::kSpace);
    EXPECT_TRUE(trace.snapshot().isEmpty());
    // Still 1: the key pressed in the sensitive application was not counted.
    EXPECT_EQ(service.diagnosticState().value("key_down_count").toULongLong(), 1u);

    desktop.inputSources().setCurrent(std::nullopt);
    EXPECT_EQ(service.diagnosticState().value("input_source_id").toString(), QStringLiteral("unknown"));
    // A missing input source changes the value to "unknown" but does not remove the key, so the
    // map keeps its 14 entries.
    EXPECT_EQ(service.diagnosticState().size(), 14);
}

} // namespace

namespace {

/// The compose capture while it runs: takes every key offered.
class TakingCapture final : public CaptureKeyHandling {
public:
    // Reports capturing from the moment it is installed, so the route test installs it after the
    // text typed beforehand.
    [[nodiscard]] bool isCapturing() const override { return true; }
    bool handleKey(const KeyEventPayload&, bool, bool) override {
        taken += 1;
        return true;
    }
    int taken = 0;
};

enum class Gesture { none, sentence, pendingWord };

/// One key press in a given state, and what the route makes of it.
struct KeyRouteCase {
    // The defaults describe a plain letter that is delivered, observed and adds no word, so a row
    // names just what differs. Designated initializers must follow the order of declaration, which
    // matters when a field is added or moved.
    const char* name;
    // The state: typed before (then extra keys), a pause, then `key` with `modifiers` held.
    QString before;
    // Pressed one by one after the text, for keys that are given by code, such as Delete or an
    // arrow.
    std::vector<keys::KeyCode> keysBefore{};
    keys::KeyCode key = keys::kA;
    std::vector<keys::KeyCode> modifiers{};
    bool autorepeat = false;
    // When empty, the desktop keeps the input source it started with.
    std::optional<InputSources::Source> source{};
    bool secureInput = false;
    bool wordMode = false;
    bool realtimeOff = false;
    bool cannotSwallow = false;
    bool replacing = false;
    bool exclusiveReplay = false;
    bool capturing = false;
    bool observerSwallows = false;
    bool otherApplication = false;
    // The outcome.
    int words = 0;
    Gesture gesture = Gesture::none;
    Outcome outcome = Outcome::delivered;
    // Whether the key reached onKeyDown, which is separate from the outcome: a key may be observed
    // and swallowed, or delivered and not observed, as Escape is.
    bool observed = true;
    int escapes = 0;
    bool captured = false;
    // The exact calls in order, including those that come during the gesture delay after the key.
    QStringList realtimeCalls{};
    QString word{};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KeyRouteCase. Failures then show the row's name instead of raw bytes.
void PrintTo(const KeyRouteCase& c, std::ostream* os) {
    *os << c.name;
}

class EventTapKeyRouteTest : public EventTapServiceTest,
                             public ::testing::WithParamInterface<KeyRouteCase> {};

// The order of calls carries meaning. In "backspace after a word" the key comes 100 ms after the
// space, while the word end is still waiting: "segment" is recorded first, then the backspace
// finds no word and gives "postReplaceBackspace". With realtime off, letters still reach the
// token, but the capture is not offered the key.
const KeyRouteCase kKeyRouteCases[] = {
    // Counting typed words.
    {.name = "letter starting a word",
     .before = "hi ",
     .key = keys::kY,
     .words = 1,
     .realtimeCalls = {"segment"},
     .word = "y"},
    {.name = "letter inside a word", .before = "h", .key = keys::kI, .words = 0, .word = "hi"},
    {.name = "retyped letter after a backspace",
     .before = "hi",
     .keysBefore = {keys::kDelete},
     .key = keys::kI,
     .words = 0,
     .word = "hi"},
    {.name = "first letter in another application",
     .before = "h",
     .key = keys::kI,
     .otherApplication = true,
     .words = 1,
     .word = "hi"},
    {.name = "letter under secure input",
     .before = "hi ",
     .key = keys::kY,
     .secureInput = true,
     .words = 0,
     .realtimeCalls = {"segment"},
     .word = "y"},
    {.name = "letter of an input method",
     .before = "hi ",
     .key = keys::kY,
     .source = SimInputSources::pinyinInputMethod(),
     .words = 0},
    {.name = "letter after a navigation key",
     .before = "h",
     .keysBefore = {keys::kLeftArrow},
     .key = keys::kI,
     .words = 1,

     .word = "i"},
    // Shortcuts and special keys.
    {.name = "undo",
     .before = "ab",
     .key = keys::kZ,
     .modifiers = {keys::kCommand},
     .realtimeCalls = {"undo"},
     .word = "ab"},
    {.name = "select all",
     .before = "ab",
     .key = keys::kA,
     .modifiers = {keys::kCommand},
     .realtimeCalls = {"invalidate"}},
    {.name = "backspace in a word", .before = "ab", .key = keys::kDelete, .word = "a"},
    {.name = "backspace after a word",
     .before = "ab ",
     .key = keys::kDelete,
     .realtimeCalls = {"segment", "postReplaceBackspace"}},
    {.name = "return", .before = "ab", .key = keys::kReturn, .realtimeCalls = {"invalidate"}},
    {.name = "escape",
     .before = "ab",
     .key = keys::kEscape,
     .observed = false,
     .escapes = 1,
     .realtimeCalls = {"invalidate"}},
    {.name = "escape stopping a replacement",
     .before = "ab",
     .key = keys::kEscape,
     .replacing = true,
     .observed = false,
     .escapes = 1,
     .realtimeCalls = {"invalidate"}},
    // Spaces and gestures.
    {.name = "space after a word", .before = "ab", .key = keys::kSpace, .realtimeCalls = {"segment"}},
    {.name = "second space",
     .before = "ni ",
     .key = keys::kSpace,
     .gesture = Gesture::sentence,
     .outcome = Outcome::swallowed,
     .observed = false,
     .realtimeCalls = {"invalidate"}},
    {.name = "second space, cannot swallow",
     .before = "ni ",
     .key = keys::kSpace,
     .cannotSwallow = true,
     .gesture = Gesture::sentence,
     .observed = false,
     .realtimeCalls = {"invalidate"}},
    {.name = "second space, autorepeat",
     .before = "ni ",
     .key = keys::kSpace,
     .autorepeat = true,
     .realtimeCalls = {"segment"}},
    {.name = "second space with Shift",
     .before = "ni ",
     .key = keys::kSpace,
     .modifiers = {keys::kShift},
     .realtimeCalls = {"segment"}},
    {.name = "second space, input method",
     .before = "ni ",
     .key = keys::kSpace,
     .source = SimInputSources::pinyinInputMethod()},
    {.name = "second space, realtime off",
     .before = "ni ",
     .key = keys::kSpace,
     .realtimeOff = true,
     .word = "ni"},
    {.name = "second space, word mode",
     .before = "ni ",
     .key = keys::kSpace,
     .wordMode = true,
     .gesture = Gesture::pendingWord,
     .realtimeCalls = {"trigger(2)"},
     .word = "ni"},
    {.name = "letter after a pending word gesture",
     .before = "ni ",
     .keysBefore = {keys::kSpace},
     .key = keys::kA,
     .wordMode = true,
     .words = 1,
     .realtimeCalls = {"segment"},
     .word = "a"},
    {.name = "second space during an exclusive replay",
     .before = "ni ",
     .key = keys::kSpace,
     .exclusiveReplay = true,
     .gesture = Gesture::sentence,
     .observed = false,
     .realtimeCalls = {"invalidate"}},
    // Who takes the key.
    {.name = "key the observer takes",
     .before = "ab",
     .key = keys::kX,
     .observerSwallows = true,
     .outcome = Outcome::swallowed,
     .word = "abx"},
    {.name = "key the observer takes during a replacement",
     .before = "ab",
     .key = keys::kX,
     .replacing = true,
     .observerSwallows = true,
     .realtimeCalls = {"invalidate"},
     .word = "x"},
    {.name = "key the observer takes during an exclusive replay",
     .before = "ab",
     .key = keys::kX,
     .exclusiveReplay = true,
     .observerSwallows = true,
     .word = "abx"},
    {.name = "key the capture takes",
     .before = "ab",
     .key = keys::kX,
     .capturing = true,
     .outcome = Outcome::swallowed,
     .observed = false,
     .captured = true,
     .word = "ab"},
    {.name = "key the capture takes, realtime off",
     .before = "ab",
     .key = keys::kX,
     .realtimeOff = true,
     .capturing = true,
     .word = "abx"},
};

} // namespace

// Makes one test per row, each with a new fixture, so no clock, service or recording is shared
// between rows.
INSTANTIATE_TEST_SUITE_P(Decisions, EventTapKeyRouteTest, ::testing::ValuesIn(kKeyRouteCases));

// Each kind of key in each state: whether it counts a word, which gesture it completes, and who gets it.
TEST_P(EventTapKeyRouteTest, RoutesTheKey) {
    const auto& c = GetParam();
    auto activity = std::make_shared<RecordingActivity>();
    service.setTypingActivity(activity);
    auto capture = std::make_shared<TakingCapture>();
    // Mode, input source, swallowing and the realtime switch are set before any typing, because
    // the text typed beforehand must run under them too.
    if (c.wordMode) {
        service.setSpaceGestureMode(SpaceGestureMode::wordOnDoubleSentenceOnTriple);
    }
    if (c.source) {
        desktop.inputSources().setCurrent(*c.source);
    }
    desktop.eventTap().setCanSwallowKeys(!c.cannotSwallow);
    realtime->enabled = !c.realtimeOff;
    ASSERT_TRUE(service.start());

    keyboard().type(c.before);
    for (const auto key : c.keysBefore) {
        keyboard().press(key);
    }
    if (c.otherApplication) {
        desktop.activate(desktop.launch(QStringLiteral("org.example.Other"), QStringLiteral("Other")).pid);
    }
    // These states are set after the earlier text, which they would otherwise change: a capture
    // already in place would take "ab" itself, and secure input would keep its words from being
    // counted.
    desktop.secureInput().setEnabled(c.secureInput);
    service.setReplacing(c.replacing);
    if (c.capturing) {
        service.setCaptureController(capture);
    }
    service.setExclusiveSentenceReplay(c.exclusiveReplay);
    if (c.observerSwallows) {
        swallowKeyCode = c.key;
    }
    // Drops what the preparation recorded, so the counts below belong to the key under test.
    activity->adds.clear();
    realtime->calls.clear();
    keyDowns.clear();
    const auto sequence = service.physicalActivitySequence();
    // 100 ms is inside the 0.3 s limit, so a space can still complete a gesture and a word end
    // from an earlier space is still waiting when the key arrives.
    clock.advance(100ms);

    for (const auto modifier : c.modifiers) {
        keyboard().modifierDown(modifier);
    }
    const auto outcome = c.autorepeat ? keyboard().autorepeat(c.key) : keyboard().press(c.key);
    EXPECT_EQ(outcome, c.outcome);
    // Pressing a modifier counts as activity too: undo adds one for Command and one for Z.
    // Swallowed and autorepeated keys count as well.
    EXPECT_EQ(service.physicalActivitySequence(), sequence + c.modifiers.size() + 1);
    int words = 0;
    for (const auto& add : activity->adds) {
        words += add.first;
    }
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(commands.size(), c.gesture == Gesture::sentence ? 1 : 0);
    if (c.gesture == Gesture::sentence) {
        // A space that reaches the field is one more visible space.
        EXPECT_EQ(commands[0].token.expectedVisibleTrailingSpaces, c.outcome == Outcome::swallowed ? 1 : 2);
    }
    // Checked before the clock moves on, since the delay below would resolve the pending word.
    EXPECT_EQ(service.pendingWordGesture().has_value(), c.gesture == Gesture::pendingWord);
    EXPECT_EQ(keyDowns.size(), c.observed ? 1 : 0);
    EXPECT_EQ(escapes, c.escapes);
    EXPECT_EQ(capture->taken, c.captured ? 1 : 0);

    for (const auto modifier : c.modifiers) {
        keyboard().modifierUp(modifier);
    }
    // Lets the delayed work run. The "segment" of a single space and the "trigger(2)" of word mode
    // appear only after this.
    clock.advance(EventTapService::kGestureDelay);
    EXPECT_EQ(realtime->calls, c.realtimeCalls);
    // A letter the observer swallows is still in the token, giving "abx", while one taken by the
    // capture never gets there and leaves "ab".
    EXPECT_EQ(realtime->token, c.word);
}
