/*
 * Runs the hot key service against a simulated desktop and checks what it registers there, what it
 * removes and which callbacks it fires. Starting with a chord yields one registration and one
 * event handler, while a double tap needs neither. Starting again replaces the earlier
 * configuration, stopping keeps it for reuse, and a refused start returns false and reports its
 * status through the failure callback.
 */
#include "input/HotkeyService.h"

#include "core/async/VirtualClock.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::sim;
using Mods = HotKeyConfig::Modifiers;

namespace {

class HotkeyServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.onTranslate = [this] { translations += 1; };
        service.onRegistrationFailure = [this](HotKeys::Status status) { failures.append(status); };
    }

    // Declaration order matters: the desktop is built from the clock and the service from the
    // desktop's hot keys, so each must exist before the next.
    VirtualClock clock;
    SimDesktop desktop{clock};
    HotkeyService service{desktop.hotKeys()};
    int translations = 0;
    QList<HotKeys::Status> failures;
};

TEST_F(HotkeyServiceTest, RegistersChordsWithTheirModifierMask) {
    struct Case {
        HotKeyConfig config;
        HotKeys::ModifierMask mask;
    };
    // The Command and Shift row expects one mask with two bits set, 0x300, so modifiers have to be
    // combined.
    const std::vector<Case> cases{
        {HotKeyConfig::keyChord(keys::kD, Mods{ModifierKey::option}), 0x800},
        {HotKeyConfig::keyChord(keys::kK, Mods{ModifierKey::command, ModifierKey::shift}), 0x300},
        {HotKeyConfig::keyChord(keys::kF5, Mods{ModifierKey::control}), 0x1000},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(service.start(c.config));
        const auto registrations = desktop.hotKeys().registrations();
        // Fatal on purpose, because the next lines index the first element.
        ASSERT_EQ(registrations.size(), 1); // the previous chord is gone
        EXPECT_EQ(registrations[0].keyCode, c.config.chord()->keyCode);
        EXPECT_EQ(registrations[0].modifiers, c.mask);
        EXPECT_EQ(registrations[0].id, HotkeyService::kHotKeyID);
        // The service is restarted for each row without a stop, so a handler left over from the
        // previous start would make this count grow.
        EXPECT_EQ(desktop.hotKeys().handlerCount(), 1);
    }
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(HotkeyServiceTest, PressingTheChordAnywhereTranslatesOnce) {
    ASSERT_TRUE(service.start(HotKeyConfig::keyChord(keys::kD, Mods{ModifierKey::option})));
    desktop.keyboard().modifierDown(keys::kOption);
    EXPECT_EQ(desktop.keyboard().press(keys::kD), SimEventStream::Outcome::hotKey);
    desktop.keyboard().modifierUp(keys::kOption);
    // With Option released, D no longer matches the chord, so the count stays at 1.
    desktop.keyboard().press(keys::kD);
    EXPECT_EQ(translations, 1);

    // stop() keeps the configuration so the same chord can come back.
    service.stop();
    EXPECT_TRUE(desktop.hotKeys().registrations().isEmpty());
    EXPECT_EQ(desktop.hotKeys().handlerCount(), 0);
    ASSERT_TRUE(service.currentConfig().has_value());
    ASSERT_TRUE(service.start(*service.currentConfig()));
    EXPECT_EQ(desktop.hotKeys().registrations().size(), 1);
}

TEST_F(HotkeyServiceTest, DoubleTapRegistersNothing) {
    // Starts with a chord so that the empty lists below show it was removed, not merely that
    // nothing was ever registered.
    ASSERT_TRUE(service.start(HotKeyConfig::keyChord(keys::kD, Mods{ModifierKey::option})));
    ASSERT_TRUE(service.start(HotKeyConfig::doubleModifier(ModifierKey::command)));
    EXPECT_TRUE(desktop.hotKeys().registrations().isEmpty());
    EXPECT_EQ(desktop.hotKeys().handlerCount(), 0);
    EXPECT_EQ(service.currentConfig(), HotKeyConfig::doubleModifier(ModifierKey::command));
}

TEST_F(HotkeyServiceTest, RefusedRegistrationLeavesNothingBehind) {
    // Claims Command-K first, which makes the service's own registration fail with the status
    // expected below.
    desktop.hotKeys().takeByOtherApplication(keys::kK, HotKeys::kCommandKey);
    EXPECT_FALSE(service.start(HotKeyConfig::keyChord(keys::kK, Mods{ModifierKey::command})));
    EXPECT_EQ(failures, QList<HotKeys::Status>{SimHotKeys::kHotKeyExistsStatus});
    EXPECT_TRUE(desktop.hotKeys().registrations().isEmpty());
    EXPECT_EQ(desktop.hotKeys().handlerCount(), 0);
    EXPECT_FALSE(service.isRegistered());

    // Now the handler installation fails instead. Command-J is not taken, so the reported -50 can
    // only come from here.
    desktop.hotKeys().setHandlerInstallStatus(-50);
    EXPECT_FALSE(service.start(HotKeyConfig::keyChord(keys::kJ, Mods{ModifierKey::command})));
    EXPECT_EQ(failures.last(), -50);
    // Two refused starts give two reports, one for each.
    EXPECT_EQ(failures.size(), 2);
}

} // namespace
