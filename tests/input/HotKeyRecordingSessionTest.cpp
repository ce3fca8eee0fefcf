/*
 * Feeds single key-downs to a recording session and checks two results each time: the action
 * returned to the caller and the candidate hot key left in the session. Rows of a table cover
 * confirming, cancelling, ignored keys, accepted chords and the Command-C conflict. A separate
 * test checks that a key-down also resets the session's double-tap recognizer, which is fed
 * modifier transitions directly.
 */
#include "input/HotKeyRecordingSession.h"

#include <gtest/gtest.h>

using namespace quill;
using Action = HotKeyRecordingSession::KeyAction;
using Mods = HotKeyConfig::Modifiers;

namespace {

TEST(HotKeyRecordingSessionTest, KeyTable) {
    const auto commandC = HotKeyConfig::keyChord(keys::kC, Mods{ModifierKey::command});
    const auto chordA = HotKeyConfig::keyChord(keys::kA, Mods{ModifierKey::command, ModifierKey::shift});
    const auto doubleTap = HotKeyConfig::doubleModifier(ModifierKey::option);
    struct Case {
        const char* name;
        std::optional<HotKeyConfig> candidate;
        keys::KeyCode keyCode;
        Mods modifiers;
        // Matters for Command-C: with chordA as candidate, false replaces it with Command-C, while
        // true keeps chordA and reports copyConflict.
        bool external;
        Action expected;
        std::optional<HotKeyConfig> candidateAfter;
    };
    const std::vector<Case> cases{
        {"Return confirms", chordA, keys::kReturn, {}, false, {Action::Kind::confirm, {}, {}}, chordA},
        {"Escape cancels", chordA, keys::kEscape, {}, false, {Action::Kind::cancel, {}, {}}, chordA},
        {"F5 alone is a chord", {}, keys::kF5, {}, false, {}, HotKeyConfig::keyChord(keys::kF5, {})},
        {"F20 alone is a chord", {}, keys::kF20, {}, false, {}, HotKeyConfig::keyChord(keys::kF20, {})},
        {"A alone is ignored", chordA, keys::kA, {}, false, {}, chordA},
        {"Shift-A is ignored", {}, keys::kA, Mods{ModifierKey::shift}, false, {}, std::nullopt},
        {"Command-Shift-A is taken",
         {},
         keys::kA,
         Mods{ModifierKey::command, ModifierKey::shift},
         false,
         {},
         chordA},
        {"Command-C typed with no candidate", {}, keys::kC, Mods{ModifierKey::command}, false, {}, commandC},
        {"Command-C typed with a chord candidate",
         chordA,
         keys::kC,
         Mods{ModifierKey::command},
         false,
         {},
         commandC},
        {"Command-C with a double-tap candidate",
         doubleTap,
         keys::kC,
         Mods{ModifierKey::command},
         false,
         {Action::Kind::copyConflict, doubleTap, commandC},
         doubleTap},
        {"Command-C posted by another application",
         chordA,
         keys::kC,
         Mods{ModifierKey::command},
         true,
         {Action::Kind::copyConflict, chordA, commandC},
         chordA},
        {"Command-Option-C is an ordinary chord",
         {},
         keys::kC,
         Mods{ModifierKey::command, ModifierKey::option},
         true,
         {},
         HotKeyConfig::keyChord(keys::kC, Mods{ModifierKey::command, ModifierKey::option})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each row keeps a candidate or half-finished double tap from leaking
        // into the next case.
        HotKeyRecordingSession session(0.5);
        session.candidate = c.candidate;
        EXPECT_EQ(session.handleKeyDown(c.keyCode, c.modifiers, c.external), c.expected);
        // The action alone cannot tell an ignored key from an accepted one. Shift-A and
        // Command-Shift-A both expect a default action, but the first leaves no candidate and the
        // second leaves chordA.
        EXPECT_EQ(session.candidate, c.candidateAfter);
    }
}

TEST(HotKeyRecordingSessionTest, AKeyPressBreaksADoubleTapInProgress) {
    HotKeyRecordingSession session(0.5);
    EXPECT_EQ(session.doubleTapRecognizer.maximumInterval(), 0.5);
    (void)session.doubleTapRecognizer.consume(
        *ModifierTransition::make(keys::kOption, 0.0, keys::kFlagOption));
    // Proves that the Option transition started a gesture; otherwise the final idle check could
    // pass without any reset.
    EXPECT_FALSE(session.doubleTapRecognizer.isIdle());
    (void)session.handleKeyDown(keys::kA, {}, false);
    // Plain A is no valid chord, yet it must still end the gesture.
    EXPECT_TRUE(session.doubleTapRecognizer.isIdle());
}

} // namespace
