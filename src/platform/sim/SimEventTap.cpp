/*
 * Models an event tap whose settings and single installation live in one `State`, owned by
 * `SimEventTap` and watched weakly by the port that `createTap` returns. The port's lifetime is
 * the installation: destroying it uninstalls the tap and makes room for another. A new tap sees
 * nothing until its port enables it; from then on `dispatch` passes matching events to its
 * callback.
 */
#include "platform/sim/SimEventTap.h"

namespace quill::sim {

struct SimEventTap::State {
    bool creationRefused = false;
    bool canSwallowKeys = true;
    bool reenableFails = false;
    double doubleClickInterval = 0.5;
    int createdTaps = 0;
    // The installed tap, if any.
    bool installed = false;
    bool enabled = false;
    int installedId = 0;
    Mask mask = 0;
    Callback callback;
};

class SimEventTap::SimPort final : public EventTap::Port {
public:
    SimPort(std::weak_ptr<State> state, int id)
        : m_state(std::move(state))
        , m_id(id) {}
    // Uninstalls the tap and drops its callback. When the `SimEventTap` has gone first, there is
    // no state left to change.
    ~SimPort() override {
        if (auto state = ownState()) {
            state->installed = false;
            state->enabled = false;
            state->callback = nullptr;
        }
    }

    void setEnabled(bool enabled) override {
        if (auto state = ownState()) {
            // Only the step from disabled to enabled can fail. Disabling still works, and enabling
            // an already enabled tap changes nothing.
            if (enabled && !state->enabled && state->reenableFails) {
                return;
            }
            state->enabled = enabled;
        }
    }
    [[nodiscard]] bool isEnabled() const override {
        auto state = ownState();
        return state && state->enabled;
    }
    [[nodiscard]] bool canSwallowKeys() const override {
        auto state = ownState();
        return state && state->canSwallowKeys;
    }

private:
    // Gives the state only while it exists and holds the installation with this port's id. With
    // null, the setter does nothing and both queries answer false.
    [[nodiscard]] std::shared_ptr<State> ownState() const {
        auto state = m_state.lock();
        return state && state->installed && state->installedId == m_id ? state : nullptr;
    }

    std::weak_ptr<State> m_state;
    int m_id;
};

SimEventTap::SimEventTap()
    : m_state(std::make_shared<State>()) {}

SimEventTap::~SimEventTap() = default;

std::unique_ptr<EventTap::Port> SimEventTap::createTap(Mask mask, Callback callback) {
    // A refusal returns null and leaves the count and the installed tap as they were.
    if (m_state->creationRefused || m_state->installed) {
        return nullptr;
    }
    m_state->createdTaps += 1;
    m_state->installed = true;
    m_state->enabled = false; // like the desktop: created disabled until enabled
    // The running count doubles as the id, so the first tap is 1, the second 2, and no id comes
    // back.
    m_state->installedId = m_state->createdTaps;
    m_state->mask = mask;
    m_state->callback = std::move(callback);
    return std::make_unique<SimPort>(m_state, m_state->installedId);
}

double SimEventTap::doubleClickInterval() const {
    return m_state->doubleClickInterval;
}

std::optional<EventTap::Disposition> SimEventTap::dispatch(const TapEvent& event) {
    if (!m_state->installed || !m_state->enabled || !maskContains(m_state->mask, event.type)) {
        return std::nullopt;
    }
    auto callback = m_state->callback; // the callback may remove the tap
    auto disposition = callback(event);
    // Only a key press can be swallowed, and only while the desktop allows it. A callback that
    // answers swallow for any other event type has its answer turned into pass.
    if (disposition == Disposition::swallow &&
        (event.type != TapEvent::Type::keyDown || !m_state->canSwallowKeys)) {
        disposition = Disposition::pass;
    }
    return disposition;
}

void SimEventTap::disableTap(TapEvent::Type type, std::uint64_t timestamp) {
    if (!m_state->installed) {
        return;
    }
    // Cleared before the callback runs, so that a callback which re-enables the tap through its
    // port is not overruled afterwards.
    m_state->enabled = false;
    auto callback = m_state->callback;
    TapEvent notification;
    notification.type = type;
    notification.timestamp = timestamp;
    notification.sourceState = TapEvent::SourceState::combinedSession;
    // The notice goes out whatever the mask holds and even if the tap was already disabled. Its
    // answer has no effect.
    [[maybe_unused]] const auto ignored = callback(notification);
}

void SimEventTap::setCreationRefused(bool refused) {
    m_state->creationRefused = refused;
}

void SimEventTap::setCanSwallowKeys(bool canSwallow) {
    m_state->canSwallowKeys = canSwallow;
}

void SimEventTap::setReenableFails(bool fails) {
    m_state->reenableFails = fails;
}

void SimEventTap::setDoubleClickInterval(double seconds) {
    m_state->doubleClickInterval = seconds;
}

bool SimEventTap::isInstalled() const {
    return m_state->installed;
}

bool SimEventTap::isEnabled() const {
    return m_state->installed && m_state->enabled;
}

int SimEventTap::createdTapCount() const {
    return m_state->createdTaps;
}

} // namespace quill::sim
