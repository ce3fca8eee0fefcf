#pragma once

#include "core/async/Clock.h"
#include "platform/AXError.h"
#include "platform/AccessibilityElement.h"
#include "platform/AccessibilityValue.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <optional>

namespace quill {

/// Accessibility of other applications: the system-wide element (which knows the focused element),
/// application elements, and attribute reads and writes on any element.
///
/// Every call that talks to another application takes its own time-out: a call that gets no answer
/// within it fails with `AXError::cannotComplete`. There is no unbounded default; a time-out that is
/// not positive counts as the shortest one the backend supports. Calls are synchronous and may block
/// the calling thread for up to the time-out.
class Accessibility {
public:
    /// The outcome of a read: the error code and the value, when one came back.
    template <typename T> struct Read {
        AXError error = AXError::failure;
        std::optional<T> value;

        [[nodiscard]] bool succeeded() const { return error == AXError::success && value.has_value(); }
    };

    virtual ~Accessibility() = default;

    /// The element standing for the whole desktop; its "AXFocusedUIElement" is the focused element of
    /// whichever application has the keyboard focus.
    [[nodiscard]] virtual AccessibilityElement systemWideElement() const = 0;
    /// The application element of process `pid` (a null handle when `pid` is below 1).
    [[nodiscard]] virtual AccessibilityElement applicationElement(qint64 pid) const = 0;

    [[nodiscard]] virtual Read<AccessibilityValue>
    copyAttribute(const AccessibilityElement& element, const QString& attribute, Nanoseconds timeout) = 0;
    [[nodiscard]] virtual Read<bool> isAttributeSettable(const AccessibilityElement& element,
                                                         const QString& attribute, Nanoseconds timeout) = 0;
    [[nodiscard]] virtual AXError setAttribute(const AccessibilityElement& element, const QString& attribute,
                                               const AccessibilityValue& value, Nanoseconds timeout) = 0;
    /// The text of `element` in pieces: piece i runs from `offsets[i]` to `offsets[i + 1]` (ascending), in
    /// the element's own offsets, as "AXSelectionMark" reads them, and is read where that read found the
    /// caret. Only the stretch asked for is handed over: as cheap in a long document as in a short one.
    /// The end of the text ends the last piece early; a piece with no text is an empty string, never a
    /// null one. A value that is no text answers `success` with none.
    [[nodiscard]] virtual Read<QStringList> copyTextPieces(const AccessibilityElement& element,
                                                           const QList<qint64>& offsets,
                                                           Nanoseconds timeout) = 0;
    /// The process that owns `element`.
    [[nodiscard]] virtual Read<qint64> processID(const AccessibilityElement& element,
                                                 Nanoseconds timeout) = 0;

    /// `observer` hears, on the main thread, each time an element reports that it gained the keyboard
    /// focus, also within one application, where no other window becomes active. An empty function
    /// stops it; a backend without such notices never calls it.
    virtual void setFocusObserver(std::function<void()> observer) { static_cast<void>(observer); }

    /// How many text or caret changes `element` has reported so far: a count that only grows, so that a
    /// reader can tell a field that has stopped changing from one still catching up. None when the
    /// backend hears no such reports.
    [[nodiscard]] virtual std::optional<std::uint64_t> textChangeCount(const AccessibilityElement& element) {
        static_cast<void>(element);
        return std::nullopt;
    }
};

} // namespace quill
