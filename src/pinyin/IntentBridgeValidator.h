#pragma once

#include "pinyin/IntentBridgePolicy.h"
#include "pinyin/IntentBridgeValidation.h"

#include <QString>

/// Checking a model reply against the output contract of its request.
namespace quill::CommandTranslationCore {

/// Replaces traditional or variant characters of the fixed table by their simplified partners.
[[nodiscard]] QString canonicalizeHanVariants(const QString& text);

/// Decodes the reply and checks it under `policy`: a valid outcome, or invalid with the snake-case
/// reason code of the first broken rule (the caller logs it). Never throws.
[[nodiscard]] IntentBridgeValidation validateIntentBridge(const QString& reply,
                                                          const IntentBridgePolicy& policy);

} // namespace quill::CommandTranslationCore
