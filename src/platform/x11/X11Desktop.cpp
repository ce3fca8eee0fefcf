#include "platform/x11/X11Desktop.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quill::x11 {

std::unique_ptr<X11Desktop> X11Desktop::open() {
    auto display = X11Display::open();
    if (!display) {
        return nullptr;
    }
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(display)));
}

X11Desktop::X11Desktop(std::unique_ptr<X11Display> display)
    : m_display(std::move(display)) {
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(this->display(), &opcode, &m_xkbEventBase, &error, &major, &minor)) {
        m_xkbEventBase = 0;
    }
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(this->display()), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { processEvents(); });
}

X11Desktop::~X11Desktop() = default;

Atom X11Desktop::atom(const char* name) const {
    return XInternAtom(display(), name, False);
}

int X11Desktop::addListener(Listener listener) {
    const int key = m_nextKey++;
    m_listeners.emplace(key, std::move(listener));
    return key;
}

void X11Desktop::removeListener(int key) {
    m_listeners.erase(key);
}

void X11Desktop::processEvents() const {
    if (m_display->isBroken()) {
        m_notifier->setEnabled(false); // the closed socket stays readable
        return;
    }
    while (XPending(display()) > 0) {
        XEvent event;
        XNextEvent(display(), &event);
        // A listener may add or remove listeners: walk a copy of the keys.
        std::vector<int> keys;
        keys.reserve(m_listeners.size());
        for (const auto& [key, listener] : m_listeners) {
            keys.push_back(key);
        }
        for (const int key : keys) {
            if (const auto found = m_listeners.find(key); found != m_listeners.end()) {
                const Listener listener = found->second;
                listener(event);
            }
        }
    }
}

void X11Desktop::scheduleProcessing() const {
    if (m_processingScheduled) {
        return;
    }
    m_processingScheduled = true;
    QMetaObject::invokeMethod(
        m_notifier.get(),
        [this] {
            m_processingScheduled = false;
            processEvents();
        },
        Qt::QueuedConnection);
}

void X11Desktop::addRootEventMask(long mask) {
    m_rootMask |= mask;
    XSelectInput(display(), root(), m_rootMask);
    XFlush(display());
}

std::optional<QByteArray> X11Desktop::property(Window window, Atom property, Atom type,
                                               long maxLength) const {
    X11ErrorTrap trap(display());
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display(), window, property, 0, maxLength, False, type, &actualType,
                                          &format, &count, &after, &data);
    if (status != Success || trap.sync() != 0 || data == nullptr || actualType == None) {
        if (data != nullptr) {
            XFree(data);
        }
        return std::nullopt;
    }
    const qsizetype itemSize = format == 32 ? qsizetype{sizeof(long)} : format / 8;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count) * itemSize);
    XFree(data);
    scheduleProcessing();
    return bytes;
}

std::optional<unsigned long> X11Desktop::cardinalProperty(Window window, Atom property) const {
    const auto bytes = this->property(window, property, XA_CARDINAL, 1);
    if (!bytes || bytes->size() < qsizetype{sizeof(long)}) {
        return std::nullopt;
    }
    return *reinterpret_cast<const unsigned long*>(bytes->constData());
}

std::optional<XResourceId> X11Desktop::windowProperty(Window window, Atom property) const {
    const auto bytes = this->property(window, property, XA_WINDOW, 1);
    if (!bytes || bytes->size() < qsizetype{sizeof(long)}) {
        return std::nullopt;
    }
    return static_cast<Window>(*reinterpret_cast<const unsigned long*>(bytes->constData()));
}

} // namespace quill::x11
