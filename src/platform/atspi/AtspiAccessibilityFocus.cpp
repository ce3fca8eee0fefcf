#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiAccessibilityShared.h"
#include "platform/atspi/AtspiElementNode.h"
#include "platform/atspi/AtspiFocusTracker.h"
#include "platform/atspi/AtspiRoles.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <algorithm>

// Finding the focused element: asked of the desktop, walked for, looked for inside a focused container,
// and the window that holds it.
namespace quill::atspi {

using namespace accessibility;

namespace {

/// Objects a focus walk looks at before it gives up.
constexpr int kWalkLimit = 5000;
/// Steps from an element up to its window.
constexpr int kParentLimit = 64;
/// Objects below a focused container looked at for the focused text inside it.
constexpr int kDescendantLimit = 400;
/// Levels below a focused container looked at for the focused text inside it.
constexpr int kDescendantDepth = 6;
/// How long the walk of a window for a focused text beside a focus that takes none may take.
constexpr auto kBesideWalkTime = std::chrono::milliseconds(120);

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
    const auto walked = walkFor(session, std::move(applications), isFocusedNow, deadline);
    if (walked.found) {
        session.tracker->setCurrent(*walked.found);
        return focusedTextWithin(session, *walked.found, walked.states, deadline);
    }
    return failed(walked.late ? AXError::cannotComplete : AXError::noValue);
}

AtspiAccessibility::Walked AtspiAccessibility::walkFor(Session& session, QList<AtspiObjectRef> roots,
                                                       const std::function<bool(const QList<uint>&)>& wanted,
                                                       Deadline deadline) {
    // Breadth first, one level at a time with every call of the level in flight together.
    QList<AtspiObjectRef> level = std::move(roots);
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
        Walked walked;
        for (qsizetype i = 0; i < level.size(); ++i) {
            const auto state = AtspiConnection::wait(states.at(i));
            const auto children = AtspiConnection::wait(kids.at(i));
            timedOut = timedOut || state.error == AXError::cannotComplete;
            if (!state.ok() || walked.found) {
                continue;
            }
            const auto set = statesOf(state);
            if (wanted(set)) {
                walked.found = level.at(i);
                walked.states = set;
                continue;
            }
            const bool descend = level.at(i).isApplicationRoot() || AtspiRoles::has(set, AtspiRoles::showing);
            if (!children.ok() || !descend) {
                continue;
            }
            // An object managing its descendants may have countless (a table's cells), but Writer's
            // document does too and keeps the focused paragraph among the few it publishes: looked into
            // while they are few.
            auto refs = refsOf(children.argument(0));
            if (!AtspiRoles::has(set, AtspiRoles::managesDescendants) || refs.size() <= kDescendantLimit) {
                next.append(std::move(refs));
            }
        }
        if (walked.found) {
            return walked;
        }
        level = std::move(next);
    }
    Walked walked;
    walked.late = timedOut || std::chrono::steady_clock::now() >= deadline;
    return walked;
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
    if (late) {
        return failed(AXError::cannotComplete);
    }
    // Said of the focus itself only once nothing inside it, nor beside it in its window, takes text.
    const auto beside = focusedTextBeside(session, focused, deadline);
    if (!beside.succeeded() && beside.error == AXError::cannotComplete) {
        return failed(AXError::cannotComplete);
    }
    return answer(AtspiElementNode::object(beside.succeeded() ? *beside.value : focused));
}

Accessibility::Read<AtspiObjectRef>
AtspiAccessibility::focusedTextBeside(Session& session, const AtspiObjectRef& focused, Deadline deadline) {
    // Kate marks the current cell of each of its lists and the buttons of its status bar focused beside
    // its editor, and tells of a list's new current cell as of a focus: a focus that takes no text yields
    // to the focused editable text of the application's active window, as a screen reader's does. Only of
    // the active window: a dialog's button may have the focus while the document keeps its paragraph
    // focused.
    const auto window = activeWindowOf(session, {focused.bus, AtspiObjectRef::kRootPath}, deadline);
    if (!window.succeeded()) {
        return {window.error == AXError::cannotComplete ? AXError::cannotComplete : AXError::noValue,
                std::nullopt};
    }
    const auto takesText = [](const AtspiReply& state) {
        return state.ok() && isFocusedNow(statesOf(state)) &&
               AtspiRoles::has(statesOf(state), AtspiRoles::editable);
    };
    const auto found = [&session, &window](const AtspiObjectRef& text) -> Read<AtspiObjectRef> {
        const std::lock_guard lock(session.innerMutex);
        session.beside = Session::Beside{*window.value, text};
        return {AXError::success, text};
    };
    // The one found last, while it is still the focused text of that window: one round trip.
    std::optional<AtspiObjectRef> known;
    {
        const std::lock_guard lock(session.innerMutex);
        if (session.beside && session.beside->window == *window.value) {
            known = session.beside->text;
        }
    }
    if (known) {
        const auto state = session.call(getState(*known), deadline);
        if (takesText(state)) {
            return found(*known);
        }
        if (state.error == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
    }
    // A text the focus went to lately, newest first, when it is in the window.
    QList<AtspiObjectRef> recent;
    QList<AtspiPending> recentStates;
    for (const auto& ref : session.tracker->recent()) {
        if (ref.bus == focused.bus && ref != focused && ref != known) {
            recent.append(ref);
            recentStates.append(session.send(getState(ref), deadline));
        }
    }
    QList<AtspiObjectRef> texts;
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (takesText(AtspiConnection::wait(recentStates.at(i)))) {
            texts.append(recent.at(i));
        }
    }
    for (const auto& text : texts) {
        const auto top = topLevelOf(session, text, deadline);
        if (top.succeeded() && *top.value == *window.value) {
            return found(text);
        }
        if (top.error == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
    }
    // Otherwise looked for in the window, as a walk for the focus looks, within a bound of its own: a
    // window holding a large page is not walked in a read's time, and the focus found then stands (a
    // button above a long page is still a button). A walk the read's own end cut short has no answer.
    const auto walkEnd = std::chrono::steady_clock::now() + kBesideWalkTime;
    const auto walked = walkFor(
        session, {*window.value},
        [](const QList<uint>& states) {
            return isFocusedNow(states) && AtspiRoles::has(states, AtspiRoles::editable);
        },
        std::min(deadline, walkEnd));
    if (walked.found) {
        return found(*walked.found);
    }
    return {walked.late && deadline <= walkEnd ? AXError::cannotComplete : AXError::noValue, std::nullopt};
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
    if (ref.isApplicationRoot()) {
        return {AXError::noValue, std::nullopt};
    }
    for (int step = 0; step < kParentLimit; ++step) {
        const auto parent =
            session.call(AtspiConnection::property(ref, kAccessible, QStringLiteral("Parent")), deadline);
        if (!parent.ok()) {
            return {parent.error, std::nullopt};
        }
        const auto up = refOf(parent.argument(0));
        if (up.isNull()) {
            return {AXError::noValue, std::nullopt};
        }
        if (up.isApplicationRoot()) {
            return {AXError::success, ref};
        }
        ref = up;
    }
    return {AXError::noValue, std::nullopt};
}

ValueRead AtspiAccessibility::focusedWindowOf(Session& session, const AtspiObjectRef& application,
                                              Deadline deadline) {
    const auto window = activeWindowOf(session, application, deadline);
    return window.succeeded() ? answer(AtspiElementNode::object(*window.value)) : failed(window.error);
}

Accessibility::Read<AtspiObjectRef>
AtspiAccessibility::activeWindowOf(Session& session, const AtspiObjectRef& application, Deadline deadline) {
    const auto windows = children(session, application, deadline);
    if (!windows.succeeded()) {
        return {windows.error, std::nullopt};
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
    return active ? Read<AtspiObjectRef>{AXError::success, active}
                  : Read<AtspiObjectRef>{AXError::noValue, {}};
}

} // namespace quill::atspi
