#include "platform/x11/FocusedFieldEcho.h"

#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"

#include <thread>
#include <utility>

namespace quill::x11 {

FocusedFieldEcho::FocusedFieldEcho(Timing timing, std::chrono::milliseconds pollInterval)
    : m_timing(timing)
    , m_pollInterval(pollInterval) {}

void FocusedFieldEcho::setAccessibility(Accessibility* accessibility) {
    const std::lock_guard lock(m_mutex);
    m_accessibility = accessibility;
}

void FocusedFieldEcho::setFocusedProcess(FocusedProcess focusedProcess) {
    const std::lock_guard lock(m_mutex);
    m_focusedProcess = std::move(focusedProcess);
}

FocusedFieldEcho::Lookup FocusedFieldEcho::focusedField(const PacedProcess& paced) {
    Lookup lookup;
    AccessibilityElement element;
    std::int64_t pid = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_accessibility == nullptr) {
            return lookup;
        }
        // Our keys go to the window that holds the keyboard focus: when the window system names its
        // process and that one is not paced, nothing is asked. A window without accessibility (a
        // terminal) then costs no walk of every application's tree for a focus, which on a busy desktop
        // runs out at every look.
        if (const auto front = m_focusedProcess ? m_focusedProcess() : std::nullopt;
            front && !paced(*front)) {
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
        const auto process = m_accessibility->processID(*found, timeout);
        if (!process.succeeded() || !paced(*process.value)) {
            lookup.known = process.error != AXError::cannotComplete;
            return lookup;
        }
        pid = *process.value;
        element = *found;
    }
    // A caret read too slow to answer decides nothing either: the field may well be one.
    const auto caret = readCaret(element);
    if (caret.caret) {
        lookup.field = Field{std::move(element), *caret.caret, pid};
    }
    lookup.known = !caret.late;
    return lookup;
}

std::optional<AXRange> FocusedFieldEcho::caretOf(const AccessibilityElement& element) {
    return readCaret(element).caret;
}

FocusedFieldEcho::CaretRead FocusedFieldEcho::readCaret(const AccessibilityElement& element) {
    const std::lock_guard lock(m_mutex);
    if (m_accessibility == nullptr) {
        return {};
    }
    // Only whether the caret moved counts: read without the text, a look costs a long document no more
    // than a short one.
    const auto read = m_accessibility->copyAttribute(element, ax::kSelectionMark, m_timing.readTimeout);
    return {.caret = read.succeeded() ? read.value->range() : std::nullopt,
            .late = read.error == AXError::cannotComplete};
}

bool FocusedFieldEcho::awaitEcho(Field& field) {
    const AXRange before = field.caret;
    return awaitCaret(field, [before](const AXRange& caret) { return caret != before; });
}

bool FocusedFieldEcho::awaitCaret(Field& field, const std::function<bool(const AXRange&)>& shows) {
    const auto deadline = std::chrono::steady_clock::now() + m_timing.echoWait;
    // The application reports each edit and caret move it makes: while it reports nothing new the caret
    // is read only now and then, so that the wait takes little of the time the application needs to
    // handle the key. Without reports every poll reads.
    std::optional<std::uint64_t> changesAtRead;
    std::optional<std::chrono::steady_clock::time_point> lastRead;
    while (true) {
        const auto changes = changeCount(field.element);
        const auto now = std::chrono::steady_clock::now();
        if (!changes || changes != changesAtRead || !lastRead || now - *lastRead >= kQuietRead) {
            changesAtRead = changes;
            lastRead = now;
            // A read that fails (a field busy under load) is tried again: only the field's answer counts.
            const auto caret = caretOf(field.element);
            if (caret && shows(*caret)) {
                field.caret = *caret;
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(m_pollInterval);
    }
}

std::optional<std::uint64_t> FocusedFieldEcho::changeCount(const AccessibilityElement& element) {
    const std::lock_guard lock(m_mutex);
    return m_accessibility != nullptr ? m_accessibility->textChangeCount(element) : std::nullopt;
}

} // namespace quill::x11
