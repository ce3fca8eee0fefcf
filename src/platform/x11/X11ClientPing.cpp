#include "platform/x11/X11ClientPing.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <poll.h>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kStopPoll{5};
} // namespace

std::unique_ptr<X11ClientPing> X11ClientPing::open(XDisplay* sender) {
    auto listener = X11Display::open();
    if (!listener || sender == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<X11ClientPing>(new X11ClientPing(sender, std::move(listener)));
}

X11ClientPing::X11ClientPing(XDisplay* sender, std::unique_ptr<X11Display> listener)
    : m_sender(sender)
    , m_listener(std::move(listener))
    , m_protocolsAtom(XInternAtom(sender, "WM_PROTOCOLS", False))
    , m_pingAtom(XInternAtom(sender, "_NET_WM_PING", False)) {}

X11ClientPing::~X11ClientPing() = default;

bool X11ClientPing::takesPings(XResourceId window) const {
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(m_sender, window, &protocols, &count) == 0) {
        return false;
    }
    const bool pings = std::find(protocols, protocols + count, m_pingAtom) != protocols + count;
    XFree(protocols);
    return pings;
}

XResourceId X11ClientPing::focusedTarget() {
    // Looked up afresh for every ping: window ids are handed out again once their client has gone
    // (a field opened right after another one gets the closed one's ids), so a focus id seen before
    // may belong to another window now.
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(m_sender, &focus, &revertTo);
    const Window root = DefaultRootWindow(m_sender);
    if (focus == None || focus == PointerRoot) {
        return 0;
    }
    // Toolkits may focus a child of their top-level window, which holds the protocols.
    XResourceId target = 0;
    X11ErrorTrap trap(m_sender);
    for (Window window = focus; window != None && window != root;) {
        if (takesPings(window)) {
            target = window;
            break;
        }
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (XQueryTree(m_sender, window, &rootReturn, &parent, &children, &childCount) == 0) {
            break;
        }
        if (children != nullptr) {
            XFree(children);
        }
        window = parent;
    }
    return trap.sync() != 0 ? 0 : target; // 0: the window went away meanwhile
}

X11ClientPing::Answer X11ClientPing::ping(std::chrono::milliseconds timeout,
                                          const std::function<bool()>& stop) {
    Display* listener = m_listener->get();
    if (m_listener->isBroken()) {
        return Answer::noTarget;
    }
    const XResourceId focused = focusedTarget();
    XResourceId target = focused; // 0 once it turned out gone
    std::vector<XResourceId> waiting;
    if (focused != 0) {
        waiting.push_back(focused);
    }
    // Window ids are used again once their client has gone: a window that does not take pings is no
    // longer the one we pinged.
    if (m_lastPinged != 0 && m_lastPinged != focused) {
        X11ErrorTrap trap(m_sender);
        if (takesPings(m_lastPinged) && trap.sync() == 0) {
            waiting.push_back(m_lastPinged);
        }
    }
    if (waiting.empty()) {
        return Answer::noTarget;
    }
    // Answers go to the root window for those listening there (GTK and Chromium send them with the
    // substructure mask, Qt with the structure mask): listen only while waiting.
    const Window root = DefaultRootWindow(listener);
    XSelectInput(listener, root, SubstructureNotifyMask | StructureNotifyMask);
    XSync(listener, False);
    m_stamp += 1;
    for (auto it = waiting.begin(); it != waiting.end();) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = *it;
        event.xclient.message_type = m_protocolsAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(m_pingAtom);
        event.xclient.data.l[1] = m_stamp;
        event.xclient.data.l[2] = static_cast<long>(*it);
        X11ErrorTrap trap(m_sender);
        XSendEvent(m_sender, *it, False, NoEventMask, &event);
        if (trap.sync() != 0) {
            // Closed: nothing more of ours can reach it.
            if (*it == m_lastPinged) {
                m_lastPinged = 0;
            }
            if (*it == focused) {
                target = 0;
            }
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Answer answer = waiting.empty() ? Answer::noTarget : Answer::answered;
    while (!waiting.empty()) {
        while (XPending(listener) > 0) {
            XEvent event;
            XNextEvent(listener, &event);
            if (event.type != ClientMessage || event.xclient.message_type != m_protocolsAtom ||
                static_cast<Atom>(event.xclient.data.l[0]) != m_pingAtom ||
                event.xclient.data.l[1] != m_stamp) {
                continue;
            }
            const auto window = static_cast<XResourceId>(event.xclient.data.l[2]);
            waiting.erase(std::remove(waiting.begin(), waiting.end(), window), waiting.end());
        }
        if (waiting.empty()) {
            break;
        }
        if (stop && stop()) {
            answer = Answer::cancelled;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_listener->isBroken()) {
            answer = Answer::timedOut;
            break;
        }
        pollfd descriptor{.fd = ConnectionNumber(listener), .events = POLLIN, .revents = 0};
        (void)poll(&descriptor, 1, static_cast<int>(std::min(left, kStopPoll).count()) + 1);
    }
    XSelectInput(listener, root, NoEventMask);
    XFlush(listener);
    if (answer == Answer::answered || answer == Answer::timedOut) {
        // A client that did not answer in time is asked no more, unless it has the focus.
        m_lastPinged = target; // 0 when it went away
    }
    return answer;
}

} // namespace quill::x11
