#include "input/ModifierDoubleTapRecognizer.h"
#include "input/ModifierEventAdapter.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::keys;

namespace {

TEST(ModifierTransitionTest, ReadsEachModifierKeyFromItsFlags) {
    struct Case {
        KeyCode keyCode;
        ModifierFlags flags;
        std::optional<ModifierKey> modifier;
        bool pressed;
        bool conflicting;
    };
    const std::vector<Case> cases{
        {kCommand, kFlagCommand | kFlagDeviceLeftCommand, ModifierKey::command, true, false},
        {kRightCommand, 0, ModifierKey::command, false, false},
        {kCommand, kFlagCommand | kFlagShift, ModifierKey::command, true, true},
        {kOption, kFlagOption, ModifierKey::option, true, false},
        {kRightOption, kFlagOption | kFlagCommand, ModifierKey::option, true, true},
        {kControl, kFlagControl, ModifierKey::control, true, false},
        {kRightControl, kFlagShift, ModifierKey::control, false, true},
        {kShift, kFlagShift | kFlagDeviceLeftShift, ModifierKey::shift, true, false},
        // Both shift keys down: each transition conflicts; the right key reads its own device bit.
        {kShift, kFlagShift | kFlagDeviceLeftShift | kFlagDeviceRightShift, ModifierKey::shift, true, true},
        {kRightShift, kFlagShift | kFlagDeviceLeftShift, ModifierKey::shift, false, true},
        {kRightShift, kFlagShift | kFlagDeviceRightShift, ModifierKey::shift, true, false},
        {kShift, kFlagShift | kFlagControl, ModifierKey::shift, true, true},
        {kCapsLock, kFlagCapsLock, std::nullopt, false, false},
        {kA, 0, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.keyCode << " flags " << c.flags);
        const auto t = ModifierTransition::make(c.keyCode, 1.5, c.flags);
        ASSERT_EQ(t.has_value(), c.modifier.has_value());
        if (t) {
            EXPECT_EQ(t->modifier, *c.modifier);
            EXPECT_EQ(t->isPressed, c.pressed);
            EXPECT_EQ(t->hasConflictingModifiers, c.conflicting);
            EXPECT_EQ(t->timestamp, 1.5);
        }
    }
}

TEST(ModifierTransitionTest, AdapterTakesOnlyFlagsChangedEventsWithAKeyEvent) {
    TapEvent event;
    event.type = TapEvent::Type::flagsChanged;
    event.keyCode = kCommand;
    event.flags = kFlagCommand;
    event.timestamp = 2'500'000'000;
    event.keyEvent = TapEvent::KeyCharacters{};
    ASSERT_TRUE(ModifierEventAdapter::global(event).has_value());
    EXPECT_EQ(ModifierEventAdapter::global(event)->timestamp, 2.5);
    event.keyEvent.reset();
    EXPECT_FALSE(ModifierEventAdapter::global(event).has_value());
    event.keyEvent = TapEvent::KeyCharacters{};
    event.type = TapEvent::Type::keyDown;
    EXPECT_FALSE(ModifierEventAdapter::global(event).has_value());
}

struct Tap {
    KeyCode keyCode;
    bool pressed;
    double at;
    ModifierFlags extra = 0;
};

/// Feeds transitions; returns the answer of each.
std::vector<std::optional<ModifierKey>> feed(ModifierDoubleTapRecognizer& recognizer,
                                             const std::vector<Tap>& taps) {
    std::vector<std::optional<ModifierKey>> answers;
    for (const auto& tap : taps) {
        const ModifierFlags flags =
            (tap.pressed ? (tap.keyCode == kShift ? kFlagShift | kFlagDeviceLeftShift : kFlagCommand) : 0) |
            tap.extra;
        const auto transition = ModifierTransition::make(tap.keyCode, tap.at, flags);
        answers.push_back(recognizer.consume(*transition));
    }
    return answers;
}

TEST(ModifierDoubleTapRecognizerTest, DoubleTapTable) {
    using Answers = std::vector<std::optional<ModifierKey>>;
    const auto none = std::optional<ModifierKey>();
    const auto command = std::optional<ModifierKey>(ModifierKey::command);
    struct Case {
        const char* name;
        std::vector<Tap> taps;
        Answers expected;
    };
    const std::vector<Case> cases{
        {"quick double tap",
         {{kCommand, true, 0.0}, {kCommand, false, 0.1}, {kCommand, true, 0.3}, {kCommand, false, 0.4}},
         {none, none, none, command}},
        {"limits are inclusive",
         {{kCommand, true, 0.0}, {kCommand, false, 0.5}, {kCommand, true, 1.0}, {kCommand, false, 1.5}},
         {none, none, none, command}},
        {"second tap on the right key",
         {{kCommand, true, 0.0},
          {kCommand, false, 0.1},
          {kRightCommand, true, 0.3},
          {kRightCommand, false, 0.4}},
         {none, none, none, none}},
        {"late second press becomes a first tap",
         {{kCommand, true, 0.0},
          {kCommand, false, 0.1},
          {kCommand, true, 0.7},
          {kCommand, false, 0.8},
          {kCommand, true, 0.9},
          {kCommand, false, 1.0}},
         {none, none, none, none, none, command}},
        {"a hold is no tap",
         {{kCommand, true, 0.0},
          {kCommand, false, 0.6},
          {kCommand, true, 0.7},
          {kCommand, false, 0.8},
          {kCommand, true, 0.9},
          {kCommand, false, 1.0}},
         {none, none, none, none, none, command}},
        {"shift held throughout",
         {{kCommand, true, 0.0, kFlagShift},
          {kCommand, false, 0.1, kFlagShift},
          {kCommand, true, 0.3, kFlagShift},
          {kCommand, false, 0.4, kFlagShift}},
         {none, none, none, none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModifierDoubleTapRecognizer recognizer(std::nullopt, 0.5, 0.5);
        EXPECT_EQ(feed(recognizer, c.taps), c.expected);
    }
}

TEST(ModifierDoubleTapRecognizerTest, AllowedModifierAndOutsideClear) {
    ModifierDoubleTapRecognizer onlyShift(ModifierKey::shift, 0.5, 0.5);
    EXPECT_EQ(
        feed(onlyShift,
             {{kCommand, true, 0.0}, {kCommand, false, 0.1}, {kCommand, true, 0.2}, {kCommand, false, 0.3}})
            .back(),
        std::nullopt);
    EXPECT_EQ(feed(onlyShift,
                   {{kShift, true, 1.0}, {kShift, false, 1.1}, {kShift, true, 1.2}, {kShift, false, 1.3}})
                  .back(),
              ModifierKey::shift);

    ModifierDoubleTapRecognizer recognizer(std::nullopt, 0.5, 0.5);
    (void)feed(recognizer, {{kCommand, true, 0.0}, {kCommand, false, 0.1}});
    recognizer.clearState(); // e.g. a letter typed between the taps
    EXPECT_EQ(feed(recognizer, {{kCommand, true, 0.3}, {kCommand, false, 0.4}}).back(), std::nullopt);
}

} // namespace
