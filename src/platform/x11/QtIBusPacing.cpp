/*
 * Decides at the first character of a run whether to pace it, then waits for the field's echo
 * before each later one. `m_decided` and `m_field` carry that decision between calls of
 * `typingChanged` until a call with false clears both.
 */
#include "platform/x11/QtIBusPacing.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kPollInterval{2};
} // namespace

QtIBusPacing::QtIBusPacing(std::function<bool()> ibusRuns, Timing timing)
    : m_ibusRuns(std::move(ibusRuns))
    , m_echo(timing, kPollInterval) {}

void QtIBusPacing::setAccessibility(Accessibility* accessibility) {
    m_echo.setAccessibility(accessibility);
}

bool QtIBusPacing::hasQtIBusPlugin(std::int64_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    // A process that has ended or whose maps may not be read counts as one without the plug-in, so
    // its run is not paced.
    if (pid <= 0 || !maps.open(QIODevice::ReadOnly)) {
        return false;
    }
    return maps.readAll().contains("/platforminputcontexts/libibusplatforminputcontextplugin.so");
}

void QtIBusPacing::typingChanged(bool typing) {
    if (!typing) {
        m_decided = false;
        m_field.reset();
        return;
    }
    if (!m_decided) {
        // Decided once a run, whatever the reads answer.
        m_decided = true;
        // IBus is asked first, so without it no field is looked up. The first character does not
        // wait, having none before it in the run to be echoed.
        m_field = m_ibusRuns && m_ibusRuns()
                      ? m_echo.focusedField([](std::int64_t pid) { return hasQtIBusPlugin(pid); }).field
                      : std::nullopt;
        return;
    }
    if (m_field && !m_echo.awaitEcho(*m_field)) {
        qWarning("The field did not show our last character within %lld ms: the run goes on unpaced",
                 static_cast<long long>(m_echo.echoWait().count()));
        m_field.reset();
    }
}

} // namespace quill::x11
