#pragma once

#include <QString>

namespace quill::CommandTranslationCore {

/// Gives every ASCII word of `output` whose spelling (compared without case) the user typed in exactly
/// one way that spelling. A word that starts a sentence of the output keeps its capital first letter.
[[nodiscard]] QString restoringUnambiguousExistingCase(const QString& source, const QString& output);

} // namespace quill::CommandTranslationCore
