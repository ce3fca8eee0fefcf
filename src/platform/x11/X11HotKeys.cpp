#include "platform/x11/X11HotKeys.h"

#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11KeyCodes.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#undef Status // Xlib's macro; ours is HotKeys::Status
#include <map>
#include <vector>

namespace quill::x11 {

struct X11HotKeys::State {
    explicit State(X11Desktop& desktop)
        : desktop(desktop) {}

    struct Chord {
        KeyCode keyCode = 0;
        unsigned int state = 0;
        HotKeyID id;
    };

    X11Desktop& desktop;
    std::map<int, std::function<void(HotKeyID)>> handlers;
    std::map<int, Chord> chords;
    int nextKey = 1;
    int listener = 0;
    std::optional<int> pressedChord; // the chord whose key is down

    [[nodiscard]] std::vector<unsigned int> lockVariants() const {
        Display* display = desktop.display();
        std::vector<unsigned int> locks{LockMask, XkbKeysymToModifiers(display, XK_Num_Lock),
                                        XkbKeysymToModifiers(display, XK_Scroll_Lock)};
        std::vector<unsigned int> variants{0};
        for (const unsigned int lock : locks) {
            if (lock == 0) {
                continue;
            }
            const auto count = variants.size();
            for (std::size_t i = 0; i < count; ++i) {
                variants.push_back(variants[i] | lock);
            }
        }
        return variants;
    }

    [[nodiscard]] unsigned int lockMask() const {
        unsigned int mask = 0;
        for (const unsigned int variant : lockVariants()) {
            mask |= variant;
        }
        return mask;
    }

    void handle(const XEvent& event) {
        if (event.type != KeyPress && event.type != KeyRelease) {
            return;
        }
        const XKeyEvent& key = event.xkey;
        if (key.send_event) {
            return; // anyone can send those
        }
        if (event.type == KeyPress) {
            const unsigned int state =
                key.state & ~lockMask() & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
            for (const auto& [chordKey, chord] : chords) {
                if (chord.keyCode == key.keycode && chord.state == state) {
                    pressedChord = chordKey;
                    return;
                }
            }
            return;
        }
        const auto chord = pressedChord ? chords.find(*pressedChord) : chords.end();
        if (chord == chords.end() || chord->second.keyCode != key.keycode) {
            return;
        }
        pressedChord.reset();
        const HotKeyID id = chord->second.id;
        const auto current = handlers;
        for (const auto& [handlerKey, handler] : current) {
            handler(id);
        }
    }
};

class X11HotKeys::X11Handler final : public Handler {
public:
    X11Handler(std::shared_ptr<State> state, int key)
        : m_state(std::move(state))
        , m_key(key) {}
    ~X11Handler() override { m_state->handlers.erase(m_key); }
    X11Handler(const X11Handler&) = delete;
    X11Handler& operator=(const X11Handler&) = delete;

private:
    std::shared_ptr<State> m_state;
    int m_key;
};

class X11HotKeys::X11Registration final : public Registration {
public:
    X11Registration(std::shared_ptr<State> state, int key, std::vector<unsigned int> grabbed)
        : m_state(std::move(state))
        , m_key(key)
        , m_grabbed(std::move(grabbed)) {}
    ~X11Registration() override {
        const auto chord = m_state->chords.at(m_key);
        Display* display = m_state->desktop.display();
        X11ErrorTrap trap(display);
        for (const unsigned int variant : m_grabbed) {
            XUngrabKey(display, chord.keyCode, chord.state | variant, m_state->desktop.root());
        }
        [[maybe_unused]] const int error = trap.sync();
        m_state->chords.erase(m_key);
        if (m_state->pressedChord == m_key) {
            m_state->pressedChord.reset();
        }
    }
    X11Registration(const X11Registration&) = delete;
    X11Registration& operator=(const X11Registration&) = delete;

private:
    std::shared_ptr<State> m_state;
    int m_key;
    std::vector<unsigned int> m_grabbed;
};

X11HotKeys::X11HotKeys(X11Desktop& desktop)
    : m_state(std::make_shared<State>(desktop)) {
    // A held chord repeats as presses only, so its one release fires it once.
    XkbSetDetectableAutoRepeat(desktop.display(), True, nullptr);
    m_state->listener =
        desktop.addListener([state = m_state.get()](const XEvent& event) { state->handle(event); });
}

X11HotKeys::~X11HotKeys() {
    m_state->desktop.removeListener(m_state->listener);
}

unsigned int X11HotKeys::stateOf(ModifierMask modifiers) {
    unsigned int state = 0;
    state |= (modifiers & kCommandKey) != 0 ? ControlMask : 0U;
    state |= (modifiers & kShiftKey) != 0 ? ShiftMask : 0U;
    state |= (modifiers & kOptionKey) != 0 ? Mod1Mask : 0U;
    state |= (modifiers & kControlKey) != 0 ? Mod4Mask : 0U;
    return state;
}

Result<std::unique_ptr<HotKeys::Handler>, HotKeys::Status>
X11HotKeys::installHandler(std::function<void(HotKeyID)> onPressed) {
    const int key = m_state->nextKey++;
    m_state->handlers.emplace(key, std::move(onPressed));
    return std::unique_ptr<Handler>(std::make_unique<X11Handler>(m_state, key));
}

Result<std::unique_ptr<HotKeys::Registration>, HotKeys::Status>
X11HotKeys::registerHotKey(keys::KeyCode keyCode, ModifierMask modifiers, HotKeyID id) {
    const auto xKey = keycodes::toX(keyCode);
    if (!xKey) {
        return fail(kUnknownKeyStatus);
    }
    Display* display = m_state->desktop.display();
    const Window root = m_state->desktop.root();
    const unsigned int state = stateOf(modifiers);
    std::vector<unsigned int> grabbed;
    int error = 0;
    for (const unsigned int variant : m_state->lockVariants()) {
        X11ErrorTrap trap(display);
        XGrabKey(display, *xKey, state | variant, root, False, GrabModeAsync, GrabModeAsync);
        error = trap.sync();
        if (error != 0) {
            break;
        }
        grabbed.push_back(variant);
    }
    if (error != 0) {
        X11ErrorTrap trap(display);
        for (const unsigned int variant : grabbed) {
            XUngrabKey(display, *xKey, state | variant, root);
        }
        [[maybe_unused]] const int ungrabError = trap.sync();
        return fail(error == BadAccess ? kHotKeyTakenStatus : kRefusedStatus);
    }
    const int key = m_state->nextKey++;
    m_state->chords.emplace(key, State::Chord{*xKey, state, id});
    m_state->desktop.scheduleProcessing();
    return std::unique_ptr<Registration>(std::make_unique<X11Registration>(m_state, key, std::move(grabbed)));
}

} // namespace quill::x11
