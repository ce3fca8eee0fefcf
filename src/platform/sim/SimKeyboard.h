#pragma once

#include "core/async/Clock.h"
#include "platform/sim/SimEventStream.h"

#include <QString>
#include <vector>

namespace quill::sim {

/// The user's physical keyboard and mouse on the simulated desktop. Every event is stamped with the
/// clock's uptime and comes from the hardware source; held modifier keys set the flags of later events.
class SimKeyboard {
public:
    using Outcome = SimEventStream::Outcome;

    SimKeyboard(Clock& clock, SimEventStream& stream);

    /// Presses and releases `keyCode`; its characters come from the US layout (shifted while shift is held).
    Outcome press(keys::KeyCode keyCode);
    /// Presses `keyCode` typing `characters` (e.g. the key of an input method).
    Outcome press(keys::KeyCode keyCode, const QString& characters);
    /// A repeat of a held key.
    Outcome autorepeat(keys::KeyCode keyCode);
    /// Types each character with its layout key, adding shift for shifted characters. Characters the
    /// layout cannot type are skipped.
    std::vector<Outcome> type(const QString& text);

    /// A modifier key goes down or up (a flags-changed event with the new flags).
    Outcome modifierDown(keys::KeyCode modifierKey);
    Outcome modifierUp(keys::KeyCode modifierKey);

    Outcome click(TapEvent::Type button = TapEvent::Type::leftMouseDown);
    Outcome scroll();

    /// Sends `event` as it is, stamped with the clock's uptime when its timestamp is 0.
    Outcome send(TapEvent event);

    [[nodiscard]] keys::ModifierFlags flags() const { return m_flags; }

private:
    [[nodiscard]] TapEvent keyPress(keys::KeyCode keyCode, const QString& characters, bool autorepeat) const;
    Outcome modifierChange(keys::KeyCode modifierKey, bool down);

    Clock& m_clock;
    SimEventStream& m_stream;
    keys::ModifierFlags m_flags = 0;
};

} // namespace quill::sim
