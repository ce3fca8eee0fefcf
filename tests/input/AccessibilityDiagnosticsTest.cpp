/*
 * Checks the log lines the reader writes when a focus or text read fails: how often one may
 * appear, what its context holds and what it withholds. Each test builds a SimWorld of its own;
 * those that look at contexts make simulated accessibility answers fail, call the reader and look
 * up what the world's log collected under one of the two message texts. Sampling runs on the
 * simulated clock, which stands still unless a test advances it, so timing is exact and the
 * expected number of lines does not depend on the machine.
 */
#include "SimWorld.h"
#include "platform/AXAttribute.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::sim;
using namespace std::chrono_literals;
using test::SimWorld;

namespace {

// Both texts are keys for looking up logged contexts. If the logged wording changes, the lookup
// comes back empty and the size assertions fail.
const QString kElementFailure = QStringLiteral("[ax-diagnostic] focused element unavailable");
const QString kTextFailure = QStringLiteral("[ax-diagnostic] focused text unavailable");

// The window is kept per process, and an absent process has a window of its own: two nullopt calls
// at the same instant give true, then false.
TEST(AccessibilityDiagnosticsTest, OneLinePerProcessEveryTenSeconds) {
    SimWorld w;
    auto& diagnostics = w.reader.diagnostics();
    const auto editor = std::optional(w.editor);
    const auto other = std::optional(w.desktop.launch(QStringLiteral("b"), QStringLiteral("B")));
    EXPECT_TRUE(diagnostics.shouldSampleDiagnostic(editor));
    EXPECT_TRUE(diagnostics.shouldSampleDiagnostic(other)) << "another process in the same second";
    w.clock.advance(9900ms);
    EXPECT_FALSE(diagnostics.shouldSampleDiagnostic(editor));
    // This makes exactly 10000 ms since the accepted call, so the end of the window already counts
    // as open. Had the refused call at 9900 ms restarted it, the next line would be due only at
    // 19900 ms.
    w.clock.advance(100ms);
    EXPECT_TRUE(diagnostics.shouldSampleDiagnostic(editor)) << "a suppressed line does not move the window";
    EXPECT_TRUE(diagnostics.shouldSampleDiagnostic(std::nullopt));
    EXPECT_FALSE(diagnostics.shouldSampleDiagnostic(std::nullopt));
}

TEST(AccessibilityDiagnosticsTest, ElementFailureContext) {
    SimWorld w;
    w.desktop.setApplicationVersion(w.editor.pid, QStringLiteral("46.1"), QStringLiteral("4601"));
    // With no readable focus both lookups end in -25212, which brings the reader to its element
    // diagnostic. The two settings below shape the rest of the context: the manual flag reads back
    // as error 0 and true, the enhanced one as an error with no value beside it.
    w.ax().application(w.editor.pid).readability = SimAccessibility::Readability::never;
    w.ax().application(w.editor.pid).manualOn = true;
    w.ax().application(w.editor.pid).enhancedSupported = false;
    (void)w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    const auto logged = w.logs.contexts(kElementFailure);
    ASSERT_EQ(logged.size(), 1);
    // The whole object is compared, so an additional key fails the test just as a missing one
    // does.
    EXPECT_EQ(logged.first(),
              (QJsonObject{
                  {QStringLiteral("front_app_bundle"), QStringLiteral("org.gnome.TextEditor")},
                  {QStringLiteral("front_process_id"), w.editor.pid},
                  {QStringLiteral("app_version"), QStringLiteral("46.1")},
                  {QStringLiteral("app_build"), QStringLiteral("4601")},
                  {QStringLiteral("ax_stage"), QStringLiteral("text_focus")},
                  {QStringLiteral("system_focus_error"), -25212},
                  {QStringLiteral("system_focus_present"), false},
                  {QStringLiteral("secure_input"), false},
                  {QStringLiteral("app_focus_error"), -25212},
                  {QStringLiteral("app_focus_present"), false},
                  {QStringLiteral("manual_ax_error"), 0},
                  {QStringLiteral("manual_ax_enabled"), true},
                  {QStringLiteral("enhanced_ui_error"), -25205},
              }));

    // With no application in front the context shrinks: the bundle is "unknown", the process is 0,
    // and the version, application focus and manual or enhanced keys are left out. The stage tells
    // which read failed, "context_focus" here and "text_focus" above.
    SimWorld none;
    none.desktop.deactivateAll();
    (void)none.reader.readContextSnapshot(0);
    const auto withoutApp = none.logs.contexts(kElementFailure);
    ASSERT_EQ(withoutApp.size(), 1);
    EXPECT_EQ(withoutApp.first(),
              (QJsonObject{{QStringLiteral("front_app_bundle"), QStringLiteral("unknown")},
                           {QStringLiteral("front_process_id"), 0},
                           {QStringLiteral("ax_stage"), QStringLiteral("context_focus")},
                           {QStringLiteral("system_focus_error"), -25212},
                           {QStringLiteral("system_focus_present"), false},
                           {QStringLiteral("secure_input"), false}}));
}

// A role outside the known set is logged as "unknown" with its length, so a string chosen by the
// application does not reach the log. A known subrole is written out: "AXSearchField", 13
// characters.
TEST(AccessibilityDiagnosticsTest, TextFailureNamesOnlyKnownRoles) {
    SimWorld w;
    const auto field = w.ax().textField(w.editor.pid);
    w.ax().element(field).role = QStringLiteral("AXCanvas"); // eight characters, not a known role
    w.ax().element(field).subrole = ax::kSubroleSearchField;
    w.ax().element(field).editable = true;
    // The element itself is found; only its value fails, which moves the failure from the element
    // message to the text message.
    w.ax().overrideAttribute(field, ax::kValue, {AXError::attributeUnsupported, std::nullopt});
    (void)w.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    const auto logged = w.logs.contexts(kTextFailure);
    ASSERT_EQ(logged.size(), 1);
    const auto& ctx = logged.first();
    EXPECT_EQ(ctx.value(QStringLiteral("ax_role")).toString(), QStringLiteral("unknown"));
    EXPECT_TRUE(ctx.value(QStringLiteral("role_present")).toBool());
    EXPECT_EQ(ctx.value(QStringLiteral("role_length")).toInt(), 8);
    EXPECT_EQ(ctx.value(QStringLiteral("ax_subrole")).toString(), QStringLiteral("AXSearchField"));
    EXPECT_EQ(ctx.value(QStringLiteral("subrole_length")).toInt(), 13);
    EXPECT_EQ(ctx.value(QStringLiteral("app_version")).toString(), QStringLiteral("unknown"));
    // Searches the serialized context, so the name cannot slip through under another key either.
    EXPECT_FALSE(QJsonDocument(ctx).toJson().contains("AXCanvas"));
}

TEST(AccessibilityDiagnosticsTest, IdentityProcessFailure) {
    SimWorld w;
    const auto pid = static_cast<std::int32_t>(w.editor.pid);
    // Captured before the observer is installed, so the process reads made here do not count
    // towards the two below.
    const auto identity = w.reader.captureFocusedElementIdentityAtCommandBoundary(pid);
    ASSERT_TRUE(identity);
    // The lookup reads the process once; the validation's own read fails.
    auto pidReads = std::make_shared<int>(0);
    w.ax().setCallObserver([&w, pidReads](const SimAccessibility::Call& call) {
        if (call.operation == QStringLiteral("pid") && ++*pidReads == 2) {
            w.ax().failProcessID(w.ax().textField(w.editor.pid), AXError::cannotComplete);
        }
    });
    // A process that could not be read proves no change of focus, so the answer is deferred and
    // not rejected.
    EXPECT_EQ(w.reader.validationResult(*identity), FocusValidationResult::deferred);
    const auto logged = w.logs.contexts(kTextFailure);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.first().value(QStringLiteral("ax_stage")).toString(),
              QStringLiteral("identity_process"));
    EXPECT_EQ(logged.first().value(QStringLiteral("attribute_error")).toInt(), -25204);
    EXPECT_FALSE(logged.first().contains(QStringLiteral("attribute_present")));
}

} // namespace
