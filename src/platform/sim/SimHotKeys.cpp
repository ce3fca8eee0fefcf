/*
 * Handlers and registrations live in one shared State, and callers receive owning objects whose
 * destruction erases the matching entry. Those objects hold only weak pointers, so they may
 * outlive SimHotKeys. A key press is turned into a registration mask and looked up among the
 * registrations, and the id of the match goes to the installed handlers. Failure statuses and
 * taken chords act on later calls and leave existing entries in place.
 */
#include "platform/sim/SimHotKeys.h"

#include <map>

namespace quill::sim {

struct SimHotKeys::State {
    Status installStatus = kNoError;
    Status registrationStatus = kNoError;
    QList<Chord> takenByOthers;
    // Handlers and registrations draw from the same counter, so both maps iterate in order of
    // creation.
    int nextId = 1;
    std::map<int, std::function<void(HotKeyID)>> handlers;
    std::map<int, Chord> registrations;
};

class SimHotKeys::SimHandler final : public HotKeys::Handler {
public:
    SimHandler(std::weak_ptr<State> state, int id)
        : m_state(std::move(state))
        , m_id(id) {}
    ~SimHandler() override {
        // The lock fails once SimHotKeys is gone; the maps went with it and there is nothing to
        // erase.
        if (auto state = m_state.lock()) {
            state->handlers.erase(m_id);
        }
    }

private:
    std::weak_ptr<State> m_state;
    int m_id;
};

class SimHotKeys::SimRegistration final : public HotKeys::Registration {
public:
    SimRegistration(std::weak_ptr<State> state, int id)
        : m_state(std::move(state))
        , m_id(id) {}
    ~SimRegistration() override {
        if (auto state = m_state.lock()) {
            state->registrations.erase(m_id);
        }
    }

private:
    std::weak_ptr<State> m_state;
    int m_id;
};

SimHotKeys::SimHotKeys()
    : m_state(std::make_shared<State>()) {}

SimHotKeys::~SimHotKeys() = default;

Result<std::unique_ptr<HotKeys::Handler>, HotKeys::Status>
SimHotKeys::installHandler(std::function<void(HotKeyID)> onPressed) {
    if (m_state->installStatus != kNoError) {
        return fail(m_state->installStatus);
    }
    const int id = m_state->nextId++;
    m_state->handlers.emplace(id, std::move(onPressed));
    return std::unique_ptr<Handler>(std::make_unique<SimHandler>(m_state, id));
}

Result<std::unique_ptr<HotKeys::Registration>, HotKeys::Status>
SimHotKeys::registerHotKey(keys::KeyCode keyCode, ModifierMask modifiers, HotKeyID id) {
    if (m_state->registrationStatus != kNoError) {
        return fail(m_state->registrationStatus);
    }
    // Compares key and modifiers only, since a taken chord has no meaningful id. Chords registered
    // here are not consulted: a second registration of the same chord gets its own handle.
    for (const auto& taken : std::as_const(m_state->takenByOthers)) {
        if (taken.keyCode == keyCode && taken.modifiers == modifiers) {
            return fail(kHotKeyExistsStatus);
        }
    }
    const int handle = m_state->nextId++;
    m_state->registrations.emplace(handle, Chord{keyCode, modifiers, id});
    return std::unique_ptr<Registration>(std::make_unique<SimRegistration>(m_state, handle));
}

bool SimHotKeys::handlePress(keys::KeyCode keyCode, keys::ModifierFlags flags) {
    const auto mask = maskFromFlags(flags);
    for (const auto& [handle, chord] : m_state->registrations) {
        if (chord.keyCode == keyCode && chord.modifiers == mask) {
            // Copied because a handler may destroy this registration, which would leave `chord`
            // dangling. The return after the handlers matters for the same reason: the outer loop
            // must not advance an erased iterator. The first match wins, and the press counts as
            // consumed even with no handler installed.
            const auto id = chord.id;
            // Copy: a handler may change the registrations.
            auto handlers = m_state->handlers;
            for (const auto& [handlerId, handler] : handlers) {
                if (handler) {
                    handler(id);
                }
            }
            return true;
        }
    }
    return false;
}

void SimHotKeys::setHandlerInstallStatus(Status status) {
    m_state->installStatus = status;
}

void SimHotKeys::setRegistrationStatus(Status status) {
    m_state->registrationStatus = status;
}

void SimHotKeys::takeByOtherApplication(keys::KeyCode keyCode, ModifierMask modifiers) {
    m_state->takenByOthers.append(Chord{keyCode, modifiers, {}});
}

QList<SimHotKeys::Chord> SimHotKeys::registrations() const {
    QList<Chord> out;
    for (const auto& [handle, chord] : m_state->registrations) {
        out.append(chord);
    }
    return out;
}

int SimHotKeys::handlerCount() const {
    return static_cast<int>(m_state->handlers.size());
}

// Only these four bits are translated, so Caps Lock or a left/right device bit does not stop a
// match. Command with shift gives `kCommandKey | kShiftKey`; handlePress compares for equality, so
// an extra option key prevents the match.
HotKeys::ModifierMask SimHotKeys::maskFromFlags(keys::ModifierFlags flags) {
    ModifierMask mask = 0;
    if ((flags & keys::kFlagCommand) != 0) {
        mask |= kCommandKey;
    }
    if ((flags & keys::kFlagOption) != 0) {
        mask |= kOptionKey;
    }
    if ((flags & keys::kFlagControl) != 0) {
        mask |= kControlKey;
    }
    if ((flags & keys::kFlagShift) != 0) {
        mask |= kShiftKey;
    }
    return mask;
}

} // namespace quill::sim
