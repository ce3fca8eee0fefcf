#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiAccessibilityShared.h"
#include "platform/atspi/AtspiElementNode.h"
#include "platform/atspi/AtspiFocusTracker.h"
#include "platform/atspi/AtspiRoles.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <algorithm>
#include <vector>

// Finding the focused element: asked of the desktop, walked for, resolved to the text its keys go to (see
// `AtspiFocusResolution`), and the window that holds it.
namespace quill::atspi {

using namespace accessibility;

namespace {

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

} // namespace

QList<AtspiTree::Look> AtspiSessionTree::look(const QList<AtspiObjectRef>& refs, bool withChildren,
                                              Deadline deadline) {
    QList<Look> looks(refs.size());
    std::vector<std::optional<AtspiPending>> states(static_cast<std::size_t>(refs.size()));
    std::vector<std::optional<AtspiPending>> kids(static_cast<std::size_t>(refs.size()));
    const auto at = [](qsizetype i) { return static_cast<std::size_t>(i); };
    (void)boundedRequests(
        refs.size(), kLooksInFlight, deadline, [this] { return now(); },
        [&](qsizetype i) {
            states[at(i)] = m_connection.send(getState(refs.at(i)), deadline);
            if (withChildren) {
                kids[at(i)] = m_connection.send(
                    AtspiConnection::method(refs.at(i), kAccessible, QStringLiteral("GetChildren")),
                    deadline);
            }
        },
        [&](qsizetype i) {
            auto& look = looks[i];
            const auto state = AtspiConnection::wait(*states[at(i)]);
            look.stateError = state.error;
            if (state.ok()) {
                look.states = statesOf(state);
            }
            if (kids[at(i)]) {
                const auto children = AtspiConnection::wait(*kids[at(i)]);
                look.childrenError = children.error;
                if (children.ok()) {
                    look.children = refsOf(children.argument(0));
                }
            }
        });
    return looks;
}

AtspiTree::Parent AtspiSessionTree::parent(const AtspiObjectRef& ref, Deadline deadline) {
    const auto reply =
        m_connection.call(AtspiConnection::property(ref, kAccessible, QStringLiteral("Parent")), deadline);
    return {reply.error, reply.ok() ? refOf(reply.argument(0)) : AtspiObjectRef{}};
}

ValueRead AtspiAccessibility::focusedElement(Session& session, const std::optional<QString>& applicationBus,
                                             Deadline deadline) {
    const auto candidate = session.tracker->current();
    std::optional<QString> scope = applicationBus;
    if (!scope) {
        const auto front = frontApplication(session, candidate, deadline);
        if (front.outsideTheBus) {
            return failed(AXError::noValue);
        }
        scope = front.bus;
    }
    // A focus told by another application than the one holding the keyboard is stale: the window system
    // moved the keys on before that application said anything.
    if (candidate && (!scope || candidate->bus == *scope)) {
        const auto states = session.call(getState(*candidate), deadline);
        if (states.ok() && isFocusedNow(statesOf(states))) {
            return focusedTextWithin(session, *candidate, statesOf(states), deadline);
        }
        if (states.error == AXError::cannotComplete) {
            return failed(AXError::cannotComplete);
        }
    }
    if (scope) {
        const auto told = recentFocusOf(session, *scope, candidate, deadline);
        if (told.error != AXError::noValue) {
            return told;
        }
        return walkApplication(session, *scope, deadline);
    }
    const auto registered = children(session, kRegistryRoot, deadline);
    if (!registered.succeeded()) {
        return failed(registered.error);
    }
    // Our own windows answer on the thread that asks: never walked from here.
    QList<AtspiObjectRef> applications;
    for (const auto& application : *registered.value) {
        if (pidOfBus(session, application.bus, deadline).value != QCoreApplication::applicationPid()) {
            applications.append(application);
        }
    }
    return walkForFocus(session, std::move(applications), deadline);
}

AtspiAccessibility::FrontApplication
AtspiAccessibility::frontApplication(Session& session, const std::optional<AtspiObjectRef>& tracked,
                                     Deadline deadline) {
    FocusedProcess focusedProcess;
    {
        const std::lock_guard lock(m_mutex);
        focusedProcess = m_focusedProcess;
    }
    const auto focused = focusedProcess ? focusedProcess() : std::nullopt;
    if (!focused) {
        return {};
    }
    // Only the registry and the bus are asked (each application's process once): no application is.
    if (tracked) {
        if (const auto owner = pidOfBus(session, tracked->bus, deadline);
            owner.succeeded() && *owner.value == *focused) {
            return {tracked->bus, false}; // the focus the events told of is that process's
        }
    }
    const auto registered = children(session, kRegistryRoot, deadline);
    if (!registered.succeeded()) {
        return {};
    }
    QList<std::optional<qint64>> owners;
    for (const auto& application : *registered.value) {
        owners.append(pidOfBus(session, application.bus, deadline).value);
        if (owners.constLast() == focused) {
            return {application.bus, false};
        }
    }
    return {std::nullopt, atspi::focusOutsideTheBus(focused, owners)};
}

ValueRead AtspiAccessibility::recentFocusOf(Session& session, const QString& bus,
                                            const std::optional<AtspiObjectRef>& asked, Deadline deadline) {
    // The application's own focus events, newest first: one that is still focused is its focus, though the
    // event of its latest change may not have come yet (a busy application tells late).
    QList<AtspiObjectRef> told;
    for (const auto& ref : session.tracker->recent()) {
        if (ref.bus == bus && ref != asked) {
            told.append(ref);
        }
    }
    AtspiSessionTree tree(*session.connection);
    const auto looks = tree.look(told, false, deadline);
    bool unanswered = false;
    for (qsizetype i = 0; i < looks.size(); ++i) {
        const auto& look = looks.at(i);
        if (look.stateError == AXError::success && isFocusedNow(look.states)) {
            session.tracker->setCurrent(told.at(i));
            return focusedTextWithin(session, told.at(i), look.states, deadline);
        }
        unanswered = unanswered || look.stateError == AXError::cannotComplete;
    }
    return failed(unanswered ? AXError::cannotComplete : AXError::noValue);
}

ValueRead AtspiAccessibility::walkApplication(Session& session, const QString& bus, Deadline deadline) {
    AtspiSessionTree tree(*session.connection);
    const auto walk = atspi::walkApplication(tree, {bus, AtspiObjectRef::kRootPath}, deadline);
    if (walk.walked.found) {
        session.tracker->setCurrent(*walk.walked.found);
        return focusedTextWithin(session, *walk.walked.found, walk.walked.states, deadline);
    }
    if (walk.switchedOff) {
        return failed(AXError::notImplemented);
    }
    return failed(walk.walked.late ? AXError::cannotComplete : AXError::noValue);
}

ValueRead AtspiAccessibility::walkForFocus(Session& session, QList<AtspiObjectRef> roots, Deadline deadline) {
    AtspiSessionTree tree(*session.connection);
    const auto walked = walkTree(tree, std::move(roots), isFocusedNow, {}, deadline);
    if (walked.found) {
        session.tracker->setCurrent(*walked.found);
        return focusedTextWithin(session, *walked.found, walked.states, deadline);
    }
    return failed(walked.late ? AXError::cannotComplete : AXError::noValue);
}

ValueRead AtspiAccessibility::focusedTextWithin(Session& session, const AtspiObjectRef& focused,
                                                const QList<uint>& states, Deadline deadline) {
    AtspiSessionTree tree(*session.connection);
    AtspiFocusResolution resolution(tree, session.focusMemory, session.tracker->recent());
    const auto text = resolution.textFor(focused, states, deadline);
    return text.succeeded() ? answer(AtspiElementNode::object(*text.value)) : failed(text.error);
}

AtspiTextTree::Probe AtspiSessionTextTree::probe(const AtspiObjectRef& ref, bool withStates,
                                                 Deadline deadline) {
    auto caretPending =
        m_connection.send(AtspiConnection::property(ref, kText, QStringLiteral("CaretOffset")), deadline);
    auto countPending = m_connection.send(
        AtspiConnection::property(ref, kAccessible, QStringLiteral("ChildCount")), deadline);
    std::optional<AtspiPending> statesPending;
    if (withStates) {
        statesPending = m_connection.send(getState(ref), deadline);
    }
    Probe probe;
    const auto caret = AtspiConnection::wait(caretPending);
    const auto count = AtspiConnection::wait(countPending);
    probe.caretError = caret.error;
    probe.caret = caret.ok() ? caret.argument(0).toLongLong() : -1;
    probe.childCountError = count.error;
    probe.childCount = count.ok() ? count.argument(0).toLongLong() : 0;
    if (statesPending) {
        const auto states = AtspiConnection::wait(*statesPending);
        probe.stateError = states.error;
        if (states.ok()) {
            probe.states = statesOf(states);
        }
    }
    return probe;
}

QList<AtspiTextTree::Probe> AtspiSessionTextTree::probeEach(const QList<AtspiObjectRef>& refs,
                                                            Deadline deadline) {
    QList<Probe> probes(refs.size());
    std::vector<std::optional<AtspiPending>> carets(static_cast<std::size_t>(refs.size()));
    std::vector<std::optional<AtspiPending>> states(static_cast<std::size_t>(refs.size()));
    const auto at = [](qsizetype i) { return static_cast<std::size_t>(i); };
    (void)boundedRequests(
        refs.size(), kLooksInFlight, deadline, [] { return std::chrono::steady_clock::now(); },
        [&](qsizetype i) {
            carets[at(i)] = m_connection.send(
                AtspiConnection::property(refs.at(i), kText, QStringLiteral("CaretOffset")), deadline);
            states[at(i)] = m_connection.send(getState(refs.at(i)), deadline);
        },
        [&](qsizetype i) {
            auto& probe = probes[i];
            const auto caret = AtspiConnection::wait(*carets[at(i)]);
            const auto state = AtspiConnection::wait(*states[at(i)]);
            probe.caretError = caret.error;
            probe.caret = caret.ok() ? caret.argument(0).toLongLong() : -1;
            probe.stateError = state.error;
            if (state.ok()) {
                probe.states = statesOf(state);
            }
        });
    return probes;
}

Accessibility::Read<qint64> AtspiSessionTextTree::characterCount(const AtspiObjectRef& ref,
                                                                 Deadline deadline) {
    const auto reply =
        m_connection.call(AtspiConnection::property(ref, kText, QStringLiteral("CharacterCount")), deadline);
    return reply.ok() ? Accessibility::Read<qint64>{AXError::success, reply.argument(0).toLongLong()}
                      : Accessibility::Read<qint64>{reply.error, std::nullopt};
}

Accessibility::Read<QString> AtspiSessionTextTree::text(const AtspiObjectRef& ref, qint64 from, qint64 to,
                                                        Deadline deadline) {
    const auto reply =
        m_connection.call(AtspiConnection::method(ref, kText, QStringLiteral("GetText"),
                                                  {static_cast<int>(from), static_cast<int>(to)}),
                          deadline);
    return reply.ok() ? Accessibility::Read<QString>{AXError::success, reply.argument(0).toString()}
                      : Accessibility::Read<QString>{reply.error, std::nullopt};
}

Accessibility::Read<QList<AtspiObjectRef>> AtspiSessionTextTree::children(const AtspiObjectRef& ref,
                                                                          Deadline deadline) {
    const auto reply =
        m_connection.call(AtspiConnection::method(ref, kAccessible, QStringLiteral("GetChildren")), deadline);
    return reply.ok()
               ? Accessibility::Read<QList<AtspiObjectRef>>{AXError::success, refsOf(reply.argument(0))}
               : Accessibility::Read<QList<AtspiObjectRef>>{reply.error, std::nullopt};
}

Accessibility::Read<AtspiObjectRef>
AtspiAccessibility::caretHolderWithin(Session& session, AtspiObjectRef ref, Deadline deadline,
                                      const std::optional<AtspiTextTree::Probe>& known) {
    std::optional<AtspiObjectRef> remembered;
    {
        const std::lock_guard lock(session.innerMutex);
        if (const auto it = session.textHolders.constFind(ref); it != session.textHolders.cend()) {
            remembered = *it;
        }
    }
    AtspiSessionTextTree tree(*session.connection);
    return atspi::caretHolderWithin(tree, ref, remembered, known, deadline);
}

ValueRead AtspiAccessibility::windowOf(Session& session, AtspiObjectRef ref, Deadline deadline) {
    const auto top = topLevelOf(session, std::move(ref), deadline);
    return top.succeeded() ? answer(AtspiElementNode::object(*top.value)) : failed(top.error);
}

Accessibility::Read<AtspiObjectRef> AtspiAccessibility::topLevelOf(Session& session, AtspiObjectRef ref,
                                                                   Deadline deadline) {
    AtspiSessionTree tree(*session.connection);
    return atspi::topLevelOf(tree, std::move(ref), deadline);
}

ValueRead AtspiAccessibility::focusedWindowOf(Session& session, const AtspiObjectRef& application,
                                              Deadline deadline) {
    const auto window = activeWindowOf(session, application, deadline);
    return window.succeeded() ? answer(AtspiElementNode::object(*window.value)) : failed(window.error);
}

Accessibility::Read<AtspiObjectRef>
AtspiAccessibility::activeWindowOf(Session& session, const AtspiObjectRef& application, Deadline deadline) {
    AtspiSessionTree tree(*session.connection);
    return atspi::activeWindowOf(tree, application, deadline);
}

} // namespace quill::atspi
