/*
 * Puts one simulated application on a simulated desktop and checks what accessibility calls, typed
 * keys and application switches make of it. The fixture launches and activates the application
 * before each of its tests, so a focused text field is there from the start. Echo delays, report
 * lags and unlock delays run on a virtual clock, so a test can step to just before a limit and
 * then over it without waiting. Element handles, the desktop's focused field and the element ids
 * are different ways to the same text, and several tests write by one and read by another. The two
 * pasteboard tests need no desktop and build their own pasteboard.
 */
#include "core/async/VirtualClock.h"
#include "platform/AXAttribute.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace quill;
using namespace quill::sim;
using namespace std::chrono_literals;
using Readability = SimAccessibility::Readability;

namespace {

class SimAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = desktop.launch(QStringLiteral("org.example.App"), QStringLiteral("App"));
        desktop.activate(app.pid);
    }

    /// Whether the system-wide focused element can be read now.
    bool focusReadable() {
        // This is a full accessibility call, so it appears in calls() and adds to blockedTime(); a
        // test that checks those must count it in.
        return ax().copyAttribute(ax().systemWideElement(), ax::kFocusedUIElement, 300ms).succeeded();
    }
    SimAccessibility& ax() { return desktop.accessibility(); }

    // The desktop is built on the clock, so the clock has to be declared first; it is then also
    // destroyed last.
    VirtualClock clock;
    SimDesktop desktop{clock};
    RunningApplication app;
};

TEST_F(SimAccessibilityTest, HandlesCompareAndHashByElement) {
    const auto field = ax().textField(app.pid);
    const auto read = ax().copyAttribute(ax().systemWideElement(), ax::kFocusedUIElement, 300ms);
    ASSERT_TRUE(read.succeeded());
    // This handle comes out of an attribute read, not from handle(field), so the comparisons below
    // show that equality goes by the element and not by how the handle was obtained.
    const auto focused = *read.value->element();
    EXPECT_EQ(focused, ax().handle(field));
    EXPECT_EQ(focused.hash(), ax().handle(field).hash());
    EXPECT_NE(focused, ax().handle(ax().mainWindow(app.pid)));
    EXPECT_NE(focused, AccessibilityElement());
    EXPECT_EQ(AccessibilityElement(), AccessibilityElement());
    // One entry remains only if equality and hash agree; with differing hashes the set could keep
    // both handles.
    const std::unordered_set<AccessibilityElement> set{focused, ax().handle(field)};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(ax().processID(focused, 300ms).value, app.pid);
}

TEST_F(SimAccessibilityTest, FieldValueAndSelection) {
    desktop.focusedField().setText(QStringLiteral("hello"));
    // The range is a start and a length: 1 and 3 select "ell" in "hello".
    desktop.focusedField().select(1, 3);
    const auto field = ax().handle(ax().textField(app.pid));
    EXPECT_EQ(ax().copyAttribute(field, ax::kValue, 300ms).value->string(), QStringLiteral("hello"));
    EXPECT_EQ(ax().copyAttribute(field, ax::kSelectedTextRange, 300ms).value->range(), (AXRange{1, 3}));
    // A missing attribute is reported as an error of its own, which callers can tell from a value
    // of false.
    EXPECT_EQ(ax().copyAttribute(field, ax::kEditable, 300ms).error, AXError::attributeUnsupported);
    EXPECT_EQ(ax().setAttribute(field, ax::kValue, QStringLiteral("bye"), 300ms), AXError::success);
    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("bye"));
    // The handle taken above outlives its element. Reading through it must then give
    // invalidUIElement and not the last text, "bye".
    ax().removeElement(ax().textField(app.pid));
    EXPECT_EQ(ax().copyAttribute(field, ax::kValue, 300ms).error, AXError::invalidUIElement);
}

TEST_F(SimAccessibilityTest, ReadabilityModes) {
    // A reference to the live state, so each assignment below takes effect on the next
    // accessibility call.
    auto& state = ax().application(app.pid);
    const auto appElement = ax().applicationElement(app.pid);

    state.readability = Readability::never;
    EXPECT_FALSE(focusReadable());

    // The first read fails and the role read that follows is made only for its side effect: asking
    // the application element for its role is what unlocks the focus in this mode.
    state.readability = Readability::afterRolePrewarm;
    EXPECT_FALSE(focusReadable());
    (void)ax().copyAttribute(appElement, ax::kRole, 300ms);
    EXPECT_TRUE(focusReadable());

    // The role read above does not carry over: in this mode the focus is unreadable again until
    // the manual attribute is set to true.
    state.readability = Readability::afterManualAccessibility;
    EXPECT_FALSE(focusReadable());
    EXPECT_EQ(
        ax().setAttribute(appElement, ax::kManualAccessibility, AccessibilityValue::fromBool(true), 300ms),
        AXError::success);
    EXPECT_TRUE(focusReadable());

    state.readability = Readability::afterEnhancedUserInterface;
    // The unlock counts from the write of the attribute: at 999ms the focus is still unreadable,
    // at 1000ms it can be read.
    state.enhancedDelay = 1s;
    EXPECT_EQ(
        ax().setAttribute(appElement, ax::kEnhancedUserInterface, AccessibilityValue::fromBool(true), 300ms),
        AXError::success);
    clock.advance(999ms);
    EXPECT_FALSE(focusReadable());
    clock.advance(1ms);
    EXPECT_TRUE(focusReadable());

    // The two refusals look different to a caller: an attribute that cannot be set is a successful
    // answer of false, while an unsupported one fails with an error.
    state.enhancedSettable = false;
    EXPECT_EQ(ax().isAttributeSettable(appElement, ax::kEnhancedUserInterface, 300ms).value, false);
    state.manualSupported = false;
    EXPECT_EQ(ax().copyAttribute(appElement, ax::kManualAccessibility, 300ms).error,
              AXError::attributeUnsupported);
}

TEST_F(SimAccessibilityTest, SlowApplicationsRunIntoTheTimeOut) {
    ax().application(app.pid).latency = 50ms;
    EXPECT_TRUE(focusReadable());
    EXPECT_EQ(ax().copyAttribute(ax().systemWideElement(), ax::kFocusedUIElement, 20ms).error,
              AXError::cannotComplete);
    // The first read had 300ms and took the full latency of 50ms; the second gave up at its limit
    // of 20ms, before the answer was due. Together that is 70ms.
    EXPECT_EQ(ax().blockedTime(), 70ms);
    ASSERT_EQ(ax().calls().size(), 2);
    // A call that timed out is logged like one that succeeded, with the limit it was given.
    EXPECT_EQ(ax().calls().last().timeout, 20ms);
}

TEST_F(SimAccessibilityTest, EchoDelay) {
    desktop.focusedField().setEchoDelay(clock, 40ms);
    // Both keys are typed at the same clock time, so both echoes fall due together after 40ms;
    // until then they count as pending and the text stays empty.
    desktop.keyboard().type(QStringLiteral("ab"));
    EXPECT_EQ(desktop.focusedField().text(), QString());
    EXPECT_EQ(desktop.focusedField().pendingEchoes(), 2u);
    clock.advance(40ms);
    EXPECT_EQ(desktop.focusedField().text(), QStringLiteral("ab"));
    EXPECT_EQ(desktop.focusedField().pendingEchoes(), 0u);
}

// An application whose reports trail its screen: what accessibility reads, and the changes it
// reports, are the field's as they were the lag ago; the field itself shows every key at once.
TEST_F(SimAccessibilityTest, ReportsThatTrailTheScreen) {
    auto& field = desktop.focusedField();
    field.setText(QStringLiteral("x"));
    // Lets "x" grow older than the lag set next. Without this step a read 100ms in the past would
    // fall before "x" was written.
    clock.advance(200ms);
    ax().application(app.pid).textLag = 100ms;
    const auto element = ax().handle(ax().textField(app.pid));
    // Reads afresh on each call, so the same check can be made before and after the clock moves.
    const auto value = [&] { return ax().copyAttribute(element, ax::kValue, 300ms).value->string(); };
    const auto caret = [&] {
        return ax().copyAttribute(element, ax::kSelectedTextRange, 300ms).value->range();
    };
    const auto before = ax().textChangeCount(element);
    // The count is optional and is dereferenced further down, so the test stops here if there is
    // none.
    ASSERT_TRUE(before);

    desktop.keyboard().type(QStringLiteral("ab"));
    EXPECT_EQ(field.text(), QStringLiteral("xab"));
    EXPECT_EQ(value(), QStringLiteral("x"));
    EXPECT_EQ(caret(), (AXRange{1, 0}));
    // The change count trails like the text does. Once the lag is over it has grown by two, one
    // for each typed key.
    EXPECT_EQ(ax().textChangeCount(element), before);
    clock.advance(100ms);
    EXPECT_EQ(value(), QStringLiteral("xab"));
    EXPECT_EQ(caret(), (AXRange{3, 0}));
    EXPECT_EQ(ax().textChangeCount(element), *before + 2);
    EXPECT_EQ(ax().textChangeCount(ax().handle(ax().mainWindow(app.pid))), std::nullopt) << "not a text";
}

TEST_F(SimAccessibilityTest, EchoDelayPerSourceKeepsTheOrderOfPresses) {
    using Source = sim::SimFocusedField::EchoSource;
    auto& field = desktop.focusedField();
    field.setEchoDelay(clock, Source::physicalKeys, 40ms);
    desktop.keyboard().type(QStringLiteral("a"));
    // This key has no delay of its own, but it was pressed after the slow "a". Showing it at once
    // would give "ba", so it waits until the 40ms of "a" have passed, 10ms and then 30ms.
    ASSERT_TRUE(desktop.keyPoster().post({keys::kB, 0, true, QStringLiteral("b")}));
    clock.advance(10ms);
    EXPECT_EQ(field.text(), QString()) << "our quick key waits behind the user's slow one";
    clock.advance(30ms);
    EXPECT_EQ(field.text(), QStringLiteral("ab"));
}

TEST_F(SimAccessibilityTest, ElementsKeepTheirOwnTextAndTheApplicationMovesTheFocus) {
    desktop.keyboard().type(QStringLiteral("one"));
    const auto other = ax().addTextField(app.pid, QStringLiteral("two"));
    QList<std::optional<SimAccessibility::ElementID>> moves;
    const auto observation = ax().observeFocusChanges([&](qint64, auto id) { moves << id; });
    // Adding the field did not move the focus, so the application has to do it; the observer then
    // reports just this one move.
    ax().setFocusedElement(app.pid, other);
    desktop.keyboard().type(QStringLiteral("!"));
    EXPECT_EQ(ax().text(ax().textField(app.pid)), QStringLiteral("one"));
    EXPECT_EQ(ax().text(other), QStringLiteral("two!"));
    EXPECT_EQ(ax().copyAttribute(ax().handle(other), ax::kValue, 1s).value->string(), QStringLiteral("two!"));
    EXPECT_EQ(moves, (QList<std::optional<SimAccessibility::ElementID>>{other}));

    // The application's own undo takes back the last edit of the focused field only.
    desktop.keyboard().modifierDown(keys::kCommand);
    // With Command held this key is the undo shortcut and types no "z"; it takes the "!" back out
    // of "two!".
    desktop.keyboard().press(keys::kZ);
    desktop.keyboard().modifierUp(keys::kCommand);
    EXPECT_EQ(ax().text(other), QStringLiteral("two"));
    EXPECT_EQ(ax().text(ax().textField(app.pid)), QStringLiteral("one"));
}

TEST_F(SimAccessibilityTest, DeactivationObservers) {
    const auto other = desktop.launch(QStringLiteral("org.example.Other"), QStringLiteral("Other"));
    QStringList left;
    auto observation =
        desktop.observeDeactivation([&](const RunningApplication& a) { left << a.bundleIdentifier; });
    desktop.activate(other.pid);
    // Activating the application that is already in front makes nobody leave, so two activations
    // and deactivateAll give just two entries: App, then Other.
    desktop.activate(other.pid);
    desktop.deactivateAll();
    EXPECT_EQ(left, (QStringList{QStringLiteral("org.example.App"), QStringLiteral("org.example.Other")}));
    // Dropping the observation ends the reports, and the two switches after it leave the list at
    // two entries.
    observation.reset();
    desktop.activate(app.pid);
    desktop.activate(other.pid);
    EXPECT_EQ(left.size(), 2);
    EXPECT_EQ(desktop.runningApplication(other.pid), other);
    EXPECT_FALSE(desktop.runningApplication(1));
}

TEST(SimPasteboardTest, ChangeCountsAndContents) {
    SimPasteboard pasteboard;
    EXPECT_EQ(pasteboard.changeCount(), 0);
    pasteboard.userCopy(QStringLiteral("pw"), true);
    EXPECT_TRUE(pasteboard.isConcealed());
    EXPECT_EQ(pasteboard.clearContents(), 2);
    // Cleared contents read as no string at all, not as an empty one.
    EXPECT_FALSE(pasteboard.string());
    EXPECT_TRUE(pasteboard.setString(QStringLiteral("ours")));
    // The concealed mark belonged to the user's copy and went with it; text written afterwards
    // does not inherit it.
    EXPECT_FALSE(pasteboard.isConcealed());
    EXPECT_EQ(pasteboard.string(), QStringLiteral("ours"));
    pasteboard.userCopyImage();
    EXPECT_FALSE(pasteboard.string());
    pasteboard.setWritesFail(true);
    EXPECT_FALSE(pasteboard.setString(QStringLiteral("x")));
    // The count was 2 after the clear. Our write, the image copy and the refused write together
    // add two more.
    EXPECT_EQ(pasteboard.changeCount(), 4);
}

TEST(SimPasteboardTest, SaveAndRestoreKeepEveryFormat) {
    SimPasteboard pasteboard;
    // The image bytes hold a zero byte in the middle; the literal carries its length along, so a
    // save or restore that stopped at the zero would fail the comparison.
    const ClipboardSnapshot rich{{{SimPasteboard::kTextFormat, QByteArrayLiteral("notes")},
                                  {QStringLiteral("text/html"), QByteArrayLiteral("<i>notes</i>")},
                                  {QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG\0\1")}}};
    pasteboard.userCopy(rich);
    const auto saved = pasteboard.save();
    EXPECT_EQ(saved, rich);

    pasteboard.userCopy(QStringLiteral("selection"));
    // Taken after the user's copy, so the difference below belongs to the restore alone, however
    // many formats it writes.
    const auto before = pasteboard.changeCount();
    EXPECT_TRUE(pasteboard.restore(saved));
    EXPECT_EQ(pasteboard.changeCount(), before + 1) << "a restore is one change";
    EXPECT_EQ(pasteboard.save(), rich);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("notes"));

    // Restoring an empty snapshot is a valid request: it succeeds and leaves the pasteboard empty.
    EXPECT_TRUE(pasteboard.restore({}));
    EXPECT_FALSE(pasteboard.string());
    EXPECT_TRUE(pasteboard.save().isEmpty());

    pasteboard.setWritesFail(true);
    EXPECT_FALSE(pasteboard.restore(rich));
    // The pasteboard was empty before the failed restore, so finding it empty shows that none of
    // the three formats got through.
    EXPECT_TRUE(pasteboard.save().isEmpty());
}

} // namespace
