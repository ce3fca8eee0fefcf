#pragma once

#include "pinyin/TranslationOutput.h"

#include <QString>
#include <optional>

namespace quill {

/// What the first step of a two-step translation (the span resolver) gave: a usable output (ok with an
/// interpreted Chinese that holds a Han character), or why the caller falls back.
struct ResolverReading {
    std::optional<TranslationOutput> output;
    /// "failure", "abstain", "unchanged" or "none" (ok without a usable Chinese reading); empty when usable.
    QString fallbackReason;

    [[nodiscard]] bool isUsable() const { return output.has_value(); }
};

} // namespace quill
