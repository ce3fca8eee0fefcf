#include "ui/preferences/ShortcutRecorder.h"

#include "core/async/VirtualClock.h"
#include "input/HotkeyService.h"
#include "platform/TapEvent.h"
#include "platform/sim/SimDesktop.h"
#include "ui/preferences/ShortcutRecordingTap.h"
#include "ui/preferences/ShortcutTile.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>

namespace quill {
namespace {

using namespace std::chrono_literals;
using Modifiers = HotKeyConfig::Modifiers;

// Seconds, like the times handed to modifierChanged. The paired taps below start at 10.0 and 10.2,
// well inside this interval.
constexpr double kInterval = 0.5;

// A recorder whose callbacks write what happened, in order.
struct RecorderRig {
    // Declared before the recorder, so the log exists before the callbacks that append to it and
    // outlives them on destruction.
    QStringList events;
    ShortcutRecorder recorder{HotKeyConfig::doubleModifier(ModifierKey::command), kInterval, callbacks()};

    // Each callback captures this rig by address, so a rig has to stay where it was built; a copy
    // or move would leave the recorder writing into the old object. Running during construction of
    // the recorder is fine because the lambdas are stored here, not called.
    ShortcutRecorder::Callbacks callbacks() {
        ShortcutRecorder::Callbacks c;
        c.onStartRecording = [this] { events << QStringLiteral("start"); };
        c.onStopRecording = [this] { events << QStringLiteral("stop"); };
        // Reads the hotkey back from the recorder instead of taking an argument, so the logged
        // name also shows that the new trigger was already in place when the commit was announced.
        c.onCommit = [this] { events << QStringLiteral("commit ") + recorder.hotkey().displayName(); };
        c.showToast = [this](const QString& title, const QString& subtitle, double seconds) {
            // A whole number of seconds prints without decimals, so a duration of 4.0 appears as
            // "4" in the expected strings.
            events << QStringLiteral("toast %1 / %2 / %3").arg(title, subtitle).arg(seconds);
        };
        return c;
    }

    // Press and release of one modifier key at `at` seconds, held `held` seconds.
    void tap(keys::KeyCode key, keys::ModifierFlags flag, double at, double held = 0.05,
             keys::ModifierFlags alsoHeld = 0) {
        // The flags describe the state after the change: the press carries the key's own flag, the
        // release no longer does, and alsoHeld stays in both. A tap at 10.0 with the default hold
        // gives a press at 10.0 and a release at 10.05.
        recorder.modifierChanged(key, at, flag | alsoHeld);
        recorder.modifierChanged(key, at + held, alsoHeld);
    }
};

// A function key may stand alone, while a letter needs a modifier and Shift by itself is not
// enough. A refused key leaves the recorder running, so the user can try again.
TEST(ShortcutRecorderTest, ChordCandidatesFollowTheAllowedKeys) {
    struct Case {
        const char* name;
        keys::KeyCode key;
        Modifiers modifiers;
        std::optional<HotKeyConfig> candidate;
    };
    const Case cases[] = {
        {"bare function key", keys::kF5, {}, HotKeyConfig::keyChord(keys::kF5, {})},
        {"bare letter", keys::kA, {}, std::nullopt},
        {"shift letter", keys::kA, Modifiers{ModifierKey::shift}, std::nullopt},
        {"option letter", keys::kA, Modifiers{ModifierKey::option},
         HotKeyConfig::keyChord(keys::kA, {ModifierKey::option})},
        {"command C without a double tap", keys::kC, Modifiers{ModifierKey::command},
         HotKeyConfig::keyChord(keys::kC, {ModifierKey::command})},
    };
    for (const auto& c : cases) {
        // A new rig for each case keeps a candidate accepted in one case from hiding a refusal in
        // the next.
        RecorderRig rig;
        rig.recorder.activate();
        rig.recorder.keyDown(c.key, c.modifiers, false);
        EXPECT_EQ(rig.recorder.candidate(), c.candidate) << c.name;
        EXPECT_TRUE(rig.recorder.isRecording()) << c.name;
    }
}

// The log fixes the order: stop comes before commit, so whoever handles the commit finds recording
// already over.
TEST(ShortcutRecorderTest, ReturnWritesTheCandidateAfterRecordingStopped) {
    RecorderRig rig;
    rig.recorder.activate();
    rig.recorder.keyDown(keys::kF5, {}, false);
    rig.recorder.keyDown(keys::kReturn, {}, false);
    EXPECT_EQ(rig.events,
              (QStringList{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("commit F5")}));
    EXPECT_EQ(rig.recorder.hotkey(), HotKeyConfig::keyChord(keys::kF5, {}));
}

TEST(ShortcutRecorderTest, EscapeCancelsAndKeepsTheTrigger) {
    RecorderRig rig;
    rig.recorder.activate();
    // Gives the cancel something to discard; with no candidate pending, an unchanged trigger would
    // prove less.
    rig.recorder.keyDown(keys::kA, Modifiers{ModifierKey::option}, false);
    rig.recorder.keyDown(keys::kEscape, {}, false);
    EXPECT_FALSE(rig.recorder.isRecording());
    EXPECT_EQ(rig.recorder.hotkey(), HotKeyConfig::doubleModifier(ModifierKey::command));
    EXPECT_EQ(rig.events, (QStringList{QStringLiteral("start"), QStringLiteral("stop"),
                                       QStringLiteral("toast 已取消 / 设置未更改 / 4")}));
}

// The trigger the recorder was built with does not count as a candidate. Return straight after
// activation therefore reports that nothing was captured instead of committing the old value
// again.
TEST(ShortcutRecorderTest, ConfirmingWithoutACandidateSaysSoAndChangesNothing) {
    RecorderRig rig;
    rig.recorder.activate();
    rig.recorder.keyDown(keys::kReturn, {}, false);
    EXPECT_EQ(rig.events.last(), QStringLiteral("toast 未捕获快捷键 / 设置未更改 / 4"));
    EXPECT_EQ(rig.recorder.hotkey(), HotKeyConfig::doubleModifier(ModifierKey::command));
}

// Both taps must come from the same physical key, with no other modifier held and no ordinary key
// in between. Each rejected case breaks one of these conditions and keeps the timing unchanged.
TEST(ShortcutRecorderTest, DoubleTapOfOneModifierKeyBecomesTheCandidate) {
    struct Case {
        const char* name;
        std::function<void(RecorderRig&)> taps;
        std::optional<HotKeyConfig> candidate;
    };
    const Case cases[] = {
        {"left command twice",
         [](RecorderRig& r) {
             r.tap(keys::kCommand, keys::kFlagCommand, 10.0);
             r.tap(keys::kCommand, keys::kFlagCommand, 10.2);
         },
         HotKeyConfig::doubleModifier(ModifierKey::command)},
        {"left then right command",
         [](RecorderRig& r) {
             // Left and right Command raise the same flag, so the key code is what tells these two
             // taps apart.
             r.tap(keys::kCommand, keys::kFlagCommand, 10.0);
             r.tap(keys::kRightCommand, keys::kFlagCommand, 10.2);
         },
         std::nullopt},
        {"command with shift held",
         [](RecorderRig& r) {
             // Shift has no event of its own here; it shows up just in the flags, which must be
             // enough to reject the tap.
             r.tap(keys::kCommand, keys::kFlagCommand, 10.0, 0.05, keys::kFlagShift);
             r.tap(keys::kCommand, keys::kFlagCommand, 10.2, 0.05, keys::kFlagShift);
         },
         std::nullopt},
        {"a key between the taps",
         [](RecorderRig& r) {
             r.tap(keys::kCommand, keys::kFlagCommand, 10.0);
             // A bare A is refused as a chord, so an empty candidate afterwards shows that the key
             // also broke the pair of taps.
             r.recorder.keyDown(keys::kA, {}, false);
             r.tap(keys::kCommand, keys::kFlagCommand, 10.2);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        RecorderRig rig;
        rig.recorder.activate();
        c.taps(rig);
        EXPECT_EQ(rig.recorder.candidate(), c.candidate) << c.name;
    }
}

// The conflict is judged against the pending candidate, not the stored trigger. The rig starts
// with double Command stored in the chord table too, yet Command+C is accepted there because no
// double tap was recorded first. Here the double tap came first, so it is kept and the chord is
// answered with a toast.
TEST(ShortcutRecorderTest, CommandCAgainstADoubleTapWarnsAndKeepsTheDoubleTap) {
    RecorderRig rig;
    rig.recorder.activate();
    rig.tap(keys::kCommand, keys::kFlagCommand, 10.0);
    rig.tap(keys::kCommand, keys::kFlagCommand, 10.2);
    rig.recorder.keyDown(keys::kC, Modifiers{ModifierKey::command}, false);
    EXPECT_EQ(rig.events.last(),
              QStringLiteral("toast Ctrl+C 与系统复制冲突 / 已保留 Ctrl Ctrl；如需更改，请重新录制 / 4"));
    EXPECT_EQ(rig.recorder.candidate(), HotKeyConfig::doubleModifier(ModifierKey::command));
    EXPECT_TRUE(rig.recorder.isRecording());

    // Posted by another process: dropped without a word.
    const auto before = rig.events.size();
    rig.recorder.keyDown(keys::kC, Modifiers{ModifierKey::command}, true);
    EXPECT_EQ(rig.events.size(), before);
    EXPECT_EQ(rig.recorder.candidate(), HotKeyConfig::doubleModifier(ModifierKey::command));
}

// One click on the tile reaches the recorder twice, as a mouse press and then as the button's
// activation. The press confirms and marks the next activation to be ignored; that activation
// clears the mark, so a later click can start recording again.
TEST(ShortcutRecorderTest, TheClickThatConfirmsDoesNotStartRecordingAgain) {
    RecorderRig rig;
    rig.recorder.activate();
    rig.recorder.keyDown(keys::kF5, {}, false);
    rig.recorder.localMouseDown(); // the press on the tile
    rig.recorder.activate();       // its button fires on release
    EXPECT_FALSE(rig.recorder.isRecording());
    EXPECT_FALSE(rig.recorder.suppressesNextActivation());
    EXPECT_EQ(rig.events,
              (QStringList{QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("commit F5")}));
}

// Unlike Escape, leaving drops the candidate without a toast.
TEST(ShortcutRecorderTest, LeavingTheScreenStopsWithoutCommitting) {
    RecorderRig rig;
    rig.recorder.activate();
    rig.recorder.keyDown(keys::kF5, {}, false);
    rig.recorder.disappear();
    EXPECT_EQ(rig.events, (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
    EXPECT_EQ(rig.recorder.hotkey(), HotKeyConfig::doubleModifier(ModifierKey::command));
}

// The key listener's tap and the recorder share the one tap of the simulated desktop.
struct SimRig {
    // Member order matters: the desktop uses the clock and the tap wraps the desktop's event tap,
    // so each is built after what it depends on. The listener port comes later still and is
    // therefore released before the tap. Tests create the tile after the rig, so it goes first of
    // all.
    VirtualClock clock;
    sim::SimDesktop desktop{clock};
    ShortcutRecordingTap tap{desktop.eventTap()};
    int listenerEvents = 0;
    std::unique_ptr<EventTap::Port> listenerPort;
    QStringList events;
    std::optional<HotKeyConfig> committed;

    // Returns void because ASSERT_NE needs it. A failure leaves this helper alone, and the calling
    // test carries on.
    void startKeyListener() {
        listenerPort =
            tap.createTap(EventTap::maskOf({TapEvent::Type::keyDown, TapEvent::Type::flagsChanged}),
                          [this](const TapEvent&) {
                              ++listenerEvents;
                              // The listener lets each event through, so a swallowed key in these
                              // tests is the recorder's doing.
                              return EventTap::Disposition::pass;
                          });
        ASSERT_NE(listenerPort, nullptr);
        listenerPort->setEnabled(true);
    }

    std::unique_ptr<ShortcutTile> makeTile() {
        ShortcutTile::Callbacks callbacks;
        callbacks.onStartRecording = [this] { events << QStringLiteral("start"); };
        callbacks.onStopRecording = [this] { events << QStringLiteral("stop"); };
        callbacks.onCommit = [this](const HotKeyConfig& hotkey) { committed = hotkey; };
        callbacks.showToast = [this](const QString& title, const QString& subtitle, double) {
            events << title + QStringLiteral(" / ") + subtitle;
        };
        auto tile = std::make_unique<ShortcutTile>(HotKeyConfig::doubleModifier(ModifierKey::command), &tap,
                                                   clock, std::move(callbacks));
        // Places the pointer outside the application's own window, which makes a simulated click
        // count as one in another application.
        tile->setPointerOverOwnWindow([] { return false; });
        return tile;
    }
};

TEST(ShortcutRecorderSimTest, RecordsAChordTheKeyListenerAlsoSees) {
    SimRig rig;
    rig.startKeyListener();
    auto tile = rig.makeTile();
    tile->recorder().activate();
    ASSERT_TRUE(rig.tap.isListening());

    rig.desktop.keyboard().modifierDown(keys::kOption);
    // While recording, the chord must not reach the application in front, even though the listener
    // still gets to see it.
    EXPECT_EQ(rig.desktop.keyboard().press(keys::kT), sim::SimEventStream::Outcome::swallowed);
    rig.desktop.keyboard().modifierUp(keys::kOption);
    EXPECT_EQ(tile->recorder().candidate(), HotKeyConfig::keyChord(keys::kT, {ModifierKey::option}));
    rig.desktop.keyboard().press(keys::kReturn);

    EXPECT_EQ(rig.committed, HotKeyConfig::keyChord(keys::kT, {ModifierKey::option}));
    EXPECT_FALSE(rig.tap.isListening());
    // The mask asks for key-downs and flag changes, so T and Return count once each and Option
    // counts twice. Return is included although it ends the recording.
    EXPECT_EQ(rig.listenerEvents, 4); // option down, T, option up, Return
    // The recorder joined the tap the listener had already opened instead of creating a second
    // one.
    EXPECT_EQ(rig.desktop.eventTap().createdTapCount(), 1);
}

TEST(ShortcutRecorderSimTest, EscapeOnTheDesktopCancels) {
    SimRig rig;
    auto tile = rig.makeTile();
    tile->recorder().activate();
    ASSERT_TRUE(rig.tap.isListening()); // a tap of its own while the key listener has none
    rig.desktop.keyboard().press(keys::kF6);
    rig.desktop.keyboard().press(keys::kEscape);
    EXPECT_FALSE(rig.committed);
    EXPECT_EQ(rig.events, (QStringList{QStringLiteral("start"), QStringLiteral("stop"),
                                       QStringLiteral("已取消 / 设置未更改")}));
    // Nobody else is listening, so the end of recording takes the desktop tap down too.
    EXPECT_FALSE(rig.desktop.eventTap().isInstalled());
}

TEST(ShortcutRecorderSimTest, DoubleTapOnTheDesktopAndAClickElsewhereConfirm) {
    SimRig rig;
    auto tile = rig.makeTile();
    tile->recorder().activate();
    // The clock is moved by hand: press at 0 ms, release at 50, second press at 150, release at
    // 200. Control is used because it differs from the tile's starting trigger, so the commit
    // cannot be mistaken for the old value.
    rig.desktop.keyboard().modifierDown(keys::kControl);
    rig.clock.advance(50ms);
    rig.desktop.keyboard().modifierUp(keys::kControl);
    rig.clock.advance(100ms);
    rig.desktop.keyboard().modifierDown(keys::kControl);
    rig.clock.advance(50ms);
    rig.desktop.keyboard().modifierUp(keys::kControl);
    EXPECT_EQ(tile->recorder().candidate(), HotKeyConfig::doubleModifier(ModifierKey::control));

    rig.desktop.keyboard().click();
    EXPECT_FALSE(rig.committed); // a click in another application confirms on the next turn
    // Runs the confirmation that the click left queued; without this turn of the event loop
    // nothing would be committed.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.committed, HotKeyConfig::doubleModifier(ModifierKey::control));
}

TEST(ShortcutRecorderSimTest, AChordAnotherApplicationHoldsIsRecordedAndItsRegistrationRefused) {
    SimRig rig;
    const auto mask = HotkeyService::modifierMask(Modifiers{ModifierKey::option});
    // Taken before recording starts, to show that the recorder does not check for availability:
    // the chord is captured and committed as usual, and the clash appears at registration.
    rig.desktop.hotKeys().takeByOtherApplication(keys::kT, mask);
    auto tile = rig.makeTile();
    tile->recorder().activate();
    rig.desktop.keyboard().modifierDown(keys::kOption);
    rig.desktop.keyboard().press(keys::kT);
    rig.desktop.keyboard().modifierUp(keys::kOption);
    rig.desktop.keyboard().press(keys::kReturn);
    // Also guarantees that the optional holds a value before it is dereferenced below.
    ASSERT_EQ(rig.committed, HotKeyConfig::keyChord(keys::kT, {ModifierKey::option}));

    // The shell registers the new trigger after the change and reports the refusal.
    HotkeyService service(rig.desktop.hotKeys());
    std::optional<HotKeys::Status> refused;
    // Set before start, since the status is expected to be there as soon as start has returned
    // false.
    service.onRegistrationFailure = [&refused](HotKeys::Status status) { refused = status; };
    EXPECT_FALSE(service.start(*rig.committed));
    EXPECT_EQ(refused, sim::SimHotKeys::kHotKeyExistsStatus);
}

// The desktop tap lasts as long as one of its two users needs it, whichever came first. The
// recorder opens it, the listener joins, the recorder leaves, and it goes away when the listener's
// port is released.
TEST(ShortcutRecordingTapTest, TheKeyListenerKeepsItsTapAcrossRecordings) {
    SimRig rig;
    auto tile = rig.makeTile();
    tile->recorder().activate(); // recorder alone
    rig.startKeyListener();      // the key listener arrives while recording
    rig.desktop.keyboard().press(keys::kF7);
    EXPECT_EQ(tile->recorder().candidate(), HotKeyConfig::keyChord(keys::kF7, {}));
    EXPECT_EQ(rig.listenerEvents, 1);
    // Confirmed by a direct call, so no Return keystroke adds to the listener's count; the step
    // from 1 to 2 comes from the A alone.
    tile->recorder().confirm();
    EXPECT_TRUE(rig.desktop.eventTap().isInstalled());
    rig.desktop.keyboard().press(keys::kA);
    EXPECT_EQ(rig.listenerEvents, 2);
    rig.listenerPort.reset();
    EXPECT_FALSE(rig.desktop.eventTap().isInstalled());
}

} // namespace
} // namespace quill
