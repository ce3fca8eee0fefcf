#include "platform/atspi/AtspiCaretHolder.h"

#include "platform/atspi/AtspiRoles.h"

#include <algorithm>

namespace quill::atspi {

namespace {

bool unanswered(const AtspiTextTree::Probe& probe) {
    return probe.caretError == AXError::cannotComplete || probe.childCountError == AXError::cannotComplete;
}

/// The object holds the caret: a block that does not answers -1.
bool holdsCaret(const AtspiTextTree::Probe& probe) {
    return probe.caretError == AXError::success && probe.caret >= 0 && probe.stateError == AXError::success &&
           AtspiRoles::has(probe.states, AtspiRoles::editable);
}

} // namespace

Accessibility::Read<AtspiObjectRef> caretHolderWithin(AtspiTextTree& tree, const AtspiObjectRef& field,
                                                      const std::optional<AtspiObjectRef>& remembered,
                                                      const std::optional<AtspiTextTree::Probe>& fieldProbe,
                                                      Deadline deadline) {
    // A browser's rich editor keeps each block of its text in an object of its own: the editor's text
    // holds one object replacement character per block, and its caret sits on the block's character. The
    // text the user types into, and its caret, are that block's (the one child holding the caret, as the
    // others answer -1). The editor stays the element: the block is only where its text is read.
    AtspiObjectRef ref = field;
    std::optional<AtspiTextTree::Probe> known = fieldProbe;
    if (remembered && *remembered != field) {
        auto probe = tree.probe(*remembered, true, deadline);
        if (unanswered(probe) || probe.stateError == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
        if (holdsCaret(probe)) {
            ref = *remembered;
            known = std::move(probe);
        }
    }
    for (int depth = 0; depth <= kCaretHolderDepth; ++depth) {
        const auto probe = known ? *known : tree.probe(ref, false, deadline);
        known.reset();
        // An unanswered call leaves the holder unknown: the editor's own text would be the wrong one.
        if (unanswered(probe)) {
            return {AXError::cannotComplete, std::nullopt};
        }
        if (probe.caretError != AXError::success || probe.caret < 0) {
            return {AXError::success, ref}; // no text of its own to hold blocks in
        }
        if (probe.childCountError == AXError::success && probe.childCount == 0) {
            return {AXError::success, ref}; // a toolkit's plain field: one round trip
        }
        // The caret at the end of a block may be told on the block's character or right after it. Asked
        // within the text only (Qt warns of every offset past its end): the length is asked here, where it
        // decides that, and not of every field (a long document is slow to count).
        const qint64 offset = probe.caret;
        const auto length = tree.characterCount(ref, deadline);
        if (length.error == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
        const qint64 from = std::max<qint64>(offset - 1, 0);
        const qint64 to = std::min(offset + 1, length.succeeded() ? *length.value : offset);
        if (to <= from) {
            return {AXError::success, ref};
        }
        const auto around = tree.text(ref, from, to, deadline);
        if (around.error == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
        if (!around.succeeded() || !around.value->contains(QChar::ObjectReplacementCharacter)) {
            return {AXError::success, ref};
        }
        const auto kids = tree.children(ref, deadline);
        if (kids.error == AXError::cannotComplete) {
            return {AXError::cannotComplete, std::nullopt};
        }
        if (!kids.succeeded() || kids.value->size() > kCaretHolderChildren) {
            return {AXError::success, ref};
        }
        const auto probes = tree.probeEach(*kids.value, deadline);
        std::optional<AtspiObjectRef> holder;
        bool late = false;
        for (qsizetype i = 0; i < probes.size(); ++i) {
            const auto& child = probes.at(i);
            late = late || child.caretError == AXError::cannotComplete ||
                   child.stateError == AXError::cannotComplete;
            if (!holder && holdsCaret(child)) {
                holder = kids.value->at(i);
            }
        }
        if (!holder) {
            return late ? Accessibility::Read<AtspiObjectRef>{AXError::cannotComplete, std::nullopt}
                        : Accessibility::Read<AtspiObjectRef>{AXError::success, ref};
        }
        ref = *holder;
    }
    return {AXError::success, ref};
}

} // namespace quill::atspi
