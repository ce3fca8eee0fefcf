#pragma once

#include "platform/Accessibility.h"
#include "platform/atspi/AtspiTree.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quill::atspi {

/// What the focus resolution found before, to ask first next time (one round trip where a walk takes
/// several). Shared by the reads of every thread.
class AtspiFocusMemory {
public:
    [[nodiscard]] std::optional<AtspiObjectRef> textInside(const AtspiObjectRef& container) const;
    void rememberInside(const AtspiObjectRef& container, const AtspiObjectRef& text);
    [[nodiscard]] std::optional<AtspiObjectRef> textBeside(const AtspiObjectRef& window) const;
    void rememberBeside(const AtspiObjectRef& window, const AtspiObjectRef& text);

private:
    struct Pair {
        AtspiObjectRef holder;
        AtspiObjectRef text;
    };
    mutable std::mutex m_mutex;
    std::optional<Pair> m_inside; ///< the focused text found inside a focused container last
    std::optional<Pair> m_beside; ///< the focused text found beside a focus that takes none last
};

/// What a walk of the tree below some roots found: the first object whose states were wanted, on the
/// shallowest level holding one, looking only below showing objects; `late` when the walk ended
/// unfinished by its deadline or on an unanswered call.
struct AtspiWalked {
    std::optional<AtspiObjectRef> found;
    QList<uint> states;
    bool late = false;
};

/// How far a walk goes: objects looked at, and levels below the roots.
struct AtspiWalkLimits {
    int objects = 5000;
    int depth = 1 << 20;
};

/// Whether the keyboard focus lies outside every application on the accessibility bus: the window system
/// names the process whose window holds it (`focusedProcess`), and each application registered told its
/// process (`applicationProcesses`, none where one did not), none of them that one. A terminal tells
/// accessibility nothing: asking the applications beside it where their focus is would only cost them.
[[nodiscard]] bool focusOutsideTheBus(std::optional<qint64> focusedProcess,
                                      const QList<std::optional<qint64>>& applicationProcesses);

/// Breadth first, a level at a time (its looks bounded in flight, see `AtspiTree`).
[[nodiscard]] AtspiWalked walkTree(AtspiTree& tree, QList<AtspiObjectRef> roots,
                                   const std::function<bool(const QList<uint>&)>& wanted,
                                   AtspiWalkLimits limits, Deadline deadline);
/// What a walk of one application for its focused object found (see `walkApplication`).
struct AtspiApplicationWalk {
    AtspiWalked walked;
    /// Nothing was found because the application publishes nothing below its windows: its accessibility
    /// is off (Chromium, Electron started without it).
    bool switchedOff = false;
};

/// The focused object of `application`: its active window walked first (a large application keeps many
/// more objects in its other windows and panels than a walk could look at in a read's time), then the
/// whole application.
[[nodiscard]] AtspiApplicationWalk walkApplication(AtspiTree& tree, const AtspiObjectRef& application,
                                                   Deadline deadline);

/// The window holding `ref`: its ancestor just below the application.
[[nodiscard]] Accessibility::Read<AtspiObjectRef> topLevelOf(AtspiTree& tree, AtspiObjectRef ref,
                                                             Deadline deadline);
/// The application's active window, or its only one.
[[nodiscard]] Accessibility::Read<AtspiObjectRef>
activeWindowOf(AtspiTree& tree, const AtspiObjectRef& application, Deadline deadline);

/// Where keys typed into a focus that takes no text of its own go. Applications keep their typing place
/// elsewhere than the focus they tell of, each in its own way; each way is a step, tried in turn, with
/// its own bound or the read's. The first text a step finds is the answer; a step that could not finish
/// within the read's time leaves the answer unknown; one that ran out of its own bound found nothing.
/// When no step finds a text, the focus stands.
class AtspiFocusResolution {
public:
    struct Step;
    /// `recent` are the objects that told of gaining the focus lately, newest first.
    AtspiFocusResolution(AtspiTree& tree, AtspiFocusMemory& memory, QList<AtspiObjectRef> recent);

    /// `focused` (with `states`) or the text its keys go to; `cannotComplete` when that is not known by
    /// `deadline`.
    [[nodiscard]] Accessibility::Read<AtspiObjectRef> textFor(const AtspiObjectRef& focused,
                                                              const QList<uint>& states, Deadline deadline);

    /// The steps, in the order they are tried.
    [[nodiscard]] static const std::vector<Step>& steps();

private:
    struct Outcome {
        std::optional<AtspiObjectRef> text;
        bool unknown = false;
    };
    [[nodiscard]] Outcome rememberedInside(const AtspiObjectRef& focused, Deadline deadline);
    [[nodiscard]] Outcome recentInside(const AtspiObjectRef& focused, Deadline deadline);
    [[nodiscard]] Outcome walkInside(const AtspiObjectRef& focused, Deadline deadline);
    [[nodiscard]] Outcome rememberedBeside(const AtspiObjectRef& focused, Deadline deadline);
    [[nodiscard]] Outcome recentBeside(const AtspiObjectRef& focused, Deadline deadline);
    [[nodiscard]] Outcome walkBeside(const AtspiObjectRef& focused, Deadline deadline);
    /// The active window of `focused`'s application, asked once per resolution.
    [[nodiscard]] Accessibility::Read<AtspiObjectRef> window(const AtspiObjectRef& focused,
                                                             Deadline deadline);
    /// The first of `refs` that is focused and editable now.
    [[nodiscard]] Outcome firstText(const QList<AtspiObjectRef>& refs, Deadline deadline);

    AtspiTree& m_tree;
    AtspiFocusMemory& m_memory;
    QList<AtspiObjectRef> m_recent;
    std::optional<Accessibility::Read<AtspiObjectRef>> m_window;

public:
    struct Step {
        const char* name;
        /// Its own bound, or none: the read's.
        std::optional<std::chrono::milliseconds> bound;
        Outcome (AtspiFocusResolution::*run)(const AtspiObjectRef& focused, Deadline deadline);
    };
};

} // namespace quill::atspi
