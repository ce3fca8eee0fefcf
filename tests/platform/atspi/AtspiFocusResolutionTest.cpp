#include "platform/atspi/AtspiFocusResolution.h"

#include "platform/atspi/AtspiRoles.h"

#include <QHash>
#include <gtest/gtest.h>

namespace quill::atspi {
namespace {

using namespace std::chrono_literals;
using R = AtspiRoles;

QList<uint> statesOf(std::initializer_list<R::State> states) {
    QList<uint> words{0, 0};
    for (const auto state : states) {
        words[state / 32] |= 1U << (state % 32);
    }
    return words;
}

/// An application's tree on a clock of its own: every batch of looks in flight together costs one round
/// trip, and a batch that would end past its deadline is not answered.
class FakeTree final : public AtspiTree {
public:
    struct Node {
        QList<uint> states;
        QList<AtspiObjectRef> children;
        AtspiObjectRef parent;
        bool hangs = false; ///< answers nothing in time
    };

    static AtspiObjectRef ref(const QString& path) { return {QStringLiteral(":1.7"), path}; }
    static AtspiObjectRef root() { return ref(AtspiObjectRef::kRootPath); }

    FakeTree() { nodes.insert(root(), {}); }

    /// Adds `path` below `parent` with `states`.
    AtspiObjectRef add(const AtspiObjectRef& parent, const QString& path, QList<uint> states) {
        const auto child = ref(path);
        nodes.insert(child, {std::move(states), {}, parent});
        nodes[parent].children.append(child);
        return child;
    }
    /// A chain of `depth` showing panels below `parent`, the last one returned.
    AtspiObjectRef chain(AtspiObjectRef parent, const QString& name, int depth) {
        for (int i = 0; i < depth; ++i) {
            parent = add(parent, name + QString::number(i), statesOf({R::showing}));
        }
        return parent;
    }

    [[nodiscard]] Deadline now() const override { return clock; }
    [[nodiscard]] QList<Look> look(const QList<AtspiObjectRef>& refs, bool withChildren,
                                   Deadline deadline) override {
        QList<Look> looks(refs.size());
        for (qsizetype first = 0; first < refs.size(); first += kLooksInFlight) {
            if (clock >= deadline) {
                break;
            }
            clock += roundTrip;
            if (clock > deadline) {
                clock = deadline;
                break;
            }
            for (qsizetype i = first; i < std::min(refs.size(), first + kLooksInFlight); ++i) {
                ++looked;
                const auto node = nodes.constFind(refs.at(i));
                if (node == nodes.cend()) {
                    looks[i].stateError = looks[i].childrenError = AXError::invalidUIElement;
                    continue;
                }
                if (node->hangs) {
                    continue;
                }
                looks[i].stateError = AXError::success;
                looks[i].states = node->states;
                if (withChildren) {
                    looks[i].childrenError = AXError::success;
                    looks[i].children = node->children;
                }
            }
        }
        return looks;
    }
    [[nodiscard]] Parent parent(const AtspiObjectRef& ref, Deadline deadline) override {
        clock += roundTrip;
        if (clock > deadline) {
            clock = deadline;
            return {};
        }
        const auto node = nodes.constFind(ref);
        return node == nodes.cend() ? Parent{AXError::invalidUIElement, {}}
                                    : Parent{AXError::success, node->parent};
    }

    QHash<AtspiObjectRef, Node> nodes;
    Deadline clock{};
    std::chrono::milliseconds roundTrip = 2ms;
    int looked = 0;
};

const auto kFocusedText = statesOf({R::focused, R::editable, R::showing});
const auto kFocused = statesOf({R::focused, R::showing});

/// LibreOffice: the focus on a document window (a panel), the paragraph being edited below it. Two
/// windows, neither active: nothing is found beside the focus.
struct Office {
    FakeTree tree;
    AtspiFocusMemory memory;
    AtspiObjectRef window = tree.add(FakeTree::root(), QStringLiteral("window"), statesOf({R::showing}));
    AtspiObjectRef other = tree.add(FakeTree::root(), QStringLiteral("other"), statesOf({R::showing}));
    AtspiObjectRef panel = tree.add(window, QStringLiteral("panel"), kFocused);
    AtspiObjectRef document =
        tree.add(panel, QStringLiteral("document"), statesOf({R::showing, R::managesDescendants}));

    [[nodiscard]] Accessibility::Read<AtspiObjectRef> resolve(QList<AtspiObjectRef> recent = {},
                                                              std::chrono::milliseconds time = 300ms) {
        AtspiFocusResolution resolution(tree, memory, std::move(recent));
        return resolution.textFor(panel, kFocused, tree.now() + time);
    }
};

// The walk inside a focused container looks below showing objects only, into a container managing its
// descendants while they are few, a few levels down.
TEST(AtspiFocusResolutionTest, TheWalkInsideFindsTheFocusedParagraphWhereItLooks) {
    const struct {
        const char* name;
        int depth;            ///< of the paragraph below the document
        bool hidden;          ///< its branch not showing
        int documentChildren; ///< the document's children beside it
        bool found;
    } cases[] = {
        {"near", 2, false, 0, true},
        {"hidden", 2, true, 0, false},
        {"among countless", 0, false, 500, false},
        {"among few", 0, false, 50, true},
        {"too deep", 6, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Office office;
        for (int i = 0; i < c.documentChildren; ++i) {
            (void)office.tree.add(office.document, QStringLiteral("cell%1").arg(i), statesOf({R::showing}));
        }
        auto parent = office.tree.chain(office.document, QStringLiteral("block"), c.depth);
        if (c.hidden && c.depth > 0) {
            office.tree.nodes[office.tree.ref(QStringLiteral("block0"))].states = {0, 0};
        }
        const auto paragraph = office.tree.add(parent, QStringLiteral("paragraph"), kFocusedText);
        const auto text = office.resolve();
        ASSERT_TRUE(text.succeeded());
        EXPECT_EQ(*text.value, c.found ? paragraph : office.panel);
    }
}

// The paragraph found last is asked first: found while the walk would not finish, and not taken once
// it lost the focus.
TEST(AtspiFocusResolutionTest, TheParagraphFoundLastIsAskedFirst) {
    Office office;
    const auto paragraph = office.tree.add(office.document, QStringLiteral("paragraph"), kFocusedText);
    ASSERT_EQ(office.resolve().value, paragraph);
    office.tree.nodes[office.document].hangs = true;
    EXPECT_EQ(office.resolve().value, paragraph);
    office.tree.nodes[paragraph].states = statesOf({R::editable, R::showing});
    EXPECT_EQ(office.resolve().error, AXError::cannotComplete);
}

// Writer tells of its paragraph's focus before its window's: a recent focus inside the focused container
// is taken where no walk would reach it, one outside it (a document behind a dialog's focus) is not.
TEST(AtspiFocusResolutionTest, ARecentFocusIsTakenOnlyFromInsideTheFocus) {
    Office office;
    // Seven levels down: past the walk, within the look up from a recent focus.
    const auto deep = office.tree.add(office.tree.chain(office.document, QStringLiteral("deep"), 5),
                                      QStringLiteral("paragraph"), kFocusedText);
    const auto outside = office.tree.add(office.other, QStringLiteral("outside"), kFocusedText);
    EXPECT_EQ(office.resolve().value, office.panel);
    EXPECT_EQ(office.resolve({outside}).value, office.panel);
    EXPECT_EQ(office.resolve({deep, outside}).value, deep);
}

/// Kate: a list's current cell focused beside the editor, in the active one of two windows.
struct Kate {
    FakeTree tree;
    AtspiFocusMemory memory;
    AtspiObjectRef main =
        tree.add(FakeTree::root(), QStringLiteral("main"), statesOf({R::showing, R::active}));
    AtspiObjectRef dialog = tree.add(FakeTree::root(), QStringLiteral("dialog"), statesOf({R::showing}));
    AtspiObjectRef cell =
        tree.add(tree.chain(main, QStringLiteral("list"), 3), QStringLiteral("cell"), kFocused);

    [[nodiscard]] Accessibility::Read<AtspiObjectRef> resolve(QList<AtspiObjectRef> recent = {},
                                                              std::chrono::milliseconds time = 300ms) {
        AtspiFocusResolution resolution(tree, memory, std::move(recent));
        return resolution.textFor(cell, kFocused, tree.now() + time);
    }
};

TEST(AtspiFocusResolutionTest, AFocusTakingNoTextYieldsToTheFocusedTextOfItsActiveWindowOnly) {
    {
        Kate kate;
        const auto editor = kate.tree.add(kate.tree.chain(kate.main, QStringLiteral("view"), 5),
                                          QStringLiteral("editor"), kFocusedText);
        EXPECT_EQ(kate.resolve().value, editor);
    }
    {
        Kate kate;
        (void)kate.tree.add(kate.dialog, QStringLiteral("editor"), kFocusedText);
        EXPECT_EQ(kate.resolve().value, kate.cell);
    }
}

// The editor found last, and a recent focus of the window, are found where the walk of the window runs
// out of its bound (a window too large to walk in time).
TEST(AtspiFocusResolutionTest, TheEditorFoundLastOrLatelyFocusedIsFoundInAWindowTooLargeToWalk) {
    const auto large = [](Kate& kate) {
        const auto view = kate.tree.chain(kate.main, QStringLiteral("view"), 2);
        for (int i = 0; i < 3000; ++i) {
            (void)kate.tree.add(view, QStringLiteral("line%1").arg(i), statesOf({R::showing}));
        }
        kate.tree.roundTrip = 5ms;
        return kate.tree.add(kate.tree.chain(view, QStringLiteral("deep"), 4), QStringLiteral("editor"),
                             kFocusedText);
    };
    {
        Kate kate;
        const auto editor = large(kate);
        EXPECT_EQ(kate.resolve().value, kate.cell) << "the walk ran out of its bound";
        EXPECT_EQ(kate.resolve({editor}).value, editor);
        EXPECT_EQ(kate.resolve().value, editor) << "remembered";
    }
}

// A button above a page too large to walk in a read's time: when the walk of its window runs out of its
// own bound, the button stands (it is refused, not typed into blind), well within the read's time; a read
// whose own time ends first has no answer.
TEST(AtspiFocusResolutionTest, AWindowWalkThatRunsOutOfItsBoundLeavesTheFocusStanding) {
    Kate page;
    const auto document = page.tree.chain(page.main, QStringLiteral("document"), 4);
    for (int i = 0; i < 3000; ++i) {
        (void)page.tree.add(document, QStringLiteral("p%1").arg(i), statesOf({R::showing}));
    }
    page.tree.roundTrip = 5ms;
    const auto start = page.tree.now();
    const auto text = page.resolve({}, 300ms);
    ASSERT_TRUE(text.succeeded());
    EXPECT_EQ(*text.value, page.cell);
    EXPECT_LE(page.tree.now() - start, 150ms);
    EXPECT_LT(page.tree.looked, 3000) << "looks went on past the bound";
    EXPECT_EQ(page.resolve({}, 100ms).error, AXError::cannotComplete);
}

// Requests go out a bounded number at a time and stop at the deadline: a look cut short leaves few calls
// queued in the application ahead of the next read's.
TEST(AtspiFocusResolutionTest, BoundedRequestsKeepFewInFlightAndSendNoneOnceTheDeadlineHasPassed) {
    for (const auto deadlineMs : {20, 1000}) {
        SCOPED_TRACE(deadlineMs);
        Deadline clock{};
        const Deadline deadline = clock + std::chrono::milliseconds(deadlineMs);
        qsizetype outstanding = 0;
        qsizetype most = 0;
        QList<qsizetype> collected;
        bool sentLate = false;
        const auto sent = boundedRequests(
            100, 8, deadline, [&] { return clock; },
            [&](qsizetype) {
                sentLate = sentLate || clock >= deadline;
                most = std::max(most, ++outstanding);
            },
            [&](qsizetype i) {
                clock += 1ms;
                --outstanding;
                collected.append(i);
            });
        EXPECT_LE(most, 8);
        EXPECT_FALSE(sentLate);
        EXPECT_EQ(collected.size(), sent);
        for (qsizetype i = 0; i < collected.size(); ++i) {
            EXPECT_EQ(collected.at(i), i);
        }
        EXPECT_EQ(sent == 100, deadlineMs == 1000) << sent;
        EXPECT_LE(sent, deadlineMs + 8);
    }
}

TEST(AtspiFocusOutsideTheBusTest, OnlyAFocusedProcessEveryApplicationDeniesIsOutside) {
    struct Case {
        const char* name;
        std::optional<qint64> focused;
        QList<std::optional<qint64>> applications;
        bool outside;
    };
    const Case cases[] = {
        {"a terminal beside two applications", 40, {10, 20}, true},
        {"no application on the bus", 40, {}, true},
        {"the focused process is one of them", 20, {10, 20}, false},
        {"the window system cannot tell", std::nullopt, {10, 20}, false},
        {"no process", 0, {10, 20}, false},
        {"an application that did not tell its process may be it", 40, {10, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(focusOutsideTheBus(c.focused, c.applications), c.outside);
    }
}

// A writer with a long document in its active window and a second window full of panels: the paragraph is
// found looking at the active window only, within a read's time; a focus in another window is still found
// by the walk of the whole application, and one the active window does not finish looking at is no answer.
TEST(AtspiApplicationWalkTest, TheActiveWindowIsWalkedBeforeTheRest) {
    FakeTree tree;
    const auto active =
        tree.add(FakeTree::root(), QStringLiteral("active"), statesOf({R::showing, R::active}));
    const auto other = tree.add(FakeTree::root(), QStringLiteral("other"), statesOf({R::showing}));
    // Wider than a read's time allows at 2 ms a batch of looks.
    for (int i = 0; i < 6000; ++i) {
        (void)tree.add(other, QStringLiteral("panel%1").arg(i), statesOf({R::showing}));
    }
    const auto document = tree.add(tree.chain(active, QStringLiteral("pane"), 4), QStringLiteral("document"),
                                   statesOf({R::showing, R::managesDescendants}));
    const auto paragraph = tree.add(document, QStringLiteral("paragraph"), kFocusedText);

    auto walk = walkApplication(tree, FakeTree::root(), tree.now() + 300ms);
    EXPECT_EQ(walk.walked.found, paragraph);
    EXPECT_LT(tree.looked, 20);
    EXPECT_FALSE(walk.switchedOff);

    tree.nodes[paragraph].states = statesOf({R::editable, R::showing});
    const auto dialogButton = tree.add(other, QStringLiteral("button"), kFocused);
    walk = walkApplication(tree, FakeTree::root(), tree.now() + 3s);
    EXPECT_EQ(walk.walked.found, dialogButton);

    tree.nodes[document].hangs = true;
    walk = walkApplication(tree, FakeTree::root(), tree.now() + 3s);
    EXPECT_FALSE(walk.walked.found);
    EXPECT_TRUE(walk.walked.late);
    EXPECT_FALSE(walk.switchedOff);
}

// Chromium started without its accessibility publishes its windows and nothing below them: that, and only
// that, is told apart from a focus that is simply not there.
TEST(AtspiApplicationWalkTest, AnApplicationPublishingOnlyItsWindowsIsSwitchedOff) {
    const struct {
        const char* name;
        int windows;
        bool childInEach;
        bool off;
    } cases[] = {
        {"one bare window", 1, false, true},
        {"two bare windows", 2, false, true},
        {"a window with its page", 1, true, false},
        {"no window", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree tree;
        for (int i = 0; i < c.windows; ++i) {
            const auto window = tree.add(FakeTree::root(), QStringLiteral("window%1").arg(i),
                                         statesOf({R::showing, R::active}));
            if (c.childInEach) {
                (void)tree.add(window, QStringLiteral("page%1").arg(i), statesOf({R::showing}));
            }
        }
        const auto walk = walkApplication(tree, FakeTree::root(), tree.now() + 300ms);
        EXPECT_FALSE(walk.walked.found);
        EXPECT_EQ(walk.switchedOff, c.off);
    }
}

} // namespace
} // namespace quill::atspi
