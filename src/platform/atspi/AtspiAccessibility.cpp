#include "platform/atspi/AtspiAccessibility.h"

#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibilityShared.h"
#include "platform/atspi/AtspiElementNode.h"
#include "platform/atspi/AtspiFocusTracker.h"
#include "platform/atspi/AtspiTextActivity.h"

#include <QCoreApplication>
#include <algorithm>

namespace quill::atspi {

using namespace accessibility;

AtspiAccessibility::AtspiAccessibility(AccessibilityStatus& status)
    : m_status(status) {}

AtspiAccessibility::~AtspiAccessibility() {
    if (m_opener.joinable()) {
        m_opener.join();
    }
}

Deadline AtspiAccessibility::deadlineFor(Nanoseconds timeout) {
    return std::chrono::steady_clock::now() +
           std::max<std::chrono::steady_clock::duration>(timeout, std::chrono::milliseconds(1));
}

// The bus is opened on a thread of its own (the address, the handshake and the focus subscription can
// take long on a busy session, and with no bound of their own): a caller waits for it at most until its
// own deadline, and none waits behind another's opening holding the lock.
std::shared_ptr<AtspiAccessibility::Session> AtspiAccessibility::session(Deadline deadline,
                                                                         AXError& unavailable) {
    std::unique_lock lock(m_mutex);
    if (m_session && m_session->connection->isConnected()) {
        return m_session;
    }
    if (!m_opening) {
        m_session.reset();
        m_pidByBus.clear();
        m_opening = true;
        if (m_opener.joinable()) {
            m_opener.join(); // it has ended: it cleared `m_opening`
        }
        m_opener = std::thread([this] { openSession(); });
    }
    m_opened.wait_until(lock, deadline, [this] { return !m_opening; });
    if (m_session && m_session->connection->isConnected()) {
        return m_session;
    }
    // Still opening is a slow answer, not a missing bus.
    unavailable = m_opening ? AXError::cannotComplete : AXError::apiDisabled;
    return nullptr;
}

void AtspiAccessibility::openSession() {
    auto connection = AtspiConnection::open(std::chrono::steady_clock::now() + kOpenTimeout);
    std::shared_ptr<Session> session;
    if (connection) {
        session = std::make_shared<Session>();
        session->tracker = std::make_unique<AtspiFocusTracker>(connection);
        session->textActivity = std::make_unique<AtspiTextActivity>(connection);
        session->connection = std::move(connection);
    }
    const std::lock_guard lock(m_mutex);
    if (session) {
        session->tracker->setOnFocusGained(m_onFocusGained);
    }
    m_session = std::move(session);
    m_opening = false;
    m_opened.notify_all();
}

void AtspiAccessibility::setFocusedProcess(FocusedProcess focusedProcess) {
    const std::lock_guard lock(m_mutex);
    m_focusedProcess = std::move(focusedProcess);
}

void AtspiAccessibility::setFocusObserver(std::function<void()> observer) {
    const std::lock_guard lock(m_mutex);
    m_onFocusGained = {};
    if (observer) {
        m_onFocusGained = [observer = std::move(observer)] {
            if (auto* application = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(application, observer, Qt::QueuedConnection);
            }
        };
    }
    if (m_session) {
        m_session->tracker->setOnFocusGained(m_onFocusGained);
    }
}

std::optional<std::uint64_t> AtspiAccessibility::textChangeCount(const AccessibilityElement& element) {
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (!node || node->kind() != AtspiElementNode::Kind::object) {
        return std::nullopt;
    }
    std::shared_ptr<Session> session;
    {
        const std::lock_guard lock(m_mutex);
        session = m_session;
    }
    if (!session || !session->textActivity) {
        return std::nullopt;
    }
    // A rich editor's text changes in its blocks: the one it was read from last counts with it.
    std::optional<AtspiObjectRef> holder;
    {
        const std::lock_guard lock(session->innerMutex);
        if (const auto found = session->textHolders.constFind(node->ref());
            found != session->textHolders.cend()) {
            holder = *found;
        }
    }
    return session->textActivity->changes(node->ref()) +
           (holder ? session->textActivity->changes(*holder) : 0);
}

bool AtspiAccessibility::isBusReachable(Nanoseconds timeout) {
    return busReachability(timeout) == AccessibilityTrust::granted;
}

AccessibilityTrust AtspiAccessibility::busReachability(Nanoseconds timeout) {
    // Opening the connection (address, handshake, event registrations) may take longer than one call
    // on a busy machine; what is asked is whether the bus answers once connected.
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(std::chrono::steady_clock::now() + kOpenTimeout, unavailable);
    const AXError error =
        current ? current
                      ->call(AtspiConnection::method(kRegistryRoot, kAccessible, QStringLiteral("GetRole")),
                             deadlineFor(timeout))
                      .error
                : unavailable;
    switch (error) {
    case AXError::success:
        return AccessibilityTrust::granted;
    case AXError::cannotComplete:
        return AccessibilityTrust::unknown;
    default:
        return AccessibilityTrust::revoked;
    }
}

AccessibilityElement AtspiAccessibility::systemWideElement() const {
    return AtspiElementNode::systemWide();
}

AccessibilityElement AtspiAccessibility::applicationElement(qint64 pid) const {
    return pid < 1 ? AccessibilityElement() : AtspiElementNode::application(pid);
}

Accessibility::Read<qint64> AtspiAccessibility::pidOfBus(Session& session, const QString& bus,
                                                         Deadline deadline) {
    {
        const std::lock_guard lock(m_mutex);
        if (const auto it = m_pidByBus.constFind(bus); it != m_pidByBus.cend()) {
            return {AXError::success, *it};
        }
    }
    const AtspiObjectRef daemon{QStringLiteral("org.freedesktop.DBus"),
                                QStringLiteral("/org/freedesktop/DBus")};
    const auto reply =
        session.call(AtspiConnection::method(daemon, QStringLiteral("org.freedesktop.DBus"),
                                             QStringLiteral("GetConnectionUnixProcessID"), {bus}),
                     deadline);
    if (!reply.ok()) {
        // The daemon answers for every name; an unknown one has left the bus.
        return {reply.error == AXError::cannotComplete ? AXError::cannotComplete : AXError::invalidUIElement,
                std::nullopt};
    }
    const qint64 pid = reply.argument(0).toLongLong();
    const std::lock_guard lock(m_mutex);
    // Unique names are never reused, so the answer stays right for as long as the name exists.
    m_pidByBus.insert(bus, pid);
    return {AXError::success, pid};
}

Accessibility::Read<QString> AtspiAccessibility::applicationBus(Session& session, qint64 pid,
                                                                Deadline deadline) {
    const auto registered = children(session, kRegistryRoot, deadline);
    if (!registered.succeeded()) {
        return {registered.error, std::nullopt};
    }
    bool slow = false;
    for (const auto& application : *registered.value) {
        const auto owner = pidOfBus(session, application.bus, deadline);
        if (owner.succeeded() && *owner.value == pid) {
            return {AXError::success, application.bus};
        }
        slow = slow || owner.error == AXError::cannotComplete;
    }
    // Not found is certain only when every owner answered.
    return {slow ? AXError::cannotComplete : AXError::invalidUIElement, std::nullopt};
}

Accessibility::Read<qint64> AtspiAccessibility::processID(const AccessibilityElement& element,
                                                          Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr) {
        return {AXError::illegalArgument, std::nullopt};
    }
    switch (node->kind()) {
    case AtspiElementNode::Kind::systemWide:
        return {AXError::failure, std::nullopt};
    case AtspiElementNode::Kind::application:
        return {AXError::success, node->pid()};
    case AtspiElementNode::Kind::object:
        break;
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return {unavailable, std::nullopt};
    }
    return pidOfBus(*current, node->ref().bus, deadline);
}

} // namespace quill::atspi
