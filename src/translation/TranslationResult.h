#pragma once

#include "core/Result.h"
#include "pinyin/TranslationOutcome.h"
#include "translation/TranslationError.h"

namespace quill {

/// What every translation operation answers: an outcome (ok, abstain or unchanged) or a failure.
using TranslationResult = Result<TranslationOutcome, TranslationError>;

} // namespace quill
