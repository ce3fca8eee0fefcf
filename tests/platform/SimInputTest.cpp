/*
 * Sends key presses from a simulated keyboard or key poster through an event tap and checks what
 * the tap sees and what reaches the focused field. The tap's callback comes before the field and
 * decides whether a press passes or is swallowed; a registered hot key chord goes to its handler
 * instead of the field. Tests that need a tap install it themselves, since some first change how
 * the desktop treats taps. The last test leaves keys aside and follows which application is in
 * front.
 */
#include "core/async/VirtualClock.h"
#include "platform/OwnEventTag.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::sim;
using Outcome = SimEventStream::Outcome;

namespace {

class SimInputTest : public ::testing::Test {
protected:
    /// Installs a tap that records events and swallows the keys in `swallow`.
    void installTap(QList<int> swallow = {}) {
        // The mask asks for every type of event. The list of keys is captured by copy because the
        // callback runs long after this function has returned; of the events for those keys, only
        // presses are swallowed.
        m_port = desktop.eventTap().createTap(~EventTap::Mask{0}, [this, swallow](const TapEvent& event) {
            seen.append(event);
            return swallow.contains(event.keyCode) && event.type == TapEvent::Type::keyDown
                       ? EventTap::Disposition::swallow
                       : EventTap::Disposition::pass;
        });
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_NE(m_port, nullptr);
        m_port->setEnabled(true);
    }

    VirtualClock clock;
    SimDesktop desktop{clock};
    QList<TapEvent> seen;
    // Declared last so that it is destroyed first: the callback behind it writes to the list of
    // events and uses the desktop, and both must still exist while the tap does.
    std::unique_ptr<EventTap::Port> m_port;
};

TEST_F(SimInputTest, TypedKeysReachTheFieldUnlessSwallowed) {
    installTap({keys::kSpace});
    desktop.keyboard().type(QStringLiteral("Hi x"));
    clock.advance(std::chrono::milliseconds(120));
    // The space was swallowed, so the field holds "Hix". The arrow puts the caret before "x" and
    // the delete key removes the "i" to its left, which leaves "Hx".
    desktop.keyboard().press(keys::kLeftArrow);
    desktop.keyboard().press(keys::kDelete);

    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("Hx"));
    EXPECT_EQ(desktop.eventStream().swallowedKeyCodes(), QList<int>{keys::kSpace});
    // Four typed characters, the arrow and the delete key. The swallowed space is among them,
    // because the tap records an event before it decides on it.
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[1].flags & keys::kFlagShift, 0u);
    EXPECT_NE(seen[0].flags & keys::kFlagShift, 0u); // "H" is typed with shift
    // Event 3 is the "x" and event 4 the arrow, with the clock moved 120ms between them;
    // timestamps are in nanoseconds.
    EXPECT_EQ(seen[4].timestamp - seen[3].timestamp, 120'000'000u);
    EXPECT_TRUE(seen[0].isFromHardware());
}

TEST_F(SimInputTest, DesktopWithoutSwallowLetsEveryKeyThrough) {
    desktop.eventTap().setCanSwallowKeys(false);
    installTap({keys::kSpace});
    EXPECT_FALSE(m_port->canSwallowKeys());
    // The callback still answers with swallow for this key, but on such a desktop the answer has
    // no effect.
    EXPECT_EQ(desktop.keyboard().press(keys::kSpace), Outcome::delivered);
    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral(" "));
}

TEST_F(SimInputTest, ModifierKeysSetGenericAndDeviceFlags) {
    installTap();
    auto& keyboard = desktop.keyboard();
    keyboard.modifierDown(keys::kShift);
    keyboard.modifierDown(keys::kRightShift);
    // The right Shift is still held, so the generic flag has to stay; only the device flag of the
    // left key goes away.
    keyboard.modifierUp(keys::kShift);
    EXPECT_EQ(seen.back().type, TapEvent::Type::flagsChanged);
    EXPECT_EQ(seen.back().flags, keys::kFlagShift | keys::kFlagDeviceRightShift);
    keyboard.modifierUp(keys::kRightShift);
    EXPECT_EQ(keyboard.flags(), 0u);
    keyboard.modifierDown(keys::kCommand);
    EXPECT_EQ(keyboard.press(keys::kA), Outcome::delivered);
    EXPECT_EQ(seen.back().flags, keys::kFlagCommand | keys::kFlagDeviceLeftCommand);
    EXPECT_EQ(desktop.focusedField().text(), QString()); // a shortcut types nothing
}

TEST_F(SimInputTest, PostedEventsCarryUserDataAndAPrivateSource) {
    installTap();
    // With no text given, the key code decides what is typed, here "a"; the next post carries its
    // own text, and that text is what arrives in the field.
    ASSERT_TRUE(desktop.keyPoster().post({keys::kA, 0, true, {}, kOwnEventTag}));
    ASSERT_TRUE(desktop.keyPoster().post({0, 0, true, QStringLiteral("你好"), kOwnEventTag}));
    ASSERT_TRUE(desktop.keyPoster().post({keys::kA, 0, false, {}, kOwnEventTag})); // release: not observed
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].userData, kOwnEventTag);
    EXPECT_EQ(seen[0].sourceState, TapEvent::SourceState::privateState);
    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("a你好"));
    desktop.keyPoster().setRefusing(true);
    // A refused post is reported by the return value, so a caller has to check it.
    EXPECT_FALSE(desktop.keyPoster().post({keys::kA, 0, true, {}, kOwnEventTag}));
}

TEST_F(SimInputTest, EventsPostedFromTheTapCallbackFollowTheCurrentEvent) {
    m_port = desktop.eventTap().createTap(~EventTap::Mask{0}, [this](const TapEvent& event) {
        seen.append(event);
        // Posts the extra key while the user's "b" is still being decided. The result "abc" shows
        // that the new event waits its turn; handled at once, it would put "c" before "b".
        if (event.keyCode == keys::kB && event.isFromHardware()) {
            EXPECT_TRUE(desktop.keyPoster().post({keys::kC, 0, true, {}, kOwnEventTag}));
        }
        return EventTap::Disposition::pass;
    });
    m_port->setEnabled(true);
    desktop.keyboard().type(QStringLiteral("ab"));
    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("abc"));
}

TEST_F(SimInputTest, TapLifecycleCreationDisableAndReenable) {
    desktop.eventTap().setCreationRefused(true);
    EXPECT_EQ(desktop.eventTap().createTap(0, [](const TapEvent&) { return EventTap::Disposition::pass; }),
              nullptr);
    desktop.eventTap().setCreationRefused(false);

    installTap();
    // The tap hears of its own disabling as an event, which is why one entry is seen although no
    // key was pressed.
    desktop.eventTap().disableTap(TapEvent::Type::tapDisabledByTimeout, 5);
    EXPECT_FALSE(m_port->isEnabled());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].type, TapEvent::Type::tapDisabledByTimeout);
    desktop.keyboard().press(keys::kA); // a disabled tap sees nothing
    EXPECT_EQ(seen.size(), 1);

    desktop.eventTap().setReenableFails(true);
    // Enabling reports no failure by itself; only isEnabled() tells whether it worked.
    m_port->setEnabled(true);
    EXPECT_FALSE(m_port->isEnabled());
    desktop.eventTap().setReenableFails(false);
    m_port->setEnabled(true);
    EXPECT_TRUE(m_port->isEnabled());

    // The port owns the tap, so dropping it uninstalls the tap.
    m_port.reset();
    EXPECT_FALSE(desktop.eventTap().isInstalled());
}

TEST_F(SimInputTest, HotKeyChordGoesToTheHandlerInsteadOfTheField) {
    installTap();
    int presses = 0;
    // Adds up the ids of the chords; with an id of 1 the sum is also the number of presses.
    auto handler = desktop.hotKeys().installHandler([&](HotKeys::HotKeyID id) { presses += id.id; });
    ASSERT_TRUE(handler.ok());
    auto registration = desktop.hotKeys().registerHotKey(keys::kD, HotKeys::kOptionKey, {1, 1});
    ASSERT_TRUE(registration.ok());

    desktop.keyboard().modifierDown(keys::kOption);
    EXPECT_EQ(desktop.keyboard().press(keys::kD), Outcome::hotKey);
    desktop.keyboard().modifierUp(keys::kOption);
    // The same key without Option is not the chord: it is delivered as a "d" and the handler's
    // count stays at 1.
    EXPECT_EQ(desktop.keyboard().press(keys::kD), Outcome::delivered);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("d"));

    { auto owned = std::move(registration).value(); } // dropping the registration unregisters
    EXPECT_TRUE(desktop.hotKeys().registrations().isEmpty());
}

TEST_F(SimInputTest, HotKeyFailuresCarryTheirStatus) {
    desktop.hotKeys().takeByOtherApplication(keys::kK, HotKeys::kCommandKey);
    auto taken = desktop.hotKeys().registerHotKey(keys::kK, HotKeys::kCommandKey, {1, 1});
    ASSERT_FALSE(taken.ok());
    // A chord that another application holds fails with a status of its own, so a caller can tell
    // it from other failures.
    EXPECT_EQ(taken.error(), SimHotKeys::kHotKeyExistsStatus);

    desktop.hotKeys().setHandlerInstallStatus(-50);
    auto handler = desktop.hotKeys().installHandler([](HotKeys::HotKeyID) {});
    ASSERT_FALSE(handler.ok());
    // The status comes through unchanged, not mapped to a general error.
    EXPECT_EQ(handler.error(), -50);
}

TEST_F(SimInputTest, WorkspaceReportsTheFrontmostApplication) {
    std::optional<RunningApplication> activated;
    // Set before the activation, so that the callback reports it; the same application must then
    // be returned when the desktop is asked directly.
    desktop.setOnActivation(
        [&](const std::optional<RunningApplication>& app, std::uint64_t) { activated = app; });
    const auto editor = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    desktop.activate(editor.pid);
    EXPECT_EQ(desktop.frontmostApplication(), editor);
    EXPECT_EQ(activated, editor);
    desktop.deactivateAll();
    EXPECT_FALSE(desktop.frontmostApplication().has_value());
}

} // namespace
