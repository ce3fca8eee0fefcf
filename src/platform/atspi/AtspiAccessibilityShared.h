/*
 * Carries the common path of a query to another application's object: an interface name and an
 * object reference make a message, the session's connection sends it under a deadline, and the
 * readers here turn the reply into states or references. The session groups that connection with
 * the focus and text state kept beside it. The two tree classes put a connection behind abstract
 * interfaces, so a search such as `caretHolderWithin` can walk objects without building D-Bus
 * messages itself.
 */
#pragma once

#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiCaretHolder.h"
#include "platform/atspi/AtspiFocusResolution.h"
#include "platform/atspi/AtspiFocusTracker.h"
#include "platform/atspi/AtspiRoles.h"
#include "platform/atspi/AtspiTextActivity.h"
#include "platform/atspi/AtspiTree.h"
#include "platform/atspi/TextOffsets.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QHash>
#include <QString>

/// What the units of `AtspiAccessibility` share: interface names, bounds, reply readers and the session.
namespace quill::atspi {

namespace accessibility {

inline const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString kText = QStringLiteral("org.a11y.atspi.Text");
inline const QString kEditableText = QStringLiteral("org.a11y.atspi.EditableText");
inline const AtspiObjectRef kRegistryRoot{QStringLiteral("org.a11y.atspi.Registry"),
                                          AtspiObjectRef::kRootPath};

/// ATSPI_COORD_TYPE_SCREEN
inline constexpr uint kScreenCoordinates = 0;
/// How long an opening of the bus may take before the next call tries again.
inline constexpr auto kOpenTimeout = std::chrono::seconds(5);

using ValueRead = Accessibility::Read<AccessibilityValue>;

inline ValueRead failed(AXError error) {
    return {error, std::nullopt};
}
inline ValueRead answer(AccessibilityValue value) {
    return {AXError::success, std::move(value)};
}

// `qdbus_cast` takes the array whether it is still a raw `QDBusArgument` or already a list. A
// failed reply has no argument 0 and gives an empty list, so check the reply first where "no
// states" and "no answer" must differ.
inline QList<uint> statesOf(const AtspiReply& reply) {
    return qdbus_cast<QList<uint>>(reply.argument(0));
}

// Reads an array of (bus name, object path) structures. Null references are dropped, so the result
// may be shorter than the array and its indexes need not match the positions sent.
inline QList<AtspiObjectRef> refsOf(const QVariant& value) {
    QList<AtspiObjectRef> refs;
    if (!value.canConvert<QDBusArgument>()) {
        return refs;
    }
    const auto argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        AtspiObjectRef ref;
        QDBusObjectPath path;
        // Extraction moves a cursor through the message: the fields are read in wire order, and
        // the structure is closed before the next `atEnd`, even when its reference is then
        // dropped.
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

inline QDBusMessage getState(const AtspiObjectRef& ref) {
    return AtspiConnection::method(ref, kAccessible, QStringLiteral("GetState"));
}

// A defunct object may still carry its focused bit, so defunct overrules it.
inline bool isFocusedNow(const QList<uint>& states) {
    return AtspiRoles::has(states, AtspiRoles::focused) && !AtspiRoles::has(states, AtspiRoles::defunct);
}

} // namespace accessibility

struct AtspiAccessibility::Session {
    // `call` and `send` need this set. Members are destroyed in reverse order, so the tracker and
    // the text activity go before this share of the connection.
    std::shared_ptr<AtspiConnection> connection;
    std::unique_ptr<AtspiFocusTracker> tracker;
    std::unique_ptr<AtspiTextActivity> textActivity;
    AtspiFocusMemory focusMemory;
    std::mutex innerMutex;
    /// Per rich editor, the block its text was read from last (see `caretHolderWithin`); few at a time.
    QHash<AtspiObjectRef, AtspiObjectRef> textHolders;

    [[nodiscard]] AtspiReply call(const QDBusMessage& message, Deadline deadline) const {
        return connection->call(message, deadline);
    }
    [[nodiscard]] AtspiPending send(const QDBusMessage& message, Deadline deadline) const {
        return connection->send(message, deadline);
    }
};

/// The tree as the session's connection reads it, on the steady clock.
class AtspiSessionTree final : public AtspiTree {
public:
    // Keeps a plain reference, not a share of ownership: the connection must outlive the tree.
    explicit AtspiSessionTree(const AtspiConnection& connection)
        : m_connection(connection) {}

    // The clock must be the one `Deadline` is a time point of, or comparing the two would mean
    // nothing.
    [[nodiscard]] Deadline now() const override { return std::chrono::steady_clock::now(); }
    [[nodiscard]] QList<Look> look(const QList<AtspiObjectRef>& refs, bool withChildren,
                                   Deadline deadline) override;
    [[nodiscard]] Parent parent(const AtspiObjectRef& ref, Deadline deadline) override;

private:
    const AtspiConnection& m_connection;
};

/// The text objects as the session's connection reads them.
class AtspiSessionTextTree final : public AtspiTextTree {
public:
    explicit AtspiSessionTextTree(const AtspiConnection& connection)
        : m_connection(connection) {}

    [[nodiscard]] Probe probe(const AtspiObjectRef& ref, bool withStates, Deadline deadline) override;
    [[nodiscard]] QList<Probe> probeEach(const QList<AtspiObjectRef>& refs, Deadline deadline) override;
    [[nodiscard]] Accessibility::Read<qint64> characterCount(const AtspiObjectRef& ref,
                                                             Deadline deadline) override;
    [[nodiscard]] Accessibility::Read<QString> text(const AtspiObjectRef& ref, qint64 from, qint64 to,
                                                    Deadline deadline) override;
    [[nodiscard]] Accessibility::Read<QList<AtspiObjectRef>> children(const AtspiObjectRef& ref,
                                                                      Deadline deadline) override;

private:
    const AtspiConnection& m_connection;
};

} // namespace quill::atspi
