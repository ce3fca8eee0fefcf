#include "platform/atspi/AtspiCaretHolder.h"

#include "platform/atspi/AtspiRoles.h"

#include <QHash>
#include <gtest/gtest.h>

namespace quill::atspi {
namespace {

using namespace std::chrono_literals;
using R = AtspiRoles;

/// Text objects answering from a table; every call is counted by its kind.
class FakeTextTree final : public AtspiTextTree {
public:
    struct Node {
        std::optional<qint64> caret; ///< none: no text of its own
        QString text;
        QList<AtspiObjectRef> children;
        bool editable = true;
        bool hangs = false;
    };

    static AtspiObjectRef ref(const QString& path) { return {QStringLiteral(":1.9"), path}; }

    AtspiObjectRef add(const QString& path, Node node, const std::optional<AtspiObjectRef>& parent = {}) {
        const auto child = ref(path);
        nodes.insert(child, std::move(node));
        if (parent) {
            nodes[*parent].children.append(child);
        }
        return child;
    }

    Probe probe(const AtspiObjectRef& ref, bool withStates, Deadline) override {
        ++probes;
        Probe probe = answer(ref, withStates);
        const auto node = nodes.constFind(ref);
        if (node != nodes.cend() && !node->hangs) {
            probe.childCountError = AXError::success;
            probe.childCount = node->children.size();
        }
        return probe;
    }
    QList<Probe> probeEach(const QList<AtspiObjectRef>& refs, Deadline) override {
        QList<Probe> answers;
        for (const auto& ref : refs) {
            ++childProbes;
            answers.append(answer(ref, true));
        }
        return answers;
    }
    Accessibility::Read<qint64> characterCount(const AtspiObjectRef& ref, Deadline) override {
        ++counts;
        const auto node = nodes.constFind(ref);
        if (node == nodes.cend() || node->hangs) {
            return {AXError::cannotComplete, std::nullopt};
        }
        return {AXError::success, node->text.size()};
    }
    Accessibility::Read<QString> text(const AtspiObjectRef& ref, qint64 from, qint64 to, Deadline) override {
        ++texts;
        const auto node = nodes.constFind(ref);
        if (node == nodes.cend() || node->hangs) {
            return {AXError::cannotComplete, std::nullopt};
        }
        EXPECT_LE(to, node->text.size()) << "asked past the end of the text";
        return {AXError::success, node->text.mid(from, to - from)};
    }
    Accessibility::Read<QList<AtspiObjectRef>> children(const AtspiObjectRef& ref, Deadline) override {
        const auto node = nodes.constFind(ref);
        if (node == nodes.cend() || node->hangs) {
            return {AXError::cannotComplete, std::nullopt};
        }
        return {AXError::success, node->children};
    }

    [[nodiscard]] int calls() const { return probes + childProbes + counts + texts; }
    void resetCounts() { probes = childProbes = counts = texts = 0; }

    QHash<AtspiObjectRef, Node> nodes;
    int probes = 0;
    int childProbes = 0;
    int counts = 0;
    int texts = 0;

private:
    Probe answer(const AtspiObjectRef& ref, bool withStates) const {
        Probe probe;
        const auto node = nodes.constFind(ref);
        if (node == nodes.cend()) {
            probe.caretError = probe.childCountError = probe.stateError = AXError::invalidUIElement;
            return probe;
        }
        if (node->hangs) {
            return probe;
        }
        probe.caretError = node->caret ? AXError::success : AXError::notImplemented;
        probe.caret = node->caret.value_or(-1);
        if (withStates) {
            probe.stateError = AXError::success;
            probe.states = QList<uint>{node->editable ? 1U << R::editable : 0U, 0};
        }
        return probe;
    }
};

const Deadline kDeadline = Deadline::max();

// A toolkit's field answers in one round trip, and its length is not asked (a long document is slow to
// count); one with children that hold no blocks (a Qt text edit's scroll bars) is asked only around its
// caret, within its text.
TEST(AtspiCaretHolderTest, AFieldWithoutBlocksIsItsOwnHolderAndIsNotCounted) {
    FakeTextTree tree;
    const auto plain = tree.add(QStringLiteral("plain"), {100000, QString(100000, u'a'), {}});
    ASSERT_EQ(caretHolderWithin(tree, plain, std::nullopt, std::nullopt, kDeadline).value, plain);
    EXPECT_EQ(tree.calls(), 1);
    EXPECT_EQ(tree.counts, 0);

    tree.resetCounts();
    const auto edit = tree.add(QStringLiteral("edit"), {5, QStringLiteral("hello"), {}});
    (void)tree.add(QStringLiteral("scrollbar"), {std::nullopt, {}, {}}, edit);
    ASSERT_EQ(caretHolderWithin(tree, edit, std::nullopt, std::nullopt, kDeadline).value, edit);
    EXPECT_EQ(tree.counts, 1);
    EXPECT_EQ(tree.childProbes, 0);

    // What the field answered already is not asked again.
    tree.resetCounts();
    AtspiTextTree::Probe known;
    known.caretError = known.childCountError = AXError::success;
    known.caret = 5;
    known.childCount = 1;
    ASSERT_EQ(caretHolderWithin(tree, edit, std::nullopt, known, kDeadline).value, edit);
    EXPECT_EQ(tree.probes, 0);
}

// A rich editor of 300 blocks: the first read looks at every block for the caret; the reads after it ask
// the block found first, until the caret leaves it.
TEST(AtspiCaretHolderTest, TheBlockFoundLastIsAskedFirst) {
    FakeTextTree tree;
    const auto editor =
        tree.add(QStringLiteral("editor"), {150, QString(300, QChar::ObjectReplacementCharacter), {}});
    QList<AtspiObjectRef> blocks;
    for (int i = 0; i < 300; ++i) {
        blocks.append(tree.add(QStringLiteral("block%1").arg(i),
                               {i == 150 ? std::optional<qint64>(7) : std::optional<qint64>(-1),
                                QStringLiteral("line %1 wo xiang").arg(i),
                                {}},
                               editor));
    }
    const auto first = caretHolderWithin(tree, editor, std::nullopt, std::nullopt, kDeadline);
    ASSERT_EQ(first.value, blocks.at(150));
    EXPECT_EQ(tree.childProbes, 300);

    tree.resetCounts();
    EXPECT_EQ(caretHolderWithin(tree, editor, blocks.at(150), std::nullopt, kDeadline).value, blocks.at(150));
    EXPECT_EQ(tree.childProbes, 0);
    EXPECT_LE(tree.calls(), 2);

    // The caret moved to another block: the one remembered answers -1, and the editor is looked through.
    tree.nodes[blocks.at(150)].caret = -1;
    tree.nodes[blocks.at(20)].caret = 3;
    tree.nodes[editor].caret = 20;
    tree.resetCounts();
    EXPECT_EQ(caretHolderWithin(tree, editor, blocks.at(150), std::nullopt, kDeadline).value, blocks.at(20));
    EXPECT_EQ(tree.childProbes, 300);

    // A remembered block that is gone, or that no longer takes text, is not taken.
    tree.nodes.remove(blocks.at(20));
    tree.nodes[blocks.at(21)].caret = 0;
    tree.nodes[editor].children.removeAt(20);
    EXPECT_EQ(caretHolderWithin(tree, editor, blocks.at(20), std::nullopt, kDeadline).value, blocks.at(21));
    tree.nodes[blocks.at(21)].editable = false;
    EXPECT_EQ(caretHolderWithin(tree, editor, blocks.at(21), std::nullopt, kDeadline).value, editor);

    // A remembered block that does not answer leaves the holder unknown.
    tree.nodes[blocks.at(21)].hangs = true;
    EXPECT_EQ(caretHolderWithin(tree, editor, blocks.at(21), std::nullopt, kDeadline).error,
              AXError::cannotComplete);
}

} // namespace
} // namespace quill::atspi
