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

/// Objects below a rich editor looked at for the block holding its caret.
constexpr int kDescendantLimit = 400;
/// Levels below a rich editor looked at for the block holding its caret.
constexpr int kDescendantDepth = 6;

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

Accessibility::Read<AtspiObjectRef>
AtspiAccessibility::caretHolderWithin(Session& session, AtspiObjectRef ref, Deadline deadline) {
    // A browser's rich editor keeps each block of its text in an object of its own: the editor's text
    // holds one object replacement character per block, and its caret sits on the block's character. The
    // text the user types into, and its caret, are that block's (the one child holding the caret, as the
    // others answer -1). The editor stays the element: the block is only where its text is read.
    for (int depth = 0; depth <= kDescendantDepth; ++depth) {
        auto caretPending =
            session.send(AtspiConnection::property(ref, kText, QStringLiteral("CaretOffset")), deadline);
        auto countPending =
            session.send(AtspiConnection::property(ref, kAccessible, QStringLiteral("ChildCount")), deadline);
        auto lengthPending =
            session.send(AtspiConnection::property(ref, kText, QStringLiteral("CharacterCount")), deadline);
        const auto caret = AtspiConnection::wait(caretPending);
        const auto count = AtspiConnection::wait(countPending);
        const auto length = AtspiConnection::wait(lengthPending);
        // An unanswered call leaves the holder unknown: the editor's own text would be the wrong one.
        if (caret.error == AXError::cannotComplete || count.error == AXError::cannotComplete ||
            length.error == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
        if (!caret.ok()) {
            return {AXError::success, ref}; // no text of its own to hold blocks in
        }
        if (count.ok() && count.argument(0).toLongLong() == 0) {
            return {AXError::success, ref}; // a toolkit's plain field: one round trip
        }
        // The caret at the end of a block may be told on the block's character or right after it.
        // Asked within the text only (Qt warns of every offset past its end).
        const int offset = caret.argument(0).toInt();
        const int end = std::min(offset + 1, length.ok() ? length.argument(0).toInt() : offset);
        const auto around = offset >= 0 && end > std::max(offset - 1, 0)
                                ? session.call(AtspiConnection::method(ref, kText, QStringLiteral("GetText"),
                                                                       {std::max(offset - 1, 0), end}),
                                               deadline)
                                : AtspiReply{};
        if (around.error == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
        if (!around.ok() || !around.argument(0).toString().contains(QChar::ObjectReplacementCharacter)) {
            return {AXError::success, ref};
        }
        const auto kids = children(session, ref, deadline);
        if (kids.error == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
        if (!kids.succeeded() || kids.value->size() > kDescendantLimit) {
            return {AXError::success, ref};
        }
        QList<AtspiPending> carets;
        QList<AtspiPending> states;
        for (const auto& child : *kids.value) {
            carets.append(session.send(AtspiConnection::property(child, kText, QStringLiteral("CaretOffset")),
                                       deadline));
            states.append(session.send(getState(child), deadline));
        }
        std::optional<AtspiObjectRef> holder;
        bool unanswered = false;
        for (qsizetype i = 0; i < kids.value->size(); ++i) {
            const auto childCaret = AtspiConnection::wait(carets.at(i));
            const auto childStates = AtspiConnection::wait(states.at(i));
            unanswered = unanswered || childCaret.error == AXError::cannotComplete ||
                         childStates.error == AXError::cannotComplete;
            if (!holder && childCaret.ok() && childCaret.argument(0).toInt() >= 0 && childStates.ok() &&
                AtspiRoles::has(statesOf(childStates), AtspiRoles::editable)) {
                holder = kids.value->at(i);
            }
        }
        if (!holder) {
            return unanswered ? Read<AtspiObjectRef>{AXError::cannotComplete, std::nullopt}
                              : Read<AtspiObjectRef>{AXError::success, ref};
        }
        ref = *holder;
    }
    return {AXError::success, ref};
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
