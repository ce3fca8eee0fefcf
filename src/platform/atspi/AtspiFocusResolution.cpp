#include "platform/atspi/AtspiFocusResolution.h"

#include "platform/atspi/AtspiRoles.h"

#include <algorithm>

namespace quill::atspi {

namespace {

/// Steps from an element up to its window.
constexpr int kParentLimit = 64;
/// Objects below a focused container looked at for the focused text inside it; also the most children
/// of an object managing its descendants a walk looks into.
constexpr int kInsideLimit = 400;
/// Levels below a focused container looked at for the focused text inside it.
constexpr int kInsideDepth = 6;
/// How long the walk of a window for a focused text beside a focus that takes none may take: a window
/// holding a large page is not walked in a read's time, and the focus found then stands (a button above
/// a long page is still a button).
constexpr auto kBesideWalkTime = std::chrono::milliseconds(120);

bool isFocusedNow(const QList<uint>& states) {
    return AtspiRoles::has(states, AtspiRoles::focused) && !AtspiRoles::has(states, AtspiRoles::defunct);
}

bool takesText(const QList<uint>& states) {
    return isFocusedNow(states) && AtspiRoles::has(states, AtspiRoles::editable);
}

} // namespace

bool focusOutsideTheBus(std::optional<qint64> focusedProcess,
                        const QList<std::optional<qint64>>& applicationProcesses) {
    return focusedProcess && *focusedProcess > 0 &&
           std::all_of(
               applicationProcesses.begin(), applicationProcesses.end(),
               [&](const std::optional<qint64>& owner) { return owner && *owner != *focusedProcess; });
}

std::optional<AtspiObjectRef> AtspiFocusMemory::textInside(const AtspiObjectRef& container) const {
    const std::lock_guard lock(m_mutex);
    return m_inside && m_inside->holder == container ? std::optional(m_inside->text) : std::nullopt;
}

void AtspiFocusMemory::rememberInside(const AtspiObjectRef& container, const AtspiObjectRef& text) {
    const std::lock_guard lock(m_mutex);
    m_inside = Pair{container, text};
}

std::optional<AtspiObjectRef> AtspiFocusMemory::textBeside(const AtspiObjectRef& window) const {
    const std::lock_guard lock(m_mutex);
    return m_beside && m_beside->holder == window ? std::optional(m_beside->text) : std::nullopt;
}

void AtspiFocusMemory::rememberBeside(const AtspiObjectRef& window, const AtspiObjectRef& text) {
    const std::lock_guard lock(m_mutex);
    m_beside = Pair{window, text};
}

AtspiWalked walkTree(AtspiTree& tree, QList<AtspiObjectRef> roots,
                     const std::function<bool(const QList<uint>&)>& wanted, AtspiWalkLimits limits,
                     Deadline deadline) {
    QList<AtspiObjectRef> level = std::move(roots);
    int visited = 0;
    bool late = false;
    for (int depth = 0;
         !level.isEmpty() && depth <= limits.depth && visited < limits.objects && tree.now() < deadline;
         ++depth) {
        const auto looks = tree.look(level, true, deadline);
        visited += static_cast<int>(level.size());
        QList<AtspiObjectRef> next;
        for (qsizetype i = 0; i < level.size(); ++i) {
            const auto& look = looks.at(i);
            late = late || look.stateError == AXError::cannotComplete;
            if (look.stateError != AXError::success) {
                continue;
            }
            if (wanted(look.states)) {
                return {level.at(i), look.states, false};
            }
            if (!level.at(i).isApplicationRoot() && !AtspiRoles::has(look.states, AtspiRoles::showing)) {
                continue;
            }
            late = late || look.childrenError == AXError::cannotComplete;
            // An object managing its descendants may have countless (a table's cells), but Writer's
            // document does too and keeps the focused paragraph among the few it publishes: looked into
            // while they are few.
            if (look.childrenError == AXError::success &&
                (!AtspiRoles::has(look.states, AtspiRoles::managesDescendants) ||
                 look.children.size() <= kInsideLimit)) {
                next.append(look.children);
            }
        }
        level = std::move(next);
    }
    return {std::nullopt, {}, late || (!level.isEmpty() && tree.now() >= deadline)};
}

namespace {

bool publishesOnlyItsWindows(AtspiTree& tree, const AtspiObjectRef& application, Deadline deadline) {
    // Chromium started without its accessibility names one child of each window, and it is null.
    const auto root = tree.look({application}, true, deadline).constFirst();
    if (root.childrenError != AXError::success || root.children.isEmpty()) {
        return false;
    }
    const auto windows = tree.look(root.children, true, deadline);
    return std::all_of(windows.begin(), windows.end(), [](const AtspiTree::Look& window) {
        return window.childrenError == AXError::success && window.children.isEmpty();
    });
}

} // namespace

AtspiApplicationWalk walkApplication(AtspiTree& tree, const AtspiObjectRef& application, Deadline deadline) {
    const auto active = activeWindowOf(tree, application, deadline);
    if (active.error == AXError::cannotComplete) {
        return {{std::nullopt, {}, true}, false};
    }
    if (active.succeeded()) {
        auto walked = walkTree(tree, {*active.value}, isFocusedNow, {}, deadline);
        if (walked.found || walked.late) {
            return {std::move(walked), false};
        }
    }
    auto walked = walkTree(tree, {application}, isFocusedNow, {}, deadline);
    const bool off = !walked.found && !walked.late && publishesOnlyItsWindows(tree, application, deadline);
    return {std::move(walked), off};
}

Accessibility::Read<AtspiObjectRef> topLevelOf(AtspiTree& tree, AtspiObjectRef ref, Deadline deadline) {
    if (ref.isApplicationRoot()) {
        return {AXError::noValue, std::nullopt};
    }
    for (int step = 0; step < kParentLimit; ++step) {
        const auto parent = tree.parent(ref, deadline);
        if (parent.error != AXError::success) {
            return {parent.error, std::nullopt};
        }
        if (parent.ref.isNull()) {
            return {AXError::noValue, std::nullopt};
        }
        if (parent.ref.isApplicationRoot()) {
            return {AXError::success, ref};
        }
        ref = parent.ref;
    }
    return {AXError::noValue, std::nullopt};
}

Accessibility::Read<AtspiObjectRef> activeWindowOf(AtspiTree& tree, const AtspiObjectRef& application,
                                                   Deadline deadline) {
    const auto root = tree.look({application}, true, deadline).constFirst();
    if (root.childrenError != AXError::success) {
        return {root.childrenError, std::nullopt};
    }
    const auto windows = tree.look(root.children, false, deadline);
    for (qsizetype i = 0; i < windows.size(); ++i) {
        if (windows.at(i).stateError == AXError::success &&
            AtspiRoles::has(windows.at(i).states, AtspiRoles::active)) {
            return {AXError::success, root.children.at(i)};
        }
    }
    if (root.children.size() == 1) {
        return {AXError::success, root.children.constFirst()};
    }
    return {AXError::noValue, std::nullopt};
}

const std::vector<AtspiFocusResolution::Step>& AtspiFocusResolution::steps() {
    // LibreOffice gives the focus to its document window (a panel) and keeps the paragraph being
    // edited, focused and editable, below it. Kate marks the current cell of each of its lists and the
    // buttons of its status bar focused beside its editor, and tells of a list's new current cell as of
    // a focus: a focus that takes no text yields to the focused editable text of the application's active
    // window, as a screen reader's does. Inside before beside: a dialog's button may have the focus while
    // the document keeps its paragraph focused, and only the active window is looked in.
    static const std::vector<Step> kSteps{
        {"remembered_inside", std::nullopt, &AtspiFocusResolution::rememberedInside},
        {"recent_inside", std::nullopt, &AtspiFocusResolution::recentInside},
        {"walk_inside", std::nullopt, &AtspiFocusResolution::walkInside},
        {"remembered_beside", std::nullopt, &AtspiFocusResolution::rememberedBeside},
        {"recent_beside", std::nullopt, &AtspiFocusResolution::recentBeside},
        {"walk_beside", kBesideWalkTime, &AtspiFocusResolution::walkBeside},
    };
    return kSteps;
}

AtspiFocusResolution::AtspiFocusResolution(AtspiTree& tree, AtspiFocusMemory& memory,
                                           QList<AtspiObjectRef> recent)
    : m_tree(tree)
    , m_memory(memory)
    , m_recent(std::move(recent)) {}

Accessibility::Read<AtspiObjectRef>
AtspiFocusResolution::textFor(const AtspiObjectRef& focused, const QList<uint>& states, Deadline deadline) {
    if (AtspiRoles::has(states, AtspiRoles::editable) ||
        AtspiRoles::has(states, AtspiRoles::managesDescendants)) {
        return {AXError::success, focused};
    }
    for (const auto& step : steps()) {
        const auto end = step.bound ? std::min(deadline, m_tree.now() + *step.bound) : deadline;
        const auto outcome = (this->*step.run)(focused, end);
        if (outcome.text) {
            return {AXError::success, outcome.text};
        }
        // A step that ran out of its own bound found nothing; one the read's end cut short, no answer.
        if (outcome.unknown && end >= deadline) {
            return {AXError::cannotComplete, std::nullopt};
        }
    }
    return {AXError::success, focused};
}

AtspiFocusResolution::Outcome AtspiFocusResolution::firstText(const QList<AtspiObjectRef>& refs,
                                                              Deadline deadline) {
    const auto looks = m_tree.look(refs, false, deadline);
    Outcome outcome;
    for (qsizetype i = 0; i < looks.size(); ++i) {
        if (looks.at(i).stateError == AXError::success && takesText(looks.at(i).states)) {
            return {refs.at(i), false};
        }
        outcome.unknown = outcome.unknown || looks.at(i).stateError == AXError::cannotComplete;
    }
    return outcome;
}

AtspiFocusResolution::Outcome AtspiFocusResolution::rememberedInside(const AtspiObjectRef& focused,
                                                                     Deadline deadline) {
    const auto known = m_memory.textInside(focused);
    return known ? firstText({*known}, deadline) : Outcome{};
}

AtspiFocusResolution::Outcome AtspiFocusResolution::recentInside(const AtspiObjectRef& focused,
                                                                 Deadline deadline) {
    // Writer tells of its paragraph's focus before its window's: a recent focus of the same application,
    // still focused and editable and inside the focus, is the one.
    QList<AtspiObjectRef> recent;
    for (const auto& ref : m_recent) {
        if (ref.bus == focused.bus && ref != focused) {
            recent.append(ref);
        }
    }
    const auto text = firstText(recent, deadline).text;
    auto ancestor = text;
    for (int step = 0; ancestor && *ancestor != focused; ++step) {
        const auto parent = step <= kInsideDepth ? m_tree.parent(*ancestor, deadline) : AtspiTree::Parent{};
        const bool up =
            parent.error == AXError::success && !parent.ref.isNull() && !parent.ref.isApplicationRoot();
        ancestor = up ? std::optional(parent.ref) : std::nullopt;
    }
    if (!ancestor) {
        return {};
    }
    m_memory.rememberInside(focused, *text);
    return {text, false};
}

AtspiFocusResolution::Outcome AtspiFocusResolution::walkInside(const AtspiObjectRef& focused,
                                                               Deadline deadline) {
    const auto walked = walkTree(m_tree, {focused}, takesText, {kInsideLimit, kInsideDepth}, deadline);
    if (walked.found) {
        m_memory.rememberInside(focused, *walked.found);
    }
    return {walked.found, walked.late};
}

Accessibility::Read<AtspiObjectRef> AtspiFocusResolution::window(const AtspiObjectRef& focused,
                                                                 Deadline deadline) {
    if (!m_window) {
        m_window = activeWindowOf(m_tree, {focused.bus, AtspiObjectRef::kRootPath}, deadline);
    }
    return *m_window;
}

AtspiFocusResolution::Outcome AtspiFocusResolution::rememberedBeside(const AtspiObjectRef& focused,
                                                                     Deadline deadline) {
    const auto active = window(focused, deadline);
    if (!active.succeeded()) {
        return {std::nullopt, active.error == AXError::cannotComplete};
    }
    const auto known = m_memory.textBeside(*active.value);
    return known ? firstText({*known}, deadline) : Outcome{};
}

AtspiFocusResolution::Outcome AtspiFocusResolution::recentBeside(const AtspiObjectRef& focused,
                                                                 Deadline deadline) {
    const auto active = window(focused, deadline);
    if (!active.succeeded()) {
        return {};
    }
    // A text the focus went to lately, newest first, when it is in the window.
    const auto known = m_memory.textBeside(*active.value);
    QList<AtspiObjectRef> recent;
    for (const auto& ref : m_recent) {
        if (ref.bus == focused.bus && ref != focused && ref != known) {
            recent.append(ref);
        }
    }
    const auto looks = m_tree.look(recent, false, deadline);
    for (qsizetype i = 0; i < looks.size(); ++i) {
        if (looks.at(i).stateError != AXError::success || !takesText(looks.at(i).states)) {
            continue;
        }
        const auto top = topLevelOf(m_tree, recent.at(i), deadline);
        if (top.succeeded() && *top.value == *active.value) {
            m_memory.rememberBeside(*active.value, recent.at(i));
            return {recent.at(i), false};
        }
        if (top.error == AXError::cannotComplete) {
            return {std::nullopt, true};
        }
    }
    return {};
}

AtspiFocusResolution::Outcome AtspiFocusResolution::walkBeside(const AtspiObjectRef& focused,
                                                               Deadline deadline) {
    const auto active = window(focused, deadline);
    if (!active.succeeded()) {
        return {};
    }
    const auto walked = walkTree(m_tree, {*active.value}, takesText, {}, deadline);
    if (walked.found) {
        m_memory.rememberBeside(*active.value, *walked.found);
    }
    return {walked.found, walked.late};
}

} // namespace quill::atspi
