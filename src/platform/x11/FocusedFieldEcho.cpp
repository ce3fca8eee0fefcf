#include "platform/x11/FocusedFieldEcho.h"

#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"

#include <QString>
#include <algorithm>
#include <thread>

namespace quill::x11 {

namespace {
/// How often a wait looks whether the field reported a change: a look costs nothing on the bus.
constexpr std::chrono::microseconds kReportLook{250};
/// The caret is read again after this long without a report.
constexpr std::chrono::milliseconds kReadAgainAfter{5};
} // namespace

FocusedFieldEcho::FocusedFieldEcho(Timing timing, std::chrono::milliseconds pollInterval)
    : m_timing(timing)
    , m_pollInterval(pollInterval) {}

void FocusedFieldEcho::setAccessibility(Accessibility* accessibility) {
    const std::lock_guard lock(m_mutex);
    m_accessibility = accessibility;
}

FocusedFieldEcho::Lookup FocusedFieldEcho::focusedField(const PacedProcess& paced) {
    Lookup lookup;
    AccessibilityElement element;
    {
        const std::lock_guard lock(m_mutex);
        if (m_accessibility == nullptr) {
            return lookup;
        }
        const Nanoseconds timeout = m_timing.readTimeout;
        const auto focused = m_accessibility->copyAttribute(m_accessibility->systemWideElement(),
                                                            ax::kFocusedUIElement, timeout);
        const auto found = focused.succeeded() ? focused.value->element() : std::nullopt;
        if (!found) {
            lookup.known = focused.error != AXError::cannotComplete;
            return lookup;
        }
        const auto pid = m_accessibility->processID(*found, timeout);
        if (!pid.succeeded() || !paced(*pid.value)) {
            lookup.known = pid.error != AXError::cannotComplete;
            return lookup;
        }
        element = *found;
    }
    if (const auto caret = caretOf(element)) {
        lookup.field = Field{std::move(element), *caret};
    }
    return lookup;
}

std::optional<AXRange> FocusedFieldEcho::caretOf(const AccessibilityElement& element) {
    const std::lock_guard lock(m_mutex);
    if (m_accessibility == nullptr) {
        return std::nullopt;
    }
    const auto read = m_accessibility->copyAttribute(element, ax::kSelectedTextRange, m_timing.readTimeout);
    return read.succeeded() ? read.value->range() : std::nullopt;
}

std::optional<QString> FocusedFieldEcho::textOf(const AccessibilityElement& element) {
    const std::lock_guard lock(m_mutex);
    if (m_accessibility == nullptr) {
        return std::nullopt;
    }
    const auto read = m_accessibility->copyAttribute(element, ax::kValue, m_timing.readTimeout);
    return read.succeeded() ? read.value->string() : std::nullopt;
}

std::optional<std::uint64_t> FocusedFieldEcho::changeCount(const AccessibilityElement& element) {
    const std::lock_guard lock(m_mutex);
    return m_accessibility != nullptr ? m_accessibility->textChangeCount(element) : std::nullopt;
}

bool FocusedFieldEcho::awaitEcho(Field& field) {
    const AXRange before = field.caret;
    return awaitCaretWhere(field, [&before](const AXRange& caret) { return caret != before; });
}

bool FocusedFieldEcho::awaitCaret(Field& field, AXRange caret) {
    return awaitCaretWhere(field, [&caret](const AXRange& now) { return now == caret; });
}

bool FocusedFieldEcho::awaitCaretWhere(Field& field, const std::function<bool(const AXRange&)>& shows) {
    const auto deadline = std::chrono::steady_clock::now() + m_timing.echoWait;
    while (true) {
        // Counted before the read: a change reported while the read runs is read again.
        const auto changes = changeCount(field.element);
        // A read that fails (a field busy under load) is tried again: only the field's answer counts.
        const auto caret = caretOf(field.element);
        if (caret && shows(*caret)) {
            field.caret = *caret;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        awaitChange(field.element, changes, deadline);
    }
}

void FocusedFieldEcho::awaitChange(const AccessibilityElement& element, std::optional<std::uint64_t> changes,
                                   std::chrono::steady_clock::time_point deadline) {
    if (!changes) {
        std::this_thread::sleep_for(m_pollInterval);
        return;
    }
    const auto until = std::min(deadline, std::chrono::steady_clock::now() + kReadAgainAfter);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kReportLook);
        if (changeCount(element) != changes) {
            return;
        }
    }
}

} // namespace quill::x11
