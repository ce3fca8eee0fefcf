/*
 * Turns an accepted key press into a tap event stamped with the clock's uptime and delivers it
 * before returning. The clock and the stream are held by reference and must outlive the poster.
 */
#include "platform/sim/SimKeyPoster.h"

#include "platform/sim/SimEventStream.h"
#include "platform/sim/SimKeyLayout.h"

namespace quill::sim {

SimKeyPoster::SimKeyPoster(Clock& clock, SimEventStream& stream)
    : m_clock(clock)
    , m_stream(stream) {}

bool SimKeyPoster::post(const KeyEvent& event) {
    // Tested first, so refused presses are not counted and releases are refused too.
    if (m_refusing) {
        return false;
    }
    if (!event.keyDown) {
        return true;
    }
    m_posted += 1;
    // Explicit text wins over the layout; shift is read from the event's own flags.
    const QString characters =
        event.unicodeText.isEmpty()
            ? SimKeyLayout::charactersFor(event.keyCode, (event.flags & keys::kFlagShift) != 0)
            : event.unicodeText;
    TapEvent tapEvent;
    tapEvent.type = TapEvent::Type::keyDown;
    tapEvent.timestamp = static_cast<std::uint64_t>(m_clock.uptime().count());
    tapEvent.keyCode = event.keyCode;
    tapEvent.flags = event.flags;
    tapEvent.userData = event.userData;
    tapEvent.sourceState = TapEvent::SourceState::privateState;
    tapEvent.keyEvent = TapEvent::KeyCharacters{characters, characters};
    m_stream.deliver(tapEvent);
    return true;
}

} // namespace quill::sim
