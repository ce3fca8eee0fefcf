/*
 * Shares one port of the desktop event tap between a single client and a recording listener. The
 * client sees an ordinary EventTap and gets a ClientPort, while the listener joins through
 * listen() and leaves through stopListening(). Both work on one State, whose dispatch() hands an
 * event to the listener first and then to the client, and which keeps the real port enabled while
 * either wants it.
 */
#include "ui/preferences/ShortcutRecordingTap.h"

namespace quill {

// Held by shared_ptr because a ClientPort may outlive the ShortcutRecordingTap. The desktop tap is
// a plain reference and must outlive them both.
struct ShortcutRecordingTap::State {
    EventTap& desktop;
    std::unique_ptr<Port> port;
    bool hasClient = false;
    bool clientEnabled = false;
    Mask clientMask = 0;
    Callback client;
    Listener listener;

    Disposition dispatch(const TapEvent& event) {
        auto disposition = Disposition::pass;
        // Copies: either callback may change the state.
        if (auto heard = listener; heard && maskContains(kListenerMask, event.type)) {
            disposition = heard(event);
        }
        // The client is called even when the listener has swallowed the event, and its pass does
        // not undo that: one swallow from either side is enough. A notice that the tap was
        // disabled reaches the client whatever its mask.
        if (hasClient && clientEnabled && (event.isTapDisabled() || maskContains(clientMask, event.type))) {
            if (auto callback = client; callback && callback(event) == Disposition::swallow) {
                disposition = Disposition::swallow;
            }
        }
        return disposition;
    }

    void syncEnabled() {
        if (port) {
            port->setEnabled(clientEnabled || static_cast<bool>(listener));
        }
    }

    // One desktop tap for both: rebuilt only when the wanted mask changes.
    bool rebuild(const std::shared_ptr<State>& self) {
        // A client's mask already includes the listener's events, so a listener can join later
        // without a new port. A mask of 0 means that nobody wants events, which counts as success
        // without a port.
        const Mask mask = (hasClient ? clientMask | kListenerMask : 0) | (listener ? kListenerMask : 0);
        port.reset();
        if (mask == 0) {
            return true;
        }
        // The state owns the port and the port owns this callback, so a shared_ptr here would form
        // a cycle and neither would be freed.
        std::weak_ptr<State> weak = self;
        port = desktop.createTap(mask, [weak](const TapEvent& event) {
            const auto state = weak.lock();
            return state ? state->dispatch(event) : Disposition::pass;
        });
        syncEnabled();
        return port != nullptr;
    }
};

class ShortcutRecordingTap::ClientPort final : public Port {
public:
    explicit ClientPort(std::shared_ptr<State> state)
        : m_state(std::move(state)) {}
    ~ClientPort() override {
        m_state->hasClient = false;
        m_state->clientEnabled = false;
        m_state->client = {};
        // The port may keep the departed client's wider mask; dispatch() filters by kListenerMask,
        // so the listener notices no difference.
        if (m_state->listener) {
            m_state->syncEnabled();
        } else {
            m_state->port.reset();
        }
    }
    void setEnabled(bool enabled) override {
        m_state->clientEnabled = enabled;
        m_state->syncEnabled();
    }
    [[nodiscard]] bool isEnabled() const override {
        return m_state->clientEnabled && m_state->port && m_state->port->isEnabled();
    }
    [[nodiscard]] bool canSwallowKeys() const override {
        return m_state->port && m_state->port->canSwallowKeys();
    }

private:
    std::shared_ptr<State> m_state;
};

ShortcutRecordingTap::ShortcutRecordingTap(EventTap& desktop)
    : m_state(std::make_shared<State>(State{desktop, {}, false, false, 0, {}, {}})) {}

ShortcutRecordingTap::~ShortcutRecordingTap() {
    // Stops the events even if a ClientPort still holds the state; that port then reports itself
    // as not enabled and unable to swallow keys.
    m_state->port.reset();
}

std::unique_ptr<EventTap::Port> ShortcutRecordingTap::createTap(Mask mask, Callback callback) {
    // A second client is refused until the first one's port is destroyed.
    if (m_state->hasClient) {
        return nullptr;
    }
    m_state->hasClient = true;
    m_state->clientEnabled = false;
    m_state->clientMask = mask;
    m_state->client = std::move(callback);
    if (!m_state->rebuild(m_state)) {
        m_state->hasClient = false;
        m_state->client = {};
        // The failed attempt has already released the port that served the listener, so one is
        // requested again for the listener alone.
        if (m_state->listener) {
            (void)m_state->rebuild(m_state);
        }
        return nullptr;
    }
    return std::make_unique<ClientPort>(m_state);
}

double ShortcutRecordingTap::doubleClickInterval() const {
    return m_state->desktop.doubleClickInterval();
}

bool ShortcutRecordingTap::listen(Listener listener) {
    const bool hadPort = m_state->port != nullptr;
    m_state->listener = std::move(listener);
    // An existing port covers the listener's events whoever it was made for, so just its on/off
    // state needs an update.
    if (hadPort) {
        m_state->syncEnabled();
        return true;
    }
    if (!m_state->rebuild(m_state)) {
        // Taken back so that isListening() does not report a listener that no port serves.
        m_state->listener = {};
        return false;
    }
    return true;
}

void ShortcutRecordingTap::stopListening() {
    if (!m_state->listener) {
        return;
    }
    m_state->listener = {};
    if (m_state->hasClient) {
        m_state->syncEnabled();
    } else {
        m_state->port.reset();
    }
}

bool ShortcutRecordingTap::isListening() const {
    return static_cast<bool>(m_state->listener);
}

} // namespace quill
