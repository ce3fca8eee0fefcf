#include "platform/x11/KeyEchoPacing.h"

#include <QFile>
#include <QtGlobal>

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
    m_decided = false;
    m_decideAttempts = 0;
    m_editing = false;
    m_echoAwaited = false;
    m_field.reset();
}

void KeyEchoPacing::beforePress(bool editsText) {
    if (!m_decided) {
        // A focus read too slow to answer (a busy machine) decides nothing: asked again at the next press.
        auto lookup = m_echo.focusedField(m_paced);
        m_field = std::move(lookup.field);
        m_decideAttempts += 1;
        m_decided = lookup.known || m_decideAttempts >= kDecideAttempts;
    }
    if (!m_field) {
        return;
    }
    if (m_echoAwaited) {
        if (!m_echo.awaitEcho(*m_field)) {
            qWarning("The field did not show our last key within %lld ms: the next goes out all the same",
                     static_cast<long long>(m_echo.echoWait().count()));
        }
        m_echoAwaited = false;
    } else if (editsText) {
        // The caret may have moved since (a paste, the user's click): the edit is seen against now.
        if (const auto caret = m_echo.caretOf(m_field->element)) {
            m_field->caret = *caret;
        }
    }
    m_editing = editsText;
}

void KeyEchoPacing::afterPress(bool sent) {
    // A press withheld shows nothing to wait for.
    m_echoAwaited = m_field.has_value() && m_editing && sent;
}

} // namespace quill::x11
