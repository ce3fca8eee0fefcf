#pragma once

#include "platform/AccessibilityElement.h"

#include <QString>
#include <cstdint>

namespace quill {

/// The focused field as one text probe read it. Keeps its element alive.
struct FocusedTextProbeSnapshot {
    /// What the field holds now between an offset and the caret (`AccessibilityReader::
    /// currentOwnedTextObservation`), and whether it is still the very element of the snapshot.
    struct OwnedTextObservation {
        QString text;
        bool isSameElement = false;
        /// What the field holds after the caret.
        QString following;
        friend bool operator==(const OwnedTextObservation&, const OwnedTextObservation&) = default;
    };

    AccessibilityElement element;
    std::int32_t processID = 0; ///< the element's process as accessibility reports it
    QString text;               ///< the whole value of the field
    qint64 caretUTF16 = 0;      ///< location of the selected range
    qint64 selectionLengthUTF16 = 0;

    friend bool operator==(const FocusedTextProbeSnapshot&, const FocusedTextProbeSnapshot&) = default;
};

} // namespace quill
