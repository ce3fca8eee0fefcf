#include "platform/atspi/AtspiAccessibility.h"

#include "platform/AXAttribute.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAttribute.h"
#include "platform/atspi/AtspiElementNode.h"
#include "platform/atspi/AtspiFocusTracker.h"
#include "platform/atspi/AtspiRoles.h"
#include "platform/atspi/AtspiTextActivity.h"
#include "platform/atspi/TextOffsets.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QStringList>
#include <algorithm>

namespace quill::atspi {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kText = QStringLiteral("org.a11y.atspi.Text");
const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
const AtspiObjectRef kRegistryRoot{QStringLiteral("org.a11y.atspi.Registry"), AtspiObjectRef::kRootPath};

/// ATSPI_COORD_TYPE_SCREEN
constexpr uint kScreenCoordinates = 0;
/// Objects a focus walk looks at before it gives up.
constexpr int kWalkLimit = 5000;
/// Steps from an element up to its window.
constexpr int kParentLimit = 64;
/// Objects below a focused container looked at for the focused text inside it.
constexpr int kDescendantLimit = 400;
/// Levels below a focused container looked at for the focused text inside it.
constexpr int kDescendantDepth = 6;
/// How long an opening of the bus may take before the next call tries again.
constexpr auto kOpenTimeout = std::chrono::seconds(5);

using ValueRead = Accessibility::Read<AccessibilityValue>;

ValueRead failed(AXError error) {
    return {error, std::nullopt};
}
ValueRead answer(AccessibilityValue value) {
    return {AXError::success, std::move(value)};
}

QList<uint> statesOf(const AtspiReply& reply) {
    return qdbus_cast<QList<uint>>(reply.argument(0));
}

AtspiObjectRef refOf(const QVariant& value) {
    AtspiObjectRef ref;
    if (!value.canConvert<QDBusArgument>()) {
        return ref;
    }
    const auto argument = value.value<QDBusArgument>();
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.bus >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

QList<AtspiObjectRef> refsOf(const QVariant& value) {
    QList<AtspiObjectRef> refs;
    if (!value.canConvert<QDBusArgument>()) {
        return refs;
    }
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AtspiObjectRef ref;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> ref.bus >> path;
        argument.endStructure();
        ref.path = path.path();
        if (!ref.isNull()) {
            refs.append(ref);
        }
    }
    argument.endArray();
    return refs;
}

QDBusMessage getState(const AtspiObjectRef& ref) {
    return AtspiConnection::method(ref, kAccessible, QStringLiteral("GetState"));
}

bool isFocusedNow(const QList<uint>& states) {
    return AtspiRoles::has(states, AtspiRoles::focused) && !AtspiRoles::has(states, AtspiRoles::defunct);
}

} // namespace

struct AtspiAccessibility::Session {
    std::shared_ptr<AtspiConnection> connection;
    std::unique_ptr<AtspiFocusTracker> tracker;
    std::unique_ptr<AtspiTextActivity> textActivity;
    /// The focused text found inside a focused container last, with that container.
    struct Inner {
        AtspiObjectRef container;
        AtspiObjectRef text;
    };
    std::mutex innerMutex;
    std::optional<Inner> inner;

    [[nodiscard]] AtspiReply call(const QDBusMessage& message, Deadline deadline) const {
        return connection->call(message, deadline);
    }
    [[nodiscard]] AtspiPending send(const QDBusMessage& message, Deadline deadline) const {
        return connection->send(message, deadline);
    }
};

/// A text field's contents in UTF-16 terms.
struct AtspiAccessibility::TextState {
    QString text;
    TextOffsets::Units units = TextOffsets::Units::utf16;
    AXRange selection;
    int selectionCount = 0;
};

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
    const std::lock_guard lock(m_mutex);
    if (!m_session || !m_session->textActivity) {
        return std::nullopt;
    }
    return m_session->textActivity->changes(node->ref());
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

Accessibility::Read<AccessibilityValue> AtspiAccessibility::copyAttribute(const AccessibilityElement& element,
                                                                          const QString& attribute,
                                                                          Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr) {
        return failed(AXError::illegalArgument);
    }
    const auto kind = attributeForName(attribute);
    if (!kind) {
        return failed(AXError::attributeUnsupported);
    }
    if (*kind == AtspiAttribute::screenReader) {
        if (node->kind() != AtspiElementNode::Kind::application) {
            return failed(AXError::attributeUnsupported);
        }
        const auto on = m_status.screenReaderEnabled();
        return on ? answer(AccessibilityValue::fromBool(*on)) : failed(AXError::cannotComplete);
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return failed(unavailable);
    }
    switch (node->kind()) {
    case AtspiElementNode::Kind::systemWide:
        return *kind == AtspiAttribute::focusedElement ? focusedElement(*current, std::nullopt, deadline)
                                                       : failed(AXError::attributeUnsupported);
    case AtspiElementNode::Kind::application:
        return readApplication(*current, node->pid(), *kind, deadline);
    case AtspiElementNode::Kind::object:
        return readObject(*current, node->ref(), *kind, deadline);
    }
    return failed(AXError::failure);
}

ValueRead AtspiAccessibility::readObject(Session& session, const AtspiObjectRef& ref,
                                         AtspiAttribute attribute, Deadline deadline) {
    switch (attribute) {
    case AtspiAttribute::role:
    case AtspiAttribute::subrole: {
        auto rolePending =
            session.send(AtspiConnection::method(ref, kAccessible, QStringLiteral("GetRole")), deadline);
        auto statePending = session.send(getState(ref), deadline);
        const auto role = AtspiConnection::wait(rolePending);
        const auto states = AtspiConnection::wait(statePending);
        if (!role.ok()) {
            return failed(role.error);
        }
        const auto stateSet = states.ok() ? statesOf(states) : QList<uint>{};
        const auto roleValue = role.argument(0).toUInt();
        if (attribute == AtspiAttribute::role) {
            return answer(AtspiRoles::axRole(roleValue, stateSet));
        }
        const auto subrole = AtspiRoles::axSubrole(roleValue, stateSet);
        return subrole ? answer(*subrole) : failed(AXError::noValue);
    }
    case AtspiAttribute::value: {
        const auto text = readText(session, ref, false, deadline);
        return text.succeeded() ? answer(text.value->text) : failed(text.error);
    }
    case AtspiAttribute::selectedTextRange: {
        const auto text = readText(session, ref, true, deadline);
        return text.succeeded() ? answer(text.value->selection) : failed(text.error);
    }
    case AtspiAttribute::editable: {
        const auto states = session.call(getState(ref), deadline);
        return states.ok() ? answer(AccessibilityValue::fromBool(
                                 AtspiRoles::has(statesOf(states), AtspiRoles::editable)))
                           : failed(states.error);
    }
    case AtspiAttribute::window:
        return windowOf(session, ref, deadline);
    case AtspiAttribute::title: {
        const auto name =
            session.call(AtspiConnection::property(ref, kAccessible, QStringLiteral("Name")), deadline);
        if (!name.ok()) {
            return failed(name.error);
        }
        const QString title = name.argument(0).toString();
        return title.isEmpty() ? failed(AXError::noValue) : answer(title);
    }
    case AtspiAttribute::focusedElement:
    case AtspiAttribute::focusedWindow:
    case AtspiAttribute::screenReader:
        return failed(AXError::attributeUnsupported);
    }
    return failed(AXError::failure);
}

ValueRead AtspiAccessibility::readApplication(Session& session, qint64 pid, AtspiAttribute attribute,
                                              Deadline deadline) {
    const auto bus = applicationBus(session, pid, deadline);
    if (!bus.succeeded()) {
        return failed(bus.error);
    }
    const AtspiObjectRef root{*bus.value, AtspiObjectRef::kRootPath};
    switch (attribute) {
    case AtspiAttribute::role:
        return answer(ax::kRoleApplication);
    case AtspiAttribute::title:
        return readObject(session, root, attribute, deadline);
    case AtspiAttribute::focusedElement:
        return focusedElement(session, root.bus, deadline);
    case AtspiAttribute::focusedWindow:
        return focusedWindowOf(session, root, deadline);
    default:
        return failed(AXError::attributeUnsupported);
    }
}

ValueRead AtspiAccessibility::focusedElement(Session& session, const std::optional<QString>& applicationBus,
                                             Deadline deadline) {
    if (const auto candidate = session.tracker->current();
        candidate && (!applicationBus || candidate->bus == *applicationBus)) {
        const auto states = session.call(getState(*candidate), deadline);
        if (states.ok() && isFocusedNow(statesOf(states))) {
            return focusedTextWithin(session, *candidate, statesOf(states), deadline);
        }
        if (states.error == AXError::cannotComplete) {
            return failed(AXError::cannotComplete);
        }
    }
    QList<AtspiObjectRef> applications;
    if (applicationBus) {
        applications.append({*applicationBus, AtspiObjectRef::kRootPath});
    } else {
        const auto registered = children(session, kRegistryRoot, deadline);
        if (!registered.succeeded()) {
            return failed(registered.error);
        }
        applications = *registered.value;
    }
    return walkForFocus(session, std::move(applications), deadline);
}

ValueRead AtspiAccessibility::walkForFocus(Session& session, QList<AtspiObjectRef> applications,
                                           Deadline deadline) {
    // Breadth first, one level at a time with every call of the level in flight together.
    QList<AtspiObjectRef> level = std::move(applications);
    int visited = 0;
    bool timedOut = false;
    while (!level.isEmpty() && visited < kWalkLimit && std::chrono::steady_clock::now() < deadline) {
        QList<AtspiPending> states;
        QList<AtspiPending> kids;
        for (const auto& ref : level) {
            states.append(session.send(getState(ref), deadline));
            kids.append(session.send(AtspiConnection::method(ref, kAccessible, QStringLiteral("GetChildren")),
                                     deadline));
        }
        visited += static_cast<int>(level.size());
        QList<AtspiObjectRef> next;
        std::optional<AtspiObjectRef> found;
        QList<uint> foundStates;
        for (qsizetype i = 0; i < level.size(); ++i) {
            const auto state = AtspiConnection::wait(states.at(i));
            const auto children = AtspiConnection::wait(kids.at(i));
            timedOut = timedOut || state.error == AXError::cannotComplete;
            if (!state.ok() || found) {
                continue;
            }
            const auto set = statesOf(state);
            if (isFocusedNow(set)) {
                found = level.at(i);
                foundStates = set;
                continue;
            }
            const bool descend = level.at(i).isApplicationRoot() || AtspiRoles::has(set, AtspiRoles::showing);
            if (children.ok() && descend && !AtspiRoles::has(set, AtspiRoles::managesDescendants)) {
                next.append(refsOf(children.argument(0)));
            }
        }
        if (found) {
            session.tracker->setCurrent(*found);
            return focusedTextWithin(session, *found, foundStates, deadline);
        }
        level = std::move(next);
    }
    const bool late = std::chrono::steady_clock::now() >= deadline;
    return failed(timedOut || late ? AXError::cannotComplete : AXError::noValue);
}

ValueRead AtspiAccessibility::focusedTextWithin(Session& session, const AtspiObjectRef& focused,
                                                const QList<uint>& states, Deadline deadline) {
    if (AtspiRoles::has(states, AtspiRoles::editable) ||
        AtspiRoles::has(states, AtspiRoles::managesDescendants)) {
        return answer(AtspiElementNode::object(focused));
    }
    // LibreOffice gives the focus to its document window (a panel) and keeps the paragraph being edited,
    // focused and editable, below it: that paragraph, with its text and caret, is what the user types
    // into. The one found last is asked first.
    std::optional<AtspiObjectRef> known;
    {
        const std::lock_guard lock(session.innerMutex);
        if (session.inner && session.inner->container == focused) {
            known = session.inner->text;
        }
    }
    if (known) {
        const auto state = session.call(getState(*known), deadline);
        if (state.ok() && isFocusedNow(statesOf(state)) &&
            AtspiRoles::has(statesOf(state), AtspiRoles::editable)) {
            return answer(AtspiElementNode::object(*known));
        }
        if (state.error == AXError::cannotComplete) {
            return failed(AXError::cannotComplete);
        }
    }
    // Writer tells of its paragraph's focus before its window's: a recent focus of the same application
    // that is still focused and editable is the one (one round trip, where a walk takes several).
    QList<AtspiObjectRef> recent;
    QList<AtspiPending> recentStates;
    for (const auto& ref : session.tracker->recent()) {
        if (ref.bus == focused.bus && ref != focused) {
            recent.append(ref);
            recentStates.append(session.send(getState(ref), deadline));
        }
    }
    std::optional<AtspiObjectRef> recentFocus;
    for (qsizetype i = 0; i < recent.size(); ++i) {
        const auto state = AtspiConnection::wait(recentStates.at(i));
        if (!recentFocus && state.ok() && isFocusedNow(statesOf(state)) &&
            AtspiRoles::has(statesOf(state), AtspiRoles::editable)) {
            recentFocus = recent.at(i);
        }
    }
    // Only from inside the focused container: a dialog's button may have the focus while the document
    // keeps its paragraph focused.
    auto ancestor = recentFocus;
    for (int step = 0; ancestor && *ancestor != focused; ++step) {
        const auto parent =
            step <= kDescendantDepth
                ? session.call(AtspiConnection::property(*ancestor, kAccessible, QStringLiteral("Parent")),
                               deadline)
                : AtspiReply{};
        const auto up = parent.ok() ? refOf(parent.argument(0)) : AtspiObjectRef{};
        ancestor = up.isNull() || up.isApplicationRoot() ? std::nullopt : std::optional(up);
    }
    if (!ancestor) {
        recentFocus.reset();
    }
    if (recentFocus) {
        const std::lock_guard lock(session.innerMutex);
        session.inner = Session::Inner{focused, *recentFocus};
        return answer(AtspiElementNode::object(*recentFocus));
    }
    QList<AtspiObjectRef> level{focused};
    int visited = 0;
    bool late = false; // a call went unanswered: the focus inside is not known
    for (int depth = 0; depth <= kDescendantDepth && !level.isEmpty() && visited < kDescendantLimit;
         ++depth) {
        QList<AtspiPending> stateCalls;
        for (const auto& ref : level) {
            stateCalls.append(session.send(getState(ref), deadline));
        }
        visited += static_cast<int>(level.size());
        QList<AtspiPending> childCalls;
        for (qsizetype i = 0; i < level.size(); ++i) {
            const auto state = AtspiConnection::wait(stateCalls.at(i));
            late = late || state.error == AXError::cannotComplete;
            if (!state.ok()) {
                continue;
            }
            const auto set = statesOf(state);
            if (depth > 0 && isFocusedNow(set) && AtspiRoles::has(set, AtspiRoles::editable)) {
                const std::lock_guard lock(session.innerMutex);
                session.inner = Session::Inner{focused, level.at(i)};
                return answer(AtspiElementNode::object(level.at(i)));
            }
            if (depth > 0 && !AtspiRoles::has(set, AtspiRoles::showing)) {
                continue;
            }
            // An object managing its descendants may have countless (a table's cells); Writer's document
            // does too, and publishes only the paragraphs on screen: looked into while they are few.
            if (AtspiRoles::has(set, AtspiRoles::managesDescendants)) {
                const auto count = session.call(
                    AtspiConnection::property(level.at(i), kAccessible, QStringLiteral("ChildCount")),
                    deadline);
                late = late || count.error == AXError::cannotComplete;
                if (!count.ok() || count.argument(0).toLongLong() > kDescendantLimit) {
                    continue;
                }
            }
            childCalls.append(session.send(
                AtspiConnection::method(level.at(i), kAccessible, QStringLiteral("GetChildren")), deadline));
        }
        QList<AtspiObjectRef> next;
        for (const auto& call : childCalls) {
            const auto children = AtspiConnection::wait(call);
            late = late || children.error == AXError::cannotComplete;
            if (children.ok()) {
                next.append(refsOf(children.argument(0)));
            }
        }
        level = std::move(next);
    }
    // Said of the container only once nothing inside it could be the focus.
    return late ? failed(AXError::cannotComplete) : answer(AtspiElementNode::object(focused));
}

ValueRead AtspiAccessibility::windowOf(Session& session, AtspiObjectRef ref, Deadline deadline) {
    if (ref.isApplicationRoot()) {
        return failed(AXError::noValue);
    }
    for (int step = 0; step < kParentLimit; ++step) {
        const auto parent =
            session.call(AtspiConnection::property(ref, kAccessible, QStringLiteral("Parent")), deadline);
        if (!parent.ok()) {
            return failed(parent.error);
        }
        const auto up = refOf(parent.argument(0));
        if (up.isNull()) {
            return failed(AXError::noValue);
        }
        if (up.isApplicationRoot()) {
            return answer(AtspiElementNode::object(ref));
        }
        ref = up;
    }
    return failed(AXError::noValue);
}

ValueRead AtspiAccessibility::focusedWindowOf(Session& session, const AtspiObjectRef& application,
                                              Deadline deadline) {
    const auto windows = children(session, application, deadline);
    if (!windows.succeeded()) {
        return failed(windows.error);
    }
    QList<AtspiPending> states;
    for (const auto& window : *windows.value) {
        states.append(session.send(getState(window), deadline));
    }
    std::optional<AtspiObjectRef> active;
    for (qsizetype i = 0; i < states.size(); ++i) {
        const auto state = AtspiConnection::wait(states.at(i));
        if (!active && state.ok() && AtspiRoles::has(statesOf(state), AtspiRoles::active)) {
            active = windows.value->at(i);
        }
    }
    if (!active && windows.value->size() == 1) {
        active = windows.value->constFirst();
    }
    return active ? answer(AtspiElementNode::object(*active)) : failed(AXError::noValue);
}

Accessibility::Read<AtspiAccessibility::TextState> AtspiAccessibility::readText(Session& session,
                                                                                const AtspiObjectRef& ref,
                                                                                bool withSelection,
                                                                                Deadline deadline) {
    auto textPending =
        session.send(AtspiConnection::method(ref, kText, QStringLiteral("GetText"), {0, -1}), deadline);
    auto countPending =
        session.send(AtspiConnection::property(ref, kText, QStringLiteral("CharacterCount")), deadline);
    std::optional<AtspiPending> caretPending;
    std::optional<AtspiPending> countSelectionsPending;
    std::optional<AtspiPending> selectionPending;
    if (withSelection) {
        caretPending =
            session.send(AtspiConnection::property(ref, kText, QStringLiteral("CaretOffset")), deadline);
        countSelectionsPending =
            session.send(AtspiConnection::method(ref, kText, QStringLiteral("GetNSelections")), deadline);
        selectionPending =
            session.send(AtspiConnection::method(ref, kText, QStringLiteral("GetSelection"), {0}), deadline);
    }
    const auto text = AtspiConnection::wait(textPending);
    const auto count = AtspiConnection::wait(countPending);
    if (!text.ok()) {
        return {text.error, std::nullopt};
    }
    TextState state;
    state.text = text.argument(0).toString();
    state.units = count.ok() ? TextOffsets::unitsOf(state.text, count.argument(0).toLongLong())
                             : TextOffsets::Units::utf16;
    if (!withSelection) {
        return {AXError::success, state};
    }
    const auto caret = AtspiConnection::wait(*caretPending);
    const auto selections = AtspiConnection::wait(*countSelectionsPending);
    const auto selection = AtspiConnection::wait(*selectionPending);
    if (!caret.ok()) {
        return {caret.error, std::nullopt};
    }
    state.selectionCount = selections.ok() ? selections.argument(0).toInt() : 0;
    const auto toUTF16 = [&](qint64 offset) { return TextOffsets::toUTF16(state.text, offset, state.units); };
    if (state.selectionCount > 0 && selection.ok()) {
        const qint64 a = selection.argument(0).toLongLong();
        const qint64 b = selection.argument(1).toLongLong();
        const qint64 start = toUTF16(std::min(a, b));
        const qint64 end = toUTF16(std::max(a, b));
        if (end > start) {
            state.selection = AXRange{start, end - start};
            return {AXError::success, state};
        }
    }
    state.selection = AXRange{toUTF16(caret.argument(0).toLongLong()), 0};
    return {AXError::success, state};
}

AXError AtspiAccessibility::writeSelection(Session& session, const AtspiObjectRef& ref, AXRange range,
                                           Deadline deadline) {
    if (range.location < 0 || range.length < 0) {
        return AXError::illegalArgument;
    }
    const auto text = readText(session, ref, true, deadline);
    if (!text.succeeded()) {
        return text.error;
    }
    const auto& state = *text.value;
    const qint64 start = TextOffsets::fromUTF16(state.text, range.location, state.units);
    const qint64 end = TextOffsets::fromUTF16(state.text, range.location + range.length, state.units);
    QDBusMessage message;
    if (end <= start) {
        message =
            AtspiConnection::method(ref, kText, QStringLiteral("SetCaretOffset"), {static_cast<int>(start)});
    } else if (state.selectionCount > 0) {
        message = AtspiConnection::method(ref, kText, QStringLiteral("SetSelection"),
                                          {0, static_cast<int>(start), static_cast<int>(end)});
    } else {
        message = AtspiConnection::method(ref, kText, QStringLiteral("AddSelection"),
                                          {static_cast<int>(start), static_cast<int>(end)});
    }
    const auto reply = session.call(message, deadline);
    if (!reply.ok()) {
        return reply.error;
    }
    return reply.argument(0).toBool() ? AXError::success : AXError::failure;
}

Accessibility::Read<QList<AtspiObjectRef>>
AtspiAccessibility::children(Session& session, const AtspiObjectRef& ref, Deadline deadline) {
    const auto reply =
        session.call(AtspiConnection::method(ref, kAccessible, QStringLiteral("GetChildren")), deadline);
    if (!reply.ok()) {
        return {reply.error, std::nullopt};
    }
    return {AXError::success, refsOf(reply.argument(0))};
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

Accessibility::Read<bool> AtspiAccessibility::isAttributeSettable(const AccessibilityElement& element,
                                                                  const QString& attribute,
                                                                  Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr) {
        return {AXError::illegalArgument, std::nullopt};
    }
    const auto kind = attributeForName(attribute);
    if (node->kind() == AtspiElementNode::Kind::application) {
        if (kind == AtspiAttribute::screenReader) {
            return {AXError::success, m_status.screenReaderEnabled().has_value()};
        }
        return {AXError::success, false};
    }
    if (node->kind() != AtspiElementNode::Kind::object ||
        (kind != AtspiAttribute::value && kind != AtspiAttribute::selectedTextRange)) {
        return {AXError::success, false};
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return {unavailable, std::nullopt};
    }
    const auto& ref = node->ref();
    auto interfacesPending =
        current->send(AtspiConnection::method(ref, kAccessible, QStringLiteral("GetInterfaces")), deadline);
    auto statePending = current->send(getState(ref), deadline);
    const auto interfaces = AtspiConnection::wait(interfacesPending);
    const auto states = AtspiConnection::wait(statePending);
    if (!interfaces.ok()) {
        return {interfaces.error, std::nullopt};
    }
    const auto names = interfaces.argument(0).toStringList();
    if (kind == AtspiAttribute::selectedTextRange) {
        return {AXError::success, names.contains(kText)};
    }
    if (!states.ok()) {
        return {states.error, std::nullopt};
    }
    return {AXError::success,
            names.contains(kEditableText) && AtspiRoles::has(statesOf(states), AtspiRoles::editable)};
}

AXError AtspiAccessibility::setAttribute(const AccessibilityElement& element, const QString& attribute,
                                         const AccessibilityValue& value, Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr) {
        return AXError::illegalArgument;
    }
    const auto kind = attributeForName(attribute);
    if (node->kind() == AtspiElementNode::Kind::application) {
        if (kind != AtspiAttribute::screenReader) {
            return AXError::attributeUnsupported;
        }
        const auto on = value.boolean();
        if (!on) {
            return AXError::illegalArgument;
        }
        if (!*on) {
            m_status.releaseScreenReader();
            return AXError::success;
        }
        return m_status.holdScreenReader() ? AXError::success : AXError::failure;
    }
    if (node->kind() != AtspiElementNode::Kind::object) {
        return AXError::attributeUnsupported;
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return unavailable;
    }
    if (kind == AtspiAttribute::value && value.string()) {
        const auto reply =
            current->call(AtspiConnection::method(node->ref(), kEditableText,
                                                  QStringLiteral("SetTextContents"), {*value.string()}),
                          deadline);
        if (!reply.ok()) {
            return reply.error;
        }
        return reply.argument(0).toBool() ? AXError::success : AXError::failure;
    }
    if (kind == AtspiAttribute::selectedTextRange && value.range()) {
        return writeSelection(*current, node->ref(), *value.range(), deadline);
    }
    return kind == AtspiAttribute::value || kind == AtspiAttribute::selectedTextRange
               ? AXError::illegalArgument
               : AXError::attributeUnsupported;
}

Accessibility::Read<QRect> AtspiAccessibility::frame(const AccessibilityElement& element,
                                                     Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr || node->kind() != AtspiElementNode::Kind::object) {
        return {AXError::illegalArgument, std::nullopt};
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return {unavailable, std::nullopt};
    }
    const auto reply =
        current->call(AtspiConnection::method(node->ref(), QStringLiteral("org.a11y.atspi.Component"),
                                              QStringLiteral("GetExtents"), {kScreenCoordinates}),
                      deadline);
    if (!reply.ok()) {
        return {reply.error, std::nullopt};
    }
    const auto argument = reply.argument(0).value<QDBusArgument>();
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    argument.beginStructure();
    argument >> x >> y >> width >> height;
    argument.endStructure();
    return {AXError::success, QRect(x, y, width, height)};
}

Accessibility::Read<QRect> AtspiAccessibility::caretBounds(const AccessibilityElement& element,
                                                           Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr || node->kind() != AtspiElementNode::Kind::object) {
        return {AXError::illegalArgument, std::nullopt};
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return {unavailable, std::nullopt};
    }
    const auto& ref = node->ref();
    const auto caret =
        current->call(AtspiConnection::property(ref, kText, QStringLiteral("CaretOffset")), deadline);
    if (!caret.ok()) {
        return {caret.error, std::nullopt};
    }
    // The caret's offset goes back in the toolkit's own units: no conversion.
    const int offset = caret.argument(0).toInt();
    const auto extents = [&](int at) -> std::optional<QRect> {
        const auto reply =
            current->call(AtspiConnection::method(ref, kText, QStringLiteral("GetCharacterExtents"),
                                                  {at, kScreenCoordinates}),
                          deadline);
        if (!reply.ok() || reply.message.arguments().size() < 4) {
            return std::nullopt;
        }
        return QRect(reply.argument(0).toInt(), reply.argument(1).toInt(), reply.argument(2).toInt(),
                     reply.argument(3).toInt());
    };
    auto rect = extents(offset);
    if ((!rect || rect->height() <= 0) && offset > 0) {
        // At the end of the text there is no character: the caret sits after the last one.
        if (const auto before = extents(offset - 1); before && before->height() > 0) {
            rect = QRect(before->right() + 1, before->top(), 1, before->height());
        }
    }
    if (!rect) {
        return {std::chrono::steady_clock::now() >= deadline ? AXError::cannotComplete : AXError::noValue,
                std::nullopt};
    }
    rect->setWidth(std::max(rect->width(), 1));
    return {AXError::success, *rect};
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
