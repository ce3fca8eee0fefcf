/*
 * Tests the in-memory diagnostic trace on a virtual clock: how many entries it keeps, how it
 * numbers them, how a snapshot renders them and which log messages it accepts. The tests of
 * recording read the trace back through snapshot(), which gives one JSON object per line, oldest
 * first.
 */
#include "diagnostics/DesktopDiagnosticTrace.h"

#include "core/async/VirtualClock.h"
#include "settings/QtPrinters.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

const QDateTime kStart = QDateTime(QDate(2026, 3, 9), QTime(8, 0), Qt::UTC);

QStringList lines(const QString& snapshot) {
    return snapshot.split(u'\n', Qt::SkipEmptyParts);
}

TEST(DesktopDiagnosticTrace, RingKeepsTheNewestEntriesInOrder) {
    VirtualClock clock(kStart);
    DesktopDiagnosticTrace trace(clock);
    EXPECT_EQ(trace.snapshot(), QString());
    trace.record(QStringLiteral("ignored")); // off: no entry, no sequence number
    trace.setEnabled(true);
    // One entry more than the ring holds: 2049 go in, the one numbered 1 drops out, and 2 to 2049
    // remain.
    for (int i = 0; i < 2049; ++i) {
        trace.recordLogLine(QStringLiteral("{}"));
    }
    const auto all = lines(trace.snapshot());
    ASSERT_EQ(all.size(), 2048);
    EXPECT_TRUE(all.front().startsWith(QStringLiteral("{\"sequence\":2,")));
    EXPECT_TRUE(all.back().startsWith(QStringLiteral("{\"sequence\":2049,")));

    trace.setEnabled(false);
    trace.record(QStringLiteral("after off"));
    EXPECT_EQ(lines(trace.snapshot()).size(), 2048); // switching off keeps the entries
    // Switching on is what empties the ring and restarts the numbering, so the next entry is 1,
    // not 2050.
    trace.setEnabled(true);
    EXPECT_EQ(trace.snapshot(), QString());
    trace.recordLogLine(QStringLiteral("{}"));
    EXPECT_TRUE(trace.snapshot().startsWith(QStringLiteral("{\"sequence\":1,")));
}

TEST(DesktopDiagnosticTrace, RendersEventsRedactedAtSnapshotTime) {
    // The second argument is the uptime to start from: 250 ms later the uptime reads 86400.25,
    // while the wall time goes from 08:00:00.000 to 08:00:00.250.
    VirtualClock clock(kStart, std::chrono::seconds(86400));
    DesktopDiagnosticTrace trace(clock);
    trace.setEnabled(true);
    trace.record(QStringLiteral("diagnostics.enabled"));
    clock.advance(std::chrono::milliseconds(250));
    // The value under "model" comes out as ***, the one under "mode" stays readable.
    trace.record(QStringLiteral("diagnostics.state"), {{QStringLiteral("model"), QStringLiteral("m")},
                                                       {QStringLiteral("mode"), QStringLiteral("a/b")}});
    // A mirrored line keeps its own "ts", here "x"; the trace adds only the sequence and uptime
    // around it.
    trace.recordLogLine(QStringLiteral(R"({"level":"INFO","msg":"translating","ts":"x"})"));
    EXPECT_EQ(
        trace.snapshot(),
        QStringLiteral(
            R"({"sequence":1,"uptime":86400.0,"record":{"level":"INFO","msg":"diagnostics.enabled","ts":"2026-03-09T08:00:00.000Z"}})"
            "\n"
            R"({"sequence":2,"uptime":86400.25,"record":{"ctx":{"mode":"a\/b","model":"***"},"level":"INFO","msg":"diagnostics.state","ts":"2026-03-09T08:00:00.250Z"}})"
            "\n"
            R"({"sequence":3,"uptime":86400.25,"record":{"level":"INFO","msg":"translating","ts":"x"}})"
            "\n"));
}

TEST(DesktopDiagnosticTrace, CapturesExactlyTheMirroredMessages) {
    EXPECT_TRUE(DesktopDiagnosticTrace::capturesLogEvent(QStringLiteral("event tap safety pause requested")));
    EXPECT_TRUE(DesktopDiagnosticTrace::capturesLogEvent(
        QStringLiteral("translation unchanged (input already English)")));
    EXPECT_FALSE(DesktopDiagnosticTrace::capturesLogEvent(QStringLiteral("Translating")));
    EXPECT_FALSE(DesktopDiagnosticTrace::capturesLogEvent(QStringLiteral("app launched")));
}

} // namespace
} // namespace quill
