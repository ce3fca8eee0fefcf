#pragma once

#include "replacement/TextDiffRun.h"

#include <QList>
#include <QString>

namespace quill {

/// One text block of the toast's text column.
struct ToastLine {
    enum class Kind {
        /// A result line (13 bold).
        result,
        /// The title (12 semibold).
        title,
        /// The faint line under either (9 regular).
        secondary,
        /// A before-and-after line of diff runs (12).
        diff,
    };

    Kind kind = Kind::title;
    QString text;
    QList<TextDiffRun> runs;

    friend bool operator==(const ToastLine&, const ToastLine&) = default;
};

} // namespace quill
