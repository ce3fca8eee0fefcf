#pragma once

#include "replacement/TextDiffStyle.h"

#include <QString>

namespace quill {

/// One run of a word-level diff: a piece of text and whether it stayed, came in or went.
struct TextDiffRun {
    QString text;
    TextDiffStyle style = TextDiffStyle::unchanged;

    friend bool operator==(const TextDiffRun&, const TextDiffRun&) = default;
};

} // namespace quill
