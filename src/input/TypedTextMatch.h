#pragma once

#include <QString>

namespace quill {

/// Whether text read from a field is what the user typed there. Word processors correct as the user
/// types: LibreOffice Writer capitalises a sentence's first letter ("wo" shows as "Wo") and a lone "i".
/// Such a sentence is still the user's: letters may differ in case, nothing else may.
class TypedTextMatch {
public:
    /// Whether `fieldText` ends with `typed`, letters compared without their case.
    [[nodiscard]] static bool endsWithTyped(const QString& fieldText, const QString& typed);
    /// Whether `fieldText` is `typed`, letters compared without their case.
    [[nodiscard]] static bool isTyped(const QString& fieldText, const QString& typed);
};

} // namespace quill
