#pragma once

#include "input/ContextSource.h"

#include <QString>

namespace quill {

/// One piece of a reference-context selection.
struct ContextBlock {
    ContextSource source = ContextSource::currentField;
    QString text;

    friend bool operator==(const ContextBlock&, const ContextBlock&) = default;
};

} // namespace quill
