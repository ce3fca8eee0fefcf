#pragma once

#include "platform/AXError.h"
#include "platform/atspi/AtspiConnection.h"
#include "platform/atspi/AtspiObjectRef.h"

#include <QList>

namespace quill::atspi {

/// The reads the focus resolution makes of the accessibility tree: objects' states and children, in
/// batches, and an object's parent. Its clock is the one the deadlines are kept on.
class AtspiTree {
public:
    /// What one object answered: its states and, when asked, its children. A call unanswered by the
    /// deadline, or not sent because the deadline had passed, is `cannotComplete`.
    struct Look {
        AXError stateError = AXError::cannotComplete;
        QList<uint> states;
        AXError childrenError = AXError::cannotComplete;
        QList<AtspiObjectRef> children;
    };
    struct Parent {
        AXError error = AXError::cannotComplete;
        AtspiObjectRef ref;
    };

    virtual ~AtspiTree() = default;
    AtspiTree() = default;
    AtspiTree(const AtspiTree&) = delete;
    AtspiTree& operator=(const AtspiTree&) = delete;

    [[nodiscard]] virtual Deadline now() const = 0;
    /// One look per object of `refs`, in their order.
    [[nodiscard]] virtual QList<Look> look(const QList<AtspiObjectRef>& refs, bool withChildren,
                                           Deadline deadline) = 0;
    [[nodiscard]] virtual Parent parent(const AtspiObjectRef& ref, Deadline deadline) = 0;
};

/// Objects looked at in flight at once. An application answers its calls in turn: a look cut short by its
/// deadline leaves at most these queued ahead of the next read's calls (a whole level of a large page
/// left thousands, and the reads after it ran out of time behind them).
inline constexpr qsizetype kLooksInFlight = 32;

/// Runs `count` requests, at most `inFlight` outstanding at once: `send(i)` starts the i-th, `collect(i)`
/// waits for its answer, in order. None is sent once `now()` has reached `deadline`. Returns how many were
/// sent; the rest were not asked.
template <typename Now, typename Send, typename Collect>
qsizetype boundedRequests(qsizetype count, qsizetype inFlight, Deadline deadline, const Now& now,
                          const Send& send, const Collect& collect) {
    qsizetype sent = 0;
    for (qsizetype i = 0; i < count; ++i) {
        while (sent < count && sent < i + inFlight && now() < deadline) {
            send(sent++);
        }
        if (i >= sent) {
            break;
        }
        collect(i);
    }
    return sent;
}

} // namespace quill::atspi
