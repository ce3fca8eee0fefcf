#include "platform/x11/QtIBusPacing.h"

#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"

#include <QFile>
#include <QtGlobal>
#include <thread>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kPollInterval{2};
} // namespace

QtIBusPacing::QtIBusPacing(std::function<bool()> ibusRuns, Timing timing)
    : m_ibusRuns(std::move(ibusRuns))
    , m_timing(timing) {}

void QtIBusPacing::setAccessibility(Accessibility* accessibility) {
    const std::lock_guard lock(m_mutex);
    m_accessibility = accessibility;
}

bool QtIBusPacing::hasQtIBusPlugin(std::int64_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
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
        m_decided = true;
        m_field = pacedField();
        return;
    }
    if (m_field) {
        awaitEcho();
    }
}

std::optional<QtIBusPacing::Field> QtIBusPacing::pacedField() {
    if (!m_ibusRuns || !m_ibusRuns()) {
        return std::nullopt;
    }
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
            return std::nullopt;
        }
        const auto pid = m_accessibility->processID(*found, timeout);
        if (!pid.succeeded() || !hasQtIBusPlugin(*pid.value)) {
            return std::nullopt;
        }
        element = *found;
    }
    const auto caret = caretOf(element);
    return caret ? std::optional<Field>(Field{std::move(element), *caret}) : std::nullopt;
}

std::optional<AXRange> QtIBusPacing::caretOf(const AccessibilityElement& element) {
    const std::lock_guard lock(m_mutex);
    if (m_accessibility == nullptr) {
        return std::nullopt;
    }
    const auto read = m_accessibility->copyAttribute(element, ax::kSelectedTextRange, m_timing.readTimeout);
    return read.succeeded() ? read.value->range() : std::nullopt;
}

void QtIBusPacing::awaitEcho() {
    const auto deadline = std::chrono::steady_clock::now() + m_timing.echoWait;
    while (true) {
        // A read that fails (a field busy under load) is tried again: only the field's answer counts.
        const auto caret = caretOf(m_field->element);
        if (caret && *caret != m_field->caret) {
            m_field->caret = *caret;
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            qWarning("The field did not show our last character within %lld ms: the run goes on unpaced",
                     static_cast<long long>(m_timing.echoWait.count()));
            m_field.reset();
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace quill::x11
