#include "platform/x11/SpareKeyMapper.h"
#include "platform/x11/X11ClientPing.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyPoster.h"
#include "platform/x11/XkbKeymap.h"

#include <QList>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <vector>
#include <xkbcommon/xkbcommon.h>

// The layout in use and the spare keys that hold the characters it lacks.
namespace quill::x11 {

void X11KeyPoster::refreshLayout() {
    Display* dpy = m_display->get();
    // The state's reply comes after every map notification the server sent before it: a layout
    // switched just now is seen below.
    XkbStateRec state{};
    const bool haveState = XkbGetState(dpy, XkbUseCoreKbd, &state) == Success;
    bool newKeyboard = false;
    bool foreignChange = false;
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == ButtonPress) {
            m_clickHold.clickTaken(event.xany.serial); // our click hold's
            continue;
        }
        if (m_xkbEventBase == 0 || event.type != m_xkbEventBase) {
            continue;
        }
        const auto& xkb = reinterpret_cast<const XkbAnyEvent&>(event);
        if (xkb.xkb_type == XkbMapNotify) {
            const auto& map = reinterpret_cast<const XkbMapNotifyEvent&>(event);
            foreignChange = foreignChange || !m_spares->isOwnChange(map.first_key_sym, map.num_key_syms);
        } else {
            newKeyboard = true;
        }
    }
    if (newKeyboard || foreignChange) {
        auto current = std::make_unique<XkbKeymap>(dpy);
        if (m_spares->isMapped() && m_spares->holdsItsCharacters(*current)) {
            // The keys still hold what we put there. The server gives the core keyboard the map of
            // the device each key comes from, the user's keyboard, then the one our posts come
            // from (both got our changes), as a new keyboard; or someone changed other keys. They
            // stay ours, with what is known of the presses typed with them.
            current->lend(m_spares->keys());
            m_keymap = std::move(current);
        } else {
            if (!newKeyboard) {
                // Someone changed part of the map: empty our keys before looking at it again.
                m_spares->restore();
                current->reload();
            }
            // Whatever the keys held for us is gone with the old map.
            m_keymap = std::move(current);
            m_spares = makeSpares(m_spares.get());
        }
    }
    m_shiftKey = m_keymap->keyCodeOf(XK_Shift_L).value_or(0);
    m_levelThreeKey = m_keymap->keyCodeOf(XK_ISO_Level3_Shift).value_or(0);
    m_levelThreeMask = m_keymap->modifierMaskOf(XK_ISO_Level3_Shift);
    if (haveState) {
        m_group = state.group;
        m_lockedModifiers = state.locked_mods;
    }
}

std::unique_ptr<SpareKeyMapper> X11KeyPoster::makeSpares(const SpareKeyMapper* before) {
    using Confirmation = SpareKeyMapper::Confirmation;
    auto confirm = [this]() {
        if (!m_ping) {
            return Confirmation::unknown;
        }
        // Keys of a cancelled run need no more care; the restore at the end asks with the run over.
        const std::uint64_t generation = m_typingGeneration;
        const auto stop = [this, generation] { return m_queue.stoppedOrMovedOn(generation); };
        switch (m_ping->ping(m_options.answerWait, stop)) {
        case X11ClientPing::Answer::answered:
            return Confirmation::confirmed;
        case X11ClientPing::Answer::cancelled:
            return Confirmation::cancelled;
        case X11ClientPing::Answer::noTarget:
        case X11ClientPing::Answer::timedOut:
            break;
        }
        return Confirmation::unknown;
    };
    // Levels typed with Shift and the level-three shift hold four times the characters per change: each
    // change costs every client a new reading of the map, a few modifier events per character far less.
    SpareKeyMapper::Levels levels;
    levels.shift = m_keymap->keyCodeOf(XK_Shift_L).has_value();
    if (m_keymap->keyCodeOf(XK_ISO_Level3_Shift).has_value() && m_options.levelThreeSpares) {
        levels.levelThreeMask = m_keymap->modifierMaskOf(XK_ISO_Level3_Shift);
    }
    return std::make_unique<SpareKeyMapper>(
        m_display->get(), m_keymap->spareKeyCodes(), levels,
        SpareKeyMapper::Pacing{.settle = m_options.remapSettle, .readDelay = m_options.mapReadDelay},
        std::move(confirm), before);
}

void X11KeyPoster::addQueuedCharacters(std::vector<char32_t>& batch,
                                       const std::function<bool(char32_t)>& typedByLayout) {
    // Text typed one character per post (the replacement's cadence) would otherwise cost one map
    // change per character: map what already waits in the queue and what is still to come of the
    // announced text along with this batch.
    const auto add = [&](char32_t character) {
        if (static_cast<int>(batch.size()) >= m_spares->batchLimit()) {
            return false;
        }
        if (std::find(batch.begin(), batch.end(), character) == batch.end() && !typedByLayout(character)) {
            batch.push_back(character);
        }
        return true;
    };
    m_queue.visitPendingCharacters(add);
}

} // namespace quill::x11
