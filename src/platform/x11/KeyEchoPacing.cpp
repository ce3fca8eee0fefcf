#include "platform/x11/KeyEchoPacing.h"

#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"

#include <QFile>
#include <QtGlobal>
#include <thread>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kPollInterval{1};
} // namespace

KeyEchoPacing::KeyEchoPacing(Timing timing)
    : m_timing(timing) {}

void KeyEchoPacing::setAccessibility(Accessibility* accessibility) {
    const std::lock_guard lock(m_mutex);
    m_accessibility = accessibility;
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
        bool known = true;
        m_field = pacedField(known);
        m_decideAttempts += 1;
        m_decided = known || m_decideAttempts >= kDecideAttempts;
    }
    if (!m_field) {
        return;
    }
    if (m_echoAwaited) {
        awaitEcho();
        m_echoAwaited = false;
    } else if (editsText) {
        // The caret may have moved since (a paste, the user's click): the edit is seen against now.
        if (const auto caret = caretOf(m_field->element)) {
            m_field->caret = *caret;
        }
    }
    m_editing = editsText;
}

void KeyEchoPacing::afterPress(bool sent) {
    // A press withheld shows nothing to wait for.
    m_echoAwaited = m_field.has_value() && m_editing && sent;
}

std::optional<KeyEchoPacing::Field> KeyEchoPacing::pacedField(bool& known) {
    AccessibilityElement element;
    {
        const std::lock_guard lock(m_mutex);
        if (m_accessibility == nullptr) {
            return std::nullopt;
        }
        const Nanoseconds timeout = m_timing.readTimeout;
        const auto focused = m_accessibility->copyAttribute(m_accessibility->systemWideElement(),
                                                            ax::kFocusedUIElement, timeout);
        const auto found = focused.succeeded() ? focused.value->element() : std::nullopt;
        if (!found) {
            known = focused.error != AXError::cannotComplete;
            return std::nullopt;
        }
        const auto pid = m_accessibility->processID(*found, timeout);
        if (!pid.succeeded() || !pacesByEcho(*pid.value)) {
            known = pid.error != AXError::cannotComplete;
            return std::nullopt;
        }
        element = *found;
    }
    const auto caret = caretOf(element);
    return caret ? std::optional<Field>(Field{std::move(element), *caret}) : std::nullopt;
}

std::optional<AXRange> KeyEchoPacing::caretOf(const AccessibilityElement& element) {
    const std::lock_guard lock(m_mutex);
    if (m_accessibility == nullptr) {
        return std::nullopt;
    }
    const auto read = m_accessibility->copyAttribute(element, ax::kSelectedTextRange, m_timing.readTimeout);
    return read.succeeded() ? read.value->range() : std::nullopt;
}

void KeyEchoPacing::awaitEcho() {
    const auto deadline = std::chrono::steady_clock::now() + m_timing.echoWait;
    while (true) {
        // A read that fails (a field busy under load) is tried again: only the field's answer counts.
        const auto caret = caretOf(m_field->element);
        if (caret && *caret != m_field->caret) {
            m_field->caret = *caret;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            qWarning("The field did not show our last key within %lld ms: the next goes out all the same",
                     static_cast<long long>(m_timing.echoWait.count()));
            if (caret) {
                m_field->caret = *caret;
            }
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace quill::x11
