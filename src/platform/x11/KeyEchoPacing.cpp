#include "platform/x11/KeyEchoPacing.h"

#include <QFile>
#include <QtGlobal>
#include <utility>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kPollInterval{1};
} // namespace

KeyEchoPacing::KeyEchoPacing(Timing timing, PacedProcess paced)
    : m_echo(timing, kPollInterval)
    , m_paced(std::move(paced)) {}

void KeyEchoPacing::setAccessibility(Accessibility* accessibility) {
    m_echo.setAccessibility(accessibility);
}

void KeyEchoPacing::setFocusedProcess(FocusedProcess focusedProcess) {
    m_echo.setFocusedProcess(std::move(focusedProcess));
}

bool KeyEchoPacing::pacesByEcho(const QString& command) {
    // LibreOffice's main binary, whichever of its applications has the window.
    return command == QLatin1String("soffice.bin");
}

bool KeyEchoPacing::pacesByEcho(std::int64_t pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return pid > 0 && comm.open(QIODevice::ReadOnly) &&
           pacesByEcho(QString::fromUtf8(comm.readAll().trimmed()));
}

void KeyEchoPacing::runEnded() {
    m_decision.runEnded();
    m_editing = false;
    m_echoAwaited = false;
}

void KeyEchoPacing::beforePress(bool editsText) {
    if (m_decision.look(m_echo, m_paced)) {
        m_echoAwaited = false; // a key of long ago, or of another field, has shown or never will
    }
    auto& field = m_decision.field();
    if (!field) {
        return;
    }
    if (m_echoAwaited) {
        if (!m_echo.awaitEcho(*field)) {
            qWarning("The field did not show our last key within %lld ms: the next goes out all the same",
                     static_cast<long long>(m_echo.echoWait().count()));
        }
        m_echoAwaited = false;
    } else if (editsText) {
        m_decision.readCaret(m_echo, m_paced); // the edit is seen against the caret of now
    }
    m_editing = editsText;
}

void KeyEchoPacing::afterPress(bool sent) {
    // A press withheld shows nothing to wait for.
    m_echoAwaited = m_decision.field().has_value() && m_editing && sent;
    if (sent) {
        m_decision.keySent();
    }
}

} // namespace quill::x11
