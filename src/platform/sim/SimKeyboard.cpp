/*
 * Builds tap events from key, modifier and mouse actions and passes each to the stream, returning
 * its outcome. The modifier state in `m_flags` links the calls: modifier changes update it, and
 * later presses and clicks copy it into their events. The clock and the stream are held by
 * reference and must outlive the keyboard.
 */
#include "platform/sim/SimKeyboard.h"

#include "platform/sim/SimKeyLayout.h"

#include <array>

namespace quill::sim {

namespace {

// `generic` is shared by the left and right key of a pair; `device` identifies one side.
struct ModifierKeyBits {
    keys::KeyCode keyCode;
    keys::ModifierFlags generic;
    keys::ModifierFlags device;
};

constexpr std::array<ModifierKeyBits, 8> kModifierKeys{{
    {keys::kCommand, keys::kFlagCommand, keys::kFlagDeviceLeftCommand},
    {keys::kRightCommand, keys::kFlagCommand, keys::kFlagDeviceRightCommand},
    {keys::kShift, keys::kFlagShift, keys::kFlagDeviceLeftShift},
    {keys::kRightShift, keys::kFlagShift, keys::kFlagDeviceRightShift},
    {keys::kOption, keys::kFlagOption, keys::kFlagDeviceLeftOption},
    {keys::kRightOption, keys::kFlagOption, keys::kFlagDeviceRightOption},
    {keys::kControl, keys::kFlagControl, keys::kFlagDeviceLeftControl},
    {keys::kRightControl, keys::kFlagControl, keys::kFlagDeviceRightControl},
}};

} // namespace

SimKeyboard::SimKeyboard(Clock& clock, SimEventStream& stream)
    : m_clock(clock)
    , m_stream(stream) {}

SimKeyboard::Outcome SimKeyboard::press(keys::KeyCode keyCode) {
    return m_stream.deliver(
        keyPress(keyCode, SimKeyLayout::charactersFor(keyCode, (m_flags & keys::kFlagShift) != 0), false));
}

SimKeyboard::Outcome SimKeyboard::press(keys::KeyCode keyCode, const QString& characters) {
    return m_stream.deliver(keyPress(keyCode, characters, false));
}

SimKeyboard::Outcome SimKeyboard::autorepeat(keys::KeyCode keyCode) {
    return m_stream.deliver(
        keyPress(keyCode, SimKeyLayout::charactersFor(keyCode, (m_flags & keys::kFlagShift) != 0), true));
}

// Returns one outcome per delivered character, so the result is shorter than `text` when
// characters are skipped and its indexes then no longer line up.
std::vector<SimKeyboard::Outcome> SimKeyboard::type(const QString& text) {
    std::vector<Outcome> outcomes;
    for (const QChar character : text) {
        const auto key = SimKeyLayout::keyFor(character);
        if (!key) {
            continue;
        }
        // The characters follow the shift this character needs, not the shift being held;
        // modifiers already held still appear in the flags.
        auto event =
            keyPress(key->keyCode, SimKeyLayout::charactersFor(key->keyCode, key->needsShift), false);
        if (key->needsShift) {
            // Shift is added to this event alone, as if the left key were down, and `m_flags`
            // stays unchanged. 'A' is sent as key 0 with "A" and both shift bits, and a following
            // 'b' has neither unless shift is held.
            event.flags |= keys::kFlagShift | keys::kFlagDeviceLeftShift;
        }
        outcomes.push_back(m_stream.deliver(event));
    }
    return outcomes;
}

SimKeyboard::Outcome SimKeyboard::modifierDown(keys::KeyCode modifierKey) {
    return modifierChange(modifierKey, true);
}

SimKeyboard::Outcome SimKeyboard::modifierUp(keys::KeyCode modifierKey) {
    return modifierChange(modifierKey, false);
}

// The timestamp is left for `send` to fill in.
SimKeyboard::Outcome SimKeyboard::click(TapEvent::Type button) {
    TapEvent event;
    event.type = button;
    event.flags = m_flags;
    return send(event);
}

SimKeyboard::Outcome SimKeyboard::scroll() {
    return click(TapEvent::Type::scrollWheel);
}

SimKeyboard::Outcome SimKeyboard::send(TapEvent event) {
    if (event.timestamp == 0) {
        event.timestamp = static_cast<std::uint64_t>(m_clock.uptime().count());
    }
    return m_stream.deliver(event);
}

TapEvent SimKeyboard::keyPress(keys::KeyCode keyCode, const QString& characters, bool autorepeat) const {
    TapEvent event;
    event.type = TapEvent::Type::keyDown;
    event.timestamp = static_cast<std::uint64_t>(m_clock.uptime().count());
    event.keyCode = keyCode;
    event.flags = m_flags;
    event.isAutorepeat = autorepeat;
    event.sourceState = TapEvent::SourceState::hidSystem;
    event.keyEvent = TapEvent::KeyCharacters{characters, characters};
    return event;
}

SimKeyboard::Outcome SimKeyboard::modifierChange(keys::KeyCode modifierKey, bool down) {
    // Caps Lock toggles on the way down and keeps its state on release, though the release still
    // sends an event.
    if (modifierKey == keys::kCapsLock) {
        if (down) {
            m_flags ^= keys::kFlagCapsLock;
        }
    } else {
        for (const auto& bits : kModifierKeys) {
            if (bits.keyCode != modifierKey) {
                continue;
            }
            // The device bit must change first, because the generic bit is derived from it below.
            m_flags = down ? (m_flags | bits.device) : (m_flags & ~bits.device);
            // The generic bit stays while the other key of the pair is down.
            keys::ModifierFlags pairDevices = 0;
            // Collects the device bits of both sides. With both shift keys down, releasing the
            // left one leaves the right device bit set, so `kFlagShift` stays; releasing the right
            // one then clears it.
            for (const auto& other : kModifierKeys) {
                if (other.generic == bits.generic) {
                    pairDevices |= other.device;
                }
            }
            m_flags = (m_flags & pairDevices) != 0 ? (m_flags | bits.generic) : (m_flags & ~bits.generic);
        }
    }
    // Built after the update, so the event carries the new flags. A key outside the table changes
    // no flags but is still reported.
    TapEvent event;
    event.type = TapEvent::Type::flagsChanged;
    event.timestamp = static_cast<std::uint64_t>(m_clock.uptime().count());
    event.keyCode = modifierKey;
    event.flags = m_flags;
    event.keyEvent = TapEvent::KeyCharacters{};
    return m_stream.deliver(event);
}

} // namespace quill::sim
