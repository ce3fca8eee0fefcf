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
    /// The stretch of the field read: from `textOrigin` to a little after the selection. Offsets are
    /// UTF-16 units of this text.
    QString text;
    qint64 caretUTF16 = 0; ///< location of the selected range
    qint64 selectionLengthUTF16 = 0;
    /// Where `text` starts in the field, in the application's own offsets: reads that start at the same
    /// origin compare offset for offset.
    qint64 textOrigin = 0;

    friend bool operator==(const FocusedTextProbeSnapshot&, const FocusedTextProbeSnapshot&) = default;
};

} // namespace quill
