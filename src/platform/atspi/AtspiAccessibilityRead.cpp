#include "platform/AXAttribute.h"
#include "platform/atspi/AccessibilityStatus.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiAccessibilityShared.h"
#include "platform/atspi/AtspiAttribute.h"
#include "platform/atspi/AtspiElementNode.h"
#include "platform/atspi/AtspiRoles.h"
#include "platform/atspi/TextOffsets.h"

#include <QDBusArgument>
#include <QDBusPendingCall>
#include <algorithm>

// Reading an element's attributes: its object, application, text, children and geometry.
namespace quill::atspi {

using namespace accessibility;

namespace {
/// Rich editors whose block is remembered at most.
constexpr qsizetype kRememberedHolders = 64;
} // namespace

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
    case AtspiAttribute::value:
        return readValue(session, ref, deadline);
    case AtspiAttribute::selectedTextRange:
        return readSelectedRange(session, ref, deadline);
    case AtspiAttribute::selectionMark:
        return readSelectionMark(session, ref, deadline, SelectionCount::asked);
    case AtspiAttribute::caretMark:
        return readSelectionMark(session, ref, deadline, SelectionCount::skipped);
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

Accessibility::Read<AtspiObjectRef>
AtspiAccessibility::textHolderOf(Session& session, const AtspiObjectRef& field, Deadline deadline) {
    auto holder = caretHolderWithin(session, field, deadline);
    if (holder.succeeded()) {
        rememberHolder(session, field, *holder.value);
    }
    return holder;
}

ValueRead AtspiAccessibility::readValue(Session& session, const AtspiObjectRef& field, Deadline deadline) {
    const auto holder = textHolderOf(session, field, deadline);
    if (!holder.succeeded()) {
        return failed(holder.error);
    }
    // The whole text, as asked: its offsets are not needed, so it is not counted.
    const auto text = session.call(
        AtspiConnection::method(*holder.value, kText, QStringLiteral("GetText"), {0, -1}), deadline);
    return text.ok() ? answer(text.argument(0).toString()) : failed(text.error);
}

AtspiAccessibility::SelectionAsked AtspiAccessibility::askSelection(Session& session,
                                                                    const AtspiObjectRef& holder,
                                                                    Deadline deadline, SelectionCount count) {
    SelectionAsked asked{
        session.send(AtspiConnection::property(holder, kText, QStringLiteral("CaretOffset")), deadline),
        std::nullopt};
    if (count == SelectionCount::asked) {
        asked.count =
            session.send(AtspiConnection::method(holder, kText, QStringLiteral("GetNSelections")), deadline);
    }
    return asked;
}

Accessibility::Read<AtspiAccessibility::ToolkitSelection>
AtspiAccessibility::selectionAnswered(Session& session, const AtspiObjectRef& holder,
                                      const SelectionAsked& asked, Deadline deadline) {
    const auto caret = AtspiConnection::wait(asked.caret);
    const auto selections = asked.count ? std::optional(AtspiConnection::wait(*asked.count)) : std::nullopt;
    if (!caret.ok()) {
        return {caret.error, std::nullopt};
    }
    ToolkitSelection read;
    read.count = selections && selections->ok() ? selections->argument(0).toInt() : 0;
    read.start = read.end = std::max<qint64>(0, caret.argument(0).toLongLong());
    if (read.count <= 0) {
        return {AXError::success, read};
    }
    // The offsets only where there is a selection: a browser's long field takes as long to find them as to
    // find its caret, and a toolkit without one leaves them unset.
    const auto selection =
        session.call(AtspiConnection::method(holder, kText, QStringLiteral("GetSelection"), {0}), deadline);
    if (selection.ok()) {
        const qint64 a = selection.argument(0).toLongLong();
        const qint64 b = selection.argument(1).toLongLong();
        if (a != b) {
            read.start = std::max<qint64>(0, std::min(a, b));
            read.end = std::max<qint64>(read.start, std::max(a, b));
        }
    }
    return {AXError::success, read};
}

Accessibility::Read<AtspiAccessibility::ToolkitSelection>
AtspiAccessibility::readToolkitSelection(Session& session, const AtspiObjectRef& holder, Deadline deadline) {
    return selectionAnswered(session, holder, askSelection(session, holder, deadline), deadline);
}

ValueRead AtspiAccessibility::readSelectedRange(Session& session, const AtspiObjectRef& field,
                                                Deadline deadline) {
    const auto holder = textHolderOf(session, field, deadline);
    if (!holder.succeeded()) {
        return failed(holder.error);
    }
    const auto selection = readToolkitSelection(session, *holder.value, deadline);
    if (!selection.succeeded()) {
        return failed(selection.error);
    }
    const auto [start, end, count] = *selection.value;
    if (end == 0) {
        return answer(AXRange{0, 0});
    }
    // Only the text before the selection's end is needed to count it in UTF-16, and it tells the units
    // itself: `end` of the toolkit's units are that many code points where it counts those.
    const auto prefix = session.call(
        AtspiConnection::method(*holder.value, kText, QStringLiteral("GetText"), {0, static_cast<int>(end)}),
        deadline);
    if (!prefix.ok()) {
        return failed(prefix.error);
    }
    const QString text = prefix.argument(0).toString();
    const auto units = TextOffsets::unitsOf(text, end);
    const qint64 from = TextOffsets::toUTF16(text, start, units);
    return answer(AXRange{from, TextOffsets::toUTF16(text, end, units) - from});
}

void AtspiAccessibility::rememberHolder(Session& session, const AtspiObjectRef& field,
                                        const AtspiObjectRef& holder) {
    const std::lock_guard lock(session.innerMutex);
    if (holder == field) {
        session.textHolders.remove(field);
        return;
    }
    if (session.textHolders.size() >= kRememberedHolders) {
        session.textHolders.clear();
    }
    session.textHolders.insert(field, holder);
}

Accessibility::Read<QStringList> AtspiAccessibility::copyTextPieces(const AccessibilityElement& element,
                                                                    const QList<qint64>& offsets,
                                                                    Nanoseconds timeout) {
    const auto deadline = deadlineFor(timeout);
    const auto* node = dynamic_cast<const AtspiElementNode*>(element.node());
    if (node == nullptr || node->kind() != AtspiElementNode::Kind::object || offsets.size() < 2 ||
        !std::is_sorted(offsets.begin(), offsets.end())) {
        return {AXError::illegalArgument, std::nullopt};
    }
    AXError unavailable = AXError::apiDisabled;
    const auto current = session(deadline, unavailable);
    if (!current) {
        return {unavailable, std::nullopt};
    }
    // Read where the selection's read found the caret (a rich editor's block).
    AtspiObjectRef ref = node->ref();
    {
        const std::lock_guard lock(current->innerMutex);
        ref = current->textHolders.value(ref, ref);
    }
    const auto getText = [&](qint64 from, qint64 to) {
        return current->send(AtspiConnection::method(ref, kText, QStringLiteral("GetText"),
                                                     {static_cast<int>(from), static_cast<int>(to)}),
                             deadline);
    };
    // Every piece but the last ends at the selection, within the text. The last is cut at the text's end,
    // asked meanwhile: Qt reads a piece that runs past its end as no text at all.
    const qsizetype last = offsets.size() - 2;
    auto countPending =
        current->send(AtspiConnection::property(ref, kText, QStringLiteral("CharacterCount")), deadline);
    QList<std::optional<AtspiPending>> pending;
    for (qsizetype i = 0; i < last; ++i) {
        const qint64 from = std::max<qint64>(offsets.at(i), 0);
        const qint64 to = std::max<qint64>(offsets.at(i + 1), 0);
        pending.append(to > from ? std::optional(getText(from, to)) : std::nullopt);
    }
    const auto count = AtspiConnection::wait(countPending);
    if (count.ok()) {
        const qint64 length = count.argument(0).toLongLong();
        const qint64 from = std::clamp<qint64>(offsets.at(last), 0, length);
        const qint64 to = std::clamp<qint64>(offsets.at(last + 1), from, length);
        pending.append(to > from ? std::optional(getText(from, to)) : std::nullopt);
    }
    // An empty piece is empty text, never a null string: a null string starts with no text at all, not
    // even an empty one, so an emptied field would compare as unread.
    QStringList pieces;
    AXError error = count.ok() ? AXError::success : count.error;
    for (auto& piece : pending) {
        if (!piece) {
            pieces.append(QStringLiteral(""));
            continue;
        }
        const auto reply = AtspiConnection::wait(*piece);
        if (!reply.ok() && error != AXError::cannotComplete) {
            error = reply.error;
        }
        const QString text = reply.ok() ? reply.argument(0).toString() : QString();
        pieces.append(text.isNull() ? QStringLiteral("") : text);
    }
    if (error != AXError::success) {
        return {error, std::nullopt};
    }
    return {AXError::success, pieces};
}

ValueRead AtspiAccessibility::readSelectionMark(Session& session, const AtspiObjectRef& field,
                                                Deadline deadline, SelectionCount count) {
    // The offsets stay the toolkit's: converting them would take the whole text, which an editor with a
    // long document is slow to hand over (and slow to count, so its length is not asked either).
    auto childCountPending =
        session.send(AtspiConnection::property(field, kAccessible, QStringLiteral("ChildCount")), deadline);
    auto asked = askSelection(session, field, deadline, count);
    const auto childCount = AtspiConnection::wait(childCountPending);
    if (childCount.error == AXError::cannotComplete) {
        return failed(AXError::cannotComplete);
    }
    // A rich editor keeps its caret in the block that holds it; a toolkit's plain field has no children
    // and answers in one round trip. The field's caret and children, known now, are not asked again.
    AtspiObjectRef holder = field;
    if (childCount.ok() && childCount.argument(0).toLongLong() > 0) {
        const auto caret = AtspiConnection::wait(asked.caret);
        AtspiTextTree::Probe known;
        known.caretError = caret.error;
        known.caret = caret.ok() ? caret.argument(0).toLongLong() : -1;
        known.childCountError = AXError::success;
        known.childCount = childCount.argument(0).toLongLong();
        const auto found = caretHolderWithin(session, field, deadline, known);
        if (!found.succeeded()) {
            return failed(found.error);
        }
        holder = *found.value;
        if (holder != field) {
            asked = askSelection(session, holder, deadline, count);
        }
    }
    rememberHolder(session, field, holder);
    const auto selection = selectionAnswered(session, holder, asked, deadline);
    if (!selection.succeeded()) {
        return failed(selection.error);
    }
    return answer(AXRange{selection.value->start, selection.value->end - selection.value->start});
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
    const auto holder = caretHolderWithin(*current, node->ref(), deadline);
    if (!holder.succeeded()) {
        return {holder.error, std::nullopt};
    }
    const AtspiObjectRef& ref = *holder.value;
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

} // namespace quill::atspi
