/*
 * Tests the switch that turns diagnostics on and off, the state samples taken while it is on, and
 * the environment values merged into them. The fixture joins a virtual clock, a trace and a
 * defaults store; a test drives DesktopDiagnostics, advances the clock and reads the result back
 * from the trace's snapshot. Sampling each second needs both the switch on and a state provider,
 * in either order. The last tests build the real environment reader over a fake desktop, including
 * one whose accessibility answer arrives late.
 */
#include "diagnostics/DesktopDiagnostics.h"

#include "core/async/VirtualClock.h"
#include "core/json/JsonReader.h"
#include "platform/PermissionProbes.h"
#include "platform/SecureInput.h"
#include "platform/Workspace.h"
#include "settings/QtPrinters.h"

#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill {
namespace {

// Taken from the class, so the tests preset and read the very entry that setEnabled() writes.
const QString kKey = QString::fromLatin1(DesktopDiagnostics::kEnabledKey);

// One snapshot line reduced to what the tests compare.
struct Event {
    qint64 sequence;
    QString name;
    QJsonObject fields;
};

class DesktopDiagnosticsTest : public ::testing::Test {
protected:
    std::unique_ptr<DesktopDiagnostics> make() {
        // The environment is read through the fixture at each call, so a test may change the map
        // before or after this. The result refers to fixture members and must go before them, as a
        // local of the test body does.
        return std::make_unique<DesktopDiagnostics>(defaults, trace, clock, [this] { return environment; });
    }

    std::vector<Event> events() const {
        std::vector<Event> out;
        for (const auto& line : trace.snapshot().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // A line that does not parse is not dropped: it becomes an event with sequence 0 and
            // an empty name, so a comparison of names or counts still shows it.
            const auto object = json::parseJsonObject(line.toUtf8()).value_or(QJsonObject{});
            const auto record = object.value(QStringLiteral("record")).toObject();
            out.push_back({object.value(QStringLiteral("sequence")).toInteger(),
                           record.value(QStringLiteral("msg")).toString(),
                           record.value(QStringLiteral("ctx")).toObject()});
        }
        return out;
    }

    // "name" or "name(reason)" per entry, oldest first.
    QStringList names() const {
        QStringList out;
        for (const auto& event : events()) {
            const auto reason = event.fields.value(QStringLiteral("reason")).toString();
            out << (reason.isEmpty() ? event.name : QStringLiteral("%1(%2)").arg(event.name, reason));
        }
        return out;
    }

    static QVariantMap state() { return {{QStringLiteral("realtime_enabled"), true}}; }

    VirtualClock clock;
    // Built from the clock, which therefore has to be declared first.
    DesktopDiagnosticTrace trace{clock};
    DefaultsStore defaults;
    QVariantMap environment{{QStringLiteral("ax"), true}, {QStringLiteral("front_process_id"), 42}};
};

TEST_F(DesktopDiagnosticsTest, SwitchingOnWithoutProviderWaitsThenSamplesEverySecond) {
    auto diagnostics = make();
    EXPECT_FALSE(diagnostics->isEnabled());
    EXPECT_FALSE(trace.isEnabled());

    ASSERT_TRUE(diagnostics->setEnabled(true).ok());
    // Without a provider no heartbeat is recorded: three seconds pass and the switch's own entry
    // stays alone.
    clock.advance(3s);
    EXPECT_EQ(names(), QStringList{QStringLiteral("diagnostics.enabled")});
    EXPECT_EQ(defaults.boolean(kKey), true);

    // The provider's arrival takes a sample at once, and the two seconds after it add one
    // heartbeat each.
    diagnostics->setStateProvider(state);
    clock.advance(2s);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("diagnostics.enabled"),
                                    QStringLiteral("diagnostics.state(mode_started)"),
                                    QStringLiteral("diagnostics.state(heartbeat)"),
                                    QStringLiteral("diagnostics.state(heartbeat)")}));
    EXPECT_EQ(events().front().sequence, 1);

    ASSERT_TRUE(diagnostics->setEnabled(false).ok());
    clock.advance(5s);
    // Four entries so far plus diagnostics.disabled make five; the five seconds after switching
    // off add nothing, as the timer is gone.
    EXPECT_EQ(names().size(), 5);
    EXPECT_EQ(names().back(), QStringLiteral("diagnostics.disabled"));
    EXPECT_FALSE(trace.isEnabled());
    EXPECT_EQ(defaults.boolean(kKey), false);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(DesktopDiagnosticsTest, SwitchingOnWithAProviderSamplesAtOnce) {
    auto diagnostics = make();
    diagnostics->setStateProvider(state);
    ASSERT_TRUE(diagnostics->setEnabled(true).ok());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("diagnostics.enabled"),
                                    QStringLiteral("diagnostics.state(mode_started)")}));
    // One sample carries both sources: realtime_enabled comes from the provider, front_process_id
    // from the environment.
    const auto sample = events().back().fields;
    EXPECT_EQ(sample.value(QStringLiteral("realtime_enabled")), true);
    EXPECT_EQ(sample.value(QStringLiteral("front_process_id")), 42);
}

TEST_F(DesktopDiagnosticsTest, SettingTheCurrentValueChangesNothing) {
    auto diagnostics = make();
    diagnostics->setStateProvider(state);
    int published = 0;
    QObject::connect(diagnostics.get(), &DesktopDiagnostics::enabledChanged, [&] { ++published; });

    ASSERT_TRUE(diagnostics->setEnabled(false).ok());
    // Switching off what is already off must not write the default either: the key stays absent
    // rather than becoming false.
    EXPECT_FALSE(defaults.hasObject(kKey));
    EXPECT_EQ(clock.pendingTimers(), 0u);

    ASSERT_TRUE(diagnostics->setEnabled(true).ok());
    const auto before = names();
    ASSERT_TRUE(diagnostics->setEnabled(true).ok());
    EXPECT_EQ(names(), before);
    // A second timer here would double every heartbeat, so setting true twice must leave exactly
    // one pending.
    EXPECT_EQ(clock.pendingTimers(), 1u);
    EXPECT_EQ(published, 1);
}

TEST_F(DesktopDiagnosticsTest, ARestartWithTheSwitchOnStartsWithAnEmptyRing) {
    // Set before make(), because the constructor reads the stored switch; this stands for a new
    // process finding it on.
    defaults.setBool(kKey, true);
    auto diagnostics = make();
    EXPECT_TRUE(diagnostics->isEnabled());
    EXPECT_TRUE(trace.isEnabled());
    // Restoring the switch turns the trace on but records no diagnostics.enabled, so the first
    // sample gets sequence 1.
    EXPECT_TRUE(names().isEmpty());

    diagnostics->setStateProvider(state);
    EXPECT_EQ(names(), QStringList{QStringLiteral("diagnostics.state(mode_started)")});
    EXPECT_EQ(events().front().sequence, 1);
}

TEST_F(DesktopDiagnosticsTest, MarkProblemRecordsOnlyWhileOn) {
    auto diagnostics = make();
    diagnostics->markProblem();
    diagnostics->sample(QStringLiteral("heartbeat"));
    EXPECT_TRUE(names().isEmpty());

    ASSERT_TRUE(diagnostics->setEnabled(true).ok());
    // Writes two entries, the mark and then a state sample. The sample is taken even with no
    // provider set, unlike the heartbeat.
    diagnostics->markProblem();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("diagnostics.enabled"),
                                    QStringLiteral("diagnostics.problem_reported"),
                                    QStringLiteral("diagnostics.state(problem_reported)")}));
}

TEST_F(DesktopDiagnosticsTest, TheEnvironmentWinsOverTheProvider) {
    // Clashes with the field the sample itself fills in, which would be "mode_started" here. The
    // environment overrides that as well as the provider's "ax".
    environment.insert(QStringLiteral("reason"), QStringLiteral("environment"));
    auto diagnostics = make();
    ASSERT_TRUE(diagnostics->setEnabled(true).ok());
    diagnostics->setStateProvider([] { return QVariantMap{{QStringLiteral("ax"), false}}; });
    const auto sample = events().back().fields;
    EXPECT_EQ(sample.value(QStringLiteral("ax")), true);
    EXPECT_EQ(sample.value(QStringLiteral("reason")), QStringLiteral("environment"));
}

// One object plays all three interfaces the environment reader takes, so a test passes it three
// times and sets its answers through plain fields.
class FakeDesktop : public SecureInput, public PermissionProbes, public Workspace {
public:
    bool isSecureEventInputEnabled() const override { return secure; }
    bool accessibilityTrusted(bool prompt) override {
        // Latches: once any call has asked for a prompt it stays true, so one check at the end
        // covers every call before it.
        prompted = prompted || prompt;
        return trusted;
    }
    void readAccessibilityTrust(std::function<void(AccessibilityTrust)> done) override {
        if (answersLater) {
            // Holds the callback until the test takes it out and calls it with an answer of its
            // choice.
            pending.append(std::move(done));
        } else {
            PermissionProbes::readAccessibilityTrust(std::move(done));
        }
    }
    bool activeEventTapAvailable() override { return false; }
    std::optional<RunningApplication> frontmostApplication() const override { return front; }
    void setOnActivation(ActivationCallback) override {}

    bool secure = false;
    bool trusted = false;
    bool prompted = false;
    bool answersLater = false;
    QList<std::function<void(AccessibilityTrust)>> pending;
    std::optional<RunningApplication> front;
};

TEST(DesktopDiagnosticsEnvironment, ReadsTheDesktopNowWithoutPrompting) {
    FakeDesktop desktop;
    const auto environment = DesktopDiagnostics::runtimeEnvironment(desktop, desktop, desktop);
    // With no front application the keys are still there, holding "unknown" and 0.
    EXPECT_EQ(environment(), (QVariantMap{{QStringLiteral("secure_input"), false},
                                          {QStringLiteral("ax"), false},
                                          {QStringLiteral("front_app_bundle"), QStringLiteral("unknown")},
                                          {QStringLiteral("front_process_id"), qint64{0}}}));

    desktop.secure = true;
    desktop.trusted = true;
    desktop.front =
        RunningApplication{4242, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text"), {}};
    // The same reader sees the new values, so it asks the desktop at each call. The trust, too, is
    // up to date within that call because answersLater is off.
    EXPECT_EQ(environment(),
              (QVariantMap{{QStringLiteral("secure_input"), true},
                           {QStringLiteral("ax"), true},
                           {QStringLiteral("front_app_bundle"), QStringLiteral("org.gnome.TextEditor")},
                           {QStringLiteral("front_process_id"), qint64{4242}}}));
    EXPECT_FALSE(desktop.prompted);
}

// A busy bus holds no sample: each tells the last definite answer, asks for one more reading at a time,
// and a reading left unanswered changes nothing.
TEST(DesktopDiagnosticsEnvironment, TheTrustIsReadWithoutWaitingForTheBus) {
    FakeDesktop desktop;
    desktop.answersLater = true;
    const auto environment = DesktopDiagnostics::runtimeEnvironment(desktop, desktop, desktop);
    // No answer has come yet, so "ax" starts as false. This call sends the first request; the next
    // finds it still open and sends no other, hence one pending.
    EXPECT_EQ(environment().value(QStringLiteral("ax")), false);
    EXPECT_EQ(environment().value(QStringLiteral("ax")), false);
    ASSERT_EQ(desktop.pending.size(), 1);
    desktop.pending.takeFirst()(AccessibilityTrust::granted);
    // Tells the granted answer and, as no request is open any more, sends the next one.
    EXPECT_EQ(environment().value(QStringLiteral("ax")), true);
    ASSERT_EQ(desktop.pending.size(), 1);
    // An unknown answer closes the request but keeps the last definite value, so "ax" stays true;
    // only the revoked answer below turns it false.
    desktop.pending.takeFirst()(AccessibilityTrust::unknown);
    EXPECT_EQ(environment().value(QStringLiteral("ax")), true);
    desktop.pending.takeFirst()(AccessibilityTrust::revoked);
    EXPECT_EQ(environment().value(QStringLiteral("ax")), false);
}

} // namespace
} // namespace quill
