/*
 * Checks how the reader finds the focused element, reads the text around its caret, refuses
 * sensitive targets, judges whether keys typed without a readable field would land as text, and
 * later confirms that the focus is still where it was. A SimWorld supplies the desktop,
 * accessibility tree, clock and log; a test arranges or overrides answers, calls the reader, then
 * examines the result, the recorded accessibility calls and the logged contexts. Many tests are
 * tables whose rows each get a fresh world, because the reader remembers things between calls,
 * such as which application does not tell its focus and where a long field was last read.
 * Re-checks and validations work on a snapshot or identity taken earlier, so these tests capture
 * first and change the world afterwards.
 */
#include "SimWorld.h"
#include "input/CurrentSentenceExtractor.h"
#include "input/EventTapService.h"
#include "input/RealtimeKeyHandling.h"
#include "platform/AXAttribute.h"
#include "support/UnreadFocus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace quill;
using namespace quill::sim;
using namespace std::chrono_literals;
using test::SimWorld;
using Kind = FocusedTextProbeResult::Kind;
using ValueRead = Accessibility::Read<AccessibilityValue>;

namespace {

// Both parameters are taken by value: the coroutine frame then owns the task and a share of the
// slot, so the write stays valid when the caller has returned or dropped its pointer.
template <typename T>
QCoro::Task<void> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await std::move(task);
}

/// Starts `task`; its result appears in the returned slot when it finishes.
template <typename T> std::shared_ptr<std::optional<T>> startTask(QCoro::Task<T> task) {
    // An empty slot means that the task has not finished, which keeps "no answer yet" apart from
    // an answer of false.
    auto out = std::make_shared<std::optional<T>>();
    // The handle is gone when this function returns, possibly with the coroutine still suspended.
    // QCoro lets such a coroutine run on, and its result arrives through the shared slot.
    [[maybe_unused]] auto running = storeResult(std::move(task), out);
    return out;
}

TEST(AccessibilityReaderTest, ProbeReadsTheFocusedField) {
    SimWorld w;
    w.field().setText(QStringLiteral("Hello world"));
    // Selects "world". The caret of a snapshot is the start of the selection, 6, and not its end,
    // 11.
    w.field().select(6, 5);
    const auto probe = w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    ASSERT_EQ(probe.kind(), Kind::available);
    const auto& snapshot = *probe.snapshot();
    EXPECT_EQ(snapshot.text, QStringLiteral("Hello world"));
    EXPECT_EQ(snapshot.caretUTF16, 6);
    EXPECT_EQ(snapshot.selectionLengthUTF16, 5);
    EXPECT_EQ(snapshot.processID, w.editor.pid);
    EXPECT_EQ(snapshot.element, w.editorField());
}

// Beyond the answer itself, the recorded calls must show that the value was not asked for: a
// refusal that came after reading the text would be too late.
TEST(AccessibilityReaderTest, ProbeRefusesSensitiveTargets) {
    const std::pair<const char*, std::function<void(SimWorld&)>> cases[] = {
        {"secure input", [](SimWorld& w) { w.desktop.secureInput().setEnabled(true); }},
        {"password manager in front",
         [](SimWorld& w) {
             w.desktop.activate(
                 w.desktop.launch(QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC"))
                     .pid);
         }},
        {"password field",
         [](SimWorld& w) { w.ax().element(w.ax().textField(w.editor.pid)).role = ax::kRoleSecureTextField; }},
        {"password subrole",
         [](SimWorld& w) {
             // The role stays that of an ordinary text field; the subrole alone has to be enough
             // for a refusal.
             w.ax().element(w.ax().textField(w.editor.pid)).subrole = ax::kRoleSecureTextField;
         }},
    };
    for (const auto& [name, setUp] : cases) {
        // A world per row keeps secure input, the activated application and the recorded calls of
        // one row out of the next.
        SimWorld w;
        w.field().setText(QStringLiteral("secret"));
        setUp(w);
        EXPECT_EQ(w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout).kind(),
                  Kind::sensitive)
            << name;
        for (const auto& call : w.ax().calls()) {
            EXPECT_NE(call.attribute, ax::kValue) << name << ": the value must not be read";
        }
    }
    // The password field rows can be refused only after their element has been asked for its role,
    // so the stricter demand of no accessibility call whatsoever is made for secure input alone.
    SimWorld w;
    w.desktop.secureInput().setEnabled(true);
    (void)w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    EXPECT_TRUE(w.ax().calls().isEmpty()) << "secure input is refused before any element is touched";
}

// Each row breaks one step of the read, and the stage in the log has to name that step. The value
// is checked first; for the range, a failed call, a string in place of a boxed value, and a box
// holding a point each have a stage of their own.
TEST(AccessibilityReaderTest, UnreadableFieldsAreUnavailableWithTheirDiagnostic) {
    const QString textFailure = QStringLiteral("[ax-diagnostic] focused text unavailable");
    const struct {
        const char* stage;
        // A row that leaves a read as {} does not touch that attribute: the loop takes
        // AXError::failure to mean "no override".
        ValueRead value;
        ValueRead range;
        // Empty when the context must not have the key at all. The two range rows whose call
        // succeeded but whose value could not be used carry no error, whereas a value of the wrong
        // type is logged with error 0.
        std::optional<int> error;
        std::optional<bool> present;
    } cases[] = {
        {"text_value", {AXError::success, AccessibilityValue(3.0)}, {}, 0, true},
        {"text_value", {AXError::noValue, std::nullopt}, {}, -25212, false},
        {"text_selected_range", {}, {AXError::cannotComplete, std::nullopt}, -25204, false},
        {"text_selected_range_type",
         {},
         {AXError::success, AccessibilityValue(QStringLiteral("0,1"))},
         std::nullopt,
         true},
        {"text_selected_range_decode",
         {},
         {AXError::success,
          AccessibilityValue(AccessibilityValue::Boxed{AccessibilityValue::Boxed::Type::point, {}})},
         std::nullopt,
         true},
    };
    for (const auto& c : cases) {
        SimWorld w;
        w.field().setText(QStringLiteral("abc"));
        const auto field = w.ax().textField(w.editor.pid);
        // Without this test the untouched attribute would be overridden with a failure too, and
        // the range rows would already stop at the value.
        if (c.value.error != AXError::failure) {
            w.ax().overrideAttribute(field, ax::kValue, c.value);
        }
        if (c.range.error != AXError::failure) {
            w.ax().overrideAttribute(field, ax::kSelectedTextRange, c.range);
        }
        // A short read, as while the gesture's spaces settle: the diagnostic asks no longer than it.
        const auto timeout = AccessibilityReader::kTriggerSpacePollTimeout;
        EXPECT_EQ(w.reader.readFocusedTextForProbe(timeout).kind(), Kind::unavailable) << c.stage;
        // The calls were recorded across the whole probe, so the reads made only to fill the
        // diagnostic have to keep to the short limit as well.
        for (const auto& call : w.ax().calls()) {
            EXPECT_LE(call.timeout, timeout) << c.stage << " " << call.attribute.toStdString();
        }
        const auto logged = w.logs.contexts(textFailure);
        ASSERT_EQ(logged.size(), 1) << c.stage;
        const auto& ctx = logged.first();
        EXPECT_EQ(ctx.value(QStringLiteral("ax_stage")).toString(), QString::fromUtf8(c.stage));
        EXPECT_EQ(ctx.contains(QStringLiteral("attribute_error")), c.error.has_value()) << c.stage;
        if (c.error) {
            EXPECT_EQ(ctx.value(QStringLiteral("attribute_error")).toInt(), *c.error) << c.stage;
        }
        // toBool gives false for a missing key too, so a row without a presence expects false and
        // does not tell an absent key from a false one.
        EXPECT_EQ(ctx.value(QStringLiteral("attribute_present")).toBool(), c.present.value_or(false))
            << c.stage;
        EXPECT_EQ(ctx.value(QStringLiteral("ax_role")).toString(), QStringLiteral("AXTextField"));
        EXPECT_EQ(ctx.value(QStringLiteral("front_app_bundle")).toString(),
                  QStringLiteral("org.gnome.TextEditor"));
        EXPECT_FALSE(QJsonDocument(ctx).toJson().contains("abc")) << "no text of the field is logged";
    }
}

// Walks through the lookup in order: the system-wide focus counts only if it belongs to the front
// process, then the application's own focused element is tried, and if neither serves the probe is
// unavailable.
TEST(AccessibilityReaderTest, LookupPrefersTheFrontProcessAndFallsBack) {
    SimWorld w;
    w.field().setText(QStringLiteral("front"));
    const auto other = w.desktop.launch(QStringLiteral("org.example.Other"), QStringLiteral("Other"));
    // The system-wide focus belongs to another process: the application's own focused element is used.
    w.ax().setSystemWideFocus(w.ax().textField(other.pid));
    auto probe = w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    ASSERT_EQ(probe.kind(), Kind::available);
    EXPECT_EQ(probe.snapshot()->element, w.editorField());

    // Neither text role nor editable, but owned by the front process: still taken.
    SimAccessibility::Element group;
    // Being owned by the front process is what qualifies this element, since its role and
    // editability speak against it.
    group.pid = w.editor.pid;
    group.role = ax::kRoleGroup;
    group.editable = false;
    const auto groupID = w.ax().addElement(group);
    w.ax().setFocusedElement(w.editor.pid, groupID);
    probe = w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    ASSERT_EQ(probe.kind(), Kind::available);
    EXPECT_EQ(probe.snapshot()->element, w.ax().handle(groupID));

    // No candidate of the front process: nothing, and one diagnostic.
    w.ax().setFocusedElement(w.editor.pid, std::nullopt);
    EXPECT_EQ(w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout).kind(),
              Kind::unavailable);
    const auto logged = w.logs.contexts(QStringLiteral("[ax-diagnostic] focused element unavailable"));
    // The two successful probes before this one logged nothing, so the single line belongs to the
    // failed lookup.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.first().value(QStringLiteral("ax_stage")).toString(), QStringLiteral("text_focus"));
    // The system-wide read succeeded and named an element, but one of another process. Error 0
    // with presence true tells that apart from a read that failed; the application's own read
    // gives -25212.
    EXPECT_EQ(logged.first().value(QStringLiteral("system_focus_error")).toInt(), 0);
    EXPECT_TRUE(logged.first().value(QStringLiteral("system_focus_present")).toBool());
    EXPECT_EQ(logged.first().value(QStringLiteral("app_focus_error")).toInt(), -25212);
}

// With nothing in front the probe is unavailable and the context equals a default one. Secure
// input is still reported, since that state belongs to the desktop and needs no application.
TEST(AccessibilityReaderTest, NoFrontmostApplication) {
    SimWorld w;
    w.desktop.deactivateAll();
    EXPECT_EQ(w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout).kind(),
              Kind::unavailable);
    const auto snapshot = w.reader.readContextSnapshot(0);
    EXPECT_EQ(snapshot, ContextSnapshot{});
    w.desktop.secureInput().setEnabled(true);
    EXPECT_TRUE(w.reader.readContextSnapshot(0).isSensitive);
}

TEST(AccessibilityReaderTest, EveryCallIsBoundedByATimeOut) {
    SimWorld w;
    w.field().setText(QStringLiteral("hung"));
    // Longer than each limit used here, so a call made without a limit would show up in the
    // blocked time.
    w.ax().application(w.editor.pid).latency = 15s; // a hung application
    EXPECT_EQ(w.reader.readFocusedTextForProbe(AccessibilityReader::kTriggerSpacePollTimeout).kind(),
              Kind::unavailable);
    (void)w.reader.readContextSnapshot(0);
    (void)w.reader.validationResult(
        FocusedElementIdentity(w.editorField(), static_cast<std::int32_t>(w.editor.pid)));
    (void)w.reader.captureFocusedElementIdentityAtCommandBoundary(static_cast<std::int32_t>(w.editor.pid));
    // Without a recorded call the loop below would check nothing and pass.
    ASSERT_FALSE(w.ax().calls().isEmpty());
    for (const auto& call : w.ax().calls()) {
        EXPECT_GT(call.timeout, 0ns) << call.operation.toStdString() << " " << call.attribute.toStdString();
        EXPECT_LE(call.timeout, 300ms) << call.operation.toStdString() << " " << call.attribute.toStdString();
    }
    // Four operations together block for less than a single unlimited call to this application
    // would.
    EXPECT_LT(w.ax().blockedTime(), 15s);
}

// A terminal without accessibility costs the focus check the application's own read once, not before
// every request; an application that answers it has no focus right now, or whose answer ran out of time
// (a browser busy with a large page), is asked again. Only the application off the bus is a road for
// keys: the others did not tell their focus in time.
TEST(AccessibilityReaderTest, OnlyAnApplicationOffTheBusIsRememberedAsNotTellingItsFocus) {
    // Asks for the focus once and returns how many reads of the focused element that took. Calls
    // are cleared first, so the count belongs to this request alone and not to the ones before it.
    const auto focusReads = [](SimWorld& w, bool refused) {
        w.ax().clearCalls();
        const auto focus = w.reader.focusedNonTextRole();
        EXPECT_EQ(focus.has_value(), refused);
        if (focus) {
            // The timed-out element is the part that is missing, because no element was obtained
            // whose process or role could be asked.
            EXPECT_EQ(focus->unread, AccessibilityReader::NonTextFocus::Unread::element);
        }
        return std::count_if(w.ax().calls().begin(), w.ax().calls().end(),
                             [](const auto& call) { return call.attribute == ax::kFocusedUIElement; });
    };
    const struct {
        AXError untold;
        // Two reads are the system-wide one and the application's own. One read means that the
        // application has been remembered and only the system-wide focus is still asked.
        long long laterReads;
    } cases[] = {{AXError::invalidUIElement, 1}, {AXError::cannotComplete, 2}, {AXError::noValue, 2}};
    for (const auto& [untold, laterReads] : cases) {
        SCOPED_TRACE(static_cast<int>(untold));
        const bool offTheBus = untold == AXError::invalidUIElement;
        SimWorld w;
        const auto terminal = w.desktop.launch(QStringLiteral("xterm"), QStringLiteral("XTerm"));
        w.desktop.activate(terminal.pid);
        // The system-wide read times out in each row, which leaves the decision to the
        // application's own answer. The desktop's timeout also explains why "no value" is refused
        // here: nobody has told the focus in time.
        w.ax().overrideSystemWideAttribute(ax::kFocusedUIElement, {AXError::cannotComplete, std::nullopt});
        w.ax().overrideApplicationAttribute(terminal.pid, ax::kFocusedUIElement, {untold, std::nullopt});
        // The first request makes both reads in each row, since nothing is remembered yet.
        EXPECT_EQ(focusReads(w, !offTheBus), 2);
        EXPECT_EQ(focusReads(w, !offTheBus), laterReads);
        // Repeated to show a steady state: one read stays one, and an application that is asked
        // again goes on being asked.
        EXPECT_EQ(focusReads(w, !offTheBus), laterReads);
        // Another application is asked as before.
        w.desktop.activate(w.editor.pid);
        // Same world and same reader, so in the first row the terminal is still remembered. The
        // editor must cost two reads nonetheless, which shows that the memory belongs to one
        // application.
        w.ax().setFocusedElement(w.editor.pid, std::nullopt);
        w.ax().overrideApplicationAttribute(w.editor.pid, ax::kFocusedUIElement,
                                            {AXError::noValue, std::nullopt});
        EXPECT_EQ(focusReads(w, true), 2);
        EXPECT_EQ(focusReads(w, true), 2);
    }
}

// Where the window manager lags a click, the frontmost application is still the one left while the keyboard
// focus (where keys typed blind go) is in the one clicked: the refusal follows the keyboard focus. Each
// row clicks from the frontmost application into another; the desktop's focus names the other's
// element, or, for a terminal off the bus, still the element left.
TEST(AccessibilityReaderTest, KeysTypedBlindAreJudgedWhereTheKeyboardFocusIsNotTheFrontmost) {
    enum class App { editor, dialog, terminal };
    // The rows come in pairs of opposite direction, so a reader that judged the frontmost
    // application would get each of the four wrong.
    const struct {
        const char* name;
        App frontmost;
        App keyboardFocus;
        bool refused;
    } cases[] = {
        {"from a field into a button", App::editor, App::dialog, true},
        {"from a button into a field", App::dialog, App::editor, false},
        {"from a terminal into a button", App::terminal, App::dialog, true},
        {"from a button into a terminal", App::dialog, App::terminal, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        const auto dialog = w.desktop.launch(QStringLiteral("org.example.Dialog"), QStringLiteral("Dialog"));
        SimAccessibility::Element buttonElement;
        buttonElement.pid = dialog.pid;
        buttonElement.role = QStringLiteral("AXButton");
        buttonElement.editable = false;
        buttonElement.showsFocusedField = false;
        const auto button = w.ax().addElement(buttonElement);
        w.ax().setFocusedElement(dialog.pid, button);
        const auto terminal = w.desktop.launch(QStringLiteral("xterm"), QStringLiteral("XTerm"));
        // This answer marks the terminal as off the bus, so that keys are let through when the
        // keyboard focus is there.
        w.ax().overrideApplicationAttribute(terminal.pid, ax::kFocusedUIElement,
                                            {AXError::invalidUIElement, std::nullopt});
        const auto pidOf = [&](App app) {
            return app == App::editor ? w.editor.pid : app == App::dialog ? dialog.pid : terminal.pid;
        };
        // Has elements only for the editor and the dialog. A terminal is not passed in: the call
        // below puts the application left behind in its place.
        const auto focusOf = [&](App app) {
            return app == App::editor ? w.ax().textField(w.editor.pid) : button;
        };
        w.desktop.activate(pidOf(c.frontmost));
        w.desktop.focusAhead(pidOf(c.keyboardFocus));
        // In the last row the keyboard focus is in the terminal while the desktop still names the
        // dialog's button. The keys must be let through all the same, so an element of another
        // process must not decide.
        w.ax().setSystemWideFocus(focusOf(c.keyboardFocus == App::terminal ? c.frontmost : c.keyboardFocus));
        // Makes sure that moving the keyboard focus ahead left the frontmost application as it
        // was; otherwise the row would not show the lag it is about.
        ASSERT_EQ(w.desktop.frontmostApplication()->pid, pidOf(c.frontmost));
        EXPECT_EQ(w.reader.focusedNonTextRole().has_value(), c.refused);
    }
}

// A read that ran out of time, or an application remembered as not telling its focus, never makes a
// button a place for text: once the focus answers, the button is refused.
TEST(AccessibilityReaderTest, AFocusThatAnswersTakingNoTextIsRefusedWhateverWasRememberedBefore) {
    // The two errors leave different traces: a timeout is refused at once and asked again, while
    // an invalid element lets the keys through and is remembered. Both have to give way to a real
    // answer.
    for (const AXError untold : {AXError::cannotComplete, AXError::invalidUIElement}) {
        SCOPED_TRACE(static_cast<int>(untold));
        SimWorld w;
        const QString buttonRole = QStringLiteral("AXButton");
        SimAccessibility::Element buttonElement;
        buttonElement.pid = w.editor.pid;
        buttonElement.role = buttonRole;
        buttonElement.editable = false;
        buttonElement.showsFocusedField = false;
        const auto button = w.ax().addElement(buttonElement);
        // The first request finds no answer in time (a large page: no place for keys either) or none at all.
        w.ax().overrideSystemWideAttribute(ax::kFocusedUIElement, {AXError::cannotComplete, std::nullopt});
        w.ax().overrideApplicationAttribute(w.editor.pid, ax::kFocusedUIElement, {untold, std::nullopt});
        const auto first = w.reader.focusedNonTextRole();
        EXPECT_EQ(first.has_value(), untold == AXError::cannotComplete);
        // Then the desktop names the button.
        w.ax().overrideSystemWideAttribute(ax::kFocusedUIElement,
                                           {AXError::success, AccessibilityValue(w.ax().handle(button))});
        const auto focus = w.reader.focusedNonTextRole();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->role, buttonRole);
        // The refusal now rests on a role that was read, not on a missing answer.
        EXPECT_FALSE(focus->isUnread());
    }
}

// An application on the bus whose focused element, that element's process, its role or its editability
// did not answer in time (a busy browser answering the calls of a walk first) has told nothing of where
// keys would go: no place to type blind. A definite answer decides as before, and an application off the
// bus (a terminal) is left to its keys.
TEST(AccessibilityReaderTest, AFocusNotToldInTimeIsNoPlaceToTypeBlind) {
    using Unread = AccessibilityReader::NonTextFocus::Unread;
    using test::UnreadPart;
    const QString buttonRole = QStringLiteral("AXButton");
    const struct {
        const char* name;
        // Changes a fresh world before the reader is asked for the first time.
        std::function<void(SimWorld&)> arrange;
        bool refused;
        // Compared only when the row is refused, so the value given in a row that lets the keys
        // through has no effect.
        Unread unread;
    } cases[] = {
        {"element timed out",
         [](SimWorld& w) { test::focusNotToldInTime(w.ax(), w.editor.pid, UnreadPart::element); }, true,
         Unread::element},
        {"process timed out",
         [](SimWorld& w) { test::focusNotToldInTime(w.ax(), w.editor.pid, UnreadPart::process); }, true,
         Unread::process},
        {"role timed out",
         [](SimWorld& w) { test::focusNotToldInTime(w.ax(), w.editor.pid, UnreadPart::role); }, true,
         Unread::role},
        {"editability timed out",
         [](SimWorld& w) { test::focusNotToldInTime(w.ax(), w.editor.pid, UnreadPart::editability); }, true,
         Unread::editability},
        {"the desktop timed out, the application names no focus",
         [](SimWorld& w) {
             // The application answers in time that it has no focus, but the desktop did not
             // answer. One unanswered read is enough to refuse, because the focus may be the one
             // the desktop failed to name.
             w.ax().setFocusedElement(w.editor.pid, std::nullopt);
             w.ax().overrideSystemWideAttribute(ax::kFocusedUIElement,
                                                {AXError::cannotComplete, std::nullopt});
         },
         true, Unread::element},
        {"role gone",
         [](SimWorld& w) {
             // Starts from a button whose editability times out and then makes the role answer
             // that the element is gone. That is a definite answer, so the unanswered editability
             // no longer leads to a refusal.
             const auto button = test::focusNotToldInTime(w.ax(), w.editor.pid, UnreadPart::editability);
             w.ax().overrideAttribute(button, ax::kRole, {AXError::invalidUIElement, std::nullopt});
         },
         false, Unread::none},
        {"both answered",
         [](SimWorld& w) {
             // The same start, but editability now answers false. The button is refused because of
             // what it is, so nothing counts as unread.
             const auto button = test::focusNotToldInTime(w.ax(), w.editor.pid, UnreadPart::editability);
             w.ax().overrideAttribute(button, ax::kEditable,
                                      {AXError::success, AccessibilityValue::fromBool(false)});
         },
         true, Unread::none},
        {"no focus, told in time", [](SimWorld& w) { w.ax().setFocusedElement(w.editor.pid, std::nullopt); },
         false, Unread::none},
        {"off the bus, the desktop timed out",
         [](SimWorld& w) {
             // Sets up the timeout first and then replaces the application's part of it. The order
             // matters: the other way round the helper could put its timeout over the definite
             // answer.
             test::focusNotToldInTime(w.ax(), w.editor.pid, UnreadPart::element);
             w.ax().overrideApplicationAttribute(w.editor.pid, ax::kFocusedUIElement,
                                                 {AXError::invalidUIElement, std::nullopt});
         },
         false, Unread::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        c.arrange(w);
        const auto focus = w.reader.focusedNonTextRole();
        ASSERT_EQ(focus.has_value(), c.refused);
        if (focus) {
            EXPECT_EQ(focus->unread, c.unread);
            // The role is known only if the reads got past it. A timeout at the element, its
            // process or its role leaves it empty, whereas a timeout at the editability still
            // reports the button.
            EXPECT_EQ(focus->role,
                      c.unread == Unread::element || c.unread == Unread::process || c.unread == Unread::role
                          ? QString()
                          : buttonRole);
        }
    }
}

// Where keys typed blind land as text, by the focus's role and editability: a field or a terminal
// always; a canvas (a page's <canvas tabindex=0>), a combo box, a window or an application only where
// it is editable; any other role unless it says it is not. The focus as the application names it is
// refused or let through by the same table.
TEST(AccessibilityReaderTest, TheFocusRoleTableDecidesWhereKeysTypedBlindGo) {
    const struct {
        QString role;
        // Empty when the element does not tell. The default then depends on the role: a canvas is
        // refused, a list is let through.
        std::optional<bool> editable;
        bool takesText;
    } cases[] = {
        {ax::kRoleTextField, false, true},
        {ax::kRoleTextArea, std::nullopt, true},
        {ax::kRoleTerminal, false, true},
        {ax::kRoleCanvas, false, false},
        {ax::kRoleCanvas, std::nullopt, false},
        {ax::kRoleCanvas, true, true},
        {ax::kRoleComboBox, false, false},
        {ax::kRoleComboBox, true, true},
        {ax::kRoleWindow, false, false},
        {ax::kRoleWindow, true, true},
        {ax::kRoleApplication, false, false},
        {ax::kRoleApplication, true, true},
        {QStringLiteral("AXButton"), false, false},
        {ax::kRoleWebArea, false, false},
        {QStringLiteral("AXUnknown"), true, true},
        {QStringLiteral("AXList"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role.toStdString() + " editable " +
                     (c.editable ? std::to_string(static_cast<int>(*c.editable)) : std::string("unknown")));
        // The rule is checked by itself first and then through a focused element, so a failure
        // shows whether the table or the reading of role and editability is wrong.
        EXPECT_EQ(AccessibilityReader::takesTextTypedBlind(c.role, c.editable), c.takesText);
        // The world's desktop names no element of its own for this row; the focus is set through
        // the application, the route that the table must serve as well.
        SimWorld w;
        SimAccessibility::Element focus;
        focus.pid = w.editor.pid;
        focus.role = c.role;
        focus.editable = c.editable;
        focus.showsFocusedField = false;
        w.ax().setFocusedElement(w.editor.pid, w.ax().addElement(focus));
        const auto refused = w.reader.focusedNonTextRole();
        ASSERT_EQ(refused.has_value(), !c.takesText);
        if (refused) {
            // Even the web area and the canvas are reported under their own role, so a caller can
            // tell what was refused.
            EXPECT_EQ(refused->role, c.role);
            EXPECT_EQ(refused->reason(), QStringLiteral("focus_takes_no_text"));
            // The element was seen and judged, unlike a focus that was missed or not told.
            EXPECT_FALSE(refused->isUnseen());
        }
        // The rule both gestures ask gives the same answer.
        EXPECT_EQ(w.reader.blindKeysRefusal(w.editor.pid, false).has_value(), !c.takesText);
    }
}

// An application that answers accessibility yet names no focus of its own has a field that was missed:
// no place for keys typed blind, unless a focused element was identified before.
TEST(AccessibilityReaderTest, AnApplicationOnTheBusNamingNoFocusGetsNoBlindKeys) {
    SimWorld w;
    w.ax().setFocusedElement(w.editor.pid, std::nullopt);
    // No element and no timeout means there is no role to refuse, so this question alone would let
    // the keys through. The next one adds the case of a field that was missed.
    EXPECT_FALSE(w.reader.focusedNonTextRole());
    const auto refused = w.reader.blindKeysRefusal(w.editor.pid, false);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->missed);
    EXPECT_TRUE(refused->isUnseen());
    EXPECT_EQ(refused->reason(), QStringLiteral("focused_field_not_found"));
    // With true, an element identified earlier shows that the application does have a focus, and
    // the missed one is no longer a reason to refuse.
    EXPECT_FALSE(w.reader.blindKeysRefusal(w.editor.pid, true));
    // Off the bus: a definite answer, left to the keys.
    w.ax().application(w.editor.pid).answers = false;
    EXPECT_FALSE(w.reader.blindKeysRefusal(w.editor.pid, false));
}

// One world is changed step by step here, so each part depends on the state left by the one
// before, and text, role or secure input are put back where a later check needs them.
TEST(AccessibilityReaderTest, ContextSnapshotReadsTextScopeAndWindow) {
    SimWorld w;
    w.field().setText(QStringLiteral("ni hao world"));
    w.field().select(6, 0);
    const auto window = w.ax().mainWindow(w.editor.pid);
    w.ax().element(window).title = QStringLiteral("notes.txt");

    // The argument is the number of units just before the caret to leave out of the prefix. With
    // the caret at 6 behind "ni hao" and 3 to drop, "ni " remains; the suffix starts at the caret.
    auto snapshot = w.reader.readContextSnapshot(3);
    EXPECT_FALSE(snapshot.isSensitive);
    EXPECT_EQ(snapshot.scope.bundleID, QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(snapshot.scope.appName, QStringLiteral("Text Editor"));
    // The window is identified by the decimal text of its handle's hash.
    EXPECT_EQ(snapshot.scope.windowID, QString::number(static_cast<quint64>(w.ax().handle(window).hash())));
    EXPECT_EQ(snapshot.scope.windowTitle, QStringLiteral("notes.txt"));
    EXPECT_EQ(snapshot.prefix, QStringLiteral("ni "));
    EXPECT_EQ(snapshot.suffix, QStringLiteral(" world"));

    // A browser shows a typed space as a no-break space: the context holds the space typed.
    w.field().setText(QStringLiteral("ni\u00A0hao\u00A0world"));
    w.field().select(6, 0);
    snapshot = w.reader.readContextSnapshot(0);
    EXPECT_EQ(snapshot.prefix, QStringLiteral("ni hao"));
    EXPECT_EQ(snapshot.suffix, QStringLiteral(" world"));
    // Puts the plain spaces back, so the following parts do not depend on the replacement of
    // no-break spaces.
    w.field().setText(QStringLiteral("ni hao world"));
    w.field().select(6, 0);

    // Without "AXWindow" the application's focused window is used.
    w.ax().element(w.ax().textField(w.editor.pid)).window.reset();
    EXPECT_EQ(w.reader.readContextSnapshot(0).scope.windowTitle, QStringLiteral("notes.txt"));

    // Secure input: sensitive, no text, but the scope of the focused application and window.
    w.desktop.secureInput().setEnabled(true);
    snapshot = w.reader.readContextSnapshot(0);
    EXPECT_TRUE(snapshot.isSensitive);
    // The prefix is absent, not an empty string, while the window title beside it is still filled
    // in.
    EXPECT_EQ(snapshot.prefix, std::nullopt);
    EXPECT_EQ(snapshot.scope.windowTitle, QStringLiteral("notes.txt"));

    // A password field.
    w.desktop.secureInput().setEnabled(false);
    // Secure input is off again, so the role alone must make the snapshot sensitive.
    w.ax().element(w.ax().textField(w.editor.pid)).role = ax::kRoleSecureTextField;
    snapshot = w.reader.readContextSnapshot(0);
    EXPECT_TRUE(snapshot.isSensitive);
    EXPECT_EQ(snapshot.suffix, std::nullopt);

    // An unreadable value: not sensitive, no text, nothing logged.
    w.ax().element(w.ax().textField(w.editor.pid)).role = ax::kRoleTextField;
    w.ax().overrideAttribute(w.ax().textField(w.editor.pid), ax::kValue, {AXError::noValue, std::nullopt});
    // Drops earlier lines, so the count of zero speaks for this one snapshot. The probe logs an
    // unreadable value; the context read stays silent.
    w.logs.clear();
    snapshot = w.reader.readContextSnapshot(0);
    EXPECT_FALSE(snapshot.isSensitive);
    EXPECT_EQ(snapshot.prefix, std::nullopt);
    EXPECT_EQ(w.logs.lineCount(), 0);
}

// An empty side comes back as absent and not as an empty string. Ranges are clamped to the six
// units: {4, 99} ends beyond the text and has no suffix, while {-3, 2} is moved to 0 but keeps its
// length, so the suffix starts at 2 with "cdef".
TEST(AccessibilityReaderTest, SplitText) {
    const QString text = QStringLiteral("abcdef");
    const struct {
        AXRange range;
        // Units taken off the end of the prefix: at 3 with 1 taken off "abc" becomes "ab", and
        // with 5 nothing is left, so the prefix is absent instead of its length turning negative.
        qint64 pinyin;
        std::optional<QString> prefix;
        std::optional<QString> suffix;
    } cases[] = {
        {{0, 0}, 0, std::nullopt, QStringLiteral("abcdef")},
        {{6, 0}, 0, QStringLiteral("abcdef"), std::nullopt},
        {{3, 0}, 5, std::nullopt, QStringLiteral("def")},
        {{3, 0}, 1, QStringLiteral("ab"), QStringLiteral("def")},
        {{2, 2}, 0, QStringLiteral("ab"), QStringLiteral("ef")},
        {{4, 99}, 0, QStringLiteral("abcd"), std::nullopt},
        {{-3, 2}, 0, std::nullopt, QStringLiteral("cdef")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccessibilityReader::splitText(text, c.range, c.pinyin),
                  (AccessibilityReader::SplitText{c.prefix, c.suffix}))
            << c.range.location << "+" << c.range.length << " pinyin " << c.pinyin;
    }
}

// Asks whether the expected number of spaces stands directly before the caret. Zero or less is met
// at once, and a caret outside the text is refused: 7 is past the end of "word  ", which has 6
// units.
TEST(AccessibilityReaderTest, TriggerSpaceArtifacts) {
    const struct {
        const char* text;
        qint64 caret;
        // A full stop followed by spaces may stand for one space more: "word.  " with the caret at
        // 7 meets an expectation of 3, while "word  " at 6 does not. A no-break space does not
        // count, so the last row finds one plain space and fails for 2.
        int expected;
        bool present;
    } cases[] = {
        {"word", 4, 0, true},        {"word", 4, -1, true},    {"word ", 5, 1, true},
        {"word", 4, 1, false},       {"word  ", 6, 2, true},   {"word ", 5, 2, false},
        {"word  ", 7, 2, false},     {"word  ", -1, 2, false}, {"word.  ", 7, 3, true},
        {"word   ", 7, 3, true},     {"word  ", 6, 3, false},  {"  ", 2, 3, false},
        {"a b\u00a0 ", 5, 2, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            AccessibilityReader::containsTriggerSpaceArtifact(QString::fromUtf8(c.text), c.caret, c.expected),
            c.present)
            << "'" << c.text << "' @" << c.caret << " expecting " << c.expected;
    }
}

TEST(AccessibilityReaderTest, RecheckingAProbe) {
    SimWorld w;
    w.field().setText(QStringLiteral("Hello "));
    const auto probe = w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    ASSERT_TRUE(probe.isAvailable());
    // A copy of the first state, which each re-check below is measured against while the field
    // goes on changing.
    const auto snapshot = *probe.snapshot();
    EXPECT_TRUE(w.reader.stillMatchesFocusedField(snapshot));
    // A match leaves no line, so the rejections counted later come from real mismatches.
    EXPECT_TRUE(w.logs.entries(QStringLiteral("[inline-validation] rejected")).isEmpty());

    // The user types three letters behind offset 6 and leaves the head unchanged.
    w.desktop.keyboard().type(QStringLiteral("abc"));
    // The observation is the text from the given offset up to the present caret: "Hello abc" from
    // 6 to 9 gives "abc". The flag tells that the element is the same one, and nothing follows the
    // caret.
    EXPECT_EQ(w.reader.currentOwnedTextObservation(snapshot, 6),
              (FocusedTextProbeSnapshot::OwnedTextObservation{QStringLiteral("abc"), true, QString()}));
    // The snapshot's caret is 6, so offset 7 asks for text that the snapshot cannot vouch for.
    EXPECT_FALSE(w.reader.currentOwnedTextObservation(snapshot, 7)) << "beyond the snapshot's caret";
    EXPECT_FALSE(w.reader.stillMatchesFocusedField(snapshot));
    auto rejected = w.logs.contexts(QStringLiteral("[inline-validation] rejected"));
    // The observations, the refused one included, log nothing; this line comes from
    // stillMatchesFocusedField alone.
    ASSERT_EQ(rejected.size(), 1);
    EXPECT_EQ(rejected.first().value(QStringLiteral("reason")).toString(),
              QStringLiteral("snapshot_mismatch"));
    EXPECT_EQ(rejected.first().value(QStringLiteral("phase")).toString(), QStringLiteral("initial_snapshot"));
    // The three flags separate the causes. The element is the same, but the text grew from "Hello
    // " to "Hello abc" and the caret went from 6 to 9.
    EXPECT_TRUE(rejected.first().value(QStringLiteral("element_matches")).toBool());
    EXPECT_FALSE(rejected.first().value(QStringLiteral("text_matches")).toBool());
    EXPECT_FALSE(rejected.first().value(QStringLiteral("caret_matches")).toBool());

    // A field re-created with the same text still yields an observation, reported as another element.
    w.ax().recreateTextField(w.editor.pid);
    EXPECT_EQ(w.reader.currentOwnedTextObservation(snapshot, 6),
              (FocusedTextProbeSnapshot::OwnedTextObservation{QStringLiteral("abc"), false, QString()}));

    // A selection in the field: no observation.
    w.field().select(0, 2);
    EXPECT_FALSE(w.reader.currentOwnedTextObservation(snapshot, 0));

    w.desktop.secureInput().setEnabled(true);
    EXPECT_FALSE(w.reader.stillMatchesFocusedField(snapshot));
    rejected = w.logs.contexts(QStringLiteral("[inline-validation] rejected"));
    // The mismatch from above is still in the log, so the newest entry is the one to look at.
    EXPECT_EQ(rejected.last().value(QStringLiteral("reason")).toString(), QStringLiteral("sensitive_target"));
}

// The awaited re-check finds the focus on the caller's thread, makes the field's selection and text calls
// on the executor's, and answers as the synchronous re-check does.
TEST(AccessibilityReaderTest, TheAwaitedRecheckReadsTheFieldOnTheExecutorsThread) {
    SimWorld w;
    // A second reader with an executor that leaves the main thread. It shares the desktop, clock
    // and logger of the world, so the field typed into and the log examined below are the same
    // ones.
    AccessibilityReader reader{{w.desktop.accessibility(), w.desktop, w.desktop.secureInput(), w.clock,
                                AXBackendExecutor::offMainThread()},
                               w.logs.logger()};
    w.field().setText(QStringLiteral("Hello "));
    const auto probe = reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    ASSERT_TRUE(probe.isAvailable());
    const auto snapshot = *probe.snapshot();

    // The observer may run on the executor's thread while this thread reads the list, so both
    // sides take the lock.
    std::mutex mutex;
    QStringList elsewhere; // the attributes asked from another thread
    // The caller's id is captured when the observer is installed, on the test's own thread; asking
    // for it inside the observer would give the thread being observed.
    w.ax().setCallObserver([&, caller = std::this_thread::get_id()](const SimAccessibility::Call& call) {
        if (std::this_thread::get_id() != caller) {
            const std::lock_guard lock(mutex);
            elsewhere.append(call.attribute);
        }
    });
    // Waits for the awaited answer while running the event loop. Blocking this thread instead
    // would keep an answer that is delivered through the loop from arriving, and the deadline
    // keeps a lost answer from hanging the test.
    const auto recheck = [&] {
        const auto answer = startTask(reader.stillMatchesFocusedFieldAwaited(snapshot));
        QDeadlineTimer deadline(5s);
        while (!answer->has_value() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return answer->value_or(true);
    };
    // Gives the newest reason, or an empty string if nothing has been rejected so far.
    const auto lastRejection = [&] {
        const auto rejected = w.logs.contexts(QStringLiteral("[inline-validation] rejected"));
        return rejected.isEmpty() ? QString() : rejected.last().value(QStringLiteral("reason")).toString();
    };

    EXPECT_TRUE(recheck());
    EXPECT_EQ(lastRejection(), QString());
    {
        // Held only inside this block. The re-checks further down need the observer to take the
        // same mutex on the other thread, and it would wait there if the lock were kept.
        const std::lock_guard lock(mutex);
        EXPECT_TRUE(elsewhere.contains(ax::kSelectionMark)) << elsewhere.join(u',').toStdString();
        EXPECT_FALSE(elsewhere.contains(ax::kFocusedUIElement))
            << "the focus is found on the caller's thread";
    }

    w.desktop.keyboard().type(QStringLiteral("abc"));
    // The typed letters must lead to the same reason as in the synchronous re-check, and secure
    // input likewise below.
    EXPECT_FALSE(recheck());
    EXPECT_EQ(lastRejection(), QStringLiteral("snapshot_mismatch"));

    w.desktop.secureInput().setEnabled(true);
    EXPECT_FALSE(recheck());
    EXPECT_EQ(lastRejection(), QStringLiteral("sensitive_target"));
}

// A long document is read only around its caret, and reads while the user types start where the first
// did, so that they compare offset for offset; a caret that jumped far starts a read of its own.
TEST(AccessibilityReaderTest, ALongFieldIsReadOnlyAroundItsCaret) {
    SimWorld w;
    // The caret goes to the end of the head, 60026 units into a document of 100027, so there is
    // far more text on both sides than one read should fetch.
    const QString head = QString(60000, u'a') + QStringLiteral(". Sentence one. wo xiang  ");
    const QString tail = QStringLiteral("\n") + QString(40000, u'b');
    w.field().setText(head + tail, head.size());
    // Returns the units fetched since the last time it was asked and starts the count anew, so
    // each expectation covers only the reads made in between.
    const auto fetched = [&w] {
        qint64 sum = 0;
        for (const auto& call : w.ax().calls()) {
            sum += call.fetched;
        }
        w.ax().clearCalls();
        return sum;
    };
    // Throws away what the set-up may have fetched.
    static_cast<void>(fetched());
    const auto probe = w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    ASSERT_TRUE(probe.isAvailable());
    const auto snapshot = *probe.snapshot();
    const qint64 stretch = AccessibilityReader::kTextBefore + AccessibilityReader::kTextAfter;
    EXPECT_EQ(fetched(), stretch);
    // The text begins kTextBefore units ahead of the caret. Positions in the snapshot count from
    // this origin, which is why its caret is kTextBefore and not 60026.
    EXPECT_EQ(snapshot.textOrigin, head.size() - AccessibilityReader::kTextBefore);
    EXPECT_EQ(snapshot.text, (head + tail).mid(snapshot.textOrigin, stretch));
    EXPECT_EQ(snapshot.caretUTF16, AccessibilityReader::kTextBefore);
    // The extractor gets the cut text with its relative caret and still finds the words before the
    // two spaces: the cut leaves enough of the sentence in front of them.
    const auto target = CurrentSentenceExtractor::target(snapshot.text, snapshot.caretUTF16);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->text, QStringLiteral("wo xiang"));

    w.desktop.keyboard().type(QStringLiteral("abc"));
    const auto observation = w.reader.currentOwnedTextObservation(snapshot, snapshot.caretUTF16);
    ASSERT_TRUE(observation);
    EXPECT_EQ(observation->text, QStringLiteral("abc"));
    // The text behind the caret is limited as well, to kTextAfter units of the long tail.
    EXPECT_EQ(observation->following, tail.left(AccessibilityReader::kTextAfter));
    // The read starts at the snapshot's origin and ends kTextAfter behind a caret that moved on by
    // three, hence three units more than the first.
    EXPECT_EQ(fetched(), stretch + 3);
    const auto typed = w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    ASSERT_TRUE(typed.isAvailable());
    EXPECT_EQ(typed.snapshot()->textOrigin, snapshot.textOrigin) << "the read starts where the last did";
    // The current text is given from the snapshot's origin, so the typed letters stand exactly at
    // the snapshot's caret with the old text before them.
    EXPECT_EQ(w.reader.textOf(snapshot), snapshot.text.left(snapshot.caretUTF16) + QStringLiteral("abc") +
                                             tail.left(AccessibilityReader::kTextAfter));
    // Covers the probe and the textOf call since the last count; neither may fall back to reading
    // the whole document.
    EXPECT_LE(fetched(), stretch + 3 + AccessibilityReader::kTextSpanLimit + stretch);

    // The caret jumped to the document's start: read there, and no longer the field the snapshot read.
    w.field().select(10, 0);
    const auto moved = w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    ASSERT_TRUE(moved.isAvailable());
    // Only 10 units precede the caret, so the origin stops at 0 and the text holds those 10 plus
    // kTextAfter units behind the caret.
    EXPECT_EQ(moved.snapshot()->textOrigin, 0);
    EXPECT_EQ(moved.snapshot()->text, QString(10 + AccessibilityReader::kTextAfter, u'a'));
    // The field is the same element, but the caret is far from where the snapshot was taken, so
    // neither the match nor an observation can hold.
    EXPECT_FALSE(w.reader.stillMatchesFocusedField(snapshot));
    EXPECT_FALSE(w.reader.currentOwnedTextObservation(snapshot, snapshot.caretUTF16));
}

TEST(AccessibilityReaderTest, CaptureAtTheCommandBoundary) {
    SimWorld w;
    const auto pid = static_cast<std::int32_t>(w.editor.pid);
    const auto identity = w.reader.captureFocusedElementIdentityAtCommandBoundary(pid);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->element(), w.editorField());
    EXPECT_EQ(identity->processID(), pid);
    // These are the calls of the one successful capture above; the refused captures come later.
    for (const auto& call : w.ax().calls()) {
        EXPECT_EQ(call.timeout, AccessibilityReader::kCommandBoundaryTimeout);
        EXPECT_NE(call.attribute, ax::kRole) << "no role or editable reads inside the tap callback";
    }

    // A process of 0 stands for no target and gives no identity, although a field is focused.
    EXPECT_FALSE(w.reader.captureFocusedElementIdentityAtCommandBoundary(0));
    EXPECT_FALSE(w.reader.captureFocusedElementIdentityAtCommandBoundary(pid + 1)) << "another process";
    w.desktop.secureInput().setEnabled(true);
    // The process is the right one again, so only secure input can be the cause of the refusal.
    EXPECT_FALSE(w.reader.captureFocusedElementIdentityAtCommandBoundary(pid));
}

// Each row captures an identity, changes the world and validates. A proven change is rejected,
// secure input is sensitive, and a missing answer is only deferred, because it does not show that
// the focus went elsewhere.
TEST(AccessibilityReaderTest, ValidationAnswersAndLogs) {
    const struct {
        const char* name;
        std::function<void(SimWorld&)> change;
        FocusValidationResult result;
        // Null when nothing may be logged, as for the unchanged row.
        const char* message;
        const char* reason;
    } cases[] = {
        {"unchanged", [](SimWorld&) {}, FocusValidationResult::valid, nullptr, nullptr},
        {"other application",
         [](SimWorld& w) {
             w.desktop.activate(w.desktop.launch(QStringLiteral("b"), QStringLiteral("B")).pid);
         },
         FocusValidationResult::rejected, "[focus-validation] rejected", "frontmost_process_changed"},
        {"secure input", [](SimWorld& w) { w.desktop.secureInput().setEnabled(true); },
         FocusValidationResult::sensitive, "[focus-validation] rejected", "sensitive_target"},
        {"no answer in time", [](SimWorld& w) { w.ax().application(w.editor.pid).latency = 1s; },
         FocusValidationResult::deferred, "[focus-validation] deferred", "focused_element_unknown"},
        {"element handed to another process",
         [](SimWorld& w) {
             // The element's process reads differently on the second read (a process identifier race).
             const auto other = w.desktop.launch(QStringLiteral("c"), QStringLiteral("C"));
             // The counter is shared because the observer is copied into a function object that
             // outlives this lambda.
             auto pidReads = std::make_shared<int>(0);
             w.ax().setCallObserver([&w, other, pidReads](const SimAccessibility::Call& call) {
                 // The first process read belongs to the lookup and must still match, or the row
                 // would fail there with another reason. Only the second, made by the validation,
                 // sees the other process.
                 if (call.operation == QStringLiteral("pid") && ++*pidReads == 2) {
                     w.ax().element(w.ax().textField(w.editor.pid)).pid = other.pid;
                 }
             });
         },
         FocusValidationResult::rejected, "[focus-validation] rejected", "focused_process_changed"},
        {"field re-created", [](SimWorld& w) { w.ax().recreateTextField(w.editor.pid); },
         FocusValidationResult::rejected, "[focus-validation] rejected", "focused_element_changed"},
    };
    for (const auto& c : cases) {
        SimWorld w;
        const auto identity =
            w.reader.captureFocusedElementIdentityAtCommandBoundary(static_cast<std::int32_t>(w.editor.pid));
        ASSERT_TRUE(identity) << c.name;
        // Must come after the capture: the identity has to describe the state before the change.
        c.change(w);
        EXPECT_EQ(w.reader.validationResult(*identity), c.result) << c.name;
        const auto rejected = w.logs.contexts(QStringLiteral("[focus-validation] rejected"));
        const auto deferred = w.logs.contexts(QStringLiteral("[focus-validation] deferred"));
        if (!c.message) {
            // Both lists are checked, so a valid focus may not leave a deferred line either.
            EXPECT_TRUE(rejected.isEmpty() && deferred.isEmpty()) << c.name;
            continue;
        }
        const auto& logged =
            QString::fromUtf8(c.message).endsWith(QStringLiteral("deferred")) ? deferred : rejected;
        ASSERT_EQ(logged.size(), 1) << c.name;
        // The context is the reason and nothing else; a further key would fail the comparison.
        EXPECT_EQ(logged.first(), (QJsonObject{{QStringLiteral("reason"), QString::fromUtf8(c.reason)}}))
            << c.name;
    }
}

} // namespace

namespace {

/// Realtime on, doing nothing: the sentence command needs it enabled.
class IdleRealtime final : public RealtimeKeyHandling {
public:
    [[nodiscard]] bool isRealtimeEnabled() const override { return true; }
    [[nodiscard]] QString currentToken() const override { return {}; }
    void handleInvalidation() override {}
    void segmentToken() override {}
    void handleUndo() override {}
    void handleLetter(const QString&) override {}
    void handleBackspace() override {}
    void handlePostReplaceBackspace() override {}
    // Claims no word, so a trigger is not taken by the realtime side.
    bool triggerCurrentWord(int, const QDateTime&) override { return false; }
};

// A read too slow to answer says nothing about where the focus is: it is asked again (a bounded number
// of times) before the focus counts as moved; an answer naming another element counts at once. Reads
// that never answer leave the focus unknown: no key may follow, yet nothing proves the focus moved.
TEST(AccessibilityReaderTest, TheFocusCountsAsMovedOnlyOnAnAnswer) {
    const ValueRead slow{AXError::cannotComplete, std::nullopt};
    using Place = AccessibilityReader::FocusPlace;
    struct Case {
        const char* name;
        int slowReads; ///< focus reads answered too late before the system-wide one answers
        bool movedAway;
        // The yes or no answer of focusRestsOn. It is false for a focus that moved and for an
        // unknown one alike; only focusPlace tells the two apart.
        bool rests;
        Place place;
    };
    // A round is two focus reads, the system-wide one and the application's, so two slow reads use
    // up the first round and the second round gets the answer. A thousand lies beyond the allowed
    // attempts, so that answer does not come.
    for (const Case& c : {Case{"answers at once", 0, false, true, Place::on},
                          Case{"one slow round", 2, false, true, Place::on},
                          Case{"slow but then moved", 2, true, false, Place::elsewhere},
                          Case{"always slow", 1000, false, false, Place::unknown}})
        for (const bool askPlace : {false, true}) {
            SimWorld w;
            const auto field = w.editorField();
            // A second field of the same process, so a move has to be recognised by the element
            // and cannot be told from the process.
            const auto other = w.ax().handle(w.ax().addTextField(w.editor.pid));
            w.ax().overrideSystemWideAttribute(ax::kFocusedUIElement, slow);
            w.ax().overrideApplicationAttribute(w.editor.pid, ax::kFocusedUIElement, slow);
            int focusReads = 0;
            w.ax().setCallObserver([&](const SimAccessibility::Call& call) {
                // The counter goes up only for reads of the focused element, since the left side
                // is tested first. When read slowReads + 1 comes in, the system-wide answer is
                // replaced: the third read for a row with 2.
                if (call.attribute == ax::kFocusedUIElement && ++focusReads == c.slowReads + 1) {
                    w.ax().overrideSystemWideAttribute(
                        ax::kFocusedUIElement, ValueRead{AXError::success, c.movedAway ? other : field});
                }
            });
            if (askPlace) {
                EXPECT_EQ(w.reader.focusPlace(field), c.place) << c.name;
            } else {
                EXPECT_EQ(w.reader.focusRestsOn(field), c.rests) << c.name;
            }
            // Two reads for each permitted attempt is the ceiling, which shows in the row that
            // stays slow that the retries come to an end.
            EXPECT_LE(focusReads, 2 * AccessibilityReader::kFocusReadAttempts) << c.name;
        }
}

// Follows one identity from the tap to the validation: typing drives the service, the service
// calls the capture, and the token given to the double-space callback carries the result.
TEST(AccessibilityReaderTest, TheEventTapCarriesTheCapturedIdentity) {
    SimWorld w;
    EventTapService service{{w.desktop.eventTap(), w.desktop, w.desktop.inputSources(),
                             w.desktop.secureInput(), w.clock, w.trace},
                            w.logs.logger(),
                            [] { return true; }};
    // Has to be in place before the keys are typed, since the identity is taken while the command
    // is being recognised.
    service.setFocusCapture(
        [&w](std::int32_t pid) { return w.reader.captureFocusedElementIdentityAtCommandBoundary(pid); });
    service.setRealtimeController(std::make_shared<IdleRealtime>());
    std::optional<SentenceCommandToken> token;
    // The token is copied out, because the reference is only certain to be valid during the
    // callback.
    service.onDoubleSpaceRecognized = [&](const std::optional<QString>&, const SentenceCommandToken& t) {
        token = t;
    };
    ASSERT_TRUE(service.start());
    w.desktop.keyboard().type(QStringLiteral("ni hao "));
    // The typed text already ends in the first space. The clock moves on by 200 ms before the
    // second, which is close enough for the two to count as a double space.
    w.clock.advance(200ms);
    (void)w.desktop.keyboard().press(keys::kSpace);
    ASSERT_TRUE(token);
    ASSERT_TRUE(token->triggerTargetIdentity);
    EXPECT_EQ(token->triggerTargetIdentity->element(), w.editorField());
    // The double space left the focus in the same field, so the identity carried by the token is
    // still valid.
    EXPECT_EQ(w.reader.validationResult(*token->triggerTargetIdentity), FocusValidationResult::valid);
}

} // namespace
