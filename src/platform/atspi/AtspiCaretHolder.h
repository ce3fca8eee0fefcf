#pragma once

#include "platform/Accessibility.h"
#include "platform/atspi/AtspiConnection.h"
#include "platform/atspi/AtspiObjectRef.h"

#include <QList>
#include <QString>
#include <optional>

namespace quill::atspi {

/// The reads the search for a rich editor's caret holder makes of the tree. A call unanswered by the
/// deadline is `cannotComplete`.
class AtspiTextTree {
public:
    /// What one object answered in one round trip: its caret and child count, and its states when asked.
    struct Probe {
        AXError caretError = AXError::cannotComplete;
        qint64 caret = -1;
        AXError childCountError = AXError::cannotComplete;
        qint64 childCount = 0;
        AXError stateError = AXError::cannotComplete;
        QList<uint> states;
    };

    virtual ~AtspiTextTree() = default;
    AtspiTextTree() = default;
    AtspiTextTree(const AtspiTextTree&) = delete;
    AtspiTextTree& operator=(const AtspiTextTree&) = delete;

    [[nodiscard]] virtual Probe probe(const AtspiObjectRef& ref, bool withStates, Deadline deadline) = 0;
    /// The caret and states of each of `refs` (their child counts are not asked), in their order.
    [[nodiscard]] virtual QList<Probe> probeEach(const QList<AtspiObjectRef>& refs, Deadline deadline) = 0;
    [[nodiscard]] virtual Accessibility::Read<qint64> characterCount(const AtspiObjectRef& ref,
                                                                     Deadline deadline) = 0;
    [[nodiscard]] virtual Accessibility::Read<QString> text(const AtspiObjectRef& ref, qint64 from, qint64 to,
                                                            Deadline deadline) = 0;
    [[nodiscard]] virtual Accessibility::Read<QList<AtspiObjectRef>> children(const AtspiObjectRef& ref,
                                                                              Deadline deadline) = 0;
};

/// Objects below a rich editor looked at for the block holding its caret, per level.
inline constexpr qsizetype kCaretHolderChildren = 400;
/// Levels below a rich editor looked at for the block holding its caret.
inline constexpr int kCaretHolderDepth = 6;

/// The object below `field` that holds its caret where `field` keeps its text in child objects (a
/// browser's rich editor, a block each); `field` itself otherwise; `cannotComplete` when that is not known
/// by `deadline`. `remembered`, the holder found last, is asked first: while the caret stays in its block,
/// a read costs a few calls, not a look at every block. `fieldProbe`, what `field` answered already (its
/// caret and child count), is not asked again.
[[nodiscard]] Accessibility::Read<AtspiObjectRef>
caretHolderWithin(AtspiTextTree& tree, const AtspiObjectRef& field,
                  const std::optional<AtspiObjectRef>& remembered,
                  const std::optional<AtspiTextTree::Probe>& fieldProbe, Deadline deadline);

} // namespace quill::atspi
